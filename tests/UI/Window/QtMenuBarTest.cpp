/*
 * Builds the real Qt menu bar from a hand-made state and a set of recording callbacks, then checks
 * titles, keys, enabled flags, checkmarks and what a triggered item calls. The path is the same in
 * the widget tests: a MenuState and MenuActions go through menuBar, and qt_menu_bar::build puts
 * the result on a QMenuBar. Items are then looked up by their visible text and their effect is
 * read from the Recorder's log. The key tests skip the widgets and read the shortcut table
 * directly. A changed state reaches the bar only through another build on it.
 */
#include "UI/Window/QtMenuBar.hpp"

#include <QAction>
#include <QMenu>
#include <QSet>

#include <gtest/gtest.h>

#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

using namespace application_menus;

// Every action present and recording what it was asked.
struct Recorder {
  // In call order. The callbacks append here through a captured this, so the Recorder must outlive
  // the bar built from them; the tests declare it before the bar, which makes it the last of the
  // two to be destroyed.
  std::vector<std::string> calls;
  MenuActions actions() {
    MenuActions a;
    // The returned callback holds its own copy of name, because the reference refers to a
    // temporary string that is gone once note returns.
    auto note = [this](const std::string& name) { return [this, name] { calls.push_back(name); }; };
    // The loop needs fields of one type, so only callbacks without arguments can be listed; those
    // with arguments are set one by one below. All of these log the same word, so a test learns
    // from it that something ran, not which item.
    for (auto* f : {&a.newTab,
                    &a.splitRight,
                    &a.splitDown,
                    &a.closePane,
                    &a.nextTab,
                    &a.previousTab,
                    &a.saveWorkspaceAs,
                    &a.manageWorkspaces,
                    &a.commandPalette,
                    &a.modelManager,
                    &a.setUpAI,
                    &a.commandHistory,
                    &a.securityLog,
                    &a.runbooks,
                    &a.saveRecentCommands,
                    &a.fixLastCommand,
                    &a.explainLastOutput,
                    &a.shareLastFix,
                    &a.settings,
                    &a.checkForUpdates,
                    &a.manual,
                    &a.agentHelp,
                    &a.keyboardShortcuts,
                    &a.reportProblem,
                    &a.find,
                    &a.findNext,
                    &a.findPrevious,
                    &a.jumpToPreviousCommand,
                    &a.jumpToNextCommand,
                    &a.quit})
      *f = note("action");
    // Callbacks with an argument log it too, so a test can check the value passed: position 11
    // gives "tab 11".
    a.moveFocus = [this](FocusDirection d) { calls.push_back("focus " + std::to_string(static_cast<int>(d))); };
    a.activateTab = [this](int p) { calls.push_back("tab " + std::to_string(p)); };
    a.openWorkspace = [this](const Uuid& id) { calls.push_back("open " + id.toString()); };
    a.setSafetyProfile = [this](SafetyProfile p) { calls.push_back(std::string(storedName(p))); };
    // A fixed size that is not logged, since asking for it is a read and would otherwise disturb
    // tests that compare the whole log.
    a.savedFontSize = [] { return 12; };
    a.setFontSize = [this](int s) { calls.push_back("font " + std::to_string(s)); };
    return a;
  }
};

// Matches the exact text and skips plain items of the same name. Returns null when there is no
// such menu, and callers that go on to use the result depend on it being found.
QMenu* menuTitled(QMenuBar& bar, const QString& title) {
  for (QAction* a : bar.actions())
    if (a->menu() && a->text() == title) return a->menu();
  return nullptr;
}

// Looks at the direct items only. A submenu is found as the action that opens it, so its contents
// are reached with menu() on the result. The menu itself must not be null.
QAction* actionTitled(QMenu* menu, const QString& title) {
  for (QAction* a : menu->actions())
    if (a->text() == title) return a;
  return nullptr;
}

// Every action of the bar, submenus included.
void collect(QMenu* menu, std::vector<QAction*>& out) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      // Only the submenu's contents are added, not the action that opens it, so the list holds
      // just items a user can choose.
      collect(a->menu(), out);
    } else if (!a->isSeparator()) {
      out.push_back(a);
    }
  }
}

