/*
 * Builds the reference rows in three ways: bound looks up one command's keys and records the
 * command, gesture takes its keys as written and records none, and rows covering several commands
 * are put together in build or focusMoves. build sets the groups and rows in the order they are
 * shown, and groups hands out the one finished list.
 */
#include "UI/Reference/KeyboardShortcutsCatalog.hpp"

#include <algorithm>

namespace korvex::KeyboardShortcutsCatalog {

namespace {

using enum ShortcutCommand;

// Copied into a string so that callers can join it to other text with +.
std::string keysOf(ShortcutCommand command) { return std::string(shortcuts::keys(command)); }

ShortcutItem bound(ShortcutCommand command, std::string action, std::optional<std::string> note = std::nullopt) {
  return {keysOf(command), std::move(action), std::move(note), {command}};
}

ShortcutItem gesture(std::string keys, std::string action, std::optional<std::string> note = std::nullopt) {
  return {std::move(keys), std::move(action), std::move(note), {}};
}

// The four focus moves: their shared modifiers once, then the arrows; each
// in full where the table gives them different modifiers.
ShortcutItem focusMoves() {
  // The two lists are matched by index, so a change of order in one must be made in the other.
  const std::vector<ShortcutCommand> commands{focusLeft, focusRight, focusUp, focusDown};
  const std::vector<std::pair<std::string, std::string>> arrows{
      {"Left", "←"}, {"Right", "→"}, {"Up", "↑"}, {"Down", "↓"}};
  std::optional<std::string> prefix;
  bool shared = true;
  for (std::size_t i = 0; i < commands.size() && shared; ++i) {
    const std::string keys = keysOf(commands[i]);
    const std::string& name = arrows[i].first;
    // The keys must end in the arrow's name with a plus sign just before it. The size test comes
    // first, as it keeps the index from running below zero. "Ctrl+Alt+Left" passes and leaves the
    // head "Ctrl+Alt+"; a bare "Left" fails.
    shared = keys.size() > name.size() && keys.ends_with(name) && keys[keys.size() - name.size() - 1] == '+';
    if (!shared) break;
    const std::string head = keys.substr(0, keys.size() - name.size());
    // The first head sets the prefix and every later one must equal it. After a mismatch the
    // prefix is still overwritten, but shared is false by then and it goes unused.
    if (prefix && *prefix != head) shared = false;
    prefix = head;
  }
  std::string text;
  if (shared && prefix) {
    text = *prefix;
    // The prefix already ends in a plus sign, so "Ctrl+Alt+" becomes "Ctrl+Alt+← → ↑ ↓".
    for (std::size_t i = 0; i < arrows.size(); ++i) text += (i ? " " : "") + arrows[i].second;
  } else {
    // With differing modifiers the four key texts are written out in table form, joined by " / ".
    for (std::size_t i = 0; i < commands.size(); ++i) text += (i ? " / " : "") + keysOf(commands[i]);
  }
  return {text, "Move focus between panes", std::nullopt, commands};
}

std::vector<ShortcutGroup> build() {
  std::vector<ShortcutCommand> tabs;
  // The one row for tabs shows only the first and last keys but records all nine commands. The
  // result is dereferenced unchecked, so the loop must stay within the numbers that have a
  // command.
  for (int i = 1; i <= 9; ++i) tabs.push_back(*shortcuts::selectTab(i));
  // Rows with two key texts and the "Same as" notes ask keysOf too, so a binding changed in the
  // table shows up here without an edit. Keys given to gesture are literals and have to be changed
  // by hand.
  return {
      {"Tabs",
       {bound(newTab, "New tab"),
        bound(nextTab, "Next tab"),
        bound(previousTab, "Previous tab"),
        {keysOf(selectTab1) + " – " + keysOf(selectTab9), "Jump to tab 1–9", std::nullopt, tabs}}},
      {"Panes",
       {bound(splitRight, "Split the pane right"), bound(splitDown, "Split the pane down"),
        bound(closePane, "Close pane", "Then the tab, then the window"), focusMoves()}},
      {"AI & Tools",
       {bound(commandPalette, "Command palette"), bound(commandHistory, "Command history"),
        bound(modelManager, "Model manager"), bound(runbooks, "Runbooks"),
        bound(saveRecentAsRunbook, "Save recent commands as a runbook"), bound(fixLastCommand, "Fix the last command"),
        bound(explainLastOutput, "Explain the last output")}},
      {"AI commands",
       {gesture("/agent", "Multi-step task — you approve each step", "/agent <task>"),
        gesture("/auto", "Autopilot — safe steps auto-run, risky ones pause", "/auto <task> · needs a zsh/bash shell"),
        gesture("/fix", "Fix the last failed command", "Same as " + keysOf(fixLastCommand)),
        gesture("/explain", "Explain the last command or output", "Same as " + keysOf(explainLastOutput)),
        gesture("/runbook", "Save recent commands as a runbook", "/runbook save-last <N>"),
        gesture("space / ?", "Space forces a literal command; ? forces AI", "A trailing ? is treated as a question")}},
      {"View",
       {bound(find, "Find in terminal", "Searches the whole scrollback"),
        {keysOf(findNext) + " / " + keysOf(findPrevious),
         "Next / previous match",
         std::nullopt,
         {findNext, findPrevious}},
        bound(jumpToPreviousCommand, "Jump to previous command", "Scrolls to the command's first line"),
        bound(jumpToNextCommand, "Jump to next command"),
        bound(increaseFontSize, "Increase font size"),
        bound(decreaseFontSize, "Decrease font size"),
        bound(resetFontSize, "Reset font size")}},
      {"At the prompt",
       {gesture("↑ ↓", "Recall previous commands"), gesture("Tab", "Complete a file path"),
        gesture("Return", "Run the proposed command"),
        gesture("→", "Accept the inline suggestion",
                "Dimmed text from your own history; Esc dismisses it without clearing your draft"),
        gesture("Esc", "Discard a proposal"), gesture("Ctrl+C", "Interrupt the running command"),
        gesture("Click terminal", "Type raw on the shell line — AI gate is OFF",
                "Returns to the AI bar after 15s idle; pauses a running agent"),
        gesture("AI menu", "Safety Profile: Personal · Work · Production · Locked Down",
                "Tightens the gate for the machine you're on")}},
      {"App",
       {bound(settings, "Settings"), bound(keyboardShortcuts, "Show this shortcuts reference"),
        bound(quit, "Quit Korvex")}},
  };
}

}  // namespace

const std::vector<ShortcutGroup>& groups() {
  // Being static, the list lives until the program ends, so callers may hold the reference or
  // pointers into it.
  static const std::vector<ShortcutGroup> built = build();
  return built;
}

}  // namespace korvex::KeyboardShortcutsCatalog
