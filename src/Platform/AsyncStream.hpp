#pragma once
// A stream of values filled by one producer task on a thread of its own and
// read by one consumer, with an unbounded buffer. It ends normally or with an
// error, which the consumer's read throws. `cancel` stops the producer (its
// stop token fires); a stream made with `cancelOnDrop` also stops it when the
// consumer lets the stream go, as a client's stream should, while one made
// without lets the producer read on to its end.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace korvex {

// Background tasks still running; tests wait for none before they end.
namespace tasks {
inline std::atomic<int>& liveCount() {
  static std::atomic<int> count{0};
  return count;
}
// Runs `work` on a thread of its own, which ends with it.
inline void spawn(std::function<void()> work) {
  liveCount().fetch_add(1);
  std::thread([work = std::move(work)]() mutable {
    try {
      work();
    } catch (...) {
    }
    work = nullptr;
    liveCount().fetch_sub(1);
  }).detach();
}
}  // namespace tasks

template <class T>
class AsyncStream {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> buffer;
    bool finished = false;
    std::exception_ptr error;
    std::stop_source stop;
  };

 public:
  // The producer's side.
  class Continuation {
   public:
    explicit Continuation(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void yield(T value) {
      std::lock_guard lock(state_->mutex);
      if (state_->finished) return;
      state_->buffer.push_back(std::move(value));
      state_->ready.notify_one();
    }
    void finish(std::exception_ptr error = nullptr) {
      std::lock_guard lock(state_->mutex);
      if (state_->finished) return;
      state_->finished = true;
      state_->error = error;
      state_->ready.notify_all();
    }
    std::stop_token stopToken() const { return state_->stop.get_token(); }
    bool isCancelled() const { return state_->stop.stop_requested(); }

   private:
    std::shared_ptr<State> state_;
  };

  using Producer = std::function<void(Continuation&)>;

  // Starts `producer` on a task of its own; returns at once. An exception
  // that escapes the producer ends the stream with it.
  static AsyncStream start(Producer producer, bool cancelOnDrop = true) {
    auto state = std::make_shared<State>();
    tasks::spawn([state, producer = std::move(producer)] {
      Continuation c(state);
      try {
        producer(c);
        c.finish();
      } catch (...) {
        c.finish(std::current_exception());
      }
    });
    return AsyncStream(std::move(state), cancelOnDrop);
  }

  // A stream that has already ended, with `error` when given.
  static AsyncStream finished(std::exception_ptr error = nullptr) {
    auto state = std::make_shared<State>();
    state->finished = true;
    state->error = error;
    return AsyncStream(std::move(state), true);
  }

  AsyncStream(AsyncStream&& other) noexcept = default;
  AsyncStream& operator=(AsyncStream&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    cancelOnDrop_ = other.cancelOnDrop_;
    return *this;
  }
  AsyncStream(const AsyncStream&) = delete;
  AsyncStream& operator=(const AsyncStream&) = delete;
  ~AsyncStream() { release(); }

  // The next value; nothing once the stream has ended normally. Throws the
  // error the stream ended with, once the values before it are read.
  std::optional<T> next() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->buffer.empty() || state_->finished; });
    if (!state_->buffer.empty()) {
      T value = std::move(state_->buffer.front());
      state_->buffer.pop_front();
      return value;
    }
    if (state_->error) {
      auto error = state_->error;
      state_->error = nullptr;
      std::rethrow_exception(error);
    }
    return std::nullopt;
  }

  // Stops the producer; what it yields afterwards is still read.
  void cancel() {
    if (state_) state_->stop.request_stop();
  }
  // A handle that can cancel the stream from another thread.
  std::function<void()> canceller() const {
    std::weak_ptr<State> weak = state_;
    return [weak] {
      if (auto s = weak.lock()) s->stop.request_stop();
    };
  }

 private:
  AsyncStream(std::shared_ptr<State> state, bool cancelOnDrop)
      : state_(std::move(state)), cancelOnDrop_(cancelOnDrop) {}
  void release() {
    if (state_ && cancelOnDrop_) state_->stop.request_stop();
    state_.reset();
  }

  std::shared_ptr<State> state_;
  bool cancelOnDrop_ = true;
};

}  // namespace korvex
