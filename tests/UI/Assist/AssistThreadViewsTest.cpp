// The fix conversation above the input line and the fix comparison: the
// header and badge rules, every kind of turn, a long list that follows its
// newest turn, and the actions handed back through a real input model whose
// thread coordinator runs an injected turn runner.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <deque>

#include "AI/ThreadCoordinator.hpp"
#include "Input/ModelPane.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "UI/Assist/FixComparisonView.hpp"
#include "UI/Assist/ThreadStackView.hpp"
#include "UI/InputBar/CommandField.hpp"
#include "UI/InputBar/CommandInputBar.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/ViewPictures.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using T = AssistThread;
using Texts = std::vector<std::string>;

TEST(ThreadStackViewTest, HeaderCountsAnswersAndCutsLongCommands) {
  const std::string forty(40, 'x');
  std::string accented;  // 41 characters of 3 bytes each
  for (int i = 0; i < 41; ++i) accented += "e\u0301";
  struct Case {
    std::optional<std::string> command;
    int turns, cap;
    std::string header;
  } cases[] = {
      {"npm run build", 2, 8, "fix: npm run build \u00b7 turn 2 of 8"},
      {forty, 1, 8, "fix: " + forty + " \u00b7 turn 1 of 8"},
      {forty + "y", 1, 8, "fix: " + forty + "\u2026 \u00b7 turn 1 of 8"},
      {std::nullopt, 0, 8, "fix: last command \u00b7 turn 0 of 8"},
      {"", 0, 8, "fix: last command \u00b7 turn 0 of 8"},
      // Characters, not bytes: 40 of the 41 accented letters stay whole.
      {accented, 9, 11, "fix: " + accented.substr(0, std::size_t{40} * 3) + "\u2026 \u00b7 turn 9 of 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThreadStackView::header(c.command, c.turns, c.cap), c.header);
}

TEST(ThreadStackViewTest, OnlyAnswersAfterTheFirstEscalationCarryItsName) {
  const std::vector<T::Turn> turns = {
      T::AssistantTurn{AIAssist::ProposedCommand{"a"}, std::nullopt},
      T::AttemptTurn{T::Attempt("a", 1, "")},
      T::EscalationTurn{"Big model"},
      T::UserTurn{"still broken"},
      T::AssistantTurn{AIAssist::Explanation{"b"}, std::nullopt},
      T::FailureTurn{"AI assist failed: x"},
      T::EscalationTurn{"Second"},
      T::AssistantTurn{AIAssist::ProposedCommand{"c"}, std::nullopt},
  };
  const std::optional<std::string> none;
  const std::vector<std::optional<std::string>> badges = {none, none, none, none, "Big model", none, none, "Big model"};
  for (std::size_t i = 0; i < turns.size(); ++i)
    EXPECT_EQ(ThreadStackView::turnBadge(static_cast<std::ptrdiff_t>(i), turns), badges[i]) << i;
  EXPECT_EQ(ThreadStackView::turnBadge(-1, turns), none);
  EXPECT_EQ(ThreadStackView::turnBadge(static_cast<std::ptrdiff_t>(turns.size()), turns), none);
  EXPECT_EQ(ThreadStackView::turnBadge(0, {T::AssistantTurn{AIAssist::Explanation{"x"}, std::nullopt}}), none);
}

AssistThread threadAbout(const std::string& command) {
  AIAssist::Context focal;
  focal.command = command;
  focal.exitCode = 1;
  return AssistThread(focal, 8);
}

TEST(ThreadStackViewTest, EveryTurnReadsAsWrittenAndTheListFollowsTheNewest) {
  testing::widgetApp();
  ThreadStackView view;
  view.resize(720, 300);
  view.show();
  AssistThread thread = threadAbout("npm run build");
  thread.turns = {
      T::UserTurn{"it worked yesterday"},
      T::AssistantTurn{AIAssist::ClarifyingQuestion{"Which Node version do you use?"}, std::nullopt},
      T::AssistantTurn{AIAssist::ProposedCommand{"npm ci && npm run build"},
                       FixShare{"npm run build", 1, "npm ci && npm run build"}},
      T::AttemptTurn{T::Attempt("npm ci && npm run build", 1, "out")},
      T::AttemptTurn{T::Attempt("npm test", std::nullopt, "")},
      T::FailureTurn{"AI assist failed: connection refused"},
      T::EscalationTurn{"Big model"},
      T::AssistantTurn{AIAssist::Explanation{"The lock file pins an old compiler."}, std::nullopt},
  };
  view.sync(thread);
  // The title's spool is the table's glyph, which the UI fonts draw.
  const std::string spool = ViewStyle::symbolGlyph("bubble.left.and.bubble.right").toStdString();
  EXPECT_EQ(view.headerLabel()->text().toStdString(), spool + " fix: npm run build \u00b7 turn 3 of 10");
  EXPECT_EQ(view.endButton()->toolTip().toStdString(), ThreadStackView::endTooltip);
  const Texts expected = {
      "You: it worked yesterday",
      "AI asks: | Which Node version do you use?",
      "AI proposes: | npm ci && npm run build | link:Save as runbook",
      "ran npm ci && npm run build \u2192 exit 1",
      "ran npm test \u2192 exit ?",
      "AI assist failed: connection refused",
      "\u2014 Escalated to Big model \u2014",
      "AI: | The lock file pins an old compiler. | Big model",
  };
  EXPECT_EQ(view.turnTexts(), expected);
  QTest::qWait(50);
  EXPECT_TRUE(testing::savePicture(view, "thread-stack-turns"));

  // More turns than 220 points hold: the list scrolls, the newest at the bottom.
  for (int i = 0; i < 20; ++i) thread.turns.push_back(T::UserTurn{"reply " + std::to_string(i)});
  view.sync(thread);
  QScrollBar* bar = view.list()->verticalScrollBar();
  // The layout settles in the event loop: on a loaded machine that takes a while.
  // What it waits for is checked below, where a failure says which part.
  static_cast<void>(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 10000));
  EXPECT_LE(view.list()->height(), ThreadStackView::listMaximumHeight);
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(view.turnTexts().back(), "You: reply 19");
  EXPECT_TRUE(testing::savePicture(view, "thread-stack-scrolled"));

  // A new thread before its first answer.
  view.sync(threadAbout(""));
  EXPECT_EQ(view.headerLabel()->text().toStdString(), spool + " fix: last command \u00b7 turn 0 of 8");
  EXPECT_TRUE(view.turnTexts().empty());
  EXPECT_TRUE(testing::savePicture(view, "thread-stack-new"));
}

// A failure longer than a line wraps across the list's width and shows every
// line: no narrow column cut off at its top and bottom.
TEST(ThreadStackViewTest, ALongFailureShowsWholeAcrossTheList) {
  testing::widgetApp();
  ThreadStackView view;
  view.resize(720, 300);
  view.show();
  const std::string failure =
      "AI assist failed: The model server answered with status 500 (internal error) while loading the model; "
      "it may still be starting, or the model may be too large for this computer\u2019s memory. Try again in a "
      "moment, or choose a smaller model in Settings.";
  AssistThread thread = threadAbout("make");
  thread.turns = {T::UserTurn{"why"}, T::FailureTurn{failure}};
  view.sync(thread);
  QLabel* shown = nullptr;
  for (auto* label : view.list()->widget()->findChildren<QLabel*>())
    if (label->text().toStdString() == failure) shown = label;
  ASSERT_TRUE(shown);
  const int room = view.list()->viewport()->width();
  static_cast<void>(QTest::qWaitFor([&] { return shown->width() >= room - 1; }, 5000));
  EXPECT_GE(shown->width(), room - 1);
  const int needed = shown->heightForWidth(shown->width());
  EXPECT_GT(needed, shown->fontMetrics().lineSpacing()) << "the case wraps";
  EXPECT_GE(shown->height(), needed);
  EXPECT_TRUE(testing::savePicture(view, "thread-stack-long-failure"));
}

TEST(FixComparisonViewTest, TheFailingRowShowsOnlyForACommandAndTheExitOnlyWithACode) {
  testing::widgetApp();
  FixComparisonView view;
  view.resize(720, 90);
  view.show();
  struct Case {
    InputModel::FixShare fix;
    bool failingRow;
    std::string failing;
    std::optional<std::string> exit;
    const char* picture;
  } cases[] = {
      {{"  npm run biuld\t", 1, "npm run build"}, true, "npm run biuld", "exit 1", "fix-comparison"},
      {{"make", std::nullopt, "make -j4"}, true, "make", std::nullopt, nullptr},
      {{std::nullopt, 2, "ls /"}, false, "", "exit 2", "fix-comparison-fix-only"},
      {{" \t ", 2, "ls /"}, false, "", "exit 2", nullptr},
      {{"", std::nullopt, "ls /"}, false, "", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    view.sync(c.fix);
    QTest::qWait(20);  // laid out anew
    EXPECT_EQ(view.failingRow()->isVisible(), c.failingRow) << c.fix.fixedCommand;
    EXPECT_EQ(view.failingCommand()->fullText().toStdString(), c.failing);
    EXPECT_EQ(view.fixedCommand()->fullText().toStdString(), c.fix.fixedCommand);
    if (c.failingRow) {
      EXPECT_EQ(view.exitLabel()->isVisible(), c.exit.has_value());
      if (c.exit) {
        EXPECT_EQ(view.exitLabel()->text().toStdString(), *c.exit);
      }
    }
    EXPECT_TRUE(view.failingCommand()->font().strikeOut());
    if (c.picture) {
      EXPECT_TRUE(testing::savePicture(view, c.picture));
    }
  }
  // A command wider than the row is cut in its middle.
  const std::string wide = "find . -name '*.o' -newer Makefile -exec rm -f {} + && make all install";
  view.resize(260, 90);
  view.sync({wide, 1, wide});
  QTest::qWait(20);
  const QString shown = view.fixedCommand()->text();
  EXPECT_LT(shown.size(), static_cast<qsizetype>(wide.size()));
  EXPECT_TRUE(shown.startsWith("find") && shown.endsWith("install") && shown.contains(QChar(0x2026)))
      << shown.toStdString();
  EXPECT_EQ(view.fixedCommand()->toolTip().toStdString(), wide);
  EXPECT_TRUE(testing::savePicture(view, "fix-comparison-narrow"));
}

// The rows in the real bar over a real model: a thread opens with the
// user's words, its proposal brings the fix comparison, "Save as runbook"
// hands the pair (or the edited line) back, End closes it once.
TEST(AssistThreadViewsTest, TheBarShowsTheThreadAndHandsItsActionsBack) {
  testing::TempDir dir;
  testing::ModelPane pane{dir.path(), SafetyProfile::personal};
  pane.focalOutput = "npm ERR! missing script: biuld";
  InputModel& model = pane.model();
  DrainableMainQueue main;
  ThreadCoordinator coordinator(main);
  std::deque<AIAssist::Outcome> answers = {AIAssist::ProposedCommand{"npm run build"}};
  coordinator.threadTurnRunner = [&](const AssistThread&, const std::optional<EscalationLane>&) {
    return std::optional<AIAssist::Outcome>(answers.front());
  };
  model.setThreadCoordinator(&coordinator);
  std::vector<InputModel::FixShare> saved;
  model.onSaveFixAsRunbook = [&](const InputModel::FixShare& s) { saved.push_back(s); };
  CommandInputBar bar(model);
  bar.resize(720, 200);
  bar.show();
  auto* stack = dynamic_cast<ThreadStackView*>(bar.threadStack());
  auto* fix = dynamic_cast<FixComparisonView*>(bar.fixComparison());
  ASSERT_TRUE(stack && fix);
  EXPECT_FALSE(stack->isVisible());
  EXPECT_FALSE(fix->isVisible());

  model.setInput("/fix it says biuld");
  model.submit();
  ASSERT_TRUE(coordinator.thread());
  EXPECT_TRUE(stack->isVisible());
  EXPECT_EQ(stack->turnTexts(), (Texts{"You: it says biuld"}));
  ASSERT_TRUE(testing::MainLoopPump{main}.until([&] { return model.phase() == InputModel::Phase::proposal; },
                                                std::chrono::seconds(10)));
  EXPECT_EQ(stack->turnTexts(), (Texts{"You: it says biuld", "AI proposes: | npm run build | link:Save as runbook"}));
  EXPECT_TRUE(fix->isVisible());
  EXPECT_EQ(fix->fixedCommand()->fullText().toStdString(), "npm run build");
  // The thread's context preview shows its content, never the fixed instructions.
  ASSERT_TRUE(model.contextPreview());
  EXPECT_EQ(model.contextPreview()->block.find("You are an expert"), std::string::npos);
  EXPECT_NE(model.contextPreview()->block.find("npm ERR! missing script: biuld"), std::string::npos);
  EXPECT_NE(model.contextPreview()->block.find("User: it says biuld"), std::string::npos);
  QTest::qWait(50);
  EXPECT_TRUE(testing::savePicture(bar, "input-bar-thread"));

  // The turn's own pair, then the comparison's: the line as edited, else the pair's fix.
  QToolButton* turnSave = nullptr;
  for (auto* b : stack->list()->findChildren<QToolButton*>())
    if (b->text() == "Save as runbook") turnSave = b;
  ASSERT_NE(turnSave, nullptr);
  turnSave->click();
  model.setInput("npm run build --verbose");
  fix->saveButton()->click();
  model.setInput("");
  fix->saveButton()->click();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], (InputModel::FixShare{std::nullopt, std::nullopt, "npm run build"}));
  EXPECT_EQ(saved[1].fixedCommand, "npm run build --verbose");
  EXPECT_EQ(saved[2].fixedCommand, "npm run build");

  stack->endButton()->click();
  EXPECT_FALSE(coordinator.thread());
  EXPECT_FALSE(stack->isVisible());
  stack->onEnd();  // after the thread closed: nothing
  EXPECT_FALSE(coordinator.thread());

  model.reset();  // Discard clears the fix
  EXPECT_FALSE(fix->isVisible());

  // Escape in the field: the first clears the proposal, the next, on the
  // empty line, closes the conversation.
  model.setInput("/fix");
  model.submit();
  ASSERT_TRUE(testing::MainLoopPump{main}.until([&] { return model.phase() == InputModel::Phase::proposal; },
                                                std::chrono::seconds(10)));
  ASSERT_TRUE(stack->isVisible());
  bar.activateWindow();
  bar.field()->setFocus();
  QTest::keyClick(bar.field(), Qt::Key_Escape);
  EXPECT_EQ(model.input(), "");
  EXPECT_TRUE(coordinator.thread());
  QTest::keyClick(bar.field(), Qt::Key_Escape);
  EXPECT_FALSE(coordinator.thread());
  EXPECT_FALSE(stack->isVisible());
}

// A route that cannot send: the thread's preview names its reason, and the
// turn ends in a failure turn on the list.
TEST(AssistThreadViewsTest, AThreadOnARouteThatCannotSendSaysWhy) {
  testing::TempDir dir;
  DrainableMainQueue main;
  RouteEnvironment env;
  env.configuration = [] { return LLMConfiguration{}; };
  env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); };
  env.cloudConsentGiven = [] { return false; };
  env.mainQueue = &main;
  AIAssist assist(LLMManager::unavailable(
      "openai", "gpt", "", std::make_exception_ptr(LLMClientError::missingKey("OpenAI")), nullptr, nullptr, env));
  testing::ModelPane pane{dir.path(), SafetyProfile::personal, "/usr/bin/bash", nullptr, &assist};
  pane.focalOutput = "boom";
  InputModel& model = pane.model();
  ThreadCoordinator coordinator(main);
  model.setThreadCoordinator(&coordinator);
  CommandInputBar bar(model);
  model.requestFix(std::nullopt);
  ASSERT_TRUE(coordinator.thread());
  ASSERT_TRUE(model.contextPreview());
  EXPECT_EQ(model.contextPreview()->notSentReason, "No API key set for OpenAI. Add it in Settings.");
  ASSERT_TRUE(testing::MainLoopPump{main}.until([&] { return model.phase() == InputModel::Phase::idle; },
                                                std::chrono::seconds(10)));
  auto* stack = dynamic_cast<ThreadStackView*>(bar.threadStack());
  ASSERT_TRUE(stack && !stack->turnTexts().empty());
  EXPECT_TRUE(stack->turnTexts().back().starts_with("AI assist failed: ")) << stack->turnTexts().back();
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

}  // namespace
}  // namespace korvex
