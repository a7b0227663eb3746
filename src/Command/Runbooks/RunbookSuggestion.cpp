/*
 * Looks for a command sequence repeated at the end of the history. It collects the newest
 * successes, cleans them with RunbookCapture::denoise, then compares equal-sized blocks backwards
 * from the end.
 */
#include "Command/Runbooks/RunbookSuggestion.hpp"

#include <algorithm>

#include "Command/History/DismissedSuggestions.hpp"
#include "Command/Runbooks/RunbookCapture.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex::RunbookSuggestion {

bool containsSecretByDefault(const std::string& command) { return SecretRedactor::redact(command) != command; }

std::string key(const std::vector<std::string>& commands) { return DismissedSuggestions::key(commands); }

std::optional<std::vector<std::string>> detect(const History& history, const std::set<std::string>& dismissed,
                                               std::int64_t minRepeats, std::int64_t minLen, std::int64_t maxLen,
                                               const std::function<bool(const std::string&)>& containsSecret) {
  std::vector<std::string> run;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    // An unknown exit code ends the run just as a failure does.
    if (!it->second || *it->second != 0) break;
    run.push_back(it->first);
  }
  std::reverse(run.begin(), run.end());
  const auto list = RunbookCapture::denoise(run);
  // A length of 0 would leave start unchanged in the loop below, which would then not end.
  if (minLen < 1 || minRepeats < 2 || maxLen < minLen) return std::nullopt;
  const auto n = static_cast<std::int64_t>(list.size());
  // For a, b, a, b, a, b and the defaults, lengths 5 to 3 need more than six commands; length 2
  // matches at start 2 and 0, making three repeats.
  for (std::int64_t len = maxLen; len >= minLen; --len) {
    if (n < len * minRepeats) continue;
    const auto tail = list.end() - len;
    std::int64_t repeats = 1;
    for (std::int64_t start = n - 2 * len; start >= 0; start -= len) {
      if (!std::equal(tail, list.end(), list.begin() + start)) break;
      ++repeats;
    }
    if (repeats < minRepeats) continue;
    std::vector<std::string> commands(tail, list.end());
    if (dismissed.contains(key(commands))) continue;
    if (std::any_of(commands.begin(), commands.end(), containsSecret)) continue;
    return commands;
  }
  return std::nullopt;
}

}  // namespace korvex::RunbookSuggestion
