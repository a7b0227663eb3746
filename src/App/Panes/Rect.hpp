#pragma once
// A rectangle of window geometry: origin at the top-left corner, y growing
// downward, nothing rounded. The pane layout and the focus moves share it.

#include <algorithm>
#include <cmath>

namespace korvex {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  // The standardized form: a negative size counts from the other edge.
  double minX() const { return std::min(x, x + width); }
  double minY() const { return std::min(y, y + height); }
  double absWidth() const { return std::fabs(width); }
  double absHeight() const { return std::fabs(height); }
  double midX() const { return minX() + absWidth() / 2; }
  double midY() const { return minY() + absHeight() / 2; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace korvex
