/*
 * Defers to ViewStyle's warning on a dark palette, so captions match the other warnings there.
 */
#include "UI/Style/WarningCaption.hpp"

#include "UI/Style/ViewStyle.hpp"

namespace korvex::WarningCaption {

QColor color(const QPalette& palette) {
  if (ViewStyle::isDark(palette)) return ViewStyle::warning(palette);
  return QColor(light[0], light[1], light[2]);
}

}  // namespace korvex::WarningCaption
