/*
 * Maps the size of a wheel delta to a line count and its sign to a direction, sent as arrow keys
 * or a button number.
 */
#include "Terminal/AlternateScroll.hpp"

#include <cmath>

namespace korvex::AlternateScroll {

int lines(double delta) {
  if (delta == 0) return 0;
  const double size = std::fabs(delta);
  // The bounds are exclusive: a delta of 5 gives 2 lines, 5.5 gives 3.
  if (size > 9) return 5;
  if (size > 5) return 3;
  if (size > 1) return 2;
  return 1;
}

int wheelButton(double delta) { return delta > 0 ? 4 : 5; }

std::string arrowBytes(double delta, bool applicationCursor) {
  std::string out;
  const int n = lines(delta);
  for (int i = 0; i < n; ++i) {
    out += applicationCursor ? "\x1bO" : "\x1b[";
    out += delta > 0 ? 'A' : 'B';
  }
  return out;
}

}  // namespace korvex::AlternateScroll
