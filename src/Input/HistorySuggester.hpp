#pragma once
// The ghost line after the caret: the newest fitting earlier line from the
// history, one from the current folder first. A line that holds a character
// which hides what the line is (a control or format character, a line
// separator, a filler) is never suggested.

#include <optional>
#include <string>
#include <vector>

#include "Command/History/HistoryEntry.hpp"

namespace korvex {

namespace HistorySuggester {

struct Suggestion {
  enum class Kind { command, englishAsk };
  std::string full;
  Kind kind = Kind::command;
  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// Cc and Cf without tab and the zero-width joiner, plus U+2028, U+2029,
// U+034F, U+115F, U+1160 and U+3164.
bool hidesItsOwnContent(char32_t c);
bool hidesItsOwnContent(const std::string& line);

// `entries` oldest first.
std::optional<Suggestion> suggest(const std::string& prefix, const std::vector<HistoryEntry>& entries,
                                  const std::optional<std::string>& cwd);

}  // namespace HistorySuggester

}  // namespace korvex
