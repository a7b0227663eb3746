#pragma once
// Serial queues for background file work, and the main-thread hand-back.
// The program's MainQueue posts through Qt's event loop; tests use
// DrainableMainQueue and run the posted work when they choose.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace korvex {

// One worker thread, FIFO. `flush` returns once all work queued before it has
// run. The destructor runs what is queued, then stops the worker.
class SerialQueue {
 public:
  explicit SerialQueue(std::string name = "serial");
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> work);
  void flush();
  // flush for at most `timeout`: true when the work queued before is done.
  bool flushFor(std::chrono::milliseconds timeout);
  const std::string& name() const { return name_; }

 private:
  void run(std::stop_token stop);

  std::string name_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> work_;
  std::jthread worker_;
};

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // Runs `work` on the main thread, later, in the order posted.
  virtual void post(std::function<void()> work) = 0;
};

class DrainableMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> work) override;
  // Runs everything posted so far (and anything that work posts), or at most
  // `limit` items; answers how many ran. A limit lets a loop that also does
  // other work keep going while a producer posts faster than it runs.
  std::size_t drain(std::size_t limit = static_cast<std::size_t>(-1));
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

}  // namespace korvex
