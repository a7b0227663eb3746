// The application model built in temporary folders on real shells: the
// order of start-up and termination, the last session's size limit, the
// debounced save, a refused history kept aside; and the real binary quit by
// SIGTERM, which must leave the last session whole and no shell behind.
#include "App/AppState.hpp"
#include "LLM/Engines/MLXEngineRules.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "App/AIConnection/ReadinessDriver.hpp"
#include "App/AppTestEnvironment.hpp"
#include "App/Menus/AppStateMenus.hpp"
#include "App/System/LaunchOptions.hpp"
#include "App/Workspaces/WorkspacePersistence.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/BoundedKeychainBackend.hpp"
#include "Connections/CustomServerStore.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "Input/CommandClassifier.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "LLM/CLI/LoginShellPath.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/KorvexResources.hpp"
#include "Platform/Process.hpp"
#include "Security/LinkOpener.hpp"
#include "Terminal/KeyWindow.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/TerminalTheme.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
#include "support/EmbeddingServer.hpp"
#include "support/ModelServers.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

class AppStateTest : public ::testing::Test {
 public:
  AppStateTest() : scoped_(home_.path()) { testing::prepareAppTestHome(home_.path()); }
  ~AppStateTest() override { ::unsetenv("XDG_RUNTIME_DIR"); }

 protected:
  stdfs::path data() const { return home_.path() / "data"; }

  std::unique_ptr<AppState> build(ApplicationWindows* windows = nullptr,
                                  ConfigurationManager* configurationManager = nullptr,
                                  ShellSessionHost* shellHost = nullptr) {
    auto environment = testing::appTestEnvironment(main_, defaults_, data(), shellHost ? shellHost : &window_);
    environment.windows = windows;
    environment.configurationManager = configurationManager;
    if (adjust) adjust(environment);
    return std::make_unique<AppState>(std::move(environment));
  }
  // Changes the next build's environment.
  std::function<void(AppState::Environment&)> adjust;
  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main_}.pump(d); }
  // Submits `line` through the pane's input model once bash is at its
  // prompt; true when its exit has reached the pane's context.
  bool runAtPrompt(Session& pane, const std::string& line) {
    testing::MainLoopPump loop{main_};
    if (!loop.until(
            [&] {
              return pane.shell().hasAuthenticatedIntegration() &&
                     pane.shell().promptReadiness() == PromptReadiness::ready;
            },
            20s))
      return false;
    pane.inputModel().setInput(line);
    pane.inputModel().submit();
    return loop.until(
        [&] { return pane.pipeline().pendingExitCount() == 0 && !pane.contextBox().envelope.records().empty(); }, 20s);
  }
  void finish(std::unique_ptr<AppState>& app) {
    app->terminate();
    pump(50ms);
    app.reset();
    main_.drain();
  }

  // A last session of two tabs padded with trailing white space to `bytes`.
  void writeLastSession(std::size_t bytes) {
    SavedWorkspace saved;
    saved.tabs = {SavedTab{SavedPaneNode::leaf(std::nullopt), 0}, SavedTab{SavedPaneNode::leaf(std::nullopt), 0}};
    saved.activeTabIndex = 1;
    WorkspacePersistence::saveLastSession(saved, data() / "lastSession.json");
    std::string text = testing::readFile(data() / "lastSession.json");
    ASSERT_LE(text.size(), bytes);
    text.append(bytes - text.size(), ' ');
    testing::writeFile(data() / "lastSession.json", text);
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  DrainableMainQueue main_;
  AppDefaults defaults_;
  testing::KeyWindow window_;
};

TEST_F(AppStateTest, StartsAndEndsInOrder) {
  auto app = build();
  const std::vector<std::string> startup = {"configuration",
                                            "mirrors",
                                            "command lookup",
                                            "safety profile",
                                            "gate",
                                            "history",
                                            "semantic vector store",
                                            "saved servers",
                                            "model route",
                                            "shared",
                                            "last session",
                                            "audit file",
                                            "termination observer",
                                            "history file",
                                            "runbooks file",
                                            "named workspaces",
                                            "onboarding",
                                            "readiness",
                                            "started"};
  EXPECT_EQ(app->trace(), startup);
  ASSERT_EQ(app->sessions().size(), 1u);
  ASSERT_TRUE(app->layout());
  EXPECT_EQ(app->layout()->tabs.size(), 1u);
  EXPECT_EQ(app->safetyProfile(), SafetyProfile::personal);
  EXPECT_TRUE(app->showOnboarding());
  EXPECT_NE(app->llmManager(), nullptr);
  EXPECT_EQ(app->aiReadiness(), AIReadiness{AIReadiness::Unverified{}});

  app->terminate();
  const std::vector<std::string> ending(app->trace().begin() + startup.size(), app->trace().end());
  EXPECT_EQ(ending,
            (std::vector<std::string>{"cancel pending save", "last session written", "pane output read",
                                      "history flushed", "audit flushed", "vectors flushed", "shells stopped"}));
  EXPECT_TRUE(WorkspacePersistence::loadLastSession(data() / "lastSession.json"));
  app->terminate();  // once only
  EXPECT_EQ(app->trace().size(), startup.size() + ending.size());
  finish(app);
}

TEST_F(AppStateTest, RunbookRequestsGoToTheFocusedPaneAndTheEditor) {
  auto app = build();
  EXPECT_EQ(app->runbookStore().runbooks().size(), 3u) << "a first launch gets the starter set";
  EXPECT_TRUE(stdfs::exists(data() / "runbooks.json"));
  Session* pane = app->focusedSession();
  ASSERT_TRUE(pane);
  // Nothing in the history yet: a warning in the pane, no editor.
  pane->inputModel().setInput("/runbook save-last 5");
  pane->inputModel().submit();
  ASSERT_TRUE(pane->inputModel().notice());
  EXPECT_EQ(pane->inputModel().notice()->text, "No recent commands to save as a runbook yet.");
  EXPECT_FALSE(app->runbookToEdit());
  // A fix whose failing command is unknown still drafts from the fix.
  pane->inputModel().saveFixAsRunbook(InputModel::FixShare{std::nullopt, std::nullopt, "make test"});
  ASSERT_TRUE(app->runbookToEdit());
  EXPECT_EQ(app->runbookToEdit()->name, "Fix: make test");
  app->clearRunbookToEdit();
  app->runRunbook(app->runbookStore().runbooks()[0]);
  ASSERT_TRUE(app->runbookToRun());
  EXPECT_EQ(app->runbookToRun()->sessionID, pane->id());
  EXPECT_EQ(app->runbookToRun()->runbook.name, "New feature branch");
  finish(app);
}