// The tabs all sit in the home directory, so their titles read as a number, two spaces and a
// tilde, such as "1  ~".
MenuState terminalWithTabs(int count) {
  MenuState state;
  state.terminalWindowIsKey = true;
  state.homeDirectory = "/home/ada";
  // Index 1 is the active one, which is tab 2 to the user. With a count of 1 no tab is active.
  for (int i = 0; i < count; ++i) state.tabs.push_back(MenuTab{"/home/ada", i == 1});
  return state;
}

// Ctrl with a letter is how a terminal sends control characters, Ctrl+C for instance, so a menu
// that claimed one would keep it from the shell.
TEST(QtMenuBarTest, TheTableGivesEveryCommandItsOwnKeyAndLeavesPlainCtrlToTheShell) {
  QSet<QKeySequence> seen;
  for (const auto& s : shortcuts::table()) {
    const QKeySequence key = qt_menu_bar::keySequence(s.command);
    // A sequence may hold several strokes or none. This stops the test before key[0] is read from
    // an empty one, and keeps out shortcuts that need two strokes.
    ASSERT_EQ(key.count(), 1) << s.keys;
    EXPECT_FALSE(seen.contains(key)) << s.keys << " is taken twice";
    seen.insert(key);
    const auto combo = key[0];
    const auto mods = combo.keyboardModifiers();
    // The exceptions are keys that are not letters, so taking them with Ctrl alone costs the shell
    // no control character.
    const bool allowedPlainCtrl = combo.key() == Qt::Key_Comma || combo.key() == Qt::Key_PageUp ||
                                  combo.key() == Qt::Key_PageDown;
    // Compares the whole modifier set, so Ctrl+Shift+T does not enter here while Ctrl+T would, and
    // would fail.
    if (mods == Qt::ControlModifier) {
      EXPECT_TRUE(allowedPlainCtrl) << s.keys;
    }
    // A key without a modifier would be lost to typing in the terminal.
    EXPECT_NE(mods, Qt::NoModifier) << s.keys;
  }
}

// The default bindings of the common desktops, which take a key before any
// window sees it (GNOME's mutter and shell, KDE's KWin and KGlobalAccel,
// Debian's openbox rc.xml).
TEST(QtMenuBarTest, NoKeyIsOneACommonDesktopTakes) {
  // The desktop name serves only the failure message; the comparison uses the keys.
  struct Taken {
    const char* desktop;
    const char* keys;
  };
  // A key may stand under several desktops, as Alt+F4 does. Each entry is compared on its own, so
  // repeats cost nothing and the message names every desktop that has the key.
  const Taken taken[] = {
      {"GNOME", "Ctrl+Alt+Left"},
      {"GNOME", "Ctrl+Alt+Right"},
      {"GNOME", "Ctrl+Alt+Up"},
      {"GNOME", "Ctrl+Alt+Down"},
      {"GNOME", "Ctrl+Shift+Alt+Left"},
      {"GNOME", "Ctrl+Shift+Alt+Right"},
      {"GNOME", "Ctrl+Shift+Alt+Up"},
      {"GNOME", "Ctrl+Shift+Alt+Down"},
      {"GNOME", "Ctrl+Shift+Alt+R"},
      {"GNOME", "Ctrl+Alt+Del"},
      {"GNOME", "Ctrl+Alt+T"},
      {"GNOME", "Ctrl+Alt+L"},
      {"GNOME", "Ctrl+Alt+Tab"},
      {"GNOME", "Ctrl+Shift+Alt+Tab"},
      {"GNOME", "Ctrl+Alt+Esc"},
      {"GNOME", "Ctrl+Alt+D"},
      {"GNOME", "Alt+F1"},
      {"GNOME", "Alt+F2"},
      {"GNOME", "Alt+F4"},
      {"GNOME", "Alt+F7"},
      {"GNOME", "Alt+F8"},
      {"GNOME", "Alt+F10"},
      {"GNOME", "Alt+Tab"},
      {"GNOME", "Alt+Esc"},
      {"GNOME", "Alt+Space"},
      {"GNOME", "Alt+Print"},
      {"GNOME", "Shift+Print"},
      {"KDE", "Ctrl+Alt+L"},
      {"KDE", "Ctrl+Alt+Del"},
      {"KDE", "Ctrl+Alt+Shift+Del"},
      {"KDE", "Ctrl+Alt+Shift+PgDown"},
      {"KDE", "Ctrl+Alt+Shift+PgUp"},
      {"KDE", "Ctrl+Alt+Esc"},
      {"KDE", "Ctrl+Alt+A"},
      {"KDE", "Ctrl+Alt+V"},
      {"KDE", "Ctrl+Alt+X"},
      {"KDE", "Ctrl+Alt+R"},
      {"KDE", "Ctrl+Esc"},
      {"KDE", "Ctrl+F1"},
      {"KDE", "Ctrl+F2"},
      {"KDE", "Ctrl+F3"},
      {"KDE", "Ctrl+F4"},
      {"KDE", "Ctrl+F7"},
      {"KDE", "Ctrl+F8"},
      {"KDE", "Ctrl+F9"},
      {"KDE", "Ctrl+F10"},
      {"KDE", "Ctrl+F12"},
      {"KDE", "Ctrl+Alt+Shift+R"},
      {"KDE", "Alt+F1"},
      {"KDE", "Alt+F2"},
      {"KDE", "Alt+F3"},
      {"KDE", "Alt+F4"},
      {"KDE", "Alt+Space"},
      {"KDE", "Alt+Tab"},
      {"KDE", "Alt+Shift+Tab"},
      {"KDE", "Alt+Shift+F12"},
      {"openbox", "Ctrl+Alt+Left"},
      {"openbox", "Ctrl+Alt+Right"},
      {"openbox", "Ctrl+Alt+Up"},
      {"openbox", "Ctrl+Alt+Down"},
      {"openbox", "Shift+Alt+Left"},
      {"openbox", "Shift+Alt+Right"},
      {"openbox", "Shift+Alt+Up"},
      {"openbox", "Shift+Alt+Down"},
      {"openbox", "Alt+F4"},
      {"openbox", "Alt+Esc"},
      {"openbox", "Alt+Space"},
      {"openbox", "Alt+Tab"},
      {"openbox", "Alt+Shift+Tab"},
      {"openbox", "Ctrl+Alt+Tab"},
      {"openbox", "Print"},
  };
  // Sequences are compared whole: Ctrl+Shift+Left passes although Ctrl+Shift+Alt+Left is listed.
  // The order in which modifiers are written does not matter once parsed, and PortableText keeps
  // the parsing independent of the system's language.
  for (const auto& s : shortcuts::table())
    for (const auto& t : taken)
      EXPECT_NE(qt_menu_bar::keySequence(s.command), QKeySequence(t.keys, QKeySequence::PortableText))
          << s.keys << " is taken by " << t.desktop;
}

