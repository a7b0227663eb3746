/*
 * Counts AI requests in progress so that others can wait until none is left, and keeps a stream
 * counted until it ends, fails, is cancelled or is dropped. It also holds the error text shared
 * with the provider that stands in when none could be built.
 */
#include "LLM/Route/AIRequestGauge.hpp"

#include <atomic>
#include <memory>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Providers/UnavailableProvider.hpp"

namespace korvex {

AIRequestGauge& AIRequestGauge::shared() {
  // Never deleted, so requests that end during program exit still find it.
  static AIRequestGauge* gauge = new AIRequestGauge();
  return *gauge;
}

void AIRequestGauge::begin() {
  std::lock_guard lock(lock_);
  ++count_;
}

void AIRequestGauge::end() {
  {
    std::lock_guard lock(lock_);
    if (count_ > 0) --count_;
    // Waiters are woken only at zero, and after the lock is released, so they needn't wait for it
    // again.
    if (count_ != 0) return;
  }
  idle_.notify_all();
}

int AIRequestGauge::count() const {
  std::lock_guard lock(lock_);
  return count_;
}

bool AIRequestGauge::waitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  // Returns true at once when already idle, and false if requests remain when the limit passes.
  return idle_.wait_for(lock, limit, [&] { return count_ == 0; });
}

TextStream AIRequestGauge::trackStream(TextStream stream) {
  begin();
  // Ends the count once, whichever comes first: the stream's end, its
  // cancellation, or the relay's release.
  struct Relay {
    AIRequestGauge* gauge;
    std::atomic<bool> ended{false};
    void finish() {
      // `exchange` returns the earlier value, so only the first caller lowers the count: a cancel
      // takes 1 to 0 and the later calls do nothing.
      if (!ended.exchange(true)) gauge->end();
    }
    ~Relay() { finish(); }
  };
  auto relay = std::make_shared<Relay>();
  // A plain pointer, so the gauge must outlive the stream.
  relay->gauge = this;
  auto upstream = std::make_shared<TextStream>(std::move(stream));
  return TextStream::start(
      [relay, upstream](TextStream::Continuation& out) {
        std::stop_callback forward(out.stopToken(), [relay, cancel = upstream->canceller()] {
          cancel();
          relay->finish();
        });
        try {
          while (auto piece = upstream->next()) out.yield(std::move(*piece));
        } catch (...) {
          // Passed on: a stream that broke off must not read as whole.
          relay->finish();
          throw;
        }
        relay->finish();
      },
      false);
}

std::string errorDescription(const std::exception_ptr& error) {
  // No error gives an empty text.
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "The AI request failed.";
  }
}

std::string UnavailableProvider::description() const { return errorDescription(error_); }

TextStream UnavailableProvider::generateStreamingResponse(const std::string&, int, float) {
  const std::string text = description();
  return TextStream::start([text](TextStream::Continuation& out) { out.yield(text); });
}

}  // namespace korvex
