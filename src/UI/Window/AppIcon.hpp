#pragma once
// The application's icon, painted from the same shapes as the bundled
// scalable icon (resources/desktop/com.holbrin.korvex.svg), so windows and
// badges have it without an SVG image plugin.

#include <QIcon>

namespace korvex::AppIcon {

// At the usual window-icon sizes.
QIcon icon();

}  // namespace korvex::AppIcon
