#pragma once
// The menu bar as data: the "AI", "Shell", View, application and Help menus,
// rebuilt from the application model's state whenever it changes. Each item
// calls one action the application model hands in; an action it does not
// hand in (its subsystem is not built yet) leaves the item present and
// disabled. A disabled item carries no shortcut, so its key press goes on
// to the terminal.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/Menus/Shortcuts.hpp"
#include "App/Panes/PaneGeometry.hpp"
#include "App/Windows/ReferenceWindow.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

struct MenuItem {
  enum class Kind { action, separator, submenu };
  Kind kind = Kind::action;
  std::string title;
  std::optional<ShortcutCommand> shortcut;
  bool enabled = true;
  // One of the menu's exclusive choices (a profile, a tab): choosing the one
  // already checked keeps it checked.
  bool choice = false;
  bool checked = false;
  std::function<void()> action;
  std::vector<MenuItem> items;  // a submenu's
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

struct MenuTab {
  std::optional<std::string> currentDirectory;  // of the tab's focused pane
  bool active = false;
};

struct MenuWorkspace {
  Uuid id;
  std::string name;
};

// What the menus show of the application model.
struct MenuState {
  bool terminalWindowIsKey = false;
  std::optional<ReferenceWindow> keyReferenceWindow;
  SafetyProfile safetyProfile = kDefaultSafetyProfile;
  std::vector<MenuTab> tabs;
  std::vector<MenuWorkspace> workspaces;
  std::string homeDirectory;
};

// The application model's operations behind the items. Those acting on the
// terminal window bring it forward first (the model's own business).
struct MenuActions {
  std::function<void()> newTab, splitRight, splitDown, closePane;
  std::function<void(FocusDirection)> moveFocus;
  std::function<void()> nextTab, previousTab;
  std::function<void(int position)> activateTab;
  std::function<void()> saveWorkspaceAs, manageWorkspaces;
  std::function<void(const Uuid&)> openWorkspace;

  std::function<void()> commandPalette, modelManager, setUpAI, commandHistory, securityLog;
  std::function<void(SafetyProfile)> setSafetyProfile;
  std::function<void()> runbooks, saveRecentCommands, fixLastCommand, explainLastOutput, shareLastFix;

  std::function<void()> settings, checkForUpdates, quit;
  std::function<void()> manual, agentHelp, keyboardShortcuts, reportProblem;

  std::function<void()> find, findNext, findPrevious, jumpToPreviousCommand, jumpToNextCommand;
  // The font size of the saved configuration, and the setter that saves and applies.
  std::function<int()> savedFontSize;
  std::function<void(int)> setFontSize;
};

namespace application_menus {

// "1  ~": the tab's position, two spaces, the title of its pane's directory
// ("zsh" while none is known).
std::string tabLabel(int position, const MenuTab& tab, const std::string& homeDirectory);
// The saved size plus `delta`, kept within 8…24.
int steppedFontSize(int saved, int delta);
inline constexpr int kDefaultFontSize = 12;

Menu aiMenu(const MenuState& state, const MenuActions& actions);
Menu shellMenu(const MenuState& state, const MenuActions& actions);
// The View menu's group: find, command jumps, font size.
Menu viewMenu(const MenuState& state, const MenuActions& actions);
Menu applicationMenu(const MenuActions& actions);
Menu helpMenu(const MenuActions& actions);
// Left to right: the application's own menu, "Shell", View, "AI", Help.
std::vector<Menu> menuBar(const MenuState& state, const MenuActions& actions);

}  // namespace application_menus

}  // namespace korvex
