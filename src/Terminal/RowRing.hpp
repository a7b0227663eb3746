#pragma once
// The lines of one screen buffer and its scroll-back, in a ring: the screen is
// the newest `screenRows` lines, and scrolling a full screen up is one step of
// the ring's start (the top line becomes history, the oldest is recycled as
// the new bottom), so no cell moves. Lines carry absolute numbers: the number
// of a line never changes while it is held, so marks on it never drift.

#include <cstdint>
#include <vector>

#include "Terminal/TerminalRow.hpp"

namespace korvex {

class RowRing {
 public:
  RowRing(int screenRows, int historyLimit);

  int screenRows() const { return screenRows_; }
  int historyLimit() const { return historyLimit_; }
  // Lines held above the screen.
  int historySize() const { return count_ - screenRows_; }
  // Absolute number of the oldest line held, and of the screen's top line.
  std::int64_t oldestLine() const { return dropped_; }
  std::int64_t screenTopLine() const { return dropped_ + historySize(); }
  // Numbers the held lines from `first` on, as after that many lines were
  // dropped: how a test stands in for a session of billions of lines.
  void numberFrom(std::int64_t first) { dropped_ = first; }

  TerminalRow& screenRow(int row) { return at(historySize() + row); }
  const TerminalRow& screenRow(int row) const { return at(historySize() + row); }
  // A held line by its index from the oldest (0) to count - 1.
  // No division on this path: it runs for every character printed.
  TerminalRow& at(int index) { return rows_[slot(index)]; }
  const TerminalRow& at(int index) const { return rows_[slot(index)]; }
  int count() const { return count_; }

  // Scrolls the whole screen up by one: the top line goes to the history
  // (or is dropped when there is none); the new bottom line is blank in `bg`.
  void pushLine(TerminalColor bg, int cols);
  // Moves screen rows [top, bottom) up (n > 0) or down (n < 0) by |n|,
  // blanking the rows uncovered.
  void rotateRegion(int top, int bottom, int n, TerminalColor bg, int cols);

  // New screen height: `removeBelow` blank lines are cut from the bottom
  // first; then the screen window moves over the held lines (shrinking pushes
  // top rows into the history, growing pulls them back). Answers how many
  // lines were pulled back (negative when pushed), which moves the cursor.
  int resize(int newScreenRows, int removeBelow);
  void setHistoryLimit(int limit);
  void clearHistory();

  // Every held line, oldest first, leaving the ring empty until `replace`.
  std::vector<TerminalRow> takeLines();
  // The lines laid out anew (numbered on from the oldest held before): the
  // screen is `screenRows` lines from `screenTop`, blank below what there
  // is; the history as much above it as the limit keeps; the rest goes.
  void replace(std::vector<TerminalRow> lines, int screenTop, int screenRows);

 private:
  int capacity() const { return capacity_; }
  std::size_t slot(int index) const {
    int i = start_ + index;
    if (i >= capacity_) i -= capacity_;
    return static_cast<std::size_t>(i);
  }
  void rebuild(int newCapacity);

  std::vector<TerminalRow> rows_;
  int capacity_ = 0;
  int start_ = 0;
  int count_ = 0;
  int screenRows_;
  int historyLimit_;
  std::int64_t dropped_ = 0;
};

}  // namespace korvex
