#pragma once
// A keyring that does not answer must never hold up its caller for long: a
// Secret Service that is registered on the bus but silent keeps a D-Bus call
// waiting for its full timeout, call after call, for minutes. Every call here
// runs on one worker of its own and is given up after `limit`; while a given
// up call is still out, later calls fail at once instead of queueing behind
// it, until its late answer comes back.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Connections/KeychainBackend.hpp"

namespace korvex {

class BoundedKeychainBackend final : public KeychainBackend {
 public:
  static constexpr std::chrono::milliseconds defaultLimit{3000};

  BoundedKeychainBackend(std::shared_ptr<KeychainBackend> inner, std::chrono::milliseconds limit = defaultLimit);
  // Waits for a call still out on the worker.
  ~BoundedKeychainBackend() override;

  KeychainRead read(const std::string& account) override;
  KeychainWriteOutcome write(const std::string& account, const std::optional<std::string>& value) override;
  std::optional<std::vector<std::string>> accounts() override;

  // True while a call that ran out of time has not come back.
  bool stalled() const;

 private:
  // Runs `work` on the worker; false when it did not finish within the limit
  // or a late call is still out.
  bool run(std::function<void()> work);
  void serve(std::stop_token stop);

  struct Shared;
  std::shared_ptr<KeychainBackend> inner_;
  std::chrono::milliseconds limit_;
  std::shared_ptr<Shared> shared_;
  std::jthread worker_;
};

}  // namespace korvex
