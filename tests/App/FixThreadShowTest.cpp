// A pane's fix thread as the application wires it, on real bash and two
// loopback model servers: the active connection on this computer, and the
// escalation model on a saved server that leaves it. A failed command gets a
// fix offer and a fix thread whose fixes run through the gate; after two
// failed attempts the hand-off asks for cloud consent in the main window's
// alert, and the escalation server hears nothing until the user says yes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "AI/ThreadCoordinator.hpp"
#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Terminal/KeyWindow.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Alerts/AppAlerts.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Offer = InputModel::CommandOffer;

class FixThreadShow : public ::testing::Test {
 public:
  FixThreadShow() : scoped_(home_.path()) { testing::prepareAppTestHome(home_.path()); }
  ~FixThreadShow() override { ::unsetenv("XDG_RUNTIME_DIR"); }

 protected:
  void TearDown() override {
    if (app_) {
      app_->terminate();
      pump(50ms);
      app_.reset();
      main_.drain();
    }
    local_.stop();
    cloud_.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }

  stdfs::path data() const { return home_.path() / "data"; }
  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main_}.pump(d); }
  bool until(const std::function<bool()>& done) { return testing::MainLoopPump{main_}.until(done, 20s); }

  // The active connection is `local_`; the escalation model "big" is on the
  // saved server "Cloud box" at `cloud_`, which is off this computer.
  AppState& build() {
    window_.emplace();
    ShellSessionHost* host = &*window_;
    LLMConfiguration llm;
    llm.providerType = "openai_compatible";
    llm.modelIdentifier = "m";
    llm.baseURL = local_.baseURL();
    llm.escalationConnectionID = "custom:" + serverID_.toString();
    llm.escalationModel = "big";
    defaults_.set(DefaultsKeys::onboardingComplete, true);  // past the first-run sheet
    AppState::Environment environment = testing::appTestEnvironment(main_, defaults_, data(), host);
    environment.configuration.llm = llm;
    environment.route.configuration = [llm] { return llm; };
    environment.route.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("sk-test"); };
    environment.route.cloudConsentGiven = [this] { return defaults_.boolean(DefaultsKeys::cloudConsentGiven); };
    app_ = std::make_unique<AppState>(std::move(environment));
    CustomServer server;
    server.id = serverID_;
    server.name = "Cloud box";
    server.baseURL = cloud_.baseURL();
    server.defaultModel = "big";
    app_->customServerStore().upsert(server.name, server);
    window_->follow(*app_);
    return *app_;
  }
  bool atPrompt(Session& pane) {
    return until([&] {
      return pane.shell().hasAuthenticatedIntegration() && pane.shell().promptReadiness() == PromptReadiness::ready;
    });
  }
  // Return in the input line; true once the command's exit came back.
  bool submitAndFinish(Session& pane) {
    const auto before = pane.contextBox().envelope.records().size();
    pane.inputModel().submit();
    return until([&] {
             return pane.pipeline().pendingExitCount() == 0 && pane.contextBox().envelope.records().size() > before;
           }) &&
           atPrompt(pane);
  }
  static int decisions(AppState& app, const std::string& command) {
    int n = 0;
    for (const auto& e : app.securityLog().entries()) n += e.command == command;
    return n;
  }
  static const Offer::ThreadContinue* continueOffer(InputModel& model) {
    return model.offer() ? std::get_if<Offer::ThreadContinue>(&model.offer()->value) : nullptr;
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  DrainableMainQueue main_;
  AppDefaults defaults_;
  testing::OpenAIServer local_;
  testing::OpenAIServer cloud_{"/v1", "127.0.0.2"};
  Uuid serverID_ = Uuid::random();
  std::optional<MainTerminalWindow> window_;  // outlives the application model
  std::unique_ptr<AppState> app_;
};

