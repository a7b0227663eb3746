// The main window over the real application model on real bash: keyboard
// focus lands in the focused pane's input line after every change of the
// focused pane, and a plain-language line typed into the real bar goes to a
// loopback local model server, whose streamed proposal is shown with Run,
// Edit and Discard and runs in the shell on Return.
#include "UI/Window/MainTerminalWindow.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "App/AIConnection/ReadinessDriver.hpp"
#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Command/Agent/AgentRun.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "Security/LinkOpener.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/InputBar/CommandField.hpp"
#include "UI/InputBar/CommandInputBar.hpp"
#include "UI/Models/BootstrapPillState.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/ActiveChrome.hpp"
#include "UI/Window/PaneLeafView.hpp"
#include "UI/Window/QtApplicationWindows.hpp"
#include "UI/Window/RootView.hpp"
#include "UI/Window/StatusStrip.hpp"
#include "UI/Window/TabBarView.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Phase = InputModel::Phase;

class MainTerminalWindowTest : public ::testing::Test {
 public:
  MainTerminalWindowTest() : scoped_(home_.path()) {
    testing::prepareAppTestHome(home_.path());
    defaults_.set(DefaultsKeys::onboardingComplete, true);
    // The local model server's port, as the user's environment gives it.
    ::setenv("OLLAMA_HOST", ("127.0.0.1:" + std::to_string(server_.port())).c_str(), 1);
  }
  ~MainTerminalWindowTest() override {
    if (app_) {
      app_->terminate();
      loop().pump(50ms);
      window_.reset();
      app_.reset();
      main_.drain();
    }
    server_.stop();
    ::unsetenv("OLLAMA_HOST");
    ::unsetenv("XDG_RUNTIME_DIR");
  }

 protected:
  testing::MainLoopPump loop() { return {main_}; }

  // Pages the menus open (the problem report's form) are counted, never shown.
  struct CountingOpener final : LinkOpening {
    int opened = 0;
    void open(const std::string&) override { ++opened; }
    bool revealInFileManager(const std::string&) override { return false; }
  } links_;
  // The application's windows, for tests that look at them.
  QtApplicationWindows* windows_ = nullptr;

