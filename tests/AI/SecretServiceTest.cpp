// Against a real Secret Service: the test command runs under
// scripts/with-test-services, which starts a private session bus and an
// unlocked keyring of its own.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AI/APIKeyStore.hpp"
#include "AI/SecretServiceBackend.hpp"
#include "Platform/Uuid.hpp"

extern char** environ;

namespace korvex {
namespace {

constexpr const char* kChildFlag = "KORVEX_SECRET_SERVICE_CHILD";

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
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/korvex-no-bus");
  env.push_back(std::string(kChildFlag) + "=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=SecretServiceTest.ChildWithoutService";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's reads or writes did not fail as they should";
}

}  // namespace
}  // namespace korvex
