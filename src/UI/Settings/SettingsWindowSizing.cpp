/*
 * Works out the frame the settings window opens in, from its current frame, the size wanted and
 * the screen's free area.
 */
#include "UI/Settings/SettingsWindowSizing.hpp"

#include <algorithm>

namespace korvex::SettingsWindowSizing {

QRect placed(const QRect& current, const QSize& target, const std::optional<QRect>& visible) {
  int currentHeight = current.height();
  if (visible) currentHeight = std::min(currentHeight, visible->height());
  QRect frame(current.left(), current.top(), target.width(), std::max(target.height(), currentHeight));
  if (visible) {
    // The order matters: the top check runs last, so it overrides the bottom one.
    if (frame.bottom() > visible->bottom()) frame.moveBottom(visible->bottom());
    if (frame.top() < visible->top()) frame.moveTop(visible->top());
  }
  return frame;
}

}  // namespace korvex::SettingsWindowSizing
