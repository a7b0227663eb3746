/*
 * Decides whether a finished command is worth a notification and words it. Duration and visibility
 * are tested before the texts are built; the exit code then shapes the title and the command the
 * body.
 */
#include "KorvexCore/NotificationPolicy.hpp"

#include <cmath>

#include "Platform/Text.hpp"

namespace korvex::NotificationPolicy {

std::string durationText(std::int64_t wholeSeconds) {
  if (wholeSeconds < 60) return std::to_string(wholeSeconds) + "s";
  // 3725 seconds give 62 minutes and a rest of 5: "62m 5s".
  return std::to_string(wholeSeconds / 60) + "m " + std::to_string(wholeSeconds % 60) + "s";
}

std::optional<Decision> decide(std::string_view command, std::optional<std::int32_t> exitCode, double durationSeconds,
                               bool isAppActive, bool isPaneVisible, double thresholdSeconds) {
  // A NaN compares false, so it never notifies.
  if (!(durationSeconds >= thresholdSeconds)) return std::nullopt;
  if (isAppActive && isPaneVisible) return std::nullopt;
  // Cut, not rounded: 59.9 seconds reads "59s".
  const auto whole = static_cast<std::int64_t>(std::trunc(durationSeconds));
  const std::string duration = durationText(whole);
  Decision decision;
  // An unknown exit code is worded as finished, not as failed.
  if (exitCode && *exitCode != 0)
    decision.title = "Command failed (exit " + std::to_string(*exitCode) + ") after " + duration;
  else
    decision.title = "Command finished after " + duration;
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(command);
  decision.body = trimmed.empty() ? std::string("Your command completed.")
                                  : std::string(text::graphemePrefix(trimmed, bodyCommandLength));
  return decision;
}

}  // namespace korvex::NotificationPolicy