  // The window over a model whose route is the loopback local model server.
  void start() {
    LLMConfiguration llm;
    llm.providerType = "ollama";
    llm.modelIdentifier = "qwen2.5-coder:7b";
    Configuration settings = Configuration::defaultConfiguration();
    settings.terminal.shell = "/bin/bash";
    settings.llm = llm;
    configuration_ = std::make_unique<ConfigurationManager>(home_.path() / "data" / "config.json", defaults_);
    ASSERT_FALSE(configuration_->updateConfiguration(settings));
    window_ = std::make_unique<MainTerminalWindow>();
    auto environment = testing::appTestEnvironment(main_, defaults_, home_.path() / "data", window_.get());
    environment.configurationManager = configuration_.get();
    environment.configuration = settings;
    environment.route.configuration = [llm] { return llm; };
    environment.linkOpener = &links_;
    environment.windows = windows_;
    app_ = std::make_unique<AppState>(std::move(environment));
    if (settingsOpener_) window_->setSettingsOpener(settingsOpener_);
    window_->follow(*app_);
    window_->resize(960, 640);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  Session& focused() { return *app_->focusedSession(); }
  CommandInputBar* bar() {
    auto* chrome = dynamic_cast<ActiveChrome*>(window_->rootView()->chrome());
    return chrome ? chrome->inputBar() : nullptr;
  }
  bool atPrompt(Session& s) {
    return s.shell().hasAuthenticatedIntegration() && s.shell().promptReadiness() == PromptReadiness::ready;
  }
  // The focused pane's input line holds the keyboard, after the chrome's delay.
  bool inputLineHasFocus() {
    return loop().until([&] { return bar() && QApplication::focusWidget() == bar()->field(); }, 3s);
  }
  // Typed key by key into whatever has the keyboard, as a person types.
  static void typeIntoFocus(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  static void pressInFocus(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  bool paneShows(Session& s, const std::string& text) {
    return loop().until([&] { return !s.shell().searchBuffer(text).empty(); }, 20s);
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  DrainableMainQueue main_;
  AppDefaults defaults_;
  testing::OllamaServer server_;
  std::unique_ptr<ConfigurationManager> configuration_;
  std::unique_ptr<MainTerminalWindow> window_;
  std::unique_ptr<AppState> app_;
  std::function<void()> settingsOpener_;
};

// After a new tab, a split, a tab switch and a closed pane, keys typed
// without a click go to the newly focused pane's input line and from there
// to its own shell.
TEST_F(MainTerminalWindowTest, TheFocusedPanesInputLineTakesTheKeyboard) {
  start();
  int n = 0;
  auto typedReachesTheShell = [&](const char* what) {
    SCOPED_TRACE(what);
    Session& s = focused();
    ASSERT_TRUE(loop().until([&] { return atPrompt(s); }, 20s));
    ASSERT_TRUE(inputLineHasFocus());
    const std::string mark = "focus-mark-" + std::to_string(++n);
    typeIntoFocus(QString::fromStdString("echo " + mark + "-$((40+2))"));
    pressInFocus(Qt::Key_Return);
    EXPECT_TRUE(paneShows(s, mark + "-42"));
    // Back at the prompt, the keyboard returns to the input line.
    EXPECT_TRUE(loop().until([&] { return atPrompt(s); }, 20s));
    EXPECT_TRUE(inputLineHasFocus());
  };
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    loop().pump(50ms);
  };
  typedReachesTheShell("first tab");
  press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(app_->sessions().size(), 2u);
  typedReachesTheShell("new tab");
  const Uuid secondTab = *app_->layout()->activeTabID;
  press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(app_->sessions().size(), 3u);
  typedReachesTheShell("split");
  press(Qt::Key_PageUp, Qt::ControlModifier);
  ASSERT_NE(*app_->layout()->activeTabID, secondTab);
  typedReachesTheShell("tab switch");
  press(Qt::Key_PageDown, Qt::ControlModifier);
  press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(app_->sessions().size(), 2u);
  typedReachesTheShell("closed pane");

  // A click in the terminal types straight into it; text the shell keeps
  // from it at the prompt comes back to the end of the input line.
  Session& s = focused();
  s.shell().handleTerminalClick();
  EXPECT_TRUE(loop().until([&] { return QApplication::focusWidget() == &s.shell().terminalView(); }, 3s));
  EXPECT_TRUE(bar()->directTyping);
  EXPECT_EQ(bar()->field()->placeholderText(), "Typing in terminal \u2014 AI gate off \u00b7 click here for AI");
  s.shell().exitDirectTyping();
  ASSERT_TRUE(inputLineHasFocus());
  EXPECT_FALSE(bar()->directTyping);
  s.inputModel().setInput("ec");
  s.shell().terminalView().setFocus();
  QTest::keyClicks(&s.shell().terminalView(), "ho");
  EXPECT_TRUE(loop().until([&] { return s.inputModel().input() == "echo"; }, 3s)) << s.inputModel().input();
  EXPECT_TRUE(inputLineHasFocus());

  // The keyboard glyph leads back from direct typing; so does a proposal.
  s.shell().handleTerminalClick();
  ASSERT_TRUE(loop().until([&] { return QApplication::focusWidget() == &s.shell().terminalView(); }, 3s));
  bar()->glyph()->click();
  EXPECT_FALSE(s.shell().prefersTerminalInput());
  EXPECT_TRUE(inputLineHasFocus());
  s.shell().handleTerminalClick();
  ASSERT_TRUE(loop().until([&] { return QApplication::focusWidget() == &s.shell().terminalView(); }, 3s));
  s.inputModel().setPhase(Phase::proposal);
  EXPECT_FALSE(s.shell().prefersTerminalInput());
  EXPECT_FALSE(bar()->directTyping);
  EXPECT_TRUE(inputLineHasFocus());
}

// The main road from the keyboard: a request, the streamed proposal with
// its three buttons, Edit, Escape, then Return runs it once in the shell.
TEST_F(MainTerminalWindowTest, AStreamedProposalIsShownAndRunsFromTheKeyboard) {
  server_.chat.pieces = {"echo ", "korvex-", "proposal-", "$((6*7))"};
  server_.chat.delivery.pauseBetweenWrites = 20ms;
  start();
  Session& s = focused();
  ASSERT_TRUE(loop().until([&] { return atPrompt(s); }, 20s));
  ASSERT_TRUE(inputLineHasFocus());
  CommandInputBar& b = *bar();

  typeIntoFocus("please print the proposal marker");
  pressInFocus(Qt::Key_Return);
  ASSERT_TRUE(loop().until([&] { return s.inputModel().phase() == Phase::proposal; }, 20s));
  const std::string proposal = "echo korvex-proposal-$((6*7))";
  EXPECT_EQ(b.field()->text().toStdString(), proposal);
  bool asked = false;
  for (const auto& r : server_.requests())
    asked = asked || (r.path == "/api/chat" && r.body.find("please print the proposal marker") != std::string::npos);
  EXPECT_TRUE(asked);
  loop().pump(100ms);
  EXPECT_TRUE(b.proposalButtons()->isVisible());
  EXPECT_FALSE(b.runButton()->isVisible());
  for (QPushButton* button : {b.proposalRun(), b.proposalEdit(), b.proposalDiscard()}) EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(b.proposalRun()->text(), "Run");
  EXPECT_EQ(b.proposalEdit()->text(), "Edit");
  EXPECT_EQ(b.proposalDiscard()->text(), "Discard");
  EXPECT_EQ(QApplication::focusWidget(), b.field());  // a proposal brings the keyboard back to the line
  EXPECT_TRUE(testing::savePicture(*window_, "main-window-proposal"));

  // Edit keeps the text and puts the caret after it; Escape discards.
  b.field()->setCursorPosition(0);
  b.proposalEdit()->click();
  EXPECT_TRUE(loop().until([&] { return b.field()->cursorPosition() == b.field()->text().size(); }, 3s));
  EXPECT_EQ(b.field()->text().toStdString(), proposal);
  pressInFocus(Qt::Key_Escape);
  EXPECT_EQ(s.inputModel().phase(), Phase::idle);
  EXPECT_FALSE(b.proposalButtons()->isVisible());

  // Asked again, Return runs the proposal, once.
  typeIntoFocus("please print the proposal marker");
  pressInFocus(Qt::Key_Return);
  ASSERT_TRUE(loop().until([&] { return s.inputModel().phase() == Phase::proposal; }, 20s));
  ASSERT_TRUE(loop().until([&] { return QApplication::focusWidget() == b.field(); }, 3s));
  pressInFocus(Qt::Key_Return);
  EXPECT_TRUE(paneShows(s, "korvex-proposal-42"));
  EXPECT_TRUE(loop().until([&] { return atPrompt(s) && s.shell().lastExitCode() == 0; }, 20s));
  EXPECT_EQ(s.inputModel().phase(), Phase::idle);
}

// A command that needs confirmation is asked about over the main window;
// Escape declines it and nothing runs.
TEST_F(MainTerminalWindowTest, AConfirmationShowsOverTheWindowAndEscapeDeclines) {
  defaults_.set(DefaultsKeys::safetyProfile, std::string(storedName(SafetyProfile::work)));
  start();
  Session& s = focused();
  ASSERT_TRUE(loop().until([&] { return atPrompt(s); }, 20s));
  ASSERT_TRUE(inputLineHasFocus());
  const auto victim = home_.path() / "victim";
  stdfs::create_directories(victim / "inner");
  typeIntoFocus(QString::fromStdString("rm -rf " + victim.string()));
  pressInFocus(Qt::Key_Return);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(loop().until([&] { return (box = window_->findChild<QMessageBox*>()) && box->isVisible(); }, 5s));
  EXPECT_EQ(box->text(), "Confirm command");
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  ASSERT_TRUE(s.inputModel().pendingConfirmation());
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(loop().until([&] { return !s.inputModel().pendingConfirmation(); }, 5s));
  loop().pump(300ms);
  EXPECT_TRUE(stdfs::exists(victim));
}

// The status strip shows the session's recorded notices, the set-up state
// the readiness driver publishes, and the local model server's update
// nudge, whose click probes the server again.
TEST_F(MainTerminalWindowTest, TheStripFollowsNoticesSetUpAndTheLocalModelServer) {
  server_.version = "0.5.7";
  defaults_.set(DefaultsKeys::ollamaUpdatePrompted, true);
  start();
  Session& s = focused();
  auto* chrome = dynamic_cast<ActiveChrome*>(window_->rootView()->chrome());
  auto* strip = static_cast<StatusStrip*>(chrome->rows().statusStrip);
  s.inputModel().setNotice(InputModel::Notice(NoticeKind::warning, "Blocked by policy.", std::nullopt, false));
  ASSERT_FALSE(s.inputModel().noticeHistory().entries.empty());
  EXPECT_TRUE(strip->noticeButton()->isVisible());
  strip->noticeButton()->click();
  EXPECT_TRUE(strip->noticeHistoryShown());
  bool listed = false;
  for (auto* label : strip->noticePopover()->findChildren<QLabel*>())
    listed = listed || label->text() == "Blocked by policy.";
  EXPECT_TRUE(listed);
  strip->setNoticeHistoryShown(false);

  auto pill = [&](const std::string& text) -> QToolButton* {
    for (auto* button : strip->findChildren<QToolButton*>())
      if (button->text().endsWith(QString::fromStdString(text))) return button;
    return nullptr;
  };
  const std::string setUp = SetupNudgePresentation::label(true);
  app_->readiness()->setAISetupIncomplete(true);
  ASSERT_NE(pill(setUp), nullptr);
  EXPECT_TRUE(pill(setUp)->isVisible());
  app_->readiness()->setAISetupIncomplete(false);
  EXPECT_TRUE(pill(setUp) == nullptr || !pill(setUp)->isVisible());

  // An outdated server that was already prompted for: the nudge. Once the
  // server is recent, its click takes the nudge away.
  app_->engineLaunch()->ensureEngineRunningOnLaunch();
  ASSERT_TRUE(loop().until([&] { return pill("Ollama update") && pill("Ollama update")->isVisible(); }, 10s));
  server_.version = OllamaLifecycle::minimumVersion;
  pill("Ollama update")->click();
  EXPECT_TRUE(loop().until([&] { return !pill("Ollama update")->isVisible(); }, 10s));
}

// `exit` leaves the mode its start mark set; the strip must not call the
// dead pane busy or offer to stop it.
TEST_F(MainTerminalWindowTest, ShowingTheWindowInstallsTheSettingsOpenerThatRequestsThenReach) {
  int opened = 0;
  settingsOpener_ = [&] { ++opened; };
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(app_->presentsSettings());
  EXPECT_EQ(opened, 0);
  app_->openSettings(AppState::SettingsTab::security);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(app_->requestedSettingsTab(), AppState::SettingsTab::security);
}

TEST_F(MainTerminalWindowTest, AnExitedShellIsNotShownRunning) {
  start();
  Session& s = focused();
  ASSERT_TRUE(loop().until([&] { return atPrompt(s); }, 20s));
  auto* chrome = dynamic_cast<ActiveChrome*>(window_->rootView()->chrome());
  auto* strip = static_cast<StatusStrip*>(chrome->rows().statusStrip);
  s.inputModel().setInput("exit");
  s.inputModel().submit();
  ASSERT_TRUE(loop().until([&] { return s.shell().shellExited(); }, 20s));
  loop().pump(100ms);
  EXPECT_FALSE(strip->stopButton()->isVisible());
  EXPECT_EQ(strip->activityWord()->text(), "exited");
  // A line typed for the dead shell is kept and answered, not dropped.
  bar()->field()->setFocus();
  bar()->field()->setText("ls");
  s.inputModel().setInput("ls");
  QTest::keyClick(bar()->field(), Qt::Key_Return);
  ASSERT_TRUE(s.inputModel().notice().has_value());
  EXPECT_EQ(s.inputModel().notice()->text, CommandInputBar::shellEndedNotice);
  EXPECT_EQ(s.inputModel().input(), "ls");
  // The pane left pass-through: keys are the input line's again.
  EXPECT_EQ(s.shell().foreground(), TerminalForegroundMode::prompt);
  // The run button says the same, and nothing is recorded as run.
  s.inputModel().setNotice(std::nullopt);
  const auto logged = app_->securityLog().entries().size();
  QTest::mouseClick(bar()->runButton(), Qt::LeftButton);
  ASSERT_TRUE(s.inputModel().notice().has_value());
  EXPECT_EQ(s.inputModel().notice()->text, CommandInputBar::shellEndedNotice);
  EXPECT_EQ(app_->securityLog().entries().size(), logged);
  EXPECT_EQ(s.inputModel().input(), "ls");
}

// What the probe can see change: the sessions and layout, the focused pane's
// find, view, input line and explanation, the font, the sheets, the dialogs.
std::string observable(AppState& app, ConfigurationManager& configuration) {
  std::string f = std::to_string(app.sessions().size());
  if (const auto& layout = app.layout()) {
    f += "|tabs " + std::to_string(layout->tabs.size());
    if (layout->activeTabID) f += " active " + layout->activeTabID->toString();
  }
  if (Session* s = app.focusedSession()) {
    const InputModel& input = s->inputModel();
    const auto& find = s->searchModel();
    f += "|focus " + s->id().toString() + " find " + std::to_string(find.isActive()) + " " +
         std::to_string(find.currentIndex().value_or(-1)) + " view " +
         std::to_string(s->shell().terminal().terminal().grid().viewTopLine()) + " phase " +
         std::to_string(static_cast<int>(input.phase())) + " notice " + (input.notice() ? input.notice()->text : "") +
         " explanation " + std::to_string(input.outputExplanation().has_value());
  }
  f += "|font " + std::to_string(configuration.getConfiguration().terminal.fontSize);
  for (auto sheet : {AppState::Sheet::saveWorkspace, AppState::Sheet::workspaceManager, AppState::Sheet::history})
    f += app.isShown(sheet) ? "|sheet" : "|-";
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QDialog*>(w)) f += "|dialog";
  return f;
}

struct MenuPath {
  QStringList titles;  // the top menu, any submenus, the item
};

void collectPaths(QMenu* menu, const QStringList& at, std::vector<MenuPath>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (a->menu()) {
      collectPaths(a->menu(), at + QStringList{a->text()}, out);
    } else {
      out.push_back({at + QStringList{a->text()}});
    }
  }
}

QAction* findPath(QMenuBar* bar, const MenuPath& path) {
  QList<QAction*> actions = bar->actions();
  for (qsizetype i = 0; i < path.titles.size(); ++i) {
    QAction* found = nullptr;
    for (QAction* a : actions)
      if (a->text() == path.titles[i]) found = a;
    if (!found) return nullptr;
    if (i + 1 == path.titles.size()) return found;
    if (!found->menu()) return nullptr;
    actions = found->menu()->actions();
  }
  return nullptr;
}

// The root view tells the model which window is the terminal window and
// whether it is key; the menus' terminal items follow that flag.
TEST_F(MainTerminalWindowTest, TheRootViewReportsItsWindowAndWhetherItIsKey) {
  QtApplicationWindows windows;
  windows_ = &windows;
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(app_->mainWindow(), static_cast<QWidget*>(window_.get()));
  const MenuPath findNext{{"View", "Find Next"}};
  ASSERT_TRUE(loop().until([&] { return app_->terminalWindowIsKey(); }, 30s));
  ASSERT_TRUE(findPath(window_->menuBar(), findNext));
  EXPECT_TRUE(findPath(window_->menuBar(), findNext)->isEnabled());

  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 30000));
  ASSERT_TRUE(loop().until([&] { return !app_->terminalWindowIsKey(); }, 30s));
  EXPECT_FALSE(findPath(window_->menuBar(), findNext)->isEnabled());

  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), 30000));
  EXPECT_TRUE(loop().until([&] { return app_->terminalWindowIsKey(); }, 30s));
  window_->hide();
  EXPECT_FALSE(app_->terminalWindowIsKey());
  window_->show();
}

