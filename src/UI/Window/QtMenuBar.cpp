#include "UI/Window/QtMenuBar.hpp"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <string_view>

namespace korvex::qt_menu_bar {

namespace {

void fill(QMenu& menu, const std::vector<MenuItem>& items) {
  QActionGroup* choices = nullptr;
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::separator: menu.addSeparator(); break;
      case MenuItem::Kind::submenu: fill(*menu.addMenu(QString::fromStdString(item.title)), item.items); break;
      case MenuItem::Kind::action: {
        QAction* action = menu.addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        if (item.choice) {
          // An exclusive group: a click on the checked choice leaves it checked.
          if (!choices) choices = new QActionGroup(&menu);
          choices->addAction(action);
          action->setCheckable(true);
          action->setChecked(item.checked);
        } else if (item.checked) {
          action->setCheckable(true);
          action->setChecked(true);
        }
        if (item.shortcut) action->setShortcuts(keySequences(*item.shortcut));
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
  return QKeySequence(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QKeySequence::PortableText);
}

QList<QKeySequence> keySequences(ShortcutCommand command) {
  const QKeySequence key = keySequence(command);
  QList<QKeySequence> keys{key};
  // On X11 a symbol that Shift makes ("+" is Shift+= on a US keyboard)
  // arrives as the symbol with Shift taken out, or as the unshifted key
  // with Shift: a Ctrl+Shift+symbol sequence matches neither. The key under
  // the symbol, with Ctrl+Shift, is the chord the user presses.
  static constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  static constexpr std::string_view kUnder = "`1234567890-=[]\\;',./";
  const auto combo = key[0];
  const auto mods = combo.keyboardModifiers();
  if (key.count() == 1 && (mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier) && combo.key() < 0x80)
    if (const auto at = kShifted.find(static_cast<char>(combo.key())); at != std::string_view::npos)
      keys.push_back(QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(kUnder[at]))));
  return keys;
}

void build(QMenuBar& bar, const std::vector<Menu>& menus) {
  for (QAction* old : bar.actions()) {
    bar.removeAction(old);
    if (QMenu* menu = old->menu()) menu->deleteLater();
  }
  for (const auto& model : menus) fill(*bar.addMenu(QString::fromStdString(model.title)), model.items);
}

}  // namespace korvex::qt_menu_bar
