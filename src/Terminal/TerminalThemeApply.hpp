#pragma once
// Puts a theme and a font on a terminal view: the font first (the view
// re-measures its cells), then the 16-colour palette when the theme has a
// full one, then the default foreground, background and selection colours.

#include <QFont>

#include "Terminal/TerminalTheme.hpp"

namespace korvex {

class TerminalView;

void applyTerminalTheme(const TerminalTheme& theme, TerminalView& view, const QFont& font);

}  // namespace korvex
