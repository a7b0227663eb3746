#pragma once
// How far a selection drag that leaves the view scrolls per tick: one line
// just outside, up to five lines four rows or more away.

#include <optional>

namespace korvex::EdgeAutoScroll {

struct Intent {
  bool directionUp = false;
  int lines = 0;
  bool operator==(const Intent&) const = default;
};

// `isFlipped`: y grows downward (as in Qt's widget coordinates).
std::optional<Intent> decide(double pointY, double minY, double maxY, bool isFlipped, double cellHeight,
                             bool selectionActive, bool isPaneFocused);

}  // namespace korvex::EdgeAutoScroll