TEST(QtMenuBarTest, EveryMenuShowsItsItemsWithTheTablesKeysAndNoKeyTwice) {
  testing::widgetApp();
  Recorder recorder;
  MenuState state = terminalWithTabs(2);
  // Without a saved workspace "Manage Workspaces…" is disabled, and the loop below expects every
  // listed item to be enabled.
  state.workspaces.push_back(MenuWorkspace{Uuid::random(), "Deploy"});
  QMenuBar bar;
  qt_menu_bar::build(bar, menuBar(state, recorder.actions()));

  QStringList titles;
  for (QAction* a : bar.actions()) titles << a->text();
  // Compares the whole list, so the order of the menus counts as well as their names.
  EXPECT_EQ(titles, (QStringList{"Korvex", "Shell", "View", "AI", "Help"}));

  struct Expected {
    QString menu, title, keys;
  };
  // The expected keys are written out rather than read from the shortcut table, so a change to the
  // table shows up here and has to be made in both places.
  for (const auto& e : std::vector<Expected>{{"Shell", "New Tab", "Ctrl+Shift+T"},
                                             {"Shell", "Split Right", "Ctrl+Shift+D"},
                                             {"Shell", "Split Down", "Ctrl+Shift+Alt+D"},
                                             {"Shell", "Close Pane", "Ctrl+Shift+W"},
                                             {"Shell", "Focus Left", "Ctrl+Shift+Left"},
                                             {"Shell", "Focus Down", "Ctrl+Shift+Down"},
                                             {"Shell", "Next Tab", "Ctrl+PgDown"},
                                             {"Shell", "Previous Tab", "Ctrl+PgUp"},
                                             {"Shell", "1  ~", "Alt+1"},
                                             {"Shell", "Save Workspace As…", ""},
                                             {"Shell", "Manage Workspaces…", ""},
                                             {"AI", "Command Palette…", "Ctrl+Shift+K"},
                                             {"AI", "Model Manager…", "Ctrl+Shift+M"},
                                             {"AI", "Set Up AI…", ""},
                                             {"AI", "Command History…", "Ctrl+Shift+Y"},
                                             {"AI", "Security Log…", ""},
                                             {"AI", "Runbooks…", "Ctrl+Shift+R"},
                                             {"AI", "Save Recent Commands as Runbook…", "Ctrl+Shift+S"},
                                             {"AI", "Fix Last Command", "Ctrl+Shift+Alt+F"},
                                             {"AI", "Explain Last Output", "Ctrl+Shift+E"},
                                             {"AI", "Share Last Fix…", ""},
                                             {"View", "Find", "Ctrl+Shift+F"},
                                             {"View", "Find Next", "Ctrl+Shift+G"},
                                             {"View", "Find Previous", "Ctrl+Shift+Alt+G"},
                                             {"View", "Jump to Previous Command", "Ctrl+Shift+PgUp"},
                                             {"View", "Jump to Next Command", "Ctrl+Shift+PgDown"},
                                             {"View", "Increase Font Size", "Ctrl+Shift++"},
                                             {"View", "Decrease Font Size", "Ctrl+Shift+-"},
                                             {"View", "Reset Font Size", "Ctrl+Shift+0"},
                                             {"Korvex", "Settings…", "Ctrl+,"},
                                             {"Korvex", "Check for Updates…", ""},
                                             {"Korvex", "Quit Korvex", "Ctrl+Shift+Q"},
                                             {"Help", "Korvex Manual…", ""},
                                             {"Help", "Using the Agent…", ""},
                                             {"Help", "Keyboard Shortcuts…", "Ctrl+Shift+?"},
                                             {"Help", "Report a Problem…", ""}}) {
    QMenu* menu = menuTitled(bar, e.menu);
    // Stops the test here, because the next lookup would go through a null menu.
    ASSERT_NE(menu, nullptr) << e.menu.toStdString();
    QAction* action = actionTitled(menu, e.title);
    ASSERT_NE(action, nullptr) << e.title.toStdString();
    EXPECT_TRUE(action->isEnabled()) << e.title.toStdString();
    EXPECT_EQ(action->shortcut(), QKeySequence(e.keys, QKeySequence::PortableText)) << e.title.toStdString();
  }

  // Across the whole bar no key is claimed twice.
  QSet<QKeySequence> keys;
  // One set serves all menus, so a key used in both Shell and View is found. Qt treats a shortcut
  // held by two active actions as ambiguous and triggers neither.
  for (QAction* top : bar.actions()) {
    std::vector<QAction*> all;
    collect(top->menu(), all);
    for (QAction* a : all) {
      // Items without a key all compare equal, so the second one would otherwise count as a clash.
      if (a->shortcut().isEmpty()) continue;
      EXPECT_FALSE(keys.contains(a->shortcut())) << a->text().toStdString();
      keys.insert(a->shortcut());
    }
  }
}

