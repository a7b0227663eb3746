// Who listens on a loopback port, read from socket tables in the kernel's
// format and from the real tables with real listeners; another user's
// listener is refused before anything is sent to it.
#include "LLM/Clients/LoopbackListener.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "App/Engines/EngineLaunch.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/OllamaManager.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using LoopbackListener::listenerUIDs;

// Port 11434 is 2CAA.
constexpr const char* table4 =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:2CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"  // 127.0.0.1
    "   1: 00000000:2CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 2 1\n"  // 0.0.0.0
    "   2: 0200007F:2CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 3 1\n"  // 127.0.0.2
    "   3: 0100A8C0:2CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 4 1\n"  // 192.168.0.1
    "   4: 0100007F:2CAA 0100007F:9184 01 00000000:00000000 00:00000000 00000000  1003        0 5 1\n"  // established
    "   5: 0100007F:2CAB 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1004        0 6 1\n"  // another port
    "   6: 0100007F:2CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000  notanumber\n"
    "   7: 0100007F 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1005        0 7 1\n"
    "garbage\n"
    "   8: 0100007F:2CAA";  // cut off
constexpr const char* table6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:2CAA 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  2000        0 1 1\n"  // ::1
    "   1: 00000000000000000000000000000000:2CAA 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  2001        0 2 1\n"  // ::
    "   2: 0000000000000000FFFF00000100007F:2CAA 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  2002        0 3 1\n"  // ::ffff:127.0.0.1
    "   3: 000080FE00000000FF005452F5DB17FE:2CAA 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  2003        0 4 1\n";  // fe80::…

// The tables print each address word as the integer in memory; these
// fixtures are a little-endian machine's.
bool littleEndian() {
  const std::uint16_t one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

TEST(LoopbackListenerTest, TheTablesNameTheOwnersOfLoopbackAndWildcardListeners) {
  if (!littleEndian()) GTEST_SKIP() << "the fixture tables are a little-endian machine's";
  EXPECT_EQ(listenerUIDs(table4, 11434), (std::vector<uid_t>{1000, 0, 1001}));
  EXPECT_EQ(listenerUIDs(table4, 11435), (std::vector<uid_t>{1004}));
  EXPECT_EQ(listenerUIDs(table4, 80), (std::vector<uid_t>{}));
  EXPECT_EQ(listenerUIDs(table6, 11434), (std::vector<uid_t>{2000, 2001, 2002}));
  EXPECT_EQ(listenerUIDs("", 11434), (std::vector<uid_t>{}));

  using LoopbackListener::refusal;
  EXPECT_EQ(refusal({1000, 0}, 1000, 11434), std::nullopt);  // the user's own and a system service
  EXPECT_EQ(refusal({}, 1000, 11434), std::nullopt);         // nobody listens: nothing to refuse
  const auto refused = refusal({1000, 1001}, 1000, 11434);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("Another user\u2019s program is listening on port 11434"), std::string::npos);
  // Addresses off this computer are not looked up.
  EXPECT_EQ(LoopbackListener::refusalFor("https://api.example.com"), std::nullopt);
}

TEST(LoopbackListenerTest, ARealListenerOfOursIsSpokenToAndAnotherUsersIsRefused) {
  testing::OllamaServer own;
  own.version = "0.21.0";
  const std::string base = own.baseURL();
  EXPECT_EQ(LoopbackListener::refusalFor(base), std::nullopt);
  EXPECT_TRUE(OllamaClient(base).isReachable());

  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a listener of another user here";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const int port = testing::freeLoopbackPort();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls in the child of a threaded program.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0)
      ::_exit(2);
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  const std::string foreign = "http://127.0.0.1:" + std::to_string(port);
  const auto refused = LoopbackListener::refusalFor(foreign);
  auto client = std::make_shared<OllamaClient>(foreign);
  const bool reachable = client->isReachable();
  // The launch probe says why, and the engine manager never counts it as a server to reuse.
  const auto probed = EngineLaunch::probeEngineState(*client);
  OllamaManager::Config config;
  config.serving = client;
  const bool managerReaches = OllamaManager(config).engineReachable();
  std::optional<OllamaError::Kind> listing;
  try {
    (void)client->listModels();
  } catch (const OllamaError& error) {
    listing = error.kind();
  } catch (...) {
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(listening) << "the other user's listener did not start";
  ASSERT_TRUE(refused) << "another user's listener was not refused";
  EXPECT_NE(refused->find(std::to_string(port)), std::string::npos);
  EXPECT_FALSE(reachable);
  EXPECT_EQ(listing, OllamaError::Kind::foreignListener);
  EXPECT_EQ(probed.refusal, refused);
  EXPECT_FALSE(probed.reachable);
  EXPECT_FALSE(managerReaches);
}

}  // namespace
}  // namespace korvex
