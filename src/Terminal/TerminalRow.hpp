#pragma once
// One line of the grid. Cells are allocated when the line is first written,
// so the scroll-back ring costs little until it fills; a line shorter than
// the screen reads as blank beyond its end, which also makes a column resize
// touch nothing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Terminal/TerminalCell.hpp"

namespace korvex {

struct TerminalRow {
  std::vector<TerminalCell> cells;
  // Combining marks by column, for the cells flagged `cellattr::combining`.
  std::vector<std::pair<std::uint16_t, std::u32string>> marks;
  bool wrapped = false;  // the line goes on in the next row (a soft wrap)

  // Blank the row with `bg` (the erase colour) across `cols`, keeping its
  // allocation. In the default colour the row is cut to nothing, which reads
  // the same: a scroll recycles the oldest line of the history, long out of
  // the cache, and filling it cost more than printing the line that follows.
  // In another colour every column takes it, however long the line was.
  void clear(TerminalColor bg, int cols) {
    if (bg == TerminalColor{})
      cells.clear();
    else
      cells.assign(static_cast<std::size_t>(cols), TerminalCell{0, {}, bg, 0, 0});
    marks.clear();
    wrapped = false;
  }
  void ensureWidth(int cols) {
    if (static_cast<int>(cells.size()) < cols) cells.resize(static_cast<std::size_t>(cols));
  }
  const std::u32string* marksAt(int col) const {
    for (const auto& [c, s] : marks)
      if (c == col) return &s;
    return nullptr;
  }
  void dropMarksAt(int col) {
    std::erase_if(marks, [col](const auto& m) { return m.first == col; });
  }
  // The row's text with trailing blanks trimmed: wide tails are skipped and
  // never-written cells read as spaces.
  // `keepWrittenSpaces` keeps trailing spaces a program wrote (a soft wrap
  // that fell on one is still a space between two words).
  std::string text(int cols, bool keepWrittenSpaces = false) const;
};

}  // namespace korvex
