/*
 * Keeps history and screen as one run of `count_` rows in a vector, beginning at `start_` and
 * wrapping at its end, with the screen as the last `screenRows_` of them. Scrolling the full
 * screen only advances `start_`, while a new size or layout moves the rows into a fresh vector
 * that begins at slot 0. `dropped_` grows by the lines lost from the old end, so the lines that
 * remain keep their numbers.
 */
#include "Terminal/RowRing.hpp"

#include <algorithm>

namespace korvex {

RowRing::RowRing(int screenRows, int historyLimit)
    : screenRows_(std::max(1, screenRows)), historyLimit_(std::max(0, historyLimit)) {
  rows_.resize(static_cast<std::size_t>(screenRows_) + static_cast<std::size_t>(historyLimit_));
  capacity_ = static_cast<int>(rows_.size());
  count_ = screenRows_;
}

void RowRing::pushLine(TerminalColor bg, int cols) {
  if (count_ < capacity()) {
    ++count_;
  } else {
    // The ring is full, so the oldest slot becomes the newest: with capacity 5 and `start_` 4,
    // `start_` wraps to 0 and index 4 is slot 4, cleared below.
    start_ = start_ + 1 == capacity() ? 0 : start_ + 1;
    ++dropped_;
  }
  at(count_ - 1).clear(bg, cols);
}

void RowRing::rotateRegion(int top, int bottom, int n, TerminalColor bg, int cols) {
  top = std::max(0, top);
  bottom = std::min(screenRows_, bottom);
  const int height = bottom - top;
  if (height <= 0 || n == 0) return;
  const int shift = std::min(height, n > 0 ? n : -n);
  const int base = historySize() + top;
  // Moving rows is moving three pointers each; the region is at most a screen.
  std::vector<TerminalRow*> slots;
  slots.reserve(static_cast<std::size_t>(height));
  for (int i = 0; i < height; ++i) slots.push_back(&at(base + i));
  if (n > 0) {
    // With height 5 and shift 2 the swaps are 0-2, 1-3 and 2-4: old rows 2 to 4 end up on top, the
    // two discarded ones in slots 3 and 4, which are then blanked.
    for (int i = 0; i + shift < height; ++i)
      std::swap(*slots[static_cast<std::size_t>(i)],
                *slots[static_cast<std::size_t>(i) + static_cast<std::size_t>(shift)]);
    for (int i = height - shift; i < height; ++i) slots[static_cast<std::size_t>(i)]->clear(bg, cols);
  } else {
    for (int i = height - 1; i - shift >= 0; --i)
      std::swap(*slots[static_cast<std::size_t>(i)], *slots[static_cast<std::size_t>(i - shift)]);
    for (int i = 0; i < shift; ++i) slots[static_cast<std::size_t>(i)]->clear(bg, cols);
  }
}

void RowRing::rebuild(int newCapacity) {
  std::vector<TerminalRow> next(static_cast<std::size_t>(newCapacity));
  const int keep = std::min(count_, newCapacity);
  const int skip = count_ - keep;
  // `at` still reads through the old `start_` and `capacity_`, so both must change only after this
  // loop.
  for (int i = 0; i < keep; ++i) next[static_cast<std::size_t>(i)] = std::move(at(skip + i));
  dropped_ += skip;
  rows_ = std::move(next);
  capacity_ = static_cast<int>(rows_.size());
  start_ = 0;
  count_ = keep;
}

int RowRing::resize(int newScreenRows, int removeBelow) {
  newScreenRows = std::max(1, newScreenRows);
  const int old = screenRows_;
  int moved = 0;
  if (newScreenRows < old) {
    // Cut blank lines below the cursor before pushing anything into history.
    const int cut = std::clamp(removeBelow, 0, old - newScreenRows);
    count_ -= cut;
    // From 24 rows to 20 with `removeBelow` 1, one line is cut and `moved` is -3.
    moved = -(old - newScreenRows - cut);
  } else if (newScreenRows > old) {
    const int pulled = std::min(historySize(), newScreenRows - old);
    moved = pulled;
  }
  screenRows_ = newScreenRows;
  rebuild(screenRows_ + historyLimit_);
  // Blank lines fill a screen taller than what is held.
  while (count_ < screenRows_) {
    ++count_;
    at(count_ - 1).clear({}, 0);
  }
  return moved;
}

std::vector<TerminalRow> RowRing::takeLines() {
  std::vector<TerminalRow> lines;
  lines.reserve(static_cast<std::size_t>(count_));
  for (int i = 0; i < count_; ++i) lines.push_back(std::move(at(i)));
  return lines;
}

void RowRing::replace(std::vector<TerminalRow> lines, int screenTop, int screenRows) {
  screenRows_ = std::max(1, screenRows);
  const int total = static_cast<int>(lines.size());
  screenTop = std::clamp(screenTop, 0, total);
  const int first = std::max(0, screenTop - historyLimit_);
  const int end = std::min(total, screenTop + screenRows_);
  std::vector<TerminalRow> next(static_cast<std::size_t>(screenRows_ + historyLimit_));
  int n = 0;
  for (int i = first; i < end; ++i) next[static_cast<std::size_t>(n++)] = std::move(lines[static_cast<std::size_t>(i)]);
  // With a limit of 100 and `screenTop` 150, `first` is 50, so the numbering moves on by 50.
  dropped_ += first;
  rows_ = std::move(next);
  capacity_ = static_cast<int>(rows_.size());
  start_ = 0;
  count_ = screenTop - first + screenRows_;
  for (int i = n; i < count_; ++i) at(i).clear({}, 0);
}

void RowRing::setHistoryLimit(int limit) {
  historyLimit_ = std::max(0, limit);
  rebuild(screenRows_ + historyLimit_);
}

void RowRing::clearHistory() {
  const int history = historySize();
  if (history == 0) return;
  // The skipped rows keep their contents until `pushLine` reuses and clears their slots.
  start_ = (start_ + history) % capacity();
  count_ -= history;
  dropped_ += history;
}

}  // namespace korvex
