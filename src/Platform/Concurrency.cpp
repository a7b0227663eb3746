/*
 * Runs closures one at a time in the order queued, either on an owned worker thread or on the
 * thread that calls drain. Both queues guard a deque with a mutex and let go of it before running
 * an item, so running work may queue more. Waiting is done by queueing a marker behind the
 * existing work and blocking until it runs.
 */
#include "Platform/Concurrency.hpp"

#include <future>
#include <memory>

namespace korvex {

// The thread starts here; worker_ is declared last in the class, so the mutex, condition and deque
// exist before run uses them.
SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), worker_([this](std::stop_token st) { run(st); }) {}

SerialQueue::~SerialQueue() {
  worker_.request_stop();
  ready_.notify_all();
  // jthread joins; run() finishes the queued work first.
}

void SerialQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void SerialQueue::flush() {
  if (std::this_thread::get_id() == worker_.get_id()) return;  // would wait on itself
  std::promise<void> done;
  auto f = done.get_future();
  async([&done] { done.set_value(); });
  f.wait();
}

bool SerialQueue::flushFor(std::chrono::milliseconds timeout) {
  if (std::this_thread::get_id() == worker_.get_id()) return false;
  // Shared: the marker may run after the wait has given up.
  auto done = std::make_shared<std::promise<void>>();
  auto f = done->get_future();
  async([done] { done->set_value(); });
  return f.wait_for(timeout) == std::future_status::ready;
}

void SerialQueue::run(std::stop_token stop) {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      // A stop request also ends this wait, but leftover work still gets its turn.
      ready_.wait(lock, stop, [this] { return !work_.empty(); });
      if (work_.empty()) return;  // stop requested and nothing left
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
}

void DrainableMainQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
}

std::size_t DrainableMainQueue::drain(std::size_t limit) {
  std::size_t ran = 0;
  while (ran < limit) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty()) return ran;
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
    ++ran;
  }
  return ran;
}

std::size_t DrainableMainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return work_.size();
}

}  // namespace korvex