TEST_F(AppStateTest, StartUpLearnsTheShellsOwnSearchPath) {
  // Each shell's start-up files add a folder to the search path and a name
  // of their own; the real probe started at launch must learn both.
  const stdfs::path tools = home_.path() / "rc-tools";
  stdfs::create_directories(tools);
  testing::writeFile(tools / "korvex-rc-tool", "#!/bin/sh\n");
  ::chmod((tools / "korvex-rc-tool").c_str(), 0755);
  testing::writeFile(home_.path() / ".bashrc", "export PATH=\"" + tools.string() + ":$PATH\"\nalias kvbash='ls'\n");
  testing::writeFile(home_.path() / ".zshrc", "path=(" + tools.string() + " $path)\nalias kvzsh=ls\n");
  stdfs::create_directories(home_.path() / ".config" / "fish");
  testing::writeFile(home_.path() / ".config" / "fish" / "config.fish",
                     "set -gx PATH " + tools.string() + " $PATH\nfunction kvfish; ls; end\n");
  const struct {
    const char* shell;
    const char* name;
  } cases[] = {{"/usr/bin/bash", "kvbash"}, {"/usr/bin/zsh", "kvzsh"}, {"/usr/bin/fish", "kvfish"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    CommandLookupPath::resetForTesting();
    adjust = [&](AppState::Environment& environment) { environment.configuration.terminal.shell = c.shell; };
    auto app = build();
    CommandLookupPath::waitForProbes();
    const CommandClassifier classifier;
    using Resolution = CommandClassifier::FirstWordResolution;
    EXPECT_EQ(classifier.resolveFirstWord("korvex-rc-tool --help", std::nullopt), Resolution::ran);
    EXPECT_EQ(classifier.resolveFirstWord(std::string(c.name) + " -l", std::nullopt), Resolution::ran);
    EXPECT_EQ(classifier.resolveFirstWord("gti status", std::nullopt), Resolution::notFound);
    finish(app);
  }
  CommandLookupPath::resetForTesting();
}

TEST_F(AppStateTest, WithTheSharedConfigurationItAppliesSettingsAndSwitchesConnections) {
  ConfigurationManager configuration(data() / "config.json", defaults_);
  auto app = build(nullptr, &configuration);
  EXPECT_NE(std::find(app->trace().begin(), app->trace().end(), "settings and readiness"), app->trace().end());
  ASSERT_TRUE(app->settingsApplier() && app->readiness() && app->connections());
  EXPECT_FALSE(app->safetySettings());  // no dialogs in this environment
  const auto route = app->llmManager();
  app->connections()->switchTo(std::string("ollama"), "llama3.2:latest");
  EXPECT_EQ(app->activeModel(), "llama3.2:latest");
  EXPECT_EQ(app->llmManager(), route);  // re-pointed in place
  EXPECT_EQ(configuration.getConfiguration().llm.modelIdentifier, "llama3.2:latest");
  app->connections()->switchTo(std::string("anthropic"), "claude-sonnet-4-5");  // no consent yet: held back
  EXPECT_TRUE(app->connections()->cloudConsentRequest());
  EXPECT_EQ(app->activeProviderType(), "ollama");
  finish(app);
}

TEST_F(AppStateTest, ALocalServerThatAnswersAfterLaunchTakesTheSetUpNudgeAway) {
  testing::OllamaServer server;
  server.version = "0.21.0";
  server.models = {"llama3.2:latest"};
  ::setenv("OLLAMA_HOST", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
  stdfs::create_directories(data());
  ConfigurationManager configuration(data() / "config.json", defaults_);
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "ollama";
  c.llm.modelIdentifier = "llama3.2:latest";
  ASSERT_FALSE(configuration.updateConfiguration(c));
  adjust = [&](AppState::Environment& environment) {
    environment.ollamaHost = server.baseURL();
    environment.configuration = c;
  };
  auto app = build(nullptr, &configuration);
  ASSERT_TRUE(app->engineLaunch() && app->ollamaSetup() && app->ollamaManager());
  // The launch found no server; the user started one since.
  app->engineLaunch()->setEngineSetupNeeded(true);
  app->readiness()->requestReadinessCheck(ReadinessTrigger::checkButton);
  testing::MainLoopPump loop{main_};
  EXPECT_TRUE(loop.until([&] { return !app->engineLaunch()->engineSetupNeeded(); }, 60s))
      << "the nudge stayed after the server answered";
  EXPECT_TRUE(std::holds_alternative<AIReadiness::Working>(app->aiReadiness().value));
  finish(app);
  ::unsetenv("OLLAMA_HOST");
}

TEST_F(AppStateTest, TheMenusActOnTheModelAndLeaveUnbuiltViewsDisabled) {
  ConfigurationManager configuration(data() / "config.json", defaults_);
  auto app = build(nullptr, &configuration);
  app->windowRouting().keyWindowIsMainProbe = [] { return true; };
  app->setTerminalWindowIsKey(true);
  const MenuActions actions = app_state_menus::actions(*app);
  auto menus = application_menus::menuBar(app_state_menus::state(*app), actions);
  auto item = [&](const std::string& menu, const std::string& title) -> const MenuItem* {
    for (const auto& m : menus)
      if (m.title == menu)
        for (const auto& i : m.items)
          if (i.title == title) return &i;
    return nullptr;
  };
  ASSERT_TRUE(item("Shell", "1  zsh") || item("Shell", "1  ~"));
  for (const auto& [menu, title] : std::vector<std::pair<std::string, std::string>>{{"AI", "Command Palette…"},
                                                                                    {"AI", "Model Manager…"},
                                                                                    {"AI", "Security Log…"},
                                                                                    {"Korvex", "Settings…"},
                                                                                    {"Korvex", "Check for Updates…"},
                                                                                    {"Help", "Korvex Manual…"},
                                                                                    {"Help", "Keyboard Shortcuts…"}}) {
    ASSERT_NE(item(menu, title), nullptr) << title;
    EXPECT_FALSE(item(menu, title)->enabled) << title;
  }
  // The tracker's form is opened by the model's link opener.
  ASSERT_NE(item("Help", "Report a Problem…"), nullptr);
  EXPECT_TRUE(item("Help", "Report a Problem…")->enabled);
  // The model has these; they act on the focused pane.
  for (const auto& [menu, title] :
       std::vector<std::pair<std::string, std::string>>{{"AI", "Fix Last Command"},
                                                        {"AI", "Explain Last Output"},
                                                        {"View", "Find Next"},
                                                        {"View", "Jump to Previous Command"},
                                                        {"Korvex", "Quit Korvex"}}) {
    ASSERT_NE(item(menu, title), nullptr) << title;
    EXPECT_TRUE(item(menu, title)->enabled) << title;
  }
  EXPECT_TRUE(item("View", "Increase Font Size")->enabled);
  item("View", "Increase Font Size")->action();
  EXPECT_EQ(app->terminalFontSize(), 13);

  actions.splitRight();
  pump(50ms);
  ASSERT_TRUE(app->layout());
  EXPECT_EQ(app->sessions().size(), 2u);
  menus = application_menus::menuBar(app_state_menus::state(*app), actions);
  item("Shell", "New Tab")->action();
  pump(50ms);
  EXPECT_EQ(app->layout()->tabs.size(), 2u);
  finish(app);
}

TEST_F(AppStateTest, RestoresALastSessionOfAtMostFiveMillionBytes) {
  struct Case {
    std::size_t bytes;
    std::size_t tabs;
  };
  for (const Case c : {Case{5'000'000, 2}, Case{5'000'001, 1}}) {
    SCOPED_TRACE(c.bytes);
    writeLastSession(c.bytes);
    auto app = build();
    ASSERT_TRUE(app->layout());
    EXPECT_EQ(app->layout()->tabs.size(), c.tabs);
    EXPECT_EQ(app->sessions().size(), c.tabs);
    finish(app);
    stdfs::remove(data() / "lastSession.json.unreadable");
  }
}

TEST_F(AppStateTest, TurnedOffRestoreGivesOneFreshSession) {
  writeLastSession(1000);
  defaults_.set(DefaultsKeys::restoreLastSession, false);
  auto app = build();
  EXPECT_EQ(app->layout()->tabs.size(), 1u);
  finish(app);
}

TEST_F(AppStateTest, ABurstOfChangesGivesOneWriteOneSecondAfterTheLast) {
  auto app = build();
  std::vector<std::chrono::steady_clock::time_point> writes;
  app->onLastSessionWritten = [&] { writes.push_back(std::chrono::steady_clock::now()); };
  app->newSession();
  auto last = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) {
    pump(150ms);
    app->activateNextTab();
    last = std::chrono::steady_clock::now();
  }
  // Not before a second has passed since the last change; once, however
  // late a loaded machine lets the timer run.
  ASSERT_TRUE(testing::MainLoopPump{main_}.until([&] { return !writes.empty(); }, 30s));
  pump(1500ms);
  ASSERT_EQ(writes.size(), 1u);
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(writes[0] - last);
  EXPECT_GE(after, 1000ms);
  const auto saved = WorkspacePersistence::loadLastSession(data() / "lastSession.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->tabs.size(), 2u);
  finish(app);
}

TEST_F(AppStateTest, ARefusedHistoryIsSetAsideBeforeAnythingWrites) {
  const std::string oversized(6'000'000, ' ');
  testing::writeFile(data() / "history.json", oversized);
  auto app = build();
  EXPECT_FALSE(stdfs::exists(data() / "history.json"));
  EXPECT_EQ(stdfs::file_size(data() / "history.json.unreadable"), oversized.size());
  finish(app);
  EXPECT_EQ(stdfs::file_size(data() / "history.json.unreadable"), oversized.size());
}

// A history too large for its loader gives up its oldest entries, and the
// notice says so: too large, not unreadable.
TEST_F(AppStateTest, ATooLargeHistoryKeepsItsNewestAndSaysWhatItLeftOut) {
  fs::takeSetAsideFiles();
  std::vector<HistoryEntry> written;
  written.reserve(11'000);
  for (int i = 0; i < 11'000; ++i)
    written.push_back({"echo " + std::to_string(i) + " " + std::string(1'600, 'z'), false, std::nullopt, 0,
                       std::nullopt, std::nullopt});
  const std::string bytes = CommandHistory::encode(written);
  ASSERT_GT(bytes.size(), static_cast<std::size_t>(CommandHistory::maximumFileBytes));
  testing::writeFile(data() / "history.json", bytes);
  auto app = build();
  const std::size_t kept = app->history().entries().size();
  ASSERT_GT(kept, 0u);
  EXPECT_EQ(app->history().entries().back().command, written.back().command);
  EXPECT_EQ(testing::readFile(data() / "history.json.too-large"), bytes);
  const auto& notice = app->focusedSession()->inputModel().notice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->text.find("The command history was too large to load"), std::string::npos) << notice->text;
  EXPECT_NE(notice->text.find("its newest " + std::to_string(kept) + " commands were kept, " +
                              std::to_string(written.size() - kept) + " older ones were left out"),
            std::string::npos)
      << notice->text;
  EXPECT_EQ(notice->text.find("couldn\u2019t be read"), std::string::npos) << notice->text;
  finish(app);
}

// A store refused because another user owns it says whose it is, not that
// it could not be read.
TEST_F(AppStateTest, AnotherUsersStoreIsNamedAsTheirs) {
  fs::takeSetAsideFiles();
  testing::writeFile(data() / "workspaces.json", "[]");
  if (::chown((data() / "workspaces.json").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  auto app = build();
  const auto& notice = app->focusedSession()->inputModel().notice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->text.find("\u201c" + (data() / "workspaces.json").string() + "\u201d belongs to another user ("),
            std::string::npos)
      << notice->text;
  EXPECT_NE(notice->text.find("set aside as \u201cworkspaces.json.unreadable\u201d"), std::string::npos)
      << notice->text;
  EXPECT_EQ(notice->text.find("couldn\u2019t be read"), std::string::npos) << notice->text;
  finish(app);
}

// A save that fails is said once under the input line, naming the file and
// why; the change is kept and written at quit once the file can be.
TEST_F(AppStateTest, AFailedSaveIsSaidOnceAndWrittenAtQuit) {
  auto app = build();
  Session& pane = *app->focusedSession();
  // Something that is not the store's own file stands where it writes: the
  // write is refused, as it would be for any user.
  stdfs::remove(data() / "history.json");
  stdfs::create_directories(data() / "history.json" / "in the way");
  ASSERT_TRUE(runAtPrompt(pane, "echo first"));
  testing::MainLoopPump loop{main_};
  const auto said = [&] {
    const auto& notice = pane.inputModel().notice();
    return notice && notice->text.find("\u201chistory.json\u201d couldn\u2019t be saved \u2014 ") == 0;
  };
  ASSERT_TRUE(loop.until(said, 20s));
  EXPECT_NE(pane.inputModel().notice()->text.find("saved with the next one, or when Korvex quits."), std::string::npos);
  pane.inputModel().setNotice(std::nullopt);
  ASSERT_TRUE(runAtPrompt(pane, "echo second"));
  app->history().flushAutosave();
  pump(100ms);
  EXPECT_FALSE(said()) << "said again";
  stdfs::remove_all(data() / "history.json");
  app->terminate();
  CommandHistory again(100);
  ASSERT_FALSE(again.loadFromFile(data() / "history.json"));
  ASSERT_EQ(again.entries().size(), 2u);
  EXPECT_EQ(again.entries()[1].command, "echo second");
  finish(app);
}

TEST_F(AppStateTest, ClearingTheHistoryEmptiesTheIndexAndWithdrawsSuggestions) {
  testing::EmbeddingServer server;
  adjust = [&](AppState::Environment& environment) { environment.ollamaHost = server.baseURL(); };
  auto app = build();
  app->history().addCommand("git status", false, std::nullopt, std::nullopt, std::nullopt);
  app->semanticIndex().refreshSemanticIndex();
  testing::MainLoopPump loop{main_};
  ASSERT_TRUE(loop.until([&] { return app->semanticIndex().semanticIndexGeneration() == 1; }, 60s));
  Session& pane = *app->sessions().front();
  pane.inputModel().setInput("git");
  ASSERT_TRUE(pane.inputModel().ghost());
  app->semanticIndex().store().flush();
  ASSERT_TRUE(stdfs::exists(data() / "semantic-vectors.bin"));

  app->clearHistory();
  app->semanticIndex().store().flush();
  EXPECT_FALSE(pane.inputModel().ghost());
  EXPECT_FALSE(pane.inputModel().ghostAsksTheAI());
  EXPECT_TRUE(app->semanticIndex().historyRankable().empty());
  EXPECT_EQ(app->semanticIndex().store().count(), 0u);
  EXPECT_FALSE(stdfs::exists(data() / "semantic-vectors.bin"));
  finish(app);
}

// The session list holds the sessions in creation order, its active id the
// focused pane's, through splits, focus moves, closes and new tabs.
TEST_F(AppStateTest, TabsSplitsAndClosesKeepOneFocusedSession) {
  auto app = build();
  const auto listed = [&] {
    std::vector<Uuid> ids;
    for (const Session* s : app->sessions()) ids.push_back(s->id());
    return ids;
  };
  const Uuid first = app->sessions()[0]->id();
  app->splitFocused(SplitAxis::vertical);
  ASSERT_EQ(app->sessions().size(), 2u);
  const Uuid second = app->sessions()[1]->id();
  EXPECT_EQ(app->sessionList(), SessionList({first, second}, second));
  const auto tab = *app->layout()->activeTab();
  EXPECT_EQ(tab.root.leafIDs().size(), 2u);
  EXPECT_EQ(tab.focusedSessionID, second);
  app->focus(first);
  EXPECT_EQ(app->focusedSession(), app->sessions()[0]);
  EXPECT_EQ(app->sessionList().activeID, first);
  app->closeFocusedPane();
  ASSERT_EQ(app->sessions().size(), 1u);
  EXPECT_EQ(app->sessionList(), SessionList({second}, second));
  EXPECT_EQ(app->focusedSession(), app->sessions()[0]);
  app->newSession();
  EXPECT_EQ(app->layout()->tabs.size(), 2u);
  const Uuid third = app->sessions()[1]->id();
  EXPECT_EQ(app->sessionList(), SessionList({second, third}, third));
  app->closeTab(app->layout()->tabs[0].id);
  EXPECT_EQ(app->layout()->tabs.size(), 1u);
  EXPECT_EQ(listed(), std::vector<Uuid>{third});
  EXPECT_EQ(app->sessionList().activeID, third);
  finish(app);
}

TEST_F(AppStateTest, EveryWayToSetUpAIOpensTheLiveProvidersSetUp) {
  defaults_.set(DefaultsKeys::onboardingComplete, true);
  adjust = [](AppState::Environment& e) {
    e.ollamaHost = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  };
  ConfigurationManager configuration(data() / "config.json", defaults_);
  auto app = build(nullptr, &configuration);
  ASSERT_FALSE(app->showOnboarding());
  testing::MainLoopPump loop{main_};

  // The nudge: a silent local server after onboarding raises it; following
  // it clears both engines' flags and opens the sheet.
  app->engineLaunch()->ensureEngineRunningOnLaunch();
  app->engineLaunch()->ensureMLXEngineRunningOnLaunch();
  const auto mlxNudge = [&] {
    return app->managedEngine() ? app->managedEngine()->mlxSetupNeeded() : app->engineLaunch()->mlxSetupNeeded();
  };
  const bool mlxRuns = MLXAvailability::isSupported();
  ASSERT_TRUE(loop.until([&] { return app->engineLaunch()->engineSetupNeeded() && (!mlxRuns || mlxNudge()); }, 30s));
  app->openAISetupFromNudge();
  EXPECT_FALSE(app->engineLaunch()->engineSetupNeeded());
  EXPECT_FALSE(mlxNudge());
  EXPECT_TRUE(app->showOnboarding());
  app->leaveOnboarding(OnboardingExit::skip);
  EXPECT_FALSE(app->showOnboarding());
  EXPECT_FALSE(app->aiSetupIncomplete());  // a later visit that changed nothing never raises it

  // "Set Up AI…" under a notice.
  InputModel& input = app->focusedSession()->inputModel();
  input.setNotice(InputModel::Notice(InputModel::Notice::Kind::error, "AI is unavailable.",
                                     InputModel::Notice::Action::setUpAI, false));
  input.performNoticeAction();
  EXPECT_FALSE(input.notice());
  EXPECT_TRUE(app->showOnboarding());
  app->completeOnboarding();

  // The menu item, once a view presents the sheet.
  EXPECT_FALSE(app_state_menus::actions(*app).setUpAI);
  app->setPresentsOnboarding(true);
  const auto setUpAI = app_state_menus::actions(*app).setUpAI;
  ASSERT_TRUE(setUpAI);
  setUpAI();
  ASSERT_TRUE(loop.until([&] { return app->showOnboarding(); }, 30s));
  app->completeOnboarding();

  // The managed engine is set up in Settings ▸ AI, never in the sheet.
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "mlx";
  ASSERT_FALSE(configuration.updateConfiguration(c));
  input.performNoticeAction();
  EXPECT_EQ(app->requestedSettingsTab(), AppState::SettingsTab::llm);
  EXPECT_FALSE(app->showOnboarding());
  finish(app);
}

TEST_F(AppStateTest, RequestsWaitForTheirWindowsAndAnswerOnce) {
  auto app = build();
  // A settings request before any opener is held, and carried out once.
  int opened = 0;
  app->openAISetup(LLMProviderFactory::ProviderType::mlx);
  EXPECT_EQ(app->requestedSettingsTab(), AppState::SettingsTab::llm);
  app->setSettingsOpener([&] { ++opened; });
  EXPECT_EQ(opened, 1);
  app->setSettingsOpener([&] { ++opened; });
  EXPECT_EQ(opened, 1);

  int accepted = 0;
  EXPECT_TRUE(app->requestEscalationConsent([&] { accepted = 1; }));
  EXPECT_FALSE(app->requestEscalationConsent([&] { accepted = 2; }));
  app->escalationConsentRequest()->accept();
  EXPECT_EQ(accepted, 1);

  // Find with the manual as the key reference window goes to the manual.
  app->windowRouting().setKeyReferenceWindow(ReferenceWindow::manual);
  app->findCommand();
  EXPECT_EQ(app->manualSearchFocusRequest(), 1);
  EXPECT_FALSE(app->sessions()[0]->searchModel().isActive());

  // The set-up sheet was due at start-up: the connection it opened on is kept.
  EXPECT_TRUE(app->showOnboarding());
  EXPECT_TRUE(app->connectionAtOnboardingOpen());

  // With no tab left, presentOnMain makes exactly one before its action.
  app->closeTab(app->layout()->tabs[0].id);
  pump(20ms);
  ASSERT_TRUE(app->sessions().empty());
  std::size_t sessionsWhenRun = 0;
  app->presentOnMain([&] { sessionsWhenRun = app->sessions().size(); });
  EXPECT_EQ(sessionsWhenRun, 0u);  // on a later turn
  pump(20ms);
  EXPECT_EQ(sessionsWhenRun, 1u);
  finish(app);
}

struct FakeWindows : ApplicationWindows {
  const void* keyWindow() const override { return key; }
  const void* mainWindow() const override { return main; }
  void performClose(const void* window) override { closed.push_back(window); }
  const void* key = nullptr;
  const void* main = nullptr;
  std::vector<const void*> closed;
};

TEST_F(AppStateTest, CloseGoesToTheKeyWindowAndTheLastPaneClosesTheMainWindow) {
  int mainWindow = 0, manual = 0;
  FakeWindows windows;
  windows.main = &mainWindow;
  windows.key = &manual;
  auto app = build(&windows);
  // Another window is key: it closes, the panes stay.
  app->closePaneOrKeyWindow();
  EXPECT_EQ(windows.closed, std::vector<const void*>{&manual});
  EXPECT_EQ(app->sessions().size(), 1u);

  windows.key = &mainWindow;
  app->closePaneOrKeyWindow();
  EXPECT_EQ(windows.closed, (std::vector<const void*>{&manual, &mainWindow}));
  EXPECT_TRUE(app->layout()->tabs.empty());
  EXPECT_FALSE(app->lastSessionSavePending());
  EXPECT_EQ(app->sessions().size(), 1u);  // until the next turn
  pump(20ms);
  EXPECT_TRUE(app->sessions().empty());
  finish(app);
}

// Keys that arrive together act in their order: a close typed straight
// after a new tab and a split closes those, never the pane that was there.
TEST_F(AppStateTest, ANewTabAndSplitAreThereForTheClosesTypedAfterThem) {
  int mainWindow = 0;
  FakeWindows windows;
  windows.main = windows.key = &mainWindow;
  auto app = build(&windows);
  ASSERT_EQ(app->layout()->tabs.size(), 1u);
  const Uuid first = app->layout()->tabs[0].id;
  const MenuActions actions = app_state_menus::actions(*app);
  for (int round = 0; round < 3; ++round) {
    actions.newTab();
    actions.splitRight();
    actions.closePane();
    actions.closePane();
  }
  ASSERT_TRUE(app->layout());
  ASSERT_EQ(app->layout()->tabs.size(), 1u);
  EXPECT_EQ(app->layout()->tabs[0].id, first);
  EXPECT_TRUE(windows.closed.empty());
  pump(50ms);
  EXPECT_EQ(app->sessions().size(), 1u);
  finish(app);
}

// A remote shell reached through ssh reads commands, not answers: a line
// for it still goes through the gate and into the security log.
TEST_F(AppStateTest, ALineForARemoteShellIsStillJudgedByTheGate) {
  const stdfs::path tools = home_.path() / "fake-ssh";
  stdfs::create_directories(tools);
  testing::writeFile(tools / "ssh", "#!/bin/sh\nexec cat > \"$HOME/remote-got\"\n");
  ::chmod((tools / "ssh").c_str(), 0755);
  testing::writeFile(home_.path() / ".bashrc", "export PATH=\"" + tools.string() + ":$PATH\"\n");
  auto app = build();
  Session& pane = *app->focusedSession();
  testing::MainLoopPump loop{main_};
  ASSERT_TRUE(loop.until(
      [&] {
        return pane.shell().promptReadiness() == PromptReadiness::ready && pane.shell().hasAuthenticatedIntegration();
      },
      20s));
  pane.inputModel().setInput("ssh prod-db1");
  pane.inputModel().submit();
  ASSERT_TRUE(loop.until([&] { return pane.shell().programIsReading(); }, 20s));
  pane.inputModel().setInput("echo remote-line");
  pane.inputModel().submit();
  ASSERT_TRUE(loop.until(
      [&] { return testing::readFile(home_.path() / "remote-got").find("echo remote-line") != std::string::npos; },
      20s));
  EXPECT_EQ(pane.inputModel().programInput(), InputModel::ProgramInput::none);
  const auto& logged = app->securityLog().entries();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const auto& e) { return e.command == "echo remote-line"; }));
  finish(app);
}

// A pane's command on real bash, typed into its input line: its exit
// reaches its history entry, its audit line and the pane's context record.
TEST_F(AppStateTest, APanesExitReachesHistoryAuditAndContext) {
  auto app = build();
  Session& pane = *app->focusedSession();
  const std::string line = "echo hello; false";
  ASSERT_TRUE(runAtPrompt(pane, line));

  ASSERT_EQ(app->history().entries().size(), 1u);
  EXPECT_EQ(app->history().entries()[0].exitCode, 1);
  const auto& record = pane.contextBox().envelope.records().back();
  EXPECT_EQ(record.command, line);
  EXPECT_EQ(record.exitCode, 1);
  EXPECT_NE(record.output.find("hello"), std::string::npos);
  EXPECT_FALSE(pane.hostProfile().remoteSessionActive);

  ASSERT_EQ(app->securityLog().entries().size(), 1u);
  const std::string audit = app->securityLog().entries()[0].id.toString();
  app->terminate();
  const auto lines = app->securityLog().store()->readLines();
  const auto exit = std::find_if(lines.begin(), lines.end(),
                                 [&](const AuditLine& l) { return l.kind == AuditLine::Kind::exit && l.id == audit; });
  ASSERT_NE(exit, lines.end());
  EXPECT_EQ(exit->exit, 1);
  finish(app);
}

// What start-up found is told once, under the input line: the damaged audit
// file kept aside (the check runs on the store's queue and reports later)
// and the files set aside as they loaded.
TEST_F(AppStateTest, ADamagedAuditLogIsKeptAsideAndTheUserTold) {
  fs::takeSetAsideFiles();
  testing::writeFile(data() / "security-audit.jsonl", "{\"seq\":0}\n");
  testing::writeFile(data() / "workspaces.json", "{ not json");
  auto app = build();
  testing::MainLoopPump loop{main_};
  ASSERT_TRUE(loop.until(
      [&] {
        const auto& t = app->trace();
        return std::find(t.begin(), t.end(), "audit file checked") != t.end();
      },
      30s));
  EXPECT_EQ(testing::readFile(data() / "security-audit.jsonl.damaged"), "{\"seq\":0}\n");
  const auto& notice = app->focusedSession()->inputModel().notice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->text.find("\u201c" + (data() / "workspaces.json").string() +
                              "\u201d as \u201cworkspaces.json.unreadable\u201d"),
            std::string::npos)
      << notice->text;
  EXPECT_NE(notice->text.find("The audit log was damaged at line 1 \u2014 it was kept as "
                              "\u201csecurity-audit.jsonl.damaged\u201d and a new log was started."),
            std::string::npos)
      << notice->text;

  // The new chain starts at 0 and verifies.
  Session& pane = *app->focusedSession();
  ASSERT_TRUE(runAtPrompt(pane, "true"));
  app->terminate();
  const auto lines = app->securityLog().store()->readLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].prevHash, AuditLogStore::genesisHash());
  EXPECT_FALSE(AuditLogStore::firstDamagedLine(data() / "security-audit.jsonl", AuditLogStore::sha256Hash));
  finish(app);
}

