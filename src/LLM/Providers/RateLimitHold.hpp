#pragma once
// A provider's answer to a rate limit: after a 429, nothing is sent to the
// server again until the wait it named (its "Retry-After", or a few seconds
// when it names none) has passed. A request asked meanwhile fails at once
// with the time still left, so no flow retries into the limit unseen.

#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "LLM/Clients/LLMClientError.hpp"

namespace korvex {

class RateLimitHold {
 public:
  using Clock = std::chrono::steady_clock;
  // Held back this long after a 429 that names no wait.
  static constexpr std::chrono::seconds unnamedWait{5};

  // Throws the rate limit while it holds.
  void check() const {
    std::optional<std::string> body;
    long long left = 0;
    bool named = false;
    {
      std::lock_guard lock(lock_);
      if (!until_ || Clock::now() >= *until_) return;
      left = std::chrono::ceil<std::chrono::seconds>(*until_ - Clock::now()).count();
      body = body_;
      named = named_;
    }
    throw named ? LLMClientError::rateLimited(std::move(body), left) : LLMClientError::badStatus(429, std::move(body));
  }

  // Starts the hold when `error` is a rate limit.
  void note(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const LLMClientError& e) {
      if (e.kind() != LLMClientError::Kind::badStatus || e.status() != 429) return;
      std::lock_guard lock(lock_);
      named_ = e.retryAfterSeconds().has_value();
      until_ = Clock::now() + (named_ ? std::chrono::seconds(*e.retryAfterSeconds()) : unnamedWait);
      body_ = e.body();
    } catch (...) {
    }
  }

 private:
  mutable std::mutex lock_;
  std::optional<Clock::time_point> until_;
  std::optional<std::string> body_;
  bool named_ = false;
};

}  // namespace korvex