// Every enabled item of the real window's menus, chosen in a state where it
// can act, changes something a person could see; an item that would lead
// nowhere must show disabled. Quit is left to the end-to-end test, which
// sees the process go.
TEST_F(MainTerminalWindowTest, EveryEnabledMenuItemDoesSomething) {
  start();
  // The window is the key one, as the offscreen platform cannot say.
  app_->windowRouting().keyWindowIsMainProbe = [] { return true; };
  app_->setTerminalWindowIsKey(true);
  Session& first = focused();
  ASSERT_TRUE(loop().until([&] { return atPrompt(first); }, 20s));
  // Commands whose marks lie above the screen, for the jumps; "probe" twice
  // on screen, for the find steps.
  for (const char* line : {"seq 1 60; echo probe", "seq 1 60; echo probe", "seq 1 60; echo probe"}) {
    first.inputModel().setInput(line);
    first.inputModel().submit();
    ASSERT_TRUE(loop().until([&] { return atPrompt(first); }, 20s)) << line;
  }

  using Step = std::function<void()>;
  // What an item needs first so that it has something to do, and what is
  // put back after it.
  const std::map<QString, Step> before{
      {"Focus Left", [&] { app_->splitFocused(SplitAxis::vertical); }},
      {"Focus Up", [&] { app_->splitFocused(SplitAxis::horizontal); }},
      {"Close Pane", [&] { app_->splitFocused(SplitAxis::vertical); }},
      {"Find Next", [&] { focused().searchModel().setQuery("probe"); }},
      {"Find Previous", [&] { focused().searchModel().setQuery("probe"); }},
      {"Jump to Previous Command", [&] { focused().shell().terminalView().scrollDown(1 << 20); }},
      {"Jump to Next Command", [&] { focused().shell().jumpToPreviousCommand(); }},
      {"Reset Font Size", [&] { app_->settingsApplier()->setFontSize(15); }},
  };
  const std::map<QString, Step> after{
      {"Save Workspace As…", [&] { app_->setShown(AppState::Sheet::saveWorkspace, false); }},
      {"Command History…", [&] { app_->setShown(AppState::Sheet::history, false); }},
      {"Command Palette…", [&] { app_->setShown(AppState::Sheet::palette, false); }},
      {"Model Manager…", [&] { app_->setShown(AppState::Sheet::modelManager, false); }},
      {"Set Up AI…", [&] { app_->setShowOnboarding(false); }},
      {"Runbooks…", [&] { app_->setShown(AppState::Sheet::runbooks, false); }},
      {"Save Recent Commands as Runbook…", [&] { app_->clearRunbookToEdit(); }},
      {"Share Last Fix…", [&] { app_->setShown(AppState::Sheet::shareFix, false); }},
      {"Explain Last Output", [&] { focused().inputModel().closeOutputExplanation(); }},
      {"Fix Last Command", [&] { focused().inputModel().cancel(); }},
  };
  // The pane with the commands stays focused for the View and AI items.
  const Uuid firstID = first.id();

  // A change of the layout rebuilds the menus for the key window.
  app_->splitFocused(SplitAxis::vertical);
  app_->closeFocusedPane();
  app_->focus(firstID);
  loop().pump(100ms);
  std::vector<MenuPath> paths;
  for (QAction* top : window_->menuBar()->actions()) collectPaths(top->menu(), {top->text()}, paths);
  ASSERT_GT(paths.size(), 20u);
  int probed = 0;
  for (const auto& path : paths) {
    const std::string name = path.titles.join(" ▸ ").toStdString();
    if (path.titles.back() == "Quit Korvex") continue;
    if (path.titles.front() == "View" || path.titles.front() == "AI") {
      std::optional<Uuid> home;  // the tab that holds the first pane
      for (const auto& tab : app_->layout()->tabs)
        if (tab.root.contains(firstID)) home = tab.id;
      if (home) app_->activate(*home);
      app_->focus(firstID);
    }
    if (const auto it = before.find(path.titles.back()); it != before.end()) it->second();
    loop().pump(100ms);
    QAction* action = findPath(window_->menuBar(), path);
    if (!action || !action->isEnabled()) continue;
    if (action->isCheckable() && action->isChecked()) continue;  // the choice already made
    const auto seen = [&] { return observable(*app_, *configuration_) + "|links " + std::to_string(links_.opened); };
    const std::string was = seen();
    action->trigger();
    EXPECT_TRUE(loop().until([&] { return seen() != was; }, 10s)) << name << " is enabled and changed nothing";
    ++probed;
    if (const auto it = after.find(path.titles.back()); it != after.end()) it->second();
    loop().pump(100ms);
  }
  EXPECT_GE(probed, 15);
  QAction* history = findPath(window_->menuBar(), {{"AI", "Command History…"}});
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->isEnabled());

  // Items whose window nobody has built show disabled.
  for (const QStringList& path : {QStringList{"AI", "Security Log…"}, QStringList{"Help", "Korvex Manual…"},
                                  QStringList{"Help", "Keyboard Shortcuts…"}}) {
    QAction* action = findPath(window_->menuBar(), {path});
    ASSERT_NE(action, nullptr) << path.join(" ").toStdString();
    EXPECT_FALSE(action->isEnabled()) << path.join(" ").toStdString();
  }
}

