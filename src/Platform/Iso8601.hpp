#pragma once
// Internet date-time (RFC 3339) to the whole second, as the stores write it:
// "2025-01-31T09:15:00Z". Reading accepts "Z" or a numeric offset and refuses
// fractional seconds and every other form.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::iso8601 {

using TimePoint = std::chrono::system_clock::time_point;

// In UTC, the fraction of a second dropped (rounded towards the past).
std::string formatInternetDateTime(TimePoint time);
std::optional<TimePoint> parseInternetDateTime(std::string_view text);

}  // namespace korvex::iso8601
