// The application model's alerts and sheets in the real main window, on real
// shells: each shows while its trigger is set, is answered from the keyboard
// with one answer, and leaves its trigger reset however it closed.
#include "UI/Alerts/AppAlerts.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Input/InputModel.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "Security/LinkOpener.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "UI/Palette/HistoryBrowserView.hpp"
#include "UI/Palette/WorkspaceManagerView.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Origin = CloudConsentAlertPlan::Origin;

class AppAlertsTest : public ::testing::Test {
 public:
  AppAlertsTest() : scoped_(home_.path()) { testing::prepareAppTestHome(home_.path()); }
  ~AppAlertsTest() override {
    if (app_) {
      app_->terminate();
      pump(50ms);
      window_.reset();
      app_.reset();
      main_.drain();
    }
    ::unsetenv("XDG_RUNTIME_DIR");
  }

 protected:
  stdfs::path data() const { return home_.path() / "data"; }

  // The application model behind a shown main window, with the shared
  // configuration (so connections switch and ask for consent).
  AppState& start(const std::function<void(AppState::Environment&)>& adjust = {}) {
    defaults_.set(DefaultsKeys::onboardingComplete, true);  // past the first-run sheet
    configuration_ = std::make_unique<ConfigurationManager>(data() / "config.json", defaults_);
    window_ = std::make_unique<MainTerminalWindow>();
    auto environment = testing::appTestEnvironment(main_, defaults_, data(), window_.get());
    environment.configurationManager = configuration_.get();
    if (adjust) adjust(environment);
    app_ = std::make_unique<AppState>(std::move(environment));
    window_->follow(*app_);
    window_->show();
    pump(50ms);
    return *app_;
  }

  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main_}.pump(d); }
  bool until(const std::function<bool()>& done) { return testing::MainLoopPump{main_}.until(done, 5s); }

  // The alert or sheet shown over the window (window-modal, or an alert
  // that came up on its own and blocks nothing).
  QDialog* shown() const {
    for (QDialog* d : window_->findChildren<QDialog*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  QMessageBox* alert() const { return qobject_cast<QMessageBox*>(shown()); }
  bool closed() {
    return until([&] { return shown() == nullptr; });
  }

  // The keyboard walks to the button titled `label` and presses it.
  static void choose(QDialog* dialog, const QString& label) {
    QAbstractButton* target = nullptr;
    for (auto* b : dialog->findChildren<QAbstractButton*>())
      if (b->text() == label) target = b;
    ASSERT_NE(target, nullptr) << label.toStdString();
    dialog->activateWindow();
    for (int i = 0; i < 8 && !target->hasFocus(); ++i)
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Tab);
    ASSERT_TRUE(target->hasFocus()) << label.toStdString();
    QTest::keyClick(target, Qt::Key_Return);
  }
  // The mouse presses the button titled `label`: the only way to answer an
  // alert that keeps away from the keyboard.
  static void click(QDialog* dialog, const QString& label) {
    QAbstractButton* target = nullptr;
    for (auto* b : dialog->findChildren<QAbstractButton*>())
      if (b->text() == label) target = b;
    ASSERT_NE(target, nullptr) << label.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
  }
  static QStringList labels(QMessageBox* box) {
    QStringList out;
    for (auto* b : box->buttons()) out << b->text();
    out.sort();
    return out;
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  DrainableMainQueue main_;
  AppDefaults defaults_;
  std::unique_ptr<ConfigurationManager> configuration_;
  std::unique_ptr<MainTerminalWindow> window_;
  std::unique_ptr<AppState> app_;
};

TEST_F(AppAlertsTest, CloudConsentKeepsRequestsOnThisComputerUnlessTheUserChoosesTheCloud) {
  AppState& app = start();
  ConnectionSwitcher& connections = *app.connections();
  for (Origin origin : {Origin::switchConnection, Origin::sheetSave, Origin::readinessReview, Origin::onboardingDoor}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
      SCOPED_TRACE(static_cast<int>(origin) * 10 + (key == Qt::Key_Return));
      connections.switchTo(std::string("anthropic"), "claude-sonnet-4-5", origin);
      ASSERT_TRUE(until([&] { return alert() != nullptr; }));
      QMessageBox* box = alert();
      EXPECT_EQ(box->text(), "Using a cloud model");
      EXPECT_TRUE(box->informativeText().contains("to Anthropic using your API key."));
      EXPECT_TRUE(box->informativeText().endsWith("Your OK applies to every cloud connection in Korvex."));
      const QString local = origin == Origin::onboardingDoor ? "Not now" : "Use local instead";
      EXPECT_EQ(labels(box), (QStringList{local, "Use the cloud model"}));
      EXPECT_EQ(box->defaultButton()->text(), local);
      EXPECT_EQ(box->escapeButton()->text(), local);
      if (origin == Origin::switchConnection && key == Qt::Key_Return) {
        EXPECT_TRUE(testing::savePicture(*box, "alert-cloud-consent"));
      }
      QTest::keyClick(box, key);
      ASSERT_TRUE(closed());
      // Nothing was sent anywhere: the held switch is gone, the connection stays.
      EXPECT_FALSE(connections.cloudConsentRequest());
      EXPECT_FALSE(connections.cloudConsentGiven());
      EXPECT_EQ(app.activeProviderType(), "ollama");
      EXPECT_EQ(configuration_->getConfiguration().llm.providerType, "ollama");
    }
  }

  connections.switchTo(std::string("anthropic"), "claude-sonnet-4-5", Origin::switchConnection);
  ASSERT_TRUE(until([&] { return alert() != nullptr; }));
  choose(alert(), "Use the cloud model");
  ASSERT_TRUE(closed());
  EXPECT_TRUE(connections.cloudConsentGiven());
  EXPECT_FALSE(connections.cloudConsentRequest());
  EXPECT_EQ(app.activeProviderType(), "anthropic");
  EXPECT_EQ(configuration_->getConfiguration().llm.modelIdentifier, "claude-sonnet-4-5");
  pump(100ms);
  EXPECT_EQ(shown(), nullptr);  // asked once only
}

TEST_F(AppAlertsTest, ALiveCloudConnectionGivesWayToTheLocalServerOrIsLeftWhenAnsweredElsewhere) {
  AppState& app = start();
  ConnectionSwitcher& connections = *app.connections();
  Configuration live = configuration_->getConfiguration();
  live.llm.providerType = "openai";
  live.llm.modelIdentifier = "gpt-4o";
  ASSERT_FALSE(configuration_->updateConfiguration(live));

  // Asked about the live connection, with no switch held back.
  connections.presentCloudConsent(Origin::readinessReview, "openai");
  ASSERT_TRUE(until([&] { return alert() != nullptr; }));
  EXPECT_TRUE(alert()->informativeText().contains("to OpenAI using your API key."));
  QTest::keyClick(alert(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_EQ(configuration_->getConfiguration().llm.providerType, "ollama");
  EXPECT_FALSE(connections.cloudConsentGiven());

  // Consent recorded elsewhere while the alert shows: it closes without an
  // answer of its own, so nothing switches to the local server.
  ASSERT_FALSE(configuration_->updateConfiguration(live));
  connections.presentCloudConsent(Origin::readinessReview, "openai");
  ASSERT_TRUE(until([&] { return alert() != nullptr; }));
  connections.acknowledgeCloudConsent(false);
  ASSERT_TRUE(closed());
  pump(50ms);
  EXPECT_EQ(configuration_->getConfiguration().llm.providerType, "openai");
  EXPECT_TRUE(connections.cloudConsentGiven());
}

// Quitting or closing the pane while a program runs in it asks as opening a
// workspace over it does; with nothing running, neither asks.
TEST_F(AppAlertsTest, QuittingOrClosingOverARunningProgramAsksFirst) {
  AppState& app = start();
  int quits = 0;
  app.quitApplication = [&] { ++quits; };
  Session& pane = *app.focusedSession();
  EXPECT_TRUE(app.mayCloseMainWindow());
  EXPECT_FALSE(app.pendingClose());
  EXPECT_TRUE(app.requestQuit());
  EXPECT_EQ(quits, 1);

  ASSERT_TRUE(testing::MainLoopPump{main_}.until([&] { return pane.shell().hasAuthenticatedIntegration(); }, 30s));
  pane.inputModel().setInput("sleep 300");
  pane.inputModel().submit();
  ASSERT_TRUE(testing::MainLoopPump{main_}.until([&] { return pane.runsAProgram(); }, 30s));

  // The window's close button asks as quitting does.
  enum class How { quit, closeButton, pane };
  struct Case {
    How how;
    bool confirm;
  };
  for (const Case c : {Case{How::quit, false}, Case{How::closeButton, false}, Case{How::pane, false},
                       Case{How::quit, true}, Case{How::closeButton, true}}) {
    SCOPED_TRACE(static_cast<int>(c.how));
    const bool quit = c.how != How::pane;
    const int before = quits;
    if (c.how == How::quit)
      EXPECT_FALSE(app.requestQuit());
    else if (c.how == How::closeButton)
      EXPECT_FALSE(app.mayCloseMainWindow());
    else
      app.closeFocusedPane();
    ASSERT_TRUE(app.pendingClose());
    ASSERT_TRUE(until([&] { return alert() != nullptr; }));
    QMessageBox* box = alert();
    EXPECT_EQ(box->text(), quit ? "Quit Korvex?" : "Close pane?");
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    if (c.how == How::quit && !c.confirm) {
      EXPECT_TRUE(testing::savePicture(*box, "alert-quit-running"));
    }
    if (c.confirm)
      choose(box, "Quit anyway");
    else
      QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(app.pendingClose());
    EXPECT_EQ(quits, before + (c.confirm ? 1 : 0));
    EXPECT_EQ(app.sessions().size(), 1u);
  }
}

TEST_F(AppAlertsTest, OpeningAWorkspaceOverABusyPaneAsksFirst) {
  AppState& app = start();
  ASSERT_EQ(app.sessions().size(), 1u);
  SavedWorkspace two;
  two.tabs = {SavedTab{SavedPaneNode::leaf(std::nullopt), 0}, SavedTab{SavedPaneNode::leaf(std::nullopt), 0}};
  two.activeTabIndex = 1;
  app.workspaceStore().upsert("Two tabs", two);
  const Uuid id = app.workspaceStore().entries().front().id;

  struct Case {
    std::optional<Qt::Key> key;  // else the keyboard chooses "Open anyway"
    bool replaced;
  };
  for (const Case c : {Case{Qt::Key_Return, false}, Case{Qt::Key_Escape, false}, Case{std::nullopt, true}}) {
    SCOPED_TRACE(c.replaced);
    const Uuid before = app.sessions().front()->id();
    app.focusedSession()->inputModel().setInput("echo half typed");  // not safe to close
    app.openWorkspace(id);
    ASSERT_TRUE(app.pendingOpenWorkspace());
    ASSERT_TRUE(until([&] { return alert() != nullptr; }));
    QMessageBox* box = alert();
    EXPECT_EQ(box->text(), "Open workspace?");
    EXPECT_EQ(box->informativeText(), "This will close your current panes, including ones that are running something.");
    EXPECT_EQ(labels(box), (QStringList{"Cancel", "Open anyway"}));
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    EXPECT_EQ(box->escapeButton()->text(), "Cancel");
    if (!c.replaced) {
      EXPECT_TRUE(testing::savePicture(*box, "alert-open-workspace"));
    }
    if (c.key)
      QTest::keyClick(box, *c.key);
    else
      choose(box, "Open anyway");
    ASSERT_TRUE(closed());
    EXPECT_FALSE(app.pendingOpenWorkspace());
    if (c.replaced) {
      ASSERT_EQ(app.sessions().size(), 2u);
      ASSERT_EQ(app.layout()->tabs.size(), 2u);
      for (const auto& s : app.sessions()) EXPECT_NE(s->id(), before);
    } else {
      ASSERT_EQ(app.sessions().size(), 1u);
      EXPECT_EQ(app.sessions().front()->id(), before);
    }
  }
}

TEST_F(AppAlertsTest, TheSaveFormSavesATrimmedNameAndATakenOneAsksBeforeReplacing) {
  AppState& app = start();
  SavedWorkspace old;
  old.tabs = {SavedTab{SavedPaneNode::leaf("/nowhere"), 0}};
  app.workspaceStore().upsert("Work", old);
  const Uuid id = app.workspaceStore().entries().front().id;
  auto form = [&]() -> QDialog* {
    app.setShown(AppState::Sheet::saveWorkspace, true);
    return until([&] { return shown() && !alert(); }) ? shown() : nullptr;
  };
  auto field = [&](QDialog* d) { return d->findChild<QLineEdit*>(); };

  // Escape is Cancel: nothing saved, the text gone.
  QDialog* sheet = form();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(field(sheet)->placeholderText(), "Name");
  QTest::keyClicks(field(sheet), "Scratch");
  QTest::keyClick(field(sheet), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.isShown(AppState::Sheet::saveWorkspace));
  EXPECT_EQ(app.workspaceStore().entries().size(), 1u);
  EXPECT_TRUE(form() && field(shown())->text().isEmpty());

  // Closed any other way: the text survives for the next opening.
  QTest::keyClicks(field(shown()), "Draft");
  shown()->close();
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.isShown(AppState::Sheet::saveWorkspace));
  ASSERT_TRUE(form());
  EXPECT_EQ(field(shown())->text(), "Draft");

  // Blank: nothing saved, the form closes emptied.
  field(shown())->setText("  \t ");
  QTest::keyClick(field(shown()), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_EQ(app.workspaceStore().entries().size(), 1u);
  EXPECT_FALSE(app.pendingOverwriteWorkspace());

  // A taken name, in another case: asked after the form has closed.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    sheet = form();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(field(sheet)->text().isEmpty());
    QTest::keyClicks(field(sheet), "  work ");
    if (!replace) {
      EXPECT_TRUE(testing::savePicture(*sheet, "sheet-save-workspace"));
    }
    QTest::keyClick(field(sheet), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return alert() != nullptr; }));
    EXPECT_FALSE(app.isShown(AppState::Sheet::saveWorkspace));
    QMessageBox* box = alert();
    EXPECT_EQ(box->text(), "Replace workspace?");
    EXPECT_EQ(box->informativeText(), "A workspace named “work” already exists. Replace it?");
    EXPECT_EQ(labels(box), (QStringList{"Cancel", "Replace"}));
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    if (!replace) {
      EXPECT_TRUE(testing::savePicture(*box, "alert-replace-workspace"));
      QTest::keyClick(box, Qt::Key_Return);
    } else {
      choose(box, "Replace");
    }
    ASSERT_TRUE(closed());
    EXPECT_FALSE(app.pendingOverwriteWorkspace());
    ASSERT_EQ(app.workspaceStore().entries().size(), 1u);
    const NamedWorkspace& entry = app.workspaceStore().entries().front();
    EXPECT_EQ(entry.id, id);
    EXPECT_EQ(entry.name, "Work");
    EXPECT_EQ(entry.workspace == old, !replace);
  }

  // A new name is saved at once.
  sheet = form();
  ASSERT_NE(sheet, nullptr);
  QTest::keyClicks(field(sheet), "Fresh");
  QTest::keyClick(field(sheet), Qt::Key_Return);
  ASSERT_TRUE(closed());
  ASSERT_EQ(app.workspaceStore().entries().size(), 2u);
  EXPECT_EQ(app.workspaceStore().entries().back().name, "Fresh");
  pump(50ms);
  EXPECT_EQ(shown(), nullptr);
}

TEST_F(AppAlertsTest, TheShellMenuOpensTheSaveFormAndTheWorkspaceManager) {
  AppState& app = start();
  auto item = [&](const QString& title) -> QAction* {
    for (QAction* a : window_->menuBar()->actions())
      if (a->text() == "Shell" && a->menu())
        for (QAction* i : a->menu()->actions())
          if (i->text() == title) return i;
    return nullptr;
  };
  ASSERT_TRUE(item("Save Workspace As…") && item("Manage Workspaces…"));
  EXPECT_FALSE(item("Manage Workspaces…")->isEnabled());  // nothing saved yet
  item("Save Workspace As…")->trigger();
  ASSERT_TRUE(until([&] { return shown() != nullptr; }));
  QTest::keyClicks(shown()->findChild<QLineEdit*>(), "Home");
  QTest::keyClick(shown()->findChild<QLineEdit*>(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  ASSERT_EQ(app.workspaceStore().entries().size(), 1u);

  ASSERT_TRUE(item("Manage Workspaces…") && item("Manage Workspaces…")->isEnabled());
  item("Manage Workspaces…")->trigger();
  ASSERT_TRUE(until([&] { return dynamic_cast<WorkspaceManagerView*>(shown()) != nullptr; }));
  EXPECT_TRUE(app.isShown(AppState::Sheet::workspaceManager));
  QTest::keyClick(shown(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.isShown(AppState::Sheet::workspaceManager));

  // Cleared by the model while shown: the sheet goes too.
  app.setShown(AppState::Sheet::workspaceManager, true);
  ASSERT_TRUE(until([&] { return shown() != nullptr; }));
  app.setShown(AppState::Sheet::workspaceManager, false);
  ASSERT_TRUE(closed());
}

// "Command History…" (Ctrl+Shift+Y) shows the browser over the window; a
// row sent to the input line stands there as a proposal, not run.
TEST_F(AppAlertsTest, CommandHistoryOpensTheBrowserAndSendsARowToTheInputLine) {
  AppState& app = start();
  app.history().addCommand("echo from history", false, std::nullopt, "/tmp", std::chrono::system_clock::now());
  QAction* item = nullptr;
  for (QAction* a : window_->menuBar()->actions())
    if (a->menu())
      for (QAction* i : a->menu()->actions())
        if (i->text() == "Command History…") item = i;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+Shift+Y"));
  item->trigger();
  ASSERT_TRUE(until([&] { return dynamic_cast<HistoryBrowserView*>(shown()) != nullptr; }));
  auto* sheet = dynamic_cast<HistoryBrowserView*>(shown());
  QTest::keyClicks(sheet->searchField(), "FROM hist");
  ASSERT_EQ(sheet->rows().size(), 1u);
  QToolButton* send = nullptr;
  for (auto* b : sheet->list()->findChildren<QToolButton*>())
    if (b->toolTip() == "Send to input") send = b;
  ASSERT_NE(send, nullptr);
  QTest::mouseClick(send, Qt::LeftButton);
  ASSERT_TRUE(closed());
  EXPECT_FALSE(app.isShown(AppState::Sheet::history));
  ASSERT_NE(app.focusedSession(), nullptr);
  EXPECT_EQ(app.focusedSession()->inputModel().input(), "echo from history");
  EXPECT_EQ(app.focusedSession()->inputModel().phase(), InputModel::Phase::proposal);
}

struct RecordingOpener : LinkOpening {
  void open(const std::string& url) override { opened.push_back(url); }
  bool revealInFileManager(const std::string&) override { return false; }
  std::vector<std::string> opened;
};

// A real local model server older than the minimum raises the prompt; every
// answer is one, and only "Update Ollama" opens a page.
TEST_F(AppAlertsTest, AnOutdatedLocalServerOffersTheUpdateOrACloudKey) {
  testing::OllamaServer server;
  server.version = "0.5.7";
  RecordingOpener opener;
  AppState& app = start([&](AppState::Environment& e) {
    e.ollamaHost = server.baseURL();
    e.linkOpener = &opener;
  });
  EngineLaunch& launch = *app.engineLaunch();
  app.setPresentsOnboarding(true);  // as the onboarding sheet's view will
  auto prompt = [&]() -> QMessageBox* {
    defaults_.set(DefaultsKeys::ollamaUpdatePrompted, false);  // a new episode
    launch.ensureEngineRunningOnLaunch();
    if (!until([&] { return alert() != nullptr; })) return nullptr;
    return alert();
  };

  struct Case {
    const char* answer;  // Escape, or the button the mouse presses
    bool opened;         // the download page
    bool nudgeKept;      // ollamaUpdateAvailable afterwards
    bool onboarding;
  };
  for (const Case c : {Case{"Not now", false, true, false}, Case{"Escape", false, true, false},
                       Case{"Update Ollama", true, true, false}, Case{"Use a cloud key", false, false, true}}) {
    SCOPED_TRACE(c.answer);
    opener.opened.clear();
    app.setShowOnboarding(false);  // a first run opens it at start
    QMessageBox* box = prompt();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Your Ollama is too old");
    EXPECT_EQ(box->informativeText(),
              "Korvex needs Ollama 0.20.0 or newer. Update it, take Korvex\u2019s managed engine, or use a cloud "
              "key instead.");
    // The three ways forward in their order; the platform places "Not now".
    QStringList order;
    QAbstractButton* managed = nullptr;
    for (auto* b : box->buttons()) {
      if (b != box->escapeButton()) order << b->text();
      if (b->text() == AppAlerts::managedEngineButton) managed = b;
    }
    EXPECT_EQ(order, (QStringList{"Update Ollama", AppAlerts::managedEngineButton, "Use a cloud key"}));
    EXPECT_EQ(box->escapeButton()->text(), "Not now");
    ASSERT_NE(managed, nullptr);
    // The built-in manifest pins no digest: the install is refused, and the button says why.
    EXPECT_FALSE(managed->isEnabled());
    EXPECT_EQ(managed->toolTip().toStdString(), OllamaSetup::unpinnedExplanation);
    // It comes up on its own while the user may be typing: it blocks no
    // window, takes no activation, and no typed key answers it.
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(box->defaultButton(), nullptr);
    for (const auto key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) QTest::keyClick(box, key);
    pump(50ms);
    ASSERT_EQ(alert(), box);
    EXPECT_TRUE(box->isVisible());
    for (auto* b : box->buttons()) {
      const auto* push = qobject_cast<QPushButton*>(b);
      EXPECT_TRUE(push && !push->autoDefault() && !push->isDefault()) << b->text().toStdString();
    }
    if (c.answer == std::string("Not now")) {
      EXPECT_TRUE(testing::savePicture(*box, "alert-update-ollama"));
      click(box, c.answer);
    } else if (c.answer == std::string("Escape")) {
      QTest::keyClick(box, Qt::Key_Escape);  // once the user turned to it
    } else {
      click(box, c.answer);
    }
    ASSERT_TRUE(until([&] { return alert() == nullptr; }));
    pump(50ms);
    EXPECT_EQ(alert(), nullptr);  // answered once, not raised again
    // The cloud key is typed in the first-run sheet, which opens instead.
    EXPECT_EQ(shown() != nullptr, c.onboarding);
    EXPECT_FALSE(launch.showUpdateOllamaPrompt());
    EXPECT_EQ(launch.ollamaUpdateAvailable(), c.nudgeKept);
    EXPECT_EQ(opener.opened,
              c.opened ? std::vector<std::string>{"https://ollama.com/download"} : std::vector<std::string>{});
    EXPECT_EQ(app.showOnboarding(), c.onboarding);
  }

  // Without a view that presents onboarding the cloud key leads nowhere: disabled.
  app.setPresentsOnboarding(false);
  app.setShowOnboarding(false);
  QMessageBox* box = prompt();
  ASSERT_NE(box, nullptr);
  for (auto* b : box->buttons()) {
    if (b->text() == AppAlerts::cloudKeyButton) {
      EXPECT_FALSE(b->isEnabled());
    }
  }

  // The prompt taken down elsewhere: the alert closes with no answer.
  launch.leaveUpdateOllamaPrompt();
  ASSERT_TRUE(closed());
  pump(50ms);
  EXPECT_FALSE(launch.ollamaUpdateAvailable());
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_FALSE(app.showOnboarding());
}

}  // namespace
}  // namespace korvex
