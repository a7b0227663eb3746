/*
 * Builds the menu bar as plain data from a state snapshot and a set of actions, without touching
 * the application model. The menu functions pass their entries through a shared helper that
 * enables an item when its action exists and any extra condition holds. Actions taking an argument
 * are first bound to it, with a missing action kept missing so that the helper still sees it.
 * Nothing is cached between calls, so a changed state shows up when the menus are built again.
 */
#include "App/Menus/ApplicationMenus.hpp"

#include <algorithm>

namespace korvex::application_menus {

namespace {

MenuItem item(std::string title, std::optional<ShortcutCommand> shortcut, std::function<void()> action,
              bool enabled = true) {
  MenuItem result;
  result.title = std::move(title);
  // Worked out before the action is moved from below; afterwards the parameter could no longer be
  // relied on to tell whether there was one.
  result.enabled = enabled && static_cast<bool>(action);
  if (result.enabled) result.shortcut = shortcut;
  result.action = std::move(action);
  return result;
}

MenuItem separator() {
  MenuItem result;
  result.kind = MenuItem::Kind::separator;
  return result;
}

MenuItem submenu(std::string title, std::vector<MenuItem> items) {
  MenuItem result;
  result.kind = MenuItem::Kind::submenu;
  result.title = std::move(title);
  result.items = std::move(items);
  return result;
}

// Binds an argument to an action that may be missing; missing stays missing.
template <typename F, typename A>
std::function<void()> bound(const F& f, A argument) {
  // Without this, the lambda around an empty function would itself count as a present action: the
  // item would be enabled, and choosing it would throw std::bad_function_call.
  if (!f) return {};
  return [f, argument] { f(argument); };
}

std::string directoryTitle(const std::optional<std::string>& directory, const std::string& home) {
  if (!directory || directory->empty()) return "zsh";
  // Trailing slashes are dropped from both paths before they are compared, but a lone "/" is kept.
  // With home "/home/ana/", the directory "/home/ana" gives "~" and "/home/ana/src/" gives "src".
  std::string path = *directory;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string homePath = home;
  while (homePath.size() > 1 && homePath.back() == '/') homePath.pop_back();
  if (!homePath.empty() && path == homePath) return "~";
  // The root needs its own case, as taking what follows its last slash would leave an empty title.
  if (path == "/") return "/";
  // For a path with no slash, rfind answers npos, and adding one wraps to 0, so the whole string
  // is the title.
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::string tabLabel(int position, const MenuTab& tab, const std::string& homeDirectory) {
  return std::to_string(position) + "  " + directoryTitle(tab.currentDirectory, homeDirectory);
}

int steppedFontSize(int saved, int delta) {
  // Added in a wider type so that an extreme saved value can't overflow int before it is clamped.
  const long long wanted = static_cast<long long>(saved) + delta;
  // A saved 12 with +1 gives 13 and 24 with +1 stays 24. A saved 40 with -1 drops straight to 24,
  // not 39.
  return static_cast<int>(std::clamp<long long>(wanted, 8, 24));
}

Menu aiMenu(const MenuState& state, const MenuActions& a) {
  using enum ShortcutCommand;
  std::vector<MenuItem> profiles;
  for (SafetyProfile profile : kAllSafetyProfiles) {
    MenuItem entry = item(std::string(displayName(profile)), std::nullopt, bound(a.setSafetyProfile, profile));
    entry.choice = true;
    // The check mark follows the state and not the action, so the current profile stays marked
    // even when there is no setter and the entries are disabled.
    entry.checked = profile == state.safetyProfile;
    profiles.push_back(std::move(entry));
  }
  return {"AI",
          {
              item("Command Palette…", commandPalette, a.commandPalette),
              item("Model Manager…", modelManager, a.modelManager),
              item("Set Up AI…", std::nullopt, a.setUpAI),
              item("Command History…", commandHistory, a.commandHistory),
              item("Security Log…", std::nullopt, a.securityLog),
              submenu("Safety Profile", std::move(profiles)),
              item("Runbooks…", runbooks, a.runbooks),
              item("Save Recent Commands as Runbook…", saveRecentAsRunbook, a.saveRecentCommands),
              separator(),
              item("Fix Last Command", fixLastCommand, a.fixLastCommand),
              item("Explain Last Output", explainLastOutput, a.explainLastOutput),
              item("Share Last Fix…", std::nullopt, a.shareLastFix),
          }};
}

Menu shellMenu(const MenuState& state, const MenuActions& a) {
  using enum ShortcutCommand;
  std::vector<MenuItem> items{
      item("New Tab", newTab, a.newTab),
      item("Split Right", splitRight, a.splitRight),
      item("Split Down", splitDown, a.splitDown),
      item("Close Pane", closePane, a.closePane),
      separator(),
      item("Focus Left", focusLeft, bound(a.moveFocus, FocusDirection::left)),
      item("Focus Right", focusRight, bound(a.moveFocus, FocusDirection::right)),
      item("Focus Up", focusUp, bound(a.moveFocus, FocusDirection::up)),
      item("Focus Down", focusDown, bound(a.moveFocus, FocusDirection::down)),
      separator(),
      item("Next Tab", nextTab, a.nextTab),
      item("Previous Tab", previousTab, a.previousTab),
      separator(),
  };
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    // Positions count from 1 and serve the label, the shortcut and the activation alike, so the
    // three must stay in step: the tab at index 0 is position 1 in all of them.
    const int position = static_cast<int>(i) + 1;
    MenuItem tab = item(tabLabel(position, state.tabs[i], state.homeDirectory), shortcuts::selectTab(position),
                        bound(a.activateTab, position));
    tab.choice = true;
    tab.checked = state.tabs[i].active;
    items.push_back(std::move(tab));
  }
  items.push_back(separator());
  items.push_back(item("Save Workspace As…", std::nullopt, a.saveWorkspaceAs));
  std::vector<MenuItem> open;
  for (const auto& workspace : state.workspaces)
    open.push_back(item(workspace.name, std::nullopt, bound(a.openWorkspace, workspace.id)));
  // Keeps the submenu from being empty; the placeholder has no action and can't be chosen.
  if (open.empty()) open.push_back(item("No saved workspaces", std::nullopt, {}, false));
  items.push_back(submenu("Open Workspace", std::move(open)));
  items.push_back(item("Manage Workspaces…", std::nullopt, a.manageWorkspaces, !state.workspaces.empty()));
  return {"Shell", std::move(items)};
}

Menu viewMenu(const MenuState& state, const MenuActions& a) {
  using enum ShortcutCommand;
  const bool terminal = state.terminalWindowIsKey;
  // Find also works while the manual is the key window; stepping through matches and the command
  // jumps need the terminal window.
  const bool findEnabled = terminal || state.keyReferenceWindow == ReferenceWindow::manual;
  std::function<void()> increase, decrease, reset;
  if (a.setFontSize && a.savedFontSize) {
    // Captures a copy of the actions, because the reference passed in may be gone when the item is
    // chosen. The saved size is read at that moment, so two presses from 12 reach 13 and then 14,
    // provided the setter has saved the first step.
    increase = [a] { a.setFontSize(steppedFontSize(a.savedFontSize(), +1)); };
    decrease = [a] { a.setFontSize(steppedFontSize(a.savedFontSize(), -1)); };
  }
  // Resetting needs no saved size, so it can be enabled while the two stepping items are not.
  if (a.setFontSize) reset = [a] { a.setFontSize(kDefaultFontSize); };
  return {"View",
          {
              separator(),
              item("Find", find, a.find, findEnabled),
              item("Find Next", findNext, a.findNext, terminal),
              item("Find Previous", findPrevious, a.findPrevious, terminal),
              separator(),
              item("Jump to Previous Command", jumpToPreviousCommand, a.jumpToPreviousCommand, terminal),
              item("Jump to Next Command", jumpToNextCommand, a.jumpToNextCommand, terminal),
              separator(),
              item("Increase Font Size", increaseFontSize, increase),
              item("Decrease Font Size", decreaseFontSize, decrease),
              item("Reset Font Size", resetFontSize, reset),
          }};
}

Menu applicationMenu(const MenuActions& a) {
  // Quit goes in the application's own menu, as desktops place it; Ctrl+Q
  // stays the shell's (XON).
  return {"Korvex",
          {item("Settings…", ShortcutCommand::settings, a.settings),
           item("Check for Updates…", std::nullopt, a.checkForUpdates), separator(),
           item("Quit Korvex", ShortcutCommand::quit, a.quit)}};
}

Menu helpMenu(const MenuActions& a) {
  return {"Help",
          {
              item("Korvex Manual…", std::nullopt, a.manual),
              item("Using the Agent…", std::nullopt, a.agentHelp),
              item("Keyboard Shortcuts…", ShortcutCommand::keyboardShortcuts, a.keyboardShortcuts),
              separator(),
              item("Report a Problem…", std::nullopt, a.reportProblem),
          }};
}

std::vector<Menu> menuBar(const MenuState& state, const MenuActions& actions) {
  return {applicationMenu(actions), shellMenu(state, actions), viewMenu(state, actions), aiMenu(state, actions),
          helpMenu(actions)};
}

}  // namespace korvex::application_menus
