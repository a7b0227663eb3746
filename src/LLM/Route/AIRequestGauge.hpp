#pragma once
// The count of model requests in flight, so that a readiness check can wait
// until ordinary requests have ended. A tracked stream counts as one request
// until it ends, is cancelled or is let go, exactly once.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "LLM/Providers/LLMProvider.hpp"

namespace korvex {

class AIRequestGauge {
 public:
  static AIRequestGauge& shared();

  void begin();
  // Never below 0; at 0 every waiter wakes.
  void end();
  int count() const;
  // Returns once nothing is in flight, or false after `limit`.
  bool waitUntilIdle(std::chrono::milliseconds limit = std::chrono::hours(24));
  TextStream trackStream(TextStream stream);

 private:
  mutable std::mutex lock_;
  std::condition_variable idle_;
  int count_ = 0;
};

}  // namespace korvex
