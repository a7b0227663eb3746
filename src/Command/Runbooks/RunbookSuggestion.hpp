#pragma once
// The offer to save a sequence the user just ran several times in a row:
// only the unbroken run of successful commands that ends with the newest
// one counts, the longest repeating tail wins, and a dismissed or secret
// sequence is never offered.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korvex::RunbookSuggestion {

using History = std::vector<std::pair<std::string, std::optional<std::int32_t>>>;  // oldest first

bool containsSecretByDefault(const std::string& command);
std::optional<std::vector<std::string>> detect(
    const History& history, const std::set<std::string>& dismissed, std::int64_t minRepeats = 3,
    std::int64_t minLen = 2, std::int64_t maxLen = 5,
    const std::function<bool(const std::string&)>& containsSecret = containsSecretByDefault);
std::string key(const std::vector<std::string>& commands);

}  // namespace korvex::RunbookSuggestion