// Closing tabs and panes from their buttons and keys while others keep
// running, over and over: nothing that is gone is reached (ASan in CI).
TEST_F(MainTerminalWindowTest, TabsAndPanesOpenAndCloseInARow) {
  start();
  for (int round = 0; round < 6; ++round) {
    app_->newSession();
    app_->splitFocused(SplitAxis::vertical);
    loop().pump(30ms);
    app_->closeFocusedPane();
    loop().pump(30ms);
    // The active tab's own close button, as a click delivers it.
    auto* tabs = window_->findChild<TabBarView*>();
    ASSERT_NE(tabs, nullptr);
    QToolButton* close = nullptr;
    for (auto* b : tabs->findChildren<QToolButton*>())
      if (b->accessibleName() == "Close tab" && b->isVisible()) close = b;
    if (close) QTest::mouseClick(close, Qt::LeftButton);
    loop().pump(30ms);
  }
  ASSERT_TRUE(app_->layout().has_value());
  EXPECT_GE(app_->sessions().size(), 1u);
}


// A pane out of focus shows what its runs are doing: a runbook or an agent
// run is "running", an agent step waiting for approval the orange badge;
// the focused pane never shows one, and focusing a badged pane clears it.
TEST_F(MainTerminalWindowTest, UnfocusedPanesBadgeTheirRuns) {
  server_.chat.pieces = {"COMMAND: echo badge-step"};
  start();
  Session& first = focused();
  ASSERT_TRUE(loop().until([&] { return atPrompt(first); }, 20s));
  const Uuid firstID = first.id();
  app_->splitFocused(SplitAxis::vertical);
  Session& second = focused();
  ASSERT_NE(second.id(), firstID);
  auto leafOf = [&](Session& s) -> PaneLeafView* {
    // No meta-object of its own: found among the widgets by its type.
    for (auto* widget : window_->findChildren<QWidget*>())
      if (auto* leaf = dynamic_cast<PaneLeafView*>(widget); leaf && leaf->isAncestorOf(&s.shell().terminalView()))
        return leaf;
    return nullptr;
  };
  auto badge = [&](Session& s) -> std::optional<QString> {
    PaneLeafView* leaf = leafOf(s);
    if (!leaf || !leaf->badgeLabel()->isVisibleTo(leaf)) return std::nullopt;
    return leaf->badgeLabel()->toolTip();
  };
  const QString running = "This pane is running a task \u2014 click to focus.";
  const QString awaiting = "This pane has a command waiting for approval \u2014 click to focus.";

  first.inputModel().startRunbook("wait", {"sleep 30"}, false, false);
  ASSERT_TRUE(loop().until([&] { return badge(first) == running; }, 5s));
  EXPECT_EQ(badge(second), std::nullopt);
  EXPECT_TRUE(testing::savePicture(*window_, "main-window-runbook-badge"));
  app_->focus(firstID);
  ASSERT_TRUE(loop().until([&] { return !badge(first); }, 5s));

  // The other pane, now out of focus, runs an agent step by step.
  ASSERT_TRUE(loop().until([&] { return atPrompt(second); }, 20s));
  second.inputModel().startAgentRun("print a badge marker", true);
  ASSERT_TRUE(loop().until([&] { return badge(second).has_value(); }, 5s));
  ASSERT_TRUE(loop().until([&] { return badge(second) == awaiting; }, 20s));
  EXPECT_TRUE(testing::savePicture(*window_, "main-window-agent-badge"));
  second.inputModel().stopAgent();
  ASSERT_TRUE(second.inputModel().agentRun().has_value());
  EXPECT_TRUE(loop().until([&] { return badge(second) == running; }, 5s));  // stopped and still shown
  EXPECT_EQ(badge(first), std::nullopt);
}

}  // namespace
}  // namespace korvex
