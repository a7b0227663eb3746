#include "Connections/BoundedKeychainBackend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Connections/APIKeyStore.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// A keyring that holds every call until the test lets it answer.
class HeldKeychain final : public KeychainBackend {
 public:
  KeychainRead read(const std::string&) override {
    wait();
    return {KeychainStatus::success, std::string("sk-held")};
  }
  KeychainWriteOutcome write(const std::string&, const std::optional<std::string>&) override {
    wait();
    return KeychainWriteOutcome::preferredAccess;
  }
  std::optional<std::vector<std::string>> accounts() override {
    wait();
    return std::vector<std::string>{"openai"};
  }
  void answer() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  int calls() const { return calls_; }

 private:
  void wait() {
    ++calls_;
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return open_; });
  }
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  std::atomic<int> calls_{0};
};

// A silent keyring costs the first caller the limit and later callers
// nothing until its late answer is back; then calls reach it again.
TEST(BoundedKeychainBackend, ASilentKeyringFailsOnceInTimeThenAtOnceUntilItAnswers) {
  auto held = std::make_shared<HeldKeychain>();
  {
    BoundedKeychainBackend bounded(held, 50ms);
    EXPECT_EQ(bounded.read("openai").status, KeychainStatus::failure);
    EXPECT_TRUE(bounded.stalled());
    // Given up on, never queued behind the call still out.
    EXPECT_FALSE(bounded.accounts());
    EXPECT_EQ(bounded.write("openai", std::string("k")), KeychainWriteOutcome::failed);
    EXPECT_EQ(bounded.write("openai", std::nullopt), KeychainWriteOutcome::notAttempted);
    EXPECT_EQ(held->calls(), 1);

    held->answer();
    for (int i = 0; i < 6000 && bounded.stalled(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(bounded.stalled());
    const auto read = bounded.read("openai");
    EXPECT_EQ(read.status, KeychainStatus::success);
    EXPECT_EQ(read.data, "sk-held");
    EXPECT_EQ(bounded.accounts(), std::vector<std::string>{"openai"});
    EXPECT_EQ(held->calls(), 3);
  }
  // Through the key store: a read that ran out of time is a failed read, not
  // a missing key, and nothing is cached.
  auto silent = std::make_shared<HeldKeychain>();
  APIKeyStore keys(std::make_shared<BoundedKeychainBackend>(silent, 50ms));
  EXPECT_TRUE(keys.keyOutcome("anthropic").isFailed());
  EXPECT_FALSE(keys.accountListing());
  silent->answer();
}

}  // namespace
}  // namespace korvex
