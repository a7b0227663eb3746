#pragma once
// Whether a finished command deserves a desktop notification, and its title
// and body. Pure: the notifier gathers the inputs and delivers the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::NotificationPolicy {

inline constexpr double defaultThresholdSeconds = 15.0;
// User-perceived characters of the command kept in the body.
inline constexpr std::size_t bodyCommandLength = 120;

struct Decision {
  std::string title;
  std::string body;
  bool operator==(const Decision&) const = default;
};

// Nothing when the command was shorter than the threshold (or the duration
// is not a number), or when the user could see it: the application active
// and the pane in view.
std::optional<Decision> decide(std::string_view command, std::optional<std::int32_t> exitCode, double durationSeconds,
                               bool isAppActive, bool isPaneVisible, double thresholdSeconds);

// "42s", "2m 5s", "62m 5s": whole minutes and seconds, no hours.
std::string durationText(std::int64_t wholeSeconds);

}  // namespace korvex::NotificationPolicy
