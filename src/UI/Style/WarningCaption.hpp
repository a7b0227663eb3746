#pragma once
// The one colour of small warning captions under controls: a dark
// orange-brown on a light palette, the system orange on a dark one.

#include <QColor>
#include <QPalette>

namespace korvex::WarningCaption {

inline constexpr int light[3] = {150, 69, 0};
QColor color(const QPalette& palette);

}  // namespace korvex::WarningCaption
