#pragma once
// Puts the menu models on a Qt menu bar, replacing what it held. Shortcuts
// come from the one table; items run their model action when triggered.

#include <QMenuBar>

#include <vector>

#include "App/Menus/ApplicationMenus.hpp"

namespace korvex {

namespace qt_menu_bar {

QKeySequence keySequence(ShortcutCommand command);
// What the menu item listens to: the table's keys, and where they name a
// shifted symbol, the same chord as X11 reports it.
QList<QKeySequence> keySequences(ShortcutCommand command);
void build(QMenuBar& bar, const std::vector<Menu>& menus);

}  // namespace qt_menu_bar

}  // namespace korvex
