#pragma once
// On the alternate screen without mouse reporting, the wheel becomes arrow
// keys, so that a pager or an editor scrolls as the user expects.

#include <string>

namespace korvex::AlternateScroll {

// 0 for no movement; otherwise 1, 2, 3 or 5 lines by the delta's size.
int lines(double delta);
// The mouse-report button: 4 (wheel up) for a positive delta, else 5.
int wheelButton(double delta);
// `lines(delta)` arrow keys: ESC O or ESC [ then A (up) or B (down).
std::string arrowBytes(double delta, bool applicationCursor);

}  // namespace korvex::AlternateScroll
