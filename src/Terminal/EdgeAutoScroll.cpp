/*
 * Turns a drag position beyond the top or bottom edge into a scroll direction and line count; a
 * pointer on an edge or between them gives nothing.
 */
#include "Terminal/EdgeAutoScroll.hpp"

#include <algorithm>
#include <cmath>

namespace korvex::EdgeAutoScroll {

namespace {
int linesFor(double overshoot, double cellHeight) {
  const double rows = overshoot / (cellHeight <= 0 ? 1 : cellHeight);
  // With cells 20 high, an overshoot of 30 is 1.5 rows: floor gives 1, plus 1 makes 2 lines.
  const double whole = std::floor(rows) + 1;
  return static_cast<int>(std::clamp(whole, 1.0, 5.0));
}
}  // namespace

std::optional<Intent> decide(double pointY, double minY, double maxY, bool isFlipped, double cellHeight,
                             bool selectionActive, bool isPaneFocused) {
  if (!selectionActive || !isPaneFocused) return std::nullopt;
  const double above = isFlipped ? minY - pointY : pointY - maxY;
  if (above > 0) return Intent{true, linesFor(above, cellHeight)};
  const double below = isFlipped ? pointY - maxY : minY - pointY;
  if (below > 0) return Intent{false, linesFor(below, cellHeight)};
  return std::nullopt;
}

}  // namespace korvex::EdgeAutoScroll