// What runs is recorded: while the audit log cannot be written, the input
// line runs nothing, says why and how to repair it, and the security log
// has the refusal; once repaired, commands run again.
TEST_F(AppStateTest, NothingRunsWhileTheAuditLogCannotRecord) {
  stdfs::create_directories(data() / "security-audit.jsonl");
  auto app = build();
  Session& pane = *app->focusedSession();
  testing::MainLoopPump loop{main_};
  ASSERT_TRUE(loop.until(
      [&] {
        return pane.shell().hasAuthenticatedIntegration() && pane.shell().promptReadiness() == PromptReadiness::ready;
      },
      20s));
  const auto marker = home_.path() / "ran";
  pane.inputModel().setInput("touch '" + marker.string() + "'");
  pane.inputModel().submit();
  ASSERT_TRUE(pane.inputModel().notice());
  const std::string text = pane.inputModel().notice()->text;
  EXPECT_NE(text.find("The audit log can\u2019t record commands \u2014 \u201c" +
                      (data() / "security-audit.jsonl").string() + "\u201d is a folder"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Nothing runs until it can: move it out of the way"), std::string::npos) << text;
  ASSERT_FALSE(app->securityLog().entries().empty());
  EXPECT_EQ(app->securityLog().entries().back().decision, SecurityLog::Decision::blocked);
  loop.pump(500ms);
  EXPECT_FALSE(stdfs::exists(marker));

  stdfs::remove_all(data() / "security-audit.jsonl");
  ASSERT_TRUE(runAtPrompt(pane, "touch '" + marker.string() + "'"));
  EXPECT_TRUE(stdfs::exists(marker));
  app->terminate();
  const auto lines = app->securityLog().store()->readLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].command, "touch '" + marker.string() + "'");
  finish(app);
}

