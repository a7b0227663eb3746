/*
 * Keeps a constant list that pairs each command with its key text and description, and answers
 * lookups on it. `table` hands out the whole list, `keys` searches it for one command, and
 * `selectTab` turns a tab number into a command without reading the list. Nothing here changes at
 * run time, so the calls can come in any order.
 */
#include "App/Menus/Shortcuts.hpp"

#include <array>
#include <stdexcept>

namespace korvex::shortcuts {

namespace {

using enum ShortcutCommand;

// The size is spelled out: one row too many fails to compile, while a size above the number of
// rows adds entries holding `settings`, the zero enumerator, and empty texts.
constexpr std::array<Shortcut, 37> kTable{{
    {settings, "Ctrl+,", "Open Settings"},
    {quit, "Ctrl+Shift+Q", "Quit Korvex"},
    {newTab, "Ctrl+Shift+T", "New tab"},
    {splitRight, "Ctrl+Shift+D", "Split the pane to the right"},
    {splitDown, "Ctrl+Shift+Alt+D", "Split the pane downwards"},
    {closePane, "Ctrl+Shift+W", "Close the pane, or the key window"},
    {focusLeft, "Ctrl+Shift+Left", "Focus the pane to the left"},
    {focusRight, "Ctrl+Shift+Right", "Focus the pane to the right"},
    {focusUp, "Ctrl+Shift+Up", "Focus the pane above"},
    {focusDown, "Ctrl+Shift+Down", "Focus the pane below"},
    {nextTab, "Ctrl+PgDown", "Next tab"},
    {previousTab, "Ctrl+PgUp", "Previous tab"},
    {selectTab1, "Alt+1", "Tab 1"},
    {selectTab2, "Alt+2", "Tab 2"},
    {selectTab3, "Alt+3", "Tab 3"},
    {selectTab4, "Alt+4", "Tab 4"},
    {selectTab5, "Alt+5", "Tab 5"},
    {selectTab6, "Alt+6", "Tab 6"},
    {selectTab7, "Alt+7", "Tab 7"},
    {selectTab8, "Alt+8", "Tab 8"},
    {selectTab9, "Alt+9", "Tab 9"},
    {commandPalette, "Ctrl+Shift+K", "Command palette"},
    {modelManager, "Ctrl+Shift+M", "Model manager"},
    {commandHistory, "Ctrl+Shift+Y", "Command history"},
    {runbooks, "Ctrl+Shift+R", "Runbooks"},
    {saveRecentAsRunbook, "Ctrl+Shift+S", "Save recent commands as a runbook"},
    {fixLastCommand, "Ctrl+Shift+Alt+F", "Fix the last command"},
    {explainLastOutput, "Ctrl+Shift+E", "Explain the last output"},
    {keyboardShortcuts, "Ctrl+Shift+?", "Keyboard shortcuts"},
    {find, "Ctrl+Shift+F", "Find"},
    {findNext, "Ctrl+Shift+G", "Find next"},
    {findPrevious, "Ctrl+Shift+Alt+G", "Find previous"},
    {jumpToPreviousCommand, "Ctrl+Shift+PgUp", "Jump to the previous command"},
    {jumpToNextCommand, "Ctrl+Shift+PgDown", "Jump to the next command"},
    {increaseFontSize, "Ctrl+Shift++", "Increase the font size"},
    {decreaseFontSize, "Ctrl+Shift+-", "Decrease the font size"},
    {resetFontSize, "Ctrl+Shift+0", "Reset the font size"},
}};

}  // namespace

std::span<const Shortcut> table() { return kTable; }

std::string_view keys(ShortcutCommand command) {
  // The first row for a command wins; a second one would show in `table` but never be answered
  // here.
  for (const auto& s : kTable)
    if (s.command == command) return s.keys;
  throw std::logic_error("shortcut missing from the table");
}

std::optional<ShortcutCommand> selectTab(int position) {
  if (position < 1 || position > 9) return std::nullopt;
  // Needs selectTab1 to selectTab9 to stay consecutive: position 3 gives selectTab1 + 2, which is
  // selectTab3. Without the range check, 10 would land on commandPalette.
  return static_cast<ShortcutCommand>(static_cast<int>(selectTab1) + position - 1);
}

}  // namespace korvex::shortcuts
