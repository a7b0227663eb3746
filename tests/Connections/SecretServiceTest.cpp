// Against a real Secret Service: the test command runs under
// scripts/with-test-services, which starts a private session bus and an
// unlocked keyring of its own.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Connections/APIKeyStore.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {
namespace {

constexpr const char* kChildFlag = "KORVEX_SECRET_SERVICE_CHILD";
constexpr const char* kLockedChildFlag = "KORVEX_SECRET_SERVICE_LOCKED_CHILD";

bool haveService() { return std::getenv("KORVEX_TEST_SECRET_SERVICE") != nullptr; }

// A service name of its own per run, so that nothing the program itself
// keeps can be touched.
std::string testService() { return "com.holbrin.korvex.apikey.test-" + Uuid::random().toString(); }

TEST(SecretServiceTest, StoresReadsListsAndDeletesRealItems) {
  if (!haveService()) GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
  const std::string service = testService();
  auto backend = std::make_shared<SecretServiceBackend>(service);
  APIKeyStore store(backend);

  EXPECT_EQ(store.keyOutcome("openai"), APIKeyStore::KeyReadOutcome::notFound());
  EXPECT_EQ(store.setValueWithOutcome(" sk-one\n", "openai"), APIKeyStore::WriteOutcome::preferredAccess);
  EXPECT_EQ(store.setValueWithOutcome("srv-key", "custom_server:AAAA"), APIKeyStore::WriteOutcome::preferredAccess);
  EXPECT_EQ(store.setValueWithOutcome("gsk", "preset:groq"), APIKeyStore::WriteOutcome::preferredAccess);
  // A second store replaces the item rather than adding another.
  EXPECT_EQ(store.setValueWithOutcome("sk-two", "openai"), APIKeyStore::WriteOutcome::preferredAccess);

  // A fresh store has no cache: this reads the keyring itself.
  APIKeyStore fresh(std::make_shared<SecretServiceBackend>(service));
  EXPECT_EQ(fresh.keyOutcome("openai"), APIKeyStore::KeyReadOutcome::found("sk-two"));
  EXPECT_EQ(fresh.keyOutcome("anthropic"), APIKeyStore::KeyReadOutcome::notFound());
  auto all = backend->accounts();
  ASSERT_TRUE(all);
  EXPECT_EQ(std::count(all->begin(), all->end(), "openai"), 1);
  EXPECT_EQ(fresh.allCustomServerAccounts(), std::vector<std::string>{"custom_server:AAAA"});
  EXPECT_EQ(fresh.allPresetAccounts(), std::vector<std::string>{"preset:groq"});

  for (const char* account : {"openai", "custom_server:AAAA", "preset:groq"})
    EXPECT_EQ(fresh.setValueWithOutcome(std::nullopt, account), APIKeyStore::WriteOutcome::preferredAccess);
  EXPECT_EQ(fresh.setValueWithOutcome(std::nullopt, "openai"), APIKeyStore::WriteOutcome::preferredAccess);
  APIKeyStore after(std::make_shared<SecretServiceBackend>(service));
  EXPECT_EQ(after.keyOutcome("openai"), APIKeyStore::KeyReadOutcome::notFound());
  EXPECT_TRUE(after.allCustomServerAccounts().empty());
}

// Runs this test program again, filtered to one test, behind `prefix` and
// with `extraEnv` replacing variables of the same name; answers its exit code.
int runChild(const std::vector<std::string>& prefix, const std::string& test,
             const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extraEnv)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
  std::vector<std::string> args = prefix;
  args.push_back(self);
  args.push_back("--gtest_filter=SecretServiceTest." + test);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs in a child whose session bus address leads nowhere.
TEST(SecretServiceTest, ChildWithoutService) {
  if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs only as the child of FailsWithoutAService";
  APIKeyStore store(std::make_shared<SecretServiceBackend>(testService()));
  EXPECT_EQ(store.keyOutcome("openai"), APIKeyStore::KeyReadOutcome::failed());
  EXPECT_EQ(store.displayKeyOutcome("openai"), APIKeyStore::KeyReadOutcome::failed());
  EXPECT_EQ(store.setValueWithOutcome("sk", "openai"), APIKeyStore::WriteOutcome::failed);
  EXPECT_EQ(store.setValueWithOutcome(std::nullopt, "openai"), APIKeyStore::WriteOutcome::notAttempted);
  EXPECT_TRUE(store.allCustomServerAccounts().empty());
}

TEST(SecretServiceTest, FailsWithoutAService) {
  if (!haveService()) GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
  EXPECT_EQ(runChild({}, "ChildWithoutService",
                     {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/korvex-no-bus", std::string(kChildFlag) + "=1"}),
            0)
      << "the child's reads or writes did not fail as they should";
}

// Runs in a child with a keyring of its own, which it locks.
TEST(SecretServiceTest, ChildWithLockedKeyring) {
  if (!std::getenv(kLockedChildFlag)) GTEST_SKIP() << "runs only as the child of ALockedKeyringRefuses";
  const std::string service = testService();
  APIKeyStore writer(std::make_shared<SecretServiceBackend>(service));
  ASSERT_EQ(writer.setValueWithOutcome("sk-kept", "openai"), APIKeyStore::WriteOutcome::preferredAccess);

  GError* error = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_TRUE(svc);
  GList* collections = secret_service_get_collections(svc);
  ASSERT_GT(secret_service_lock_sync(svc, collections, nullptr, nullptr, &error), 0);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(svc);

  // No prompt can unlock it here, so every access is refused, and none of
  // them may pass for "no key" or for done.
  auto backend = std::make_shared<SecretServiceBackend>(service);
  APIKeyStore store(backend);
  EXPECT_EQ(store.keyOutcome("openai"), APIKeyStore::KeyReadOutcome::failed());
  EXPECT_EQ(store.displayKeyOutcome("openai"), APIKeyStore::KeyReadOutcome::failed());
  EXPECT_EQ(store.setValueWithOutcome("sk-new", "openai"), APIKeyStore::WriteOutcome::notAttempted);
  EXPECT_EQ(store.setValueWithOutcome(std::nullopt, "openai"), APIKeyStore::WriteOutcome::notAttempted);
  // Attributes stay readable, so the accounts can still be listed.
  EXPECT_EQ(backend->accounts(), std::vector<std::string>{"openai"});
}

TEST(SecretServiceTest, ALockedKeyringRefuses) {
  if (!haveService()) GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
  const std::string script = std::string(KORVEX_SOURCE_DIR) + "/scripts/with-test-services";
  EXPECT_EQ(runChild({script}, "ChildWithLockedKeyring", {std::string(kLockedChildFlag) + "=1"}), 0)
      << "a locked keyring was not answered as refused";
}

// Processes whose environment holds `entry` (a NAME=value of their own).
std::vector<std::string> processesWith(const std::string& entry) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(dir.path() / "environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string nul(1, '\0');
    if ((nul + environment).find(nul + entry + nul) != std::string::npos)
      found.push_back(dir.path().filename().string());
  }
  return found;
}

// Runs `command` through the shell; answers its exit status and output.
std::pair<int, std::string> runShell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, {}};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// What still runs with the test services' runtime folder, after a moment.
std::vector<std::string> leftBehind(const std::string& runtime) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!processesWith("XDG_RUNTIME_DIR=" + runtime).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return processesWith("XDG_RUNTIME_DIR=" + runtime);
}