// A keyring that never answers holds back nothing but what needs a key: the
// model is built and the window can show at once, the key clean-up waits,
// and the silence becomes a notice.
TEST_F(AppStateTest, ASilentKeyringIsANoticeNotAHang) {
  class Silent final : public KeychainBackend {
   public:
    KeychainRead read(const std::string&) override { return hold(), KeychainRead{}; }
    KeychainWriteOutcome write(const std::string&, const std::optional<std::string>&) override {
      return hold(), KeychainWriteOutcome::failed;
    }
    std::optional<std::vector<std::string>> accounts() override { return hold(), std::nullopt; }
    void release() {
      std::lock_guard guard(lock);
      open = true;
      changed.notify_all();
    }

   private:
    void hold() {
      std::unique_lock guard(lock);
      changed.wait(guard, [this] { return open; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
  };
  auto silent = std::make_shared<Silent>();
  APIKeyStore keys(std::make_shared<BoundedKeychainBackend>(silent, 200ms));
  adjust = [&](AppState::Environment& e) {
    e.keys = &keys;
    e.testHost = false;
  };
  auto app = build();
  const auto& trace = app->trace();
  auto at = [&](const std::string& step) { return std::find(trace.begin(), trace.end(), step) - trace.begin(); };
  // Built without an answer: nothing of the keyring's yet.
  EXPECT_EQ(trace.back(), "started");
  EXPECT_EQ(at("keyring silent"), static_cast<std::ptrdiff_t>(trace.size()));
  testing::MainLoopPump loop{main_};
  ASSERT_TRUE(loop.until([&] { return at("keyring silent") < static_cast<std::ptrdiff_t>(trace.size()); }, 30s));
  EXPECT_LT(at("started"), at("keyring silent"));
  EXPECT_EQ(at("key clean-up"), static_cast<std::ptrdiff_t>(trace.size()));
  const auto& notice = app->focusedSession()->inputModel().notice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->text.find("The keyring didn\u2019t answer"), std::string::npos) << notice->text;
  silent->release();
  finish(app);
}

// Up walks a pane's history newest first, as every shell does.
TEST_F(AppStateTest, UpRecallsTheNewestCommandFirst) {
  auto app = build();
  Session& pane = *app->focusedSession();
  for (const char* line : {"echo first", "echo second", "echo third"}) ASSERT_TRUE(runAtPrompt(pane, line)) << line;
  InputModel& model = pane.inputModel();
  for (const char* expected : {"echo third", "echo second", "echo first", "echo first"}) {
    EXPECT_TRUE(model.recallPrevious());
    EXPECT_EQ(model.input(), expected);
  }
  for (const char* expected : {"echo second", "echo third", ""}) {
    EXPECT_TRUE(model.recallNext());
    EXPECT_EQ(model.input(), expected);
  }
  finish(app);
}

// The real main window carries the application's menu bar, rebuilt with
// each change of the model, and runs the launch readiness check once.
TEST_F(AppStateTest, TheMainWindowHasTheMenuBarAndRunsTheLaunchCheck) {
  ConfigurationManager configuration(data() / "config.json", defaults_);
  MainTerminalWindow window;
  auto app = build(nullptr, &configuration, &window);
  window.follow(*app);
  auto menu = [&](const QString& title) -> QMenu* {
    for (QAction* a : window.menuBar()->actions())
      if (a->text() == title && a->menu()) return a->menu();
    return nullptr;
  };
  auto item = [&](const QString& menuTitle, const QString& title) -> QAction* {
    QMenu* m = menu(menuTitle);
    if (!m) return nullptr;
    for (QAction* a : m->actions())
      if (a->text() == title) return a;
    return nullptr;
  };
  for (const char* title : {"Korvex", "Shell", "AI", "View", "Help"})
    EXPECT_NE(menu(QString::fromUtf8(title)), nullptr) << title;
  QAction* newTab = item("Shell", "New Tab");
  ASSERT_NE(newTab, nullptr);
  EXPECT_TRUE(newTab->isEnabled());
  EXPECT_EQ(newTab->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T"), QKeySequence::PortableText));
  ASSERT_NE(item("AI", "Command Palette…"), nullptr);
  EXPECT_TRUE(item("AI", "Command Palette…")->isEnabled());
  EXPECT_EQ(item("AI", "Command Palette…")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
  ASSERT_NE(item("AI", "Model Manager…"), nullptr);
  EXPECT_TRUE(item("AI", "Model Manager…")->isEnabled());
  EXPECT_EQ(item("AI", "Model Manager…")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+M")));
  EXPECT_EQ(item("Shell", "2  ~"), nullptr);

  newTab->trigger();
  pump(100ms);
  EXPECT_EQ(app->sessions().size(), 2u);
  EXPECT_NE(item("Shell", "2  ~"), nullptr);  // the tab list follows the model
  ASSERT_NE(app->readiness(), nullptr);
  EXPECT_TRUE(app->readiness()->launchReadinessCheckRan());
  finish(app);
}

// The session's own wiring, on real bash: the assistant context comes from
// the pane's last command, a link the terminal hands on is gated by the
// input model, and the context pair is capped for a route off this computer.
struct RecordingLinkOpener : LinkOpening {
  void open(const std::string& url) override { opened.push_back(url); }
  bool revealInFileManager(const std::string&) override { return false; }
  std::vector<std::string> opened;
};

TEST_F(AppStateTest, TheSessionWiresAssistContextLinksAndDirectTyping) {
  auto app = build();
  Session& pane = *app->focusedSession();
  // A successful command with more than 40 characters of output is offered
  // an explanation only when the assistant context reaches the input model.
  const std::string line = "printf 'word %.0s' $(seq 1 20); echo";
  ASSERT_TRUE(runAtPrompt(pane, line));
  ASSERT_TRUE(pane.inputModel().offer());
  EXPECT_TRUE(std::holds_alternative<InputModel::CommandOffer::ExplainOutput>(pane.inputModel().offer()->value));

  const auto local = Session::assembleAssistContextPair(pane.contextBox().envelope, pane.shell(), app->history(), true,
                                                        CloudContextLevel::off);
  EXPECT_EQ(local.focal.command, line);
  EXPECT_EQ(local.focal.exitCode, 0);
  EXPECT_NE(local.focal.output.find("word word"), std::string::npos);
  EXPECT_EQ(local.focal.cwd, pane.shell().currentDirectory());
  EXPECT_NE(local.focal.sessionBlock.find("Working directory: " + pane.shell().currentDirectory().value_or("?")),
            std::string::npos)
      << local.focal.sessionBlock;
  ASSERT_TRUE(local.cloudCapped);
  EXPECT_EQ(local.cloudCapped->sessionBlock, "");  // what a cloud model may see at "off"
  const auto cloud = Session::assembleAssistContextPair(pane.contextBox().envelope, pane.shell(), app->history(), false,
                                                        CloudContextLevel::commandsOnly);
  EXPECT_FALSE(cloud.cloudCapped);
  EXPECT_EQ(cloud.focal.sessionBlock.find("word word"), std::string::npos);

  // A link clicked in the terminal waits for confirmation, then opens once.
  RecordingLinkOpener opener;
  LinkOpening* const systemOpener = pane.inputModel().linkOpener;
  pane.inputModel().linkOpener = &opener;
  KorvexTerminalView& view = pane.shell().terminalView();
  ASSERT_NE(view.linkGate(), nullptr);
  view.linkGate()->requestOpenLink(view, "https://example.org/a", {});
  ASSERT_TRUE(pane.inputModel().pendingLinkOpen());
  EXPECT_TRUE(opener.opened.empty());
  pane.inputModel().confirmLinkOpen();
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.org/a"});

  // Direct typing reaches the input model (no agent run: nothing to steer).
  EXPECT_TRUE(pane.shell().onDirectTypingBegan);
  EXPECT_TRUE(pane.shell().onDirectTypingEnded);
  pane.inputModel().linkOpener = systemOpener;

  // Clearing the AI context forgets what the panes told the assistant.
  app->clearAIContext();
  EXPECT_TRUE(pane.contextBox().envelope.records().empty());
  finish(app);
}

// Cloud model lists and the launch readiness check over a keyless saved
// server on an address the rules count as off this computer: nothing is
// asked of it before consent; once consent is given, its list arrives.
TEST_F(AppStateTest, CloudListsWaitForConsentAndTheLaunchCheckForTheLaunchTasks) {
  testing::OpenAIServer cloud{"/v1", "127.0.0.2"};
  CustomServer server;
  server.id = Uuid::random();
  server.name = "Far";
  server.baseURL = cloud.baseURL();
  server.requiresKey = false;
  {
    CustomServerStore store;
    store.upsert(server.name, server);
    store.save(data() / "custom-servers.json");
  }
  ConfigurationManager configuration(data() / "config.json", defaults_);
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "openai_compatible";
  c.llm.modelIdentifier = "gpt-4o-mini";
  c.llm.baseURL = server.baseURL;
  c.llm.activeCustomServerID = server.id;
  ASSERT_FALSE(configuration.updateConfiguration(c));
  adjust = [this](AppState::Environment& e) {
    e.route.cloudConsentGiven = [this] { return defaults_.boolean(DefaultsKeys::cloudConsentGiven); };
  };
  auto app = build(nullptr, &configuration);
  ASSERT_TRUE(app->engineLaunch() && app->engineLaunch()->launchModelCheckStored());
  app->runLaunchReadinessCheck();
  testing::MainLoopPump loop{main_};
  ASSERT_TRUE(loop.until([&] { return app->readiness()->launchReadinessCheckRan(); }, 10s));
  pump(200ms);
  EXPECT_TRUE(std::holds_alternative<AIReadiness::ConsentPending>(app->aiReadiness().value));
  EXPECT_EQ(cloud.requestCount(), 0u);
  EXPECT_EQ(app->engineLaunch()->cloudModelsByProvider().at("openai_compatible"), std::vector<std::string>{});

  app->connections()->acknowledgeCloudConsent(true);
  ASSERT_TRUE(loop.until(
      [&] {
        const auto& lists = app->engineLaunch()->cloudModelsByProvider();
        return !lists.at("openai_compatible").empty();
      },
      10s));
  std::vector<std::string> listed;
  for (const auto& [id, owner] : cloud.models) listed.push_back(id);
  auto arrived = app->engineLaunch()->cloudModelsByProvider().at("openai_compatible");
  std::sort(listed.begin(), listed.end());
  std::sort(arrived.begin(), arrived.end());
  EXPECT_EQ(arrived, ConnectionSwitcher::chatModels(listed, LLMProviderFactory::ProviderType::openAICompatible));
  EXPECT_GT(cloud.requestCount(), 0u);
  ASSERT_TRUE(loop.until([&] { return !app->readiness()->checkRunning(); }, 10s));
  finish(app);
  cloud.stop();
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

// A changed theme and font reach every open pane, and the next one opened.
TEST_F(AppStateTest, ChangedTerminalSettingsRestyleEveryPaneAndTheNextOne) {
  ConfigurationManager configuration(data() / "config.json", defaults_);
  auto app = build(nullptr, &configuration);
  app->splitFocused(SplitAxis::horizontal);
  ASSERT_EQ(app->sessions().size(), 2u);
  Configuration c = configuration.getConfiguration();
  c.terminal.theme = "Light";
  c.terminal.fontSize = 17;
  c.security.startInDryRunMode = true;
  app->settingsApplier()->updateSettings(c);
  const TerminalTheme& light = TerminalTheme::named("Light");
  auto styled = [&](Session& pane, double size) {
    const KorvexTerminalView& view = pane.shell().terminalView();
    EXPECT_EQ(view.terminalFont().pointSizeF(), size);
    EXPECT_EQ(view.backgroundColor(), QColor(light.background.r, light.background.g, light.background.b));
    EXPECT_EQ(view.selectionColor(), QColor(light.selection.r, light.selection.g, light.selection.b));
    EXPECT_TRUE(pane.inputModel().isDryRun());
  };
  for (const auto& pane : app->sessions()) styled(*pane, 17);
  app->newSession();
  ASSERT_EQ(app->sessions().size(), 3u);
  styled(*app->sessions().back(), 17);
  app->settingsApplier()->setFontSize(9);  // the View menu's path
  for (const auto& pane : app->sessions()) styled(*pane, 9);
  finish(app);
}

// A provider that cannot start is said under the focused input line; the
// next working route takes the notice back, but only where it still shows.
TEST_F(AppStateTest, TheProviderUnavailableNoticeIsWithdrawnOnlyWhereItStillShows) {
  ConfigurationManager configuration(data() / "config.json", defaults_);
  auto app = build(nullptr, &configuration);
  InputModel& input = app->focusedSession()->inputModel();
  const Configuration working = configuration.getConfiguration();
  Configuration broken = working;
  broken.llm.providerType = "codex_cli";
  app->settingsApplier()->updateSettings(broken);
  ASSERT_TRUE(input.notice());
  EXPECT_EQ(input.notice()->kind, InputModel::Notice::Kind::error);
  EXPECT_TRUE(input.notice()->text.starts_with("AI is off — Codex (your subscription) couldn't start: "))
      << input.notice()->text;
  app->settingsApplier()->updateSettings(working);
  EXPECT_FALSE(input.notice());

  app->settingsApplier()->updateSettings(broken);
  input.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "something else", std::nullopt, false));
  app->settingsApplier()->updateSettings(working);
  ASSERT_TRUE(input.notice());
  EXPECT_EQ(input.notice()->text, "something else");
  finish(app);
}

TEST_F(AppStateTest, CompletingOnboardingRechecksTheEngineAndOpensTheModelManagerAfterTheSheet) {
  using Completion = OnboardingCompletion;
  ConfigurationManager configuration(data() / "config.json", defaults_);
  auto app = build(nullptr, &configuration);
  std::vector<Completion> decisions;
  app->onboardingRecheckOverride = [&](Completion d) { decisions.push_back(d); };
  ASSERT_TRUE(app->showOnboarding());
  app->completeOnboardingAndDeferModelManager();
  EXPECT_FALSE(app->showOnboarding());
  EXPECT_TRUE(defaults_.boolean(DefaultsKeys::onboardingComplete));
  EXPECT_FALSE(app->isShown(AppState::Sheet::modelManager));  // not beside the sheet
  EXPECT_TRUE(app->showModelManagerAfterOnboarding());
  pump(20ms);
  EXPECT_TRUE(app->isShown(AppState::Sheet::modelManager));
  EXPECT_FALSE(app->showModelManagerAfterOnboarding());
  EXPECT_EQ(decisions, std::vector<Completion>{Completion::recheckOllama});

  // A local model server already running: its configured chat model, and
  // nothing else opens; with no chat model, the model manager.
  app->setShown(AppState::Sheet::modelManager, false);
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "anthropic";
  c.llm.lastModelByProvider = std::map<std::string, std::string>{{"ollama", "llama3"}};
  app->settingsApplier()->updateSettings(c);
  app->useRunningLocalAI({"nomic-embed-text", "qwen", "llama3"});
  EXPECT_EQ(app->activeProviderType(), "ollama");
  EXPECT_EQ(app->activeModel(), "llama3");
  EXPECT_FALSE(app->isShown(AppState::Sheet::modelManager));
  app->useRunningLocalAI({"nomic-embed-text"});
  EXPECT_TRUE(app->isShown(AppState::Sheet::modelManager));

  // A cloud provider re-checks no engine; a provider the build does not know counts as the local server.
  decisions.clear();
  c = configuration.getConfiguration();
  for (const char* type : {"anthropic", "no such type"}) {
    c.llm.providerType = type;
    ASSERT_FALSE(configuration.updateConfiguration(c));
    app->completeOnboarding();
  }
  EXPECT_EQ(decisions, (std::vector<Completion>{Completion::none, Completion::recheckOllama}));
  finish(app);
}

TEST_F(AppStateTest, ATypedKeyIsAdoptedOnlyWithConsentAndSettlesAModel) {
  if (!std::getenv("KORVEX_TEST_SECRET_SERVICE"))
    GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
  APIKeyStore keys(
      std::make_shared<SecretServiceBackend>("com.holbrin.korvex.apikey.test-" + Uuid::random().toString()));
  ConfigurationManager configuration(data() / "config.json", defaults_);
  adjust = [&](AppState::Environment& e) { e.keys = &keys; };
  auto app = build(nullptr, &configuration);
  using Provider = KeyDoorProvider;
  auto adopt = [&](Provider provider, const std::string& key, EngineLaunch::Lister lister) {
    std::optional<NativeKeyAdoption> result;
    app->adoptNativeKey(
        provider, key, 300ms, [&](NativeKeyAdoption r) { result = std::move(r); }, std::move(lister));
    testing::MainLoopPump{main_}.until([&] { return result.has_value(); }, 10s);
    return result;
  };
  auto listing = [](const std::vector<std::string>& models, std::exception_ptr error = nullptr,
                    std::chrono::milliseconds delay = 0ms) -> EngineLaunch::Lister {
    return [=](LLMProviderFactory::ProviderType, const std::optional<std::string>&, const std::optional<std::string>&,
               bool, std::stop_token stop) {
      for (auto left = delay; left > 0ms && !stop.stop_requested(); left -= 5ms) std::this_thread::sleep_for(5ms);
      return ListingOutcome{models, error};
    };
  };
  const auto claude = listing({"claude-haiku-4-5-20251001", "claude-sonnet-4-5-20250929"});
  EXPECT_EQ(adopt(Provider::claude, "sk-ant-key", claude), NativeKeyAdoption{NativeKeyAdoption::ConsentRequired{}});
  EXPECT_FALSE(keys.key(std::string("anthropic")));
  defaults_.set(DefaultsKeys::cloudConsentGiven, true);
  EXPECT_EQ(adopt(Provider::claude, " \n ", claude),
            NativeKeyAdoption{NativeKeyAdoption::KeychainFailed{APIKeyStore::WriteOutcome::notAttempted}});

  EXPECT_EQ(adopt(Provider::claude, "  sk-ant-key\n", claude), NativeKeyAdoption{NativeKeyAdoption::Checking{}});
  EXPECT_EQ(keys.key(std::string("anthropic")), "sk-ant-key");
  EXPECT_EQ(app->activeProviderType(), "anthropic");
  EXPECT_EQ(app->activeModel(), "claude-sonnet-4-5-20250929");

  // A listing that outlasts its bound, or one that refuses the key, settles nothing.
  EXPECT_EQ(adopt(Provider::openAI, "sk-key", listing({"gpt-4o"}, nullptr, 2s)),
            NativeKeyAdoption{NativeKeyAdoption::NoModel{ReadinessFailure::timedOut(30)}});
  EXPECT_EQ(adopt(Provider::openAI, "sk-key",
                  listing({}, std::make_exception_ptr(LLMClientError::badStatus(401, std::nullopt)))),
            NativeKeyAdoption{NativeKeyAdoption::NoModel{ReadinessFailure::keyRejected()}});
  EXPECT_EQ(app->activeProviderType(), "openai");
  keys.setValueWithOutcome(std::nullopt, "openai");
  keys.setValueWithOutcome(std::nullopt, "anthropic");
  finish(app);
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

// A sign-in command is typed into the new tab only with the gate's approval.
TEST_F(AppStateTest, ASignInRunsInANewTabOnlyWhenTheGateAllowsIt) {
  auto app = build();
  auto allowed = [&](const std::string& command) {
    return std::holds_alternative<GateDecision::Allow>(
        app->gate().evaluate(command, GateEnforcement::respectUserSetting, std::nullopt).value);
  };
  const std::string command = "echo signing-in";
  ASSERT_TRUE(allowed(command));
  app->openCLISignIn(command);
  ASSERT_EQ(app->sessions().size(), 2u);
  Session& tab = *app->focusedSession();
  EXPECT_EQ(&tab, app->sessions().back());
  EXPECT_FALSE(tab.shell().lastSubmittedCommand());  // not before its delay
  ASSERT_TRUE(testing::MainLoopPump{main_}.until([&] { return tab.shell().lastSubmittedCommand().has_value(); }, 5s));
  EXPECT_EQ(tab.shell().lastSubmittedCommand(), command);

  // A safety setting that asks first: the tab opens, nothing is typed.
  app->gate().updateProfile(SafetyProfile::lockedDown);
  const std::string risky = "rm -rf ~/Documents";
  ASSERT_FALSE(allowed(risky));
  app->openCLISignIn(risky);
  ASSERT_EQ(app->sessions().size(), 3u);
  Session& refused = *app->focusedSession();
  pump(AppState::cliSignInDelay + 300ms);
  EXPECT_FALSE(refused.shell().lastSubmittedCommand());
  finish(app);
}

TEST(SessionTitle, FollowsTheDirectory) {
  const std::string home = getenv("HOME") ? getenv("HOME") : "/root";
  struct Case {
    std::optional<std::string> directory;
    std::string title;
  };
  for (const auto& c : {Case{std::nullopt, "zsh"}, Case{"", "zsh"}, Case{home, "~"}, Case{"/", "/"},
                        Case{"/usr/local/", "local"}, Case{"/usr/lib", "lib"}})
    EXPECT_EQ(Session::title(c.directory, "zsh"), c.title) << c.directory.value_or("(none)");
}

TEST(KorvexResourcesLookup, InstalledFirstThenBesideTheExecutable) {
  struct Case {
    const char* folder;
    std::vector<std::string> present;
    KorvexResources::Resolution expected;
  };
  using R = KorvexResources::Resolution;
  const std::vector<Case> cases = {
      {"/usr/bin", {"/usr/share/korvex", "/usr/bin/korvex-resources"}, {R::Found{"/usr/share/korvex"}}},
      {"/usr/bin", {"/usr/bin/korvex-resources"}, {R::Found{"/usr/bin/korvex-resources"}}},
      {"/usr/bin", {}, {R::Missing{}}},
      {"/src/build", {"/src/build/korvex-resources"}, {R::Found{"/src/build/korvex-resources"}}},
      {"/src/build", {}, {R::DevelopmentFallback{}}},
      {"/opt/BIN", {}, {R::DevelopmentFallback{}}},
  };
  for (const auto& c : cases) {
    const auto exists = [&](const stdfs::path& p) {
      return std::find(c.present.begin(), c.present.end(), p.lexically_normal().string()) != c.present.end();
    };
    EXPECT_EQ(KorvexResources::resolution(c.folder, exists), c.expected) << c.folder;
  }
  testing::TempDir dir;
  testing::writeFile(dir / "page.md", "x");
  const ResourceBundle bundle{dir.path()};
  EXPECT_EQ(bundle.url("page", "md"), dir / "page.md");
  EXPECT_EQ(bundle.url("missing", "md"), std::nullopt);
  EXPECT_EQ(bundle.url("../page", "md"), std::nullopt);
}

TEST(LaunchOptionsParse, AnswersHelpAndVersionAndRefusesUnknownOptions) {
  using A = LaunchOptions::Action;
  struct Case {
    std::vector<std::string> args;
    A action;
  };
  for (const auto& c : {Case{{"korvex"}, A::run}, Case{{"korvex", "--help"}, A::help}, Case{{"korvex", "-h"}, A::help},
                        Case{{"korvex", "--version"}, A::version}, Case{{"korvex", "--nope"}, A::usageError},
                        Case{{"korvex", "-platform", "xcb"}, A::run}, Case{{"korvex", "-x"}, A::usageError},
                        Case{{"korvex", "projects"}, A::usageError}, Case{{"korvex", "-platform"}, A::usageError},
                        Case{{"korvex", "--platform=xcb"}, A::run}, Case{{"korvex", "-reverse"}, A::run},
                        Case{{"korvex", "--", "file"}, A::usageError}})
    EXPECT_EQ(LaunchOptions::parse(c.args).action, c.action) << c.args.back();
  auto env = [](const std::map<std::string, std::string>& values) {
    return [values](const char* name) -> std::optional<std::string> {
      const auto it = values.find(name);
      return it == values.end() ? std::nullopt : std::optional(it->second);
    };
  };
  EXPECT_TRUE(LaunchOptions::displayProblem(env({})));
  EXPECT_TRUE(LaunchOptions::displayProblem(env({{"DISPLAY", ""}})));
  EXPECT_FALSE(LaunchOptions::displayProblem(env({{"DISPLAY", ":0"}})));
  EXPECT_FALSE(LaunchOptions::displayProblem(env({{"WAYLAND_DISPLAY", "wayland-0"}})));
}

// --- the real binary

std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code error;
  for (const auto& task : stdfs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "children");
    pid_t child = 0;
    while (in >> child) out.push_back(child);
  }
  return out;
}

// A pane's shell, not a command the app runs in a shell (the start-up's
// search-path probe is `shell -i -c …`) nor a child not yet past its exec.
bool isPaneShell(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  if (args.empty() || stdfs::path(args.front()).filename() == "korvex") return false;
  return std::find(args.begin(), args.end(), "-c") == args.end();
}

bool exitedWithin(int pidfd, std::chrono::milliseconds timeout) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

void launchSecondThenQuit(int signal);

// The test run's session bus, with its Secret Service: the one test that
// starts Korvex, each signal in turn, so no other Korvex answers on it.
TEST(KorvexBinary, ASecondLaunchOpensATabAndEachQuitSignalLeavesTheLastSessionWholeAndNoShellBehind) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    launchSecondThenQuit(signal);
  }
}

void launchSecondThenQuit(int signal) {
  testing::TempDir home;
  const stdfs::path binary = stdfs::path(KORVEX_TEST_OUTPUT_DIR).parent_path() / "korvex";
  ASSERT_TRUE(stdfs::exists(binary));
  const auto runtime = home / "run";
  ::mkdir(runtime.c_str(), 0700);
  auto launch = [&]() -> pid_t {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOME", home.path().c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::execl(binary.c_str(), "korvex", nullptr);
      ::_exit(127);
    }
    return pid;
  };
  const pid_t pid = launch();
  ASSERT_GT(pid, 0);
  const int self = process::pidfdOpen(pid);
  std::vector<int> shells;
  std::vector<pid_t> seen;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (shells.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    for (pid_t child : childrenOf(pid))
      if (!isPaneShell(child))
        continue;
      else if (const int fd = process::pidfdOpen(child); fd >= 0) {
        shells.push_back(fd);
        seen.push_back(child);
      }
  }
  ASSERT_FALSE(shells.empty());
  // A second launch finds the first by its lock, asks it for a new tab over
  // the session bus and ends.
  const pid_t second = launch();
  int secondStatus = -1;
  ASSERT_EQ(::waitpid(second, &secondStatus, 0), second);
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
  const auto tabDeadline = std::chrono::steady_clock::now() + 10s;
  while (shells.size() < 2 && std::chrono::steady_clock::now() < tabDeadline) {
    std::this_thread::sleep_for(100ms);
    for (pid_t child : childrenOf(pid))
      if (std::find(seen.begin(), seen.end(), child) == seen.end() && isPaneShell(child))
        if (const int fd = process::pidfdOpen(child); fd >= 0) {
          shells.push_back(fd);
          seen.push_back(child);
        }
  }
  EXPECT_EQ(shells.size(), 2u);
  std::this_thread::sleep_for(500ms);  // the shells reach their prompts
  ASSERT_EQ(::kill(pid, signal), 0);
  ASSERT_TRUE(exitedWithin(self, 15s));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : shells) {
    EXPECT_TRUE(exitedWithin(fd, 5s)) << "a shell outlived Korvex";
    ::close(fd);
  }
  ::close(self);
  const auto saved = WorkspacePersistence::loadLastSession(home / "data" / "Korvex" / "lastSession.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->tabs.size(), 2u);
}

TEST(KorvexBinary, InstallsWhereADesktopLooksAndAnswersWithoutAWindow) {
  testing::TempDir prefix;
  const stdfs::path build = stdfs::path(KORVEX_TEST_OUTPUT_DIR).parent_path();
  const std::string install = "cmake --install '" + build.string() + "' --prefix '" + prefix.path().string() +
                              "' > /dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  for (const char* file :
       {"bin/korvex", "share/applications/com.holbrin.korvex.desktop", "share/metainfo/com.holbrin.korvex.metainfo.xml",
        "share/icons/hicolor/scalable/apps/com.holbrin.korvex.svg"})
    EXPECT_TRUE(stdfs::is_regular_file(prefix / file)) << file;
  EXPECT_TRUE(stdfs::is_directory(prefix / "share/korvex"));
  const std::string validate = "appstreamcli validate --no-net '" +
                               (prefix / "share/metainfo/com.holbrin.korvex.metainfo.xml").string() + "' > /dev/null";
  EXPECT_EQ(std::system(validate.c_str()), 0);

  // --version and --help answer on standard output, with no display at all.
  const std::string korvex = (prefix / "bin/korvex").string();
  auto run = [](const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    return std::pair{status, out};
  };
  const std::string bare = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  EXPECT_EQ(run(bare + "'" + korvex + "' --version"), (std::pair{0, LaunchOptions::versionText()}));
  EXPECT_EQ(run(bare + "'" + korvex + "' --help").second, LaunchOptions::helpText());
  const auto noDisplay = run(bare + "'" + korvex + "' 2>&1");
  EXPECT_TRUE(WIFEXITED(noDisplay.first) && WEXITSTATUS(noDisplay.first) == 1);
  EXPECT_EQ(noDisplay.second, *LaunchOptions::displayProblem([](const char*) { return std::nullopt; }) + "\n");
}

}  // namespace
}  // namespace korvex