// X11 reports Ctrl+Shift+= as Ctrl and "+", or as Ctrl+Shift and "=": an
// item whose key is a shifted symbol also listens to the key under it.
TEST(QtMenuBarTest, ShiftedSymbolsAlsoListenToTheKeyUnderThem) {
  // Returns the list of keys an item listens to, where keySequence gives a single one.
  const auto keys = [](ShortcutCommand c) { return qt_menu_bar::keySequences(c); };
  const auto seq = [](const char* text) { return QKeySequence(text, QKeySequence::PortableText); };
  // List equality checks the order too: the table's own key comes first, the key under it second.
  EXPECT_EQ(keys(ShortcutCommand::increaseFontSize), (QList<QKeySequence>{seq("Ctrl+Shift++"), seq("Ctrl+Shift+=")}));
  EXPECT_EQ(keys(ShortcutCommand::keyboardShortcuts), (QList<QKeySequence>{seq("Ctrl+Shift+?"), seq("Ctrl+Shift+/")}));
  // Minus needs no Shift to be typed, so it gets no second key; nor does a letter.
  EXPECT_EQ(keys(ShortcutCommand::decreaseFontSize), (QList<QKeySequence>{seq("Ctrl+Shift+-")}));
  EXPECT_EQ(keys(ShortcutCommand::newTab), (QList<QKeySequence>{seq("Ctrl+Shift+T")}));
}

