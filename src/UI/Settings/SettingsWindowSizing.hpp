#pragma once
// Where the settings window opens: exactly 940 wide, at least the 480-high
// target (as tall as it already is, as far as the screen's free area
// allows), its top edge kept, and moved back onto that area when it would
// leave it; the top wins when even the target does not fit. Frames are in
// screen coordinates, y growing downwards.

#include <QRect>
#include <QSize>

#include <optional>

namespace korvex::SettingsWindowSizing {

inline constexpr int width = 940, minimumHeight = 480, idealHeight = 700;

// `target` is the frame a 940 × 480 content area needs; `visible` the free
// area of the window's screen, none when it is on no screen.
QRect placed(const QRect& current, const QSize& target, const std::optional<QRect>& visible);

}  // namespace korvex::SettingsWindowSizing
