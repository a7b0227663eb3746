#pragma once
// Lexical search over history entries: the plain filter of the history
// browser, the ranked search of the palette (exact, prefix, substring, then
// subsequence; the same directory, then the newest first), and the
// subsequence test that other searches reuse. Characters are compared as
// user-perceived characters under canonical equivalence; callers fold case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Command/History/HistoryEntry.hpp"

namespace korvex::HistorySearch {

// A query trimmed of white space and line ends, lower-cased.
std::string needleOf(std::string_view query);
// `needle` is already trimmed and lower-cased.
bool matches(const HistoryEntry& entry, std::string_view needle);
std::vector<HistoryEntry> search(const std::vector<HistoryEntry>& entries, std::string_view query);
std::vector<HistoryEntry> rank(const std::vector<HistoryEntry>& entries, std::string_view query,
                               const std::optional<std::string>& currentDirectory);
bool isSubsequence(std::string_view needle, std::string_view text);

// 4 exact, 3 prefix, 2 substring, 1 subsequence, 0 none; both sides lower-cased.
int matchTier(std::string_view text, std::string_view needle);
// The better tier of the entry's command and of the request it was
// translated from; `needle` already trimmed and lower-cased.
int entryTier(const HistoryEntry& entry, std::string_view needle);

}  // namespace korvex::HistorySearch
