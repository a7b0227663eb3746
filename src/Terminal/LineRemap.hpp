#pragma once
// Where a re-wrap to a new width moved the lines of the primary screen and
// its scroll-back. Whoever keeps line numbers (command marks, a selection,
// the start of a command's output) asks it for their new place, so that a
// mark stays on the text it was put on. A line is found by the number it had
// before; the answer is the line and column that now hold its first cell.

#include <cstdint>
#include <vector>

namespace korvex {

class LineRemap {
 public:
  struct Point {
    std::int64_t line = 0;
    int col = 0;
    auto operator<=>(const Point&) const = default;
  };
  // Where one line held before went: its first cell, and the last line of
  // the text it belonged to (lines joined by soft wraps), as indexes from
  // the oldest line held before.
  struct Entry {
    int row = 0;
    int col = 0;
    int lastRow = 0;
  };

  LineRemap() = default;  // nothing moved
  LineRemap(std::int64_t firstLine, int cols, std::vector<Entry> entries, int rowsAfter)
      : first_(firstLine), cols_(cols), entries_(std::move(entries)), rowsAfter_(rowsAfter) {}

  bool moved() const { return !entries_.empty(); }
  std::int64_t line(std::int64_t before) const { return point({before, 0}).line; }
  // A column past the end of its text stays on the text's last line.
  Point point(Point before) const;

 private:
  std::int64_t first_ = 0;
  int cols_ = 1;
  std::vector<Entry> entries_;
  int rowsAfter_ = 0;  // lines the re-wrap made, before any was dropped
};

}  // namespace korvex