// An empty callback in MenuActions is what marks a subsystem as missing. The item stays where it
// is, so the menu keeps its shape.
TEST(QtMenuBarTest, AnItemWhoseSubsystemIsMissingIsPresentDisabledAndClaimsNoKey) {
  testing::widgetApp();
  Recorder recorder;
  // The Recorder keeps no copy of this set, so clearing callbacks here affects this bar alone.
  MenuActions actions = recorder.actions();
  actions.commandPalette = nullptr;
  actions.checkForUpdates = nullptr;
  // One callback serves the whole Safety Profile submenu, so clearing it disables each of its
  // entries while the submenu can still be opened.
  actions.setSafetyProfile = nullptr;
  QMenuBar bar;
  qt_menu_bar::build(bar, menuBar(terminalWithTabs(1), actions));
  QAction* palette = actionTitled(menuTitled(bar, "AI"), "Command Palette…");
  ASSERT_NE(palette, nullptr);
  EXPECT_FALSE(palette->isEnabled());
  EXPECT_TRUE(palette->shortcut().isEmpty());
  // Qt ignores trigger on a disabled action, so the empty log shows that nothing was called and
  // that the empty callback was not invoked.
  palette->trigger();
  EXPECT_TRUE(recorder.calls.empty());
  ASSERT_NE(actionTitled(menuTitled(bar, "Korvex"), "Check for Updates…"), nullptr);
  EXPECT_FALSE(actionTitled(menuTitled(bar, "Korvex"), "Check for Updates…")->isEnabled());
  QMenu* profiles = actionTitled(menuTitled(bar, "AI"), "Safety Profile")->menu();
  ASSERT_NE(profiles, nullptr);
  // The count comes first, because the loop after it would pass on an empty submenu without
  // checking anything.
  EXPECT_EQ(profiles->actions().size(), 4);
  for (QAction* a : profiles->actions()) EXPECT_FALSE(a->isEnabled());
}

// Only the digits 1 to 9 serve as tab keys, so tab 9 has Alt+9 and tab 10 has an empty sequence;
// the later tabs are still listed and can be chosen.
TEST(QtMenuBarTest, TwelveTabsListTwelveItemsAndOnlyTheFirstNineHaveKeys) {
  testing::widgetApp();
  Recorder recorder;
  QMenuBar bar;
  qt_menu_bar::build(bar, menuBar(terminalWithTabs(12), recorder.actions()));
  QMenu* shell = menuTitled(bar, "Shell");
  for (int p = 1; p <= 12; ++p) {
    QAction* tab = actionTitled(shell, QString("%1  ~").arg(p));
    ASSERT_NE(tab, nullptr) << p;
    EXPECT_EQ(tab->shortcut(), p <= 9 ? QKeySequence(QString("Alt+%1").arg(p)) : QKeySequence()) << p;
    EXPECT_EQ(tab->isChecked(), p == 2) << p;  // the active tab only
  }
  // Tab 11 has no key but must still work from the menu. The callback gets the position counted
  // from 1, so the log reads "tab 11" and not "tab 10".
  actionTitled(shell, "11  ~")->trigger();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"tab 11"});
}

TEST(QtMenuBarTest, WorkspaceItemsFollowTheStore) {
  testing::widgetApp();
  Recorder recorder;
  MenuState state = terminalWithTabs(1);
  QMenuBar bar;
  qt_menu_bar::build(bar, menuBar(state, recorder.actions()));
  QMenu* open = actionTitled(menuTitled(bar, "Shell"), "Open Workspace")->menu();
  // With nothing saved the submenu holds one disabled line of text instead of being empty.
  ASSERT_EQ(open->actions().size(), 1);
  EXPECT_EQ(open->actions()[0]->text(), "No saved workspaces");
  EXPECT_FALSE(open->actions()[0]->isEnabled());
  EXPECT_FALSE(actionTitled(menuTitled(bar, "Shell"), "Manage Workspaces…")->isEnabled());

  const Uuid id = Uuid::random();
  state.workspaces.push_back(MenuWorkspace{id, "Deploy"});
  // The same bar is built again, which must replace the old menus: had they stayed, the lookups by
  // title would find them first.
  qt_menu_bar::build(bar, menuBar(state, recorder.actions()));  // the store published a change
  // Looked up again, since a menu pointer from before the rebuild must not be used after it.
  open = actionTitled(menuTitled(bar, "Shell"), "Open Workspace")->menu();
  // Still one item, so the saved workspace has taken the placeholder's place and was not added
  // below it.
  ASSERT_EQ(open->actions().size(), 1);
  EXPECT_TRUE(actionTitled(menuTitled(bar, "Shell"), "Manage Workspaces…")->isEnabled());
  open->actions()[0]->trigger();
  // The id is logged rather than the name, so the item is tied to its workspace even if two share
  // a name.
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"open " + id.toString()});
}

