/*
 * Finds the entry of an old line and walks on from its first cell by the column, in rows of the
 * new width.
 */
#include "Terminal/LineRemap.hpp"

#include <algorithm>

namespace korvex {

LineRemap::Point LineRemap::point(Point before) const {
  if (entries_.empty() || before.line < first_) return before;
  const std::int64_t index = before.line - first_;
  const auto held = static_cast<std::int64_t>(entries_.size());
  // Lines below what was held keep their distance from its end.
  if (index >= held) return {first_ + rowsAfter_ + (index - held), before.col};
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  // With 80 new columns, an entry at row 5, column 60 and a column of 30 give offset 90: row 6,
  // column 10.
  const std::int64_t offset = static_cast<std::int64_t>(e.col) + std::max(0, before.col);
  const std::int64_t row = e.row + offset / cols_;
  if (row > e.lastRow) return {first_ + e.lastRow, cols_ - 1};
  return {first_ + row, static_cast<int>(offset % cols_)};
}

}  // namespace korvex
