#include "Connections/BoundedKeychainBackend.hpp"

namespace korvex {

// What the caller and the worker share. A call's result lives in the job, so
// one that comes back late writes only to the job it was given.
struct BoundedKeychainBackend::Shared {
  struct Job {
    std::function<void()> work;
    bool done = false;
  };
  std::mutex lock;
  std::condition_variable_any changed;
  std::deque<std::shared_ptr<Job>> queue;
  bool busy = false;  // a job is out on the worker
};

BoundedKeychainBackend::BoundedKeychainBackend(std::shared_ptr<KeychainBackend> inner, std::chrono::milliseconds limit)
    : inner_(std::move(inner)),
      limit_(limit),
      shared_(std::make_shared<Shared>()),
      worker_([this](std::stop_token stop) { serve(stop); }) {}

BoundedKeychainBackend::~BoundedKeychainBackend() {
  worker_.request_stop();
  shared_->changed.notify_all();
}

void BoundedKeychainBackend::serve(std::stop_token stop) {
  for (;;) {
    std::shared_ptr<Shared::Job> job;
    {
      std::unique_lock guard(shared_->lock);
      shared_->changed.wait(guard, stop, [this] { return !shared_->queue.empty(); });
      if (shared_->queue.empty()) return;
      job = std::move(shared_->queue.front());
      shared_->queue.pop_front();
    }
    job->work();
    {
      std::lock_guard guard(shared_->lock);
      job->done = true;
      shared_->busy = false;
    }
    shared_->changed.notify_all();
  }
}

bool BoundedKeychainBackend::run(std::function<void()> work) {
  auto job = std::make_shared<Shared::Job>();
  job->work = std::move(work);
  std::unique_lock guard(shared_->lock);
  if (shared_->busy) return false;  // a late call is still out
  shared_->busy = true;
  shared_->queue.push_back(job);
  shared_->changed.notify_all();
  return shared_->changed.wait_for(guard, limit_, [&] { return job->done; });
}

bool BoundedKeychainBackend::stalled() const {
  std::lock_guard guard(shared_->lock);
  return shared_->busy;
}

KeychainRead BoundedKeychainBackend::read(const std::string& account) {
  auto result = std::make_shared<KeychainRead>();
  if (!run([inner = inner_, account, result] { *result = inner->read(account); })) return KeychainRead{};
  return *result;
}

KeychainWriteOutcome BoundedKeychainBackend::write(const std::string& account,
                                                   const std::optional<std::string>& value) {
  auto result = std::make_shared<KeychainWriteOutcome>(KeychainWriteOutcome::failed);
  // Not known to have happened: a deletion is not attempted, a store failed.
  if (!run([inner = inner_, account, value, result] { *result = inner->write(account, value); }))
    return value ? KeychainWriteOutcome::failed : KeychainWriteOutcome::notAttempted;
  return *result;
}

std::optional<std::vector<std::string>> BoundedKeychainBackend::accounts() {
  auto result = std::make_shared<std::optional<std::vector<std::string>>>();
  if (!run([inner = inner_, result] { *result = inner->accounts(); })) return std::nullopt;
  return *result;
}

}  // namespace korvex