TEST(QtMenuBarTest, FindAndJumpsFollowTheKeyWindow) {
  testing::widgetApp();
  Recorder recorder;
  // The reference field is empty when no reference window is key. Find and the four step items
  // have separate expectations, because a window can support the first without the others.
  struct Case {
    bool terminalKey;
    std::optional<ReferenceWindow> reference;
    bool find, steps;
  };
  // A key terminal enables everything; the manual can be searched but has no steps, the security
  // log has neither, and with no key window at all both are off.
  for (const auto& c : std::vector<Case>{{true, std::nullopt, true, true},
                                         {false, ReferenceWindow::manual, true, false},
                                         {false, ReferenceWindow::securityLog, false, false},
                                         {false, std::nullopt, false, false}}) {
    MenuState state;
    state.terminalWindowIsKey = c.terminalKey;
    state.keyReferenceWindow = c.reference;
    QMenuBar bar;
    qt_menu_bar::build(bar, menuBar(state, recorder.actions()));
    QMenu* view = menuTitled(bar, "View");
    QAction* find = actionTitled(view, "Find");
    EXPECT_EQ(find->isEnabled(), c.find);
    // An item holds its key exactly while it is enabled, the same rule as for a missing subsystem.
    EXPECT_EQ(find->shortcut().isEmpty(), !c.find);
    for (const char* title : {"Find Next", "Find Previous", "Jump to Previous Command", "Jump to Next Command"}) {
      EXPECT_EQ(actionTitled(view, title)->isEnabled(), c.steps) << title;
      EXPECT_EQ(actionTitled(view, title)->shortcut().isEmpty(), !c.steps) << title;
    }
    // The font size items do not depend on the key window, so they are expected to be enabled in
    // all four cases.
    for (const char* title : {"Increase Font Size", "Decrease Font Size", "Reset Font Size"})
      EXPECT_TRUE(actionTitled(view, title)->isEnabled()) << title;
  }
}

TEST(QtMenuBarTest, TheSafetyProfileCheckmarkFollowsTheModel) {
  testing::widgetApp();
  Recorder recorder;
  MenuState state;
  state.safetyProfile = SafetyProfile::production;
  QMenuBar bar;
  qt_menu_bar::build(bar, menuBar(state, recorder.actions()));
  // Searches the bar afresh on each call, so it stays valid after the rebuild below, where a
  // stored menu pointer would not.
  auto profiles = [&] { return actionTitled(menuTitled(bar, "AI"), "Safety Profile")->menu(); };
  QStringList checked, titles;
  for (QAction* a : profiles()->actions()) {
    titles << a->text();
    if (a->isChecked()) checked << a->text();
  }
  EXPECT_EQ(titles, (QStringList{"Personal", "Work", "Production", "Locked Down"}));
  EXPECT_EQ(checked, QStringList{"Production"});
  // Choosing an item only reports the wish. The state still says production until the test sets it
  // to work and builds again, as the application would.
  actionTitled(profiles(), "Work")->trigger();
  // The log has the stored name "work", not the title "Work" shown in the menu.
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"work"});
  state.safetyProfile = SafetyProfile::work;
  qt_menu_bar::build(bar, menuBar(state, recorder.actions()));
  EXPECT_TRUE(actionTitled(profiles(), "Work")->isChecked());
  EXPECT_FALSE(actionTitled(profiles(), "Production")->isChecked());
  // The profiles are one choice: choosing the checked one keeps it checked.
  actionTitled(profiles(), "Work")->trigger();
  // No rebuild follows this trigger, so the checkmark seen next is Qt's own doing. A checkable
  // action on its own would switch off when triggered while checked.
  EXPECT_EQ(recorder.calls.back(), "work");
  QStringList stillChecked;
  for (QAction* a : profiles()->actions())
    if (a->isChecked()) stillChecked << a->text();
  EXPECT_EQ(stillChecked, QStringList{"Work"});
}

}  // namespace
}  // namespace korvex
