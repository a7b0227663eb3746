#pragma once
// Where decided notifications are shown: the desktop's notification service
// in the program, a recorder in tests.

#include <functional>
#include <optional>
#include <string>

namespace korvex {

class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;
  // Shows a new notification (never replacing an earlier one). A failure
  // leaves no trace.
  virtual void post(const std::string& title, const std::string& body) = 0;
  // Whether a notification service answers, on the main thread; nothing at
  // once when there is no session bus to ask.
  virtual void available(std::function<void(std::optional<bool>)> completion) = 0;
};

}  // namespace korvex
