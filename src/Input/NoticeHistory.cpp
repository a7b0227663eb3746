/*
 * Keeps the notice list ordered and bounded as entries arrive, and sizes its popover from the row
 * count.
 */
#include "Input/NoticeHistory.hpp"

#include <algorithm>

namespace korvex {

void NoticeHistory::record(NoticeKind kind, const std::string& text, std::chrono::system_clock::time_point date) {
  if (!entries.empty() && entries.front().text == text) return;
  entries.insert(entries.begin(), Entry{Uuid::random(), date, kind, text});
  if (entries.size() > capacity) entries.resize(capacity);
}

double NoticeHistoryPopoverLayout::height(std::size_t rows) {
  // One row gives 24, raised to 34; eleven give 264, cut to 260.
  return std::clamp(static_cast<double>(rows) * rowHeight, minHeight, maxHeight);
}

}  // namespace korvex