// Started from a desktop session, the test services see neither the user's
// display nor their session bus, and nothing they started outlives the run,
// however soon the command ends.
TEST(SecretServiceTest, TestServicesSeeNoDesktopAndLeaveNothingBehind) {
  const std::string script = "'" + std::string(KORVEX_SOURCE_DIR) + "/scripts/with-test-services'";
  const auto [status, out] = runShell(
      "env DISPLAY=:99 WAYLAND_DISPLAY=wayland-9 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/user-bus " + script +
      " sh -c 'echo \"$XDG_RUNTIME_DIR|${DISPLAY-}|${WAYLAND_DISPLAY-}|$DBUS_SESSION_BUS_ADDRESS\"; "
      "printf v | secret-tool store --label=probe korvex-probe 1 && secret-tool lookup korvex-probe 1' 2>/dev/null");
  ASSERT_EQ(status, 0) << out;

  // The command printed "runtime|display|wayland display|bus", then the secret.
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t bar; (bar = out.find_first_of("|\n", from)) != std::string::npos; from = bar + 1)
    fields.push_back(out.substr(from, bar - from));
  fields.push_back(out.substr(from));
  ASSERT_EQ(fields.size(), 5u) << out;
  const std::string& runtime = fields[0];
  EXPECT_EQ(fields[1], "") << "the services saw the user's display";
  EXPECT_EQ(fields[2], "") << "the services saw the user's display";
  EXPECT_EQ(fields[3].rfind("unix:path=" + runtime + "/bus", 0), 0u) << fields[3];
  EXPECT_EQ(fields[4], "v");
  EXPECT_EQ(leftBehind(runtime), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(runtime));

  // A command that ends at once: its status is the script's, and the
  // keyring goes with the bus all the same.
  const auto [quickStatus, quickOut] = runShell(script + " sh -c 'echo $XDG_RUNTIME_DIR; exit 3' 2>/dev/null");
  EXPECT_EQ(quickStatus, 3);
  const std::string quickRuntime = quickOut.substr(0, quickOut.find('\n'));
  ASSERT_FALSE(quickRuntime.empty());
  EXPECT_EQ(leftBehind(quickRuntime), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvex
