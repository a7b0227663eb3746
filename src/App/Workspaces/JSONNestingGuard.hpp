#pragma once
// A cheap forward scan run on both saved workspace files before they are
// decoded, so the decoder and the recursive tree code never meet more than
// the limit of nested arrays and objects. Brackets inside strings do not
// count, escapes are honoured, stray closing brackets never go below 0, and
// nothing else about the JSON is checked.

#include <cstddef>
#include <string_view>

#include "Platform/Json.hpp"

namespace korvex::JSONNestingGuard {

inline constexpr std::size_t workspaceLimit = 512;

// Exactly `limit` levels pass.
inline bool withinLimit(std::string_view bytes, std::size_t limit) { return json::nestingDepth(bytes, limit) <= limit; }

}  // namespace korvex::JSONNestingGuard