TEST_F(FixThreadShow, AFailedCommandGetsAFixThreadAndTheHandOffAsksForConsentFirst) {
  local_.chat.pieces = {"COMMAND: ls /no-such-a"};
  cloud_.chat.pieces = {"COMMAND: ls /"};
  AppState& app = build();
  MainTerminalWindow& window = *window_;
  Session& pane = *app.focusedSession();
  InputModel& model = pane.inputModel();
  ThreadCoordinator& coordinator = pane.threadCoordinator();
  ASSERT_EQ(model.threadCoordinator(), &coordinator);
  ASSERT_TRUE(atPrompt(pane));

  // A failure: the offer, with a fix prepared on this computer.
  model.setInput("ls /no-such-folder");
  ASSERT_TRUE(submitAndFinish(pane));
  ASSERT_TRUE(until([&] {
    const auto* chip = model.offer() ? std::get_if<Offer::ProactiveFix>(&model.offer()->value) : nullptr;
    return chip && chip->readyCommand;
  }));
  model.acceptProactiveFix();
  ASSERT_TRUE(coordinator.thread());
  EXPECT_EQ(model.input(), "ls /no-such-a");
  EXPECT_EQ(model.activeFix(), (InputModel::FixShare{"ls /no-such-folder", 2, "ls /no-such-a"}));

  // Two attempts fail; each ran through the gate and is the thread's.
  ASSERT_TRUE(submitAndFinish(pane));
  main_.drain();
  ASSERT_TRUE(continueOffer(model));
  EXPECT_FALSE(continueOffer(model)->escalateCopy);  // one failure: no hand-off yet
  model.acceptThreadContinue();
  ASSERT_TRUE(until([&] { return model.phase() == InputModel::Phase::proposal; }));
  ASSERT_TRUE(submitAndFinish(pane));
  main_.drain();
  EXPECT_EQ(decisions(app, "ls /no-such-a"), 2);
  ASSERT_TRUE(continueOffer(model));
  EXPECT_EQ(continueOffer(model)->escalateCopy, "Try with Cloud box");

  // The hand-off leaves this computer: consent first, and nothing is sent.
  model.acceptThreadEscalate();
  ASSERT_TRUE(app.escalationConsentRequest());
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(until([&] { return (alert = window.findChild<QMessageBox*>()) != nullptr && alert->isVisible(); }));
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  EXPECT_EQ(alert->text().toStdString(), AppAlerts::escalationTitle);
  EXPECT_EQ(alert->informativeText().toStdString(), AppAlerts::escalationMessage);
  ASSERT_TRUE(alert->defaultButton());
  EXPECT_EQ(alert->defaultButton()->text(), "Not now");
  EXPECT_EQ(alert->escapeButton()->text(), "Not now");
  pump(300ms);
  EXPECT_EQ(cloud_.requestCount(), 0u);
  EXPECT_FALSE(defaults_.boolean(DefaultsKeys::cloudConsentGiven));

  QAbstractButton* yes = nullptr;
  for (auto* b : alert->buttons())
    if (b->text() == "Use the cloud model") yes = b;
  ASSERT_TRUE(yes);
  yes->click();
  EXPECT_TRUE(defaults_.boolean(DefaultsKeys::cloudConsentGiven));
  EXPECT_FALSE(app.escalationConsentRequest());
  ASSERT_TRUE(until([&] { return model.phase() == InputModel::Phase::proposal && model.input() == "ls /"; }));
  EXPECT_GE(cloud_.requestCount(), 1u);
  ASSERT_TRUE(coordinator.thread());
  EXPECT_TRUE(std::any_of(coordinator.thread()->turns.begin(), coordinator.thread()->turns.end(), [](const auto& t) {
    const auto* up = std::get_if<AssistThread::EscalationTurn>(&t);
    return up && up->connectionName == "Cloud box";
  }));

  // The escalated fix runs through the gate and ends the thread as fixed.
  ASSERT_TRUE(submitAndFinish(pane));
  main_.drain();
  EXPECT_EQ(decisions(app, "ls /"), 1);
  EXPECT_FALSE(coordinator.thread());
  EXPECT_EQ(model.notice() ? model.notice()->text : "", "Fixed — exit 0");
}

// "Not now", Escape or a request cleared elsewhere never run the hand-off;
// one request waits at a time and a second pane's is refused in that pane.
TEST_F(FixThreadShow, TheEscalationAlertDropsItsRequestWithoutConsent) {
  AppState& app = build();
  MainTerminalWindow& window = *window_;
  auto alertShown = [&]() -> QMessageBox* {
    QMessageBox* box = nullptr;
    until([&] { return (box = window.findChild<QMessageBox*>()) != nullptr && box->isVisible(); });
    return box;
  };
  auto closed = [&] { return until([&] { return window.findChild<QMessageBox*>() == nullptr; }); };
  int accepted = 0;
  struct Case {
    const char* name;
    std::function<void(QMessageBox&)> answer;
  } cases[] = {
      {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
      {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
      {"cleared elsewhere", [&](QMessageBox&) { app.clearEscalationConsentRequest(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session& pane = *app.focusedSession();
    pane.inputModel().presentEscalationConsent([&] { ++accepted; });
    QMessageBox* box = alertShown();
    ASSERT_TRUE(box);
    c.answer(*box);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(app.escalationConsentRequest());
    EXPECT_EQ(accepted, 0);
    EXPECT_FALSE(defaults_.boolean(DefaultsKeys::cloudConsentGiven));
  }

  app.newSession();
  Session& first = *app.sessions().front();
  Session& second = *app.sessions().back();
  first.inputModel().presentEscalationConsent([&] { accepted += 1; });
  second.inputModel().presentEscalationConsent([&] { accepted += 10; });
  ASSERT_TRUE(second.inputModel().notice());
  EXPECT_EQ(second.inputModel().notice()->text,
            "Another window is already waiting on an escalation consent — answer it there first.");
  EXPECT_EQ(second.inputModel().notice()->kind, NoticeKind::warning);
  EXPECT_FALSE(first.inputModel().notice());
  app.acceptEscalationConsent();
  EXPECT_EQ(accepted, 1);
  EXPECT_TRUE(defaults_.boolean(DefaultsKeys::cloudConsentGiven));
  ASSERT_TRUE(closed());
}

}  // namespace
}  // namespace korvex
