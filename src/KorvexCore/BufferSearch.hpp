#pragma once
// Find-in-terminal over the rows of the terminal buffer. The search never
// holds the buffer: rows are asked for one at a time through a callback and
// dropped, and the walk stops at the match limit so a huge scroll-back costs
// no more than the matches it yields. Matches are whole characters (grapheme
// clusters) and canonically equivalent spellings match each other.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct BufferSearch {
  struct Match {
    int row = 0;     // as passed to the lines callback
    int column = 0;  // characters before the match in the row
    int length = 0;  // characters of the trimmed query
    friend bool operator==(const Match&, const Match&) = default;
  };

  using Lines = std::function<std::optional<std::string>(int row)>;

  // Matches ordered by row, then column; non-overlapping within a row.
  static std::vector<Match> search(std::string_view query, bool caseSensitive, const Lines& lines, int rowCount,
                                   int maxMatches);

  // The first match at or below `row`, by list order.
  static std::optional<std::size_t> firstIndex(const std::vector<Match>& matches, int row);

  // (index + delta) mod count, never negative. A count below 1 gives 0.
  static int step(int index, int delta, int count);
};

}  // namespace korvex
