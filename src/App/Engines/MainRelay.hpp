#pragma once
// Blocking work on a thread of its own whose result comes back on the main
// queue, for an owner that may go first: the relay closes when its owner is
// destroyed, after which nothing more is posted and a result already posted
// is dropped, and any work in flight is told to stop.

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "Platform/AsyncStream.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class MainRelay {
 public:
  explicit MainRelay(MainQueue& queue) : state_(std::make_shared<State>()) { state_->queue = &queue; }
  ~MainRelay() {
    state_->open->store(false);
    stop_.request_stop();
    state_->queue = nullptr;
    // A task that saw the queue open finishes its post first.
    while (state_->posting.load() > 0) std::this_thread::yield();
  }
  MainRelay(const MainRelay&) = delete;
  MainRelay& operator=(const MainRelay&) = delete;

  template <class R>
  void run(std::function<R(std::stop_token)> work, std::function<void(R)> then) {
    tasks::spawn([work = std::move(work), then = std::move(then), state = state_, stop = stop_.get_token()]() mutable {
      R result = work(stop);
      if (stop.stop_requested()) return;
      deliver(*state, [then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
    });
  }
  // From any thread: `work` runs on the main thread while the relay is open.
  void post(std::function<void()> work) { deliver(*state_, std::move(work)); }
  // A poster that may outlive the relay.
  std::function<void(std::function<void()>)> poster() const {
    return [state = state_](std::function<void()> work) { deliver(*state, std::move(work)); };
  }

 private:
  struct State {
    std::atomic<MainQueue*> queue{nullptr};
    std::atomic<int> posting{0};
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);
  };
  static void deliver(State& state, std::function<void()> work) {
    state.posting.fetch_add(1);
    if (MainQueue* queue = state.queue.load())
      queue->post([open = state.open, work = std::move(work)]() mutable {
        if (open->load()) work();
      });
    state.posting.fetch_sub(1);
  }

  std::shared_ptr<State> state_;
  std::stop_source stop_;
};

}  // namespace korvex
