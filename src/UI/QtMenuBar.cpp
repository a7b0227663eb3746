/*
 * Rebuilds a Qt menu bar from menu models. build empties the bar and adds each menu, fill adds the
 * items and calls itself for submenus, and keySequence turns a command's key text into the form Qt
 * binds.
 */
#include "UI/QtMenuBar.hpp"

#include <QAction>
#include <QMenu>

namespace korvex::qt_menu_bar {

namespace {

void fill(QMenu& menu, const std::vector<MenuItem>& items) {
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::separator:
        menu.addSeparator();
        break;
      case MenuItem::Kind::submenu:
        fill(*menu.addMenu(QString::fromStdString(item.title)), item.items);
        break;
      case MenuItem::Kind::action: {
        QAction* action = menu.addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        if (item.checked) {
          action->setCheckable(true);
          action->setChecked(true);
        }
        if (item.shortcut) action->setShortcut(keySequence(*item.shortcut));
        // The lambda keeps its own copy of the callback, so the models need not outlive the menus.
        if (item.enabled && item.action)
          QObject::connect(action, &QAction::triggered, action, [run = item.action] { run(); });
        break;
      }
    }
  }
}

}  // namespace

QKeySequence keySequence(ShortcutCommand command) {
  const auto text = shortcuts::keys(command);
  return QKeySequence(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                      QKeySequence::PortableText);
}

void build(QMenuBar& bar, const std::vector<Menu>& menus) {
  // Taking an action off the bar does not delete its menu, so that is done here, deferred in case
  // a rebuild runs from one of its actions.
  for (QAction* old : bar.actions()) {
    bar.removeAction(old);
    if (QMenu* menu = old->menu()) menu->deleteLater();
  }
  for (const auto& model : menus) fill(*bar.addMenu(QString::fromStdString(model.title)), model.items);
}

}  // namespace korvex::qt_menu_bar
