#pragma once
// The one table of application shortcuts. Plain Ctrl keys belong to the
// shell, so the application's own keys use Ctrl+Shift (Ctrl+Shift+Alt where
// two commands would otherwise share a key); tabs are Alt+1…9 and cycle with
// Ctrl+PgUp/PgDn. No key here is one that GNOME, KDE or openbox takes by
// default (Ctrl+Alt+arrows switch desktops there). Menus, tooltips, the shortcut reference and the palette
// read this table and nothing else.

#include <optional>
#include <span>
#include <string_view>

namespace korvex {

enum class ShortcutCommand {
  settings,
  quit,
  newTab,
  splitRight,
  splitDown,
  closePane,
  focusLeft,
  focusRight,
  focusUp,
  focusDown,
  nextTab,
  previousTab,
  selectTab1,
  selectTab2,
  selectTab3,
  selectTab4,
  selectTab5,
  selectTab6,
  selectTab7,
  selectTab8,
  selectTab9,
  commandPalette,
  modelManager,
  commandHistory,
  runbooks,
  saveRecentAsRunbook,
  fixLastCommand,
  explainLastOutput,
  keyboardShortcuts,
  find,
  findNext,
  findPrevious,
  jumpToPreviousCommand,
  jumpToNextCommand,
  increaseFontSize,
  decreaseFontSize,
  resetFontSize,
};

struct Shortcut {
  ShortcutCommand command;
  // Qt's portable key-sequence text ("Ctrl+Shift+T").
  std::string_view keys;
  // What the shortcut reference lists.
  std::string_view description;
};

namespace shortcuts {

std::span<const Shortcut> table();
std::string_view keys(ShortcutCommand command);
// Alt+N for the tab at `position` (counted from 1); none from the tenth on.
std::optional<ShortcutCommand> selectTab(int position);

}  // namespace shortcuts

}  // namespace korvex
