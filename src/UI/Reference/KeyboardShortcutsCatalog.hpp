#pragma once
// The keyboard-shortcut reference as data: seven titled groups of rows. The
// application's keys are read from the one shortcut table, so the reference
// shows what the menus bind; the slash commands and the input line's own
// gestures, which no menu binds, are written here. Nothing reads this to
// handle a key.

#include <optional>
#include <string>
#include <vector>

#include "App/Menus/Shortcuts.hpp"

namespace korvex {

struct ShortcutItem {
  std::string keys;
  std::string action;
  std::optional<std::string> note;
  // The table's commands whose keys this row shows; none for a gesture.
  std::vector<ShortcutCommand> commands;
  // keys, a middle dot, action.
  std::string id() const { return keys + "\u00B7" + action; }
  friend bool operator==(const ShortcutItem&, const ShortcutItem&) = default;
};

struct ShortcutGroup {
  std::string title;
  std::vector<ShortcutItem> items;
  const std::string& id() const { return title; }
  friend bool operator==(const ShortcutGroup&, const ShortcutGroup&) = default;
};

namespace KeyboardShortcutsCatalog {

// Built once, on first use.
const std::vector<ShortcutGroup>& groups();

}  // namespace KeyboardShortcutsCatalog

}  // namespace korvex
