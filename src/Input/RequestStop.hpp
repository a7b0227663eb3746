#pragma once
// The stop of the model request a flow has in flight. Starting the flow's
// next request stops the one before; a stop closes the request's connection
// at once rather than letting it stream on unread. Shared with the workers
// that carry the request, which may outlive the model that started them.

#include <mutex>
#include <stop_token>
#include <utility>

namespace korvex {

class RequestStop {
 public:
  // Stops the request before and answers the new one's token.
  std::stop_token restart() {
    std::stop_source previous;
    std::stop_token next;
    {
      std::lock_guard lock(lock_);
      previous = std::exchange(source_, std::stop_source());
      next = source_.get_token();
    }
    // Outside the lock: the stop runs the request's own cancellation.
    previous.request_stop();
    return next;
  }
  std::stop_token token() const {
    std::lock_guard lock(lock_);
    return source_.get_token();
  }
  void stop() {
    std::stop_source current;
    {
      std::lock_guard lock(lock_);
      current = source_;
    }
    current.request_stop();
  }

 private:
  mutable std::mutex lock_;
  std::stop_source source_;
};

}  // namespace korvex
