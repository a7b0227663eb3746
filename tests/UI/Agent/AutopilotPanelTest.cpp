/*
 * Covers the approval panel in two layers: values the model derives from an agent run, then the
 * widget fed with such a model. The tests build a run, set its phase and pending command or write,
 * and construct a model from it. Widget tests change the run and hand the panel a new model
 * through sync, then read back text, visibility and geometry. They call widgetApp before making a
 * panel and show it before checking children, because a Qt child does not count as visible while
 * its window is hidden.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "Command/Agent/AutopilotPanelModel.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Agent/AgentViewFixtures.hpp"
#include "UI/Agent/AutopilotPanel.hpp"
#include "UI/Agent/FileWriteApprovalCard.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

using M = AutopilotPanelModel;
using RunPhase = AgentRun::Phase;

// The two counts are independent: runWithPlan(0, 1) gives a run with one succeeded step and an
// empty plan, which the undo test needs. Callers set the phase themselves.
AgentRun runWithPlan(std::size_t items, std::size_t succeeded) {
  AgentRun run(Uuid::random(), "tidy", false, "/p", true, "ollama", false);
  std::vector<AgentPlan::Item> plan;
  for (std::size_t i = 0; i < items; ++i) plan.push_back({"item " + std::to_string(i + 1)});
  run.plan = AgentPlan(plan);
  for (std::size_t i = 0; i < succeeded; ++i)
    run.steps.push_back({"ls", RiskAssessment::Tier::safe, 0, "", AgentRun::StepStatus::succeeded});
  return run;
}

// With 11 items and 3 succeeded steps, items 1 to 3 are done and item 4, at index 3, is active.
// Eight items are listed, so 11 - 8 = 3 overflow.
TEST(AutopilotPanelModelTest, PlanFoldsAndMovesOnlyWithSucceededSteps) {
  AgentRun run = runWithPlan(11, 3);
  run.phase = RunPhase{RunPhase::AwaitingApproval{}};
  run.currentCommand = "make";
  auto plan = M::planDisplay(run);
  ASSERT_EQ(plan.items.size(), 8u);
  EXPECT_EQ(plan.items[2].state, AgentPlan::ItemState::done);
  EXPECT_EQ(plan.items[3].state, AgentPlan::ItemState::active);
  EXPECT_EQ(plan.items[3].accessibilityValue(), "in progress");
  EXPECT_EQ(plan.overflowCount, 3);
  run.phase = RunPhase{RunPhase::Stopped{}};
  // The step count is unchanged, so only the phase takes the active mark away from item 4.
  EXPECT_EQ(M::planDisplay(run).items[3].state, AgentPlan::ItemState::pending);

  // A pending write folds the plan to its current item. With 2 of 5 steps succeeded that is item
  // 3, and the other four count as overflow, including the two already done.
  AgentRun folded = runWithPlan(5, 2);
  folded.phase = RunPhase{RunPhase::AwaitingApproval{}};
  folded.currentWrite = testing::pendingWrite("/p/a", "x\n");
  folded.currentCommand = "WRITE_FILE: /p/a";
  auto f = M::planDisplay(folded);
  ASSERT_EQ(f.items.size(), 1u);
  EXPECT_EQ(f.items[0].text, "item 3");
  EXPECT_EQ(f.overflowCount, 4);
  EXPECT_TRUE(f.isFolded);
  // Eight is the boundary: 8 items leave nothing over, 9 leave one.
  EXPECT_EQ(M::planDisplay(runWithPlan(8, 0)).overflowCount, 0);
  EXPECT_EQ(M::planDisplay(runWithPlan(9, 0)).overflowCount, 1);
}

TEST(AutopilotPanelModelTest, TextsAndStatusLines) {
  EXPECT_EQ(M::heldBackNotice(AgentTerminalHold::busy, false, UnsentTextRemedy::interrupt),
            "Not run — the terminal is busy. Once its prompt is back, approve it again.");
  EXPECT_EQ(M::heldBackNotice(AgentTerminalHold::unsentText, true, UnsentTextRemedy::interruptThenReturn),
            "Not run — the terminal may have unsent text, even if its prompt looks empty. Press ⌃C in the terminal, "
            "then Return on the emptied line, then press Return again.");
  AgentRun run = runWithPlan(0, 0);
  EXPECT_EQ(M::stepCounterFor(run), "0 / 15");
  run.phase = RunPhase{RunPhase::AwaitingApproval{}};
  run.currentCommand = "make";
  run.terminalHold = AgentTerminalHold::busy;
  run.takeoverActive = true;
  // The busy hold is still set here, so this also checks that an active takeover wins over it.
  EXPECT_EQ(M::approvalStatusText(run, UnsentTextRemedy::interrupt), std::string(M::takeoverApprovalStatusText));
  run.takeoverActive = false;
  // A takeover hold without an active takeover yields no status text at all.
  run.terminalHold = AgentTerminalHold::takeover;
  EXPECT_FALSE(M::approvalStatusText(run, UnsentTextRemedy::interrupt));
  EXPECT_EQ(M::approvalBadge(run), RiskAssessment::Tier::caution) << "no tier reads as caution";

  using S = M::ContentsSegment;
  // The number limits how many tabs get a segment of their own, marked true. With a limit of 1,
  // the second tab stays inside the plain segment "b\tc". A leading tab produces no empty segment
  // before it.
  EXPECT_EQ(M::contentsSegments("a\tb", 256), (std::vector<S>{{"a", false}, {"\t", true}, {"b", false}}));
  EXPECT_EQ(M::contentsSegments("a\tb\tc", 1), (std::vector<S>{{"a", false}, {"\t", true}, {"b\tc", false}}));
  EXPECT_EQ(M::contentsSegments("\tx\t", 1), (std::vector<S>{{"\t", true}, {"x\t", false}}));
  EXPECT_TRUE(M::contentsSegments("", 5).empty());
  M::FileWriteDetails d;
  d.warnsOutsideRoot = true;
  d.absolutePath = "/home/u/notes/a.txt";
  // The file name is dropped and the home directory shortened to ~. A bare "a.txt" has no
  // directory to name, so the caution falls back to the short sentence.
  EXPECT_EQ(d.outsideRootCaution("/home/u"), "Outside the project directory — writes into ~/notes/");
  d.absolutePath = "a.txt";
  EXPECT_EQ(d.outsideRootCaution("/home/u"), "Outside the project directory.");
  // Just one trailing newline is removed, so a blank last line in the file still shows.
  d.contents = "x\n\n";
  EXPECT_EQ(d.displayedContents(), "x\n");
}

TEST(AutopilotPanelModelTest, UndoWaitsForTheEnd) {
  AgentRun run = runWithPlan(0, 1);
  run.undo.record({0, "mkdir b", "rmdir b", std::nullopt, "/p"});
  EXPECT_EQ(M::undoOfferFor(run, false), M::UndoOffer{M::UndoOffer::AfterRunEnds{}});
  run.phase = RunPhase{RunPhase::Stopped{}};
  // The run has ended and has a recorded undo, so the flag alone withholds the offer; the next
  // check clears it and gets "rmdir b".
  EXPECT_EQ(M::undoOfferFor(run, true), M::UndoOffer{M::UndoOffer::None{}});
  EXPECT_EQ(M::undoOfferFor(run, false), M::UndoOffer{M::UndoOffer::Available{"rmdir b"}});
  M model(run, false, true, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(model.showsStillBusyHint);
  EXPECT_FALSE(model.undoLastCommand());
}

TEST(AutopilotPanelTest, ShowsTheWriteCardAndActs) {
  testing::widgetApp();
  AgentRun run = runWithPlan(3, 1);
  run.phase = RunPhase{RunPhase::AwaitingApproval{}};
  run.currentWrite = testing::pendingWrite("/p/notes.txt", "hello\n\tworld\n");
  run.currentCommand = "WRITE_FILE: /p/notes.txt";
  run.currentTier = RiskAssessment::Tier::caution;
  AutopilotPanel panel;
  int approved = 0, skipped = 0;
  // Left empty until the callback runs, so a missing call differs from one that passes false.
  std::optional<bool> trusted;
  panel.onApprove = [&] { ++approved; };
  panel.onSkip = [&] { ++skipped; };
  panel.onToggleTrust = [&](bool on) { trusted = on; };
  panel.resize(520, 560);
  panel.show();
  panel.sync(M(run, false, false, UnsentTextRemedy::interrupt));
  EXPECT_TRUE(panel.writeCard()->isVisible());
  EXPECT_EQ(panel.writeCard()->contentsBox()->shownText().toStdString(), "hello\n\tworld");
  EXPECT_FALSE(panel.editButton()->isVisible()) << "a write cannot be edited";
  EXPECT_FALSE(panel.undoButton()->isVisible());
  EXPECT_TRUE(panel.shownText().contains("/p/notes.txt"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(panel, "autopilot-panel-write"));
  // The callbacks only count and leave the run alone, so without another sync the card stays up
  // and Skip can be clicked after Approve.
  panel.writeCard()->approveButton()->click();
  panel.writeCard()->skipButton()->click();
  panel.trustSwitch()->click();
  EXPECT_EQ(approved, 1);
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(trusted, true);

  // The pending write and command stay set on purpose of the check below: the finished phase by
  // itself must hide the approve button and enable undo.
  run.phase = RunPhase{RunPhase::Finished{"All done."}};
  run.undo.record({1, "mkdir b", "rmdir b", std::nullopt, "/p"});
  panel.sync(M(run, false, false, UnsentTextRemedy::interrupt));
  EXPECT_FALSE(panel.approveButton()->isVisible());
  EXPECT_TRUE(panel.undoButton()->isEnabled());
  EXPECT_TRUE(panel.shownText().contains("All done."));
  QCoreApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(panel, "autopilot-panel-finished"));
}

TEST(AutopilotPanelTest, StepListKeepsFourRowsAndTheNewestInView) {
  testing::widgetApp();
  AgentRun run = runWithPlan(11, 0);
  AutopilotPanel panel;
  panel.resize(520, 700);
  panel.show();
  // Layout and scroll range changes travel through posted events, and handling one can post
  // another, so a single pass may measure too early.
  auto settle = [] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  std::vector<int> heights;
  for (int n = 1; n <= 6; ++n) {
    run.steps.push_back({"step " + std::to_string(n), RiskAssessment::Tier::safe, 0, "",
                         n == 5 ? AgentRun::StepStatus::blocked : AgentRun::StepStatus::succeeded});
    run.phase = RunPhase{RunPhase::AwaitingApproval{}};
    run.currentCommand = "make";
    run.currentPreviewLine = "Runs the default target";
    panel.sync(M(run, false, false, UnsentTextRemedy::interrupt));
    settle();
    heights.push_back(panel.stepList()->height());
  }
  // heights[i] belongs to i + 1 steps, so index 3 is the four-row height that five and six steps
  // must keep.
  EXPECT_LT(heights[0], heights[1]);
  EXPECT_LT(heights[2], heights[3]) << "up to four rows the list is as tall as its rows";
  EXPECT_EQ(heights[3], heights[4]);
  EXPECT_EQ(heights[4], heights[5]) << "beyond four it keeps the height of four";
  auto* bar = panel.stepList()->verticalScrollBar();
  // Without an overflowing list the next check would hold trivially, as 0 equals 0.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "the newest step in view";
  const QString shown = panel.shownText();
  // The newline keeps "item 10" and "item 11" from matching.
  EXPECT_TRUE(shown.contains("item 1\n")) << "the plan lists its first eight items";
  EXPECT_TRUE(shown.contains("+3 more"));
  // No tier was set on this run, so Caution here is the fallback for a missing tier.
  EXPECT_TRUE(shown.contains("make  Caution")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Runs the default target"));
  EXPECT_TRUE(panel.editButton()->isVisible());
  EXPECT_TRUE(testing::savePicture(panel, "autopilot-panel-steps"));

  // A provider change while the step waits: the orange notice under the header.
  panel.sync(M(run, true, false, UnsentTextRemedy::interrupt));
  EXPECT_TRUE(panel.shownText().contains("Provider changed — run paused. Re-confirm to continue."));
  // A failed last step: the orange summary and the note.
  run.steps.back().status = AgentRun::StepStatus::failed;
  run.phase = RunPhase{RunPhase::Finished{"Could not finish."}};
  run.currentCommand.reset();
  panel.sync(M(run, false, false, UnsentTextRemedy::interrupt));
  // Matching one joined string also checks that the note comes directly after the summary.
  EXPECT_TRUE(panel.shownText().contains("Could not finish.\n" + QString::fromUtf8(M::unverifiedFinishHint.data())));
}

// A blocked step says why under its command; a failed step's output stays
// out of the row.
TEST(AutopilotPanelTest, ABlockedStepShowsItsReason) {
  testing::widgetApp();
  AgentRun run = runWithPlan(2, 0);
  run.steps.push_back({"make", RiskAssessment::Tier::safe, 2, "make: *** No rule\n", AgentRun::StepStatus::failed});
  run.steps.push_back({"WRITE_FILE: /p/notes.txt", RiskAssessment::Tier::caution, std::nullopt,
                       "Refuses to write through a symbolic link.\n", AgentRun::StepStatus::blocked});
  run.phase = RunPhase{RunPhase::Stopped{}};
  const M model(run, false, false, UnsentTextRemedy::interrupt);
  ASSERT_EQ(model.rows.size(), 2u);
  // Only the blocked step gets a reason, with its trailing newline trimmed; the failed step's
  // output is left out.
  EXPECT_EQ(model.rows[0].reason, "");
  EXPECT_EQ(model.rows[1].reason, "Refuses to write through a symbolic link.");
  AutopilotPanel panel;
  panel.resize(520, 700);
  panel.show();
  panel.sync(model);
  const QString shown = panel.shownText();
  // The three lines must be adjacent, so any extra line under the failed step would break the
  // match.
  EXPECT_TRUE(
      shown.contains("make  Safe\nWRITE_FILE: /p/notes.txt  Caution\nRefuses to write through a symbolic link."))
      << shown.toStdString();
  EXPECT_FALSE(shown.contains("No rule"));
  EXPECT_TRUE(testing::savePicture(panel, "autopilot-panel-blocked-write"));
}

}  // namespace
}  // namespace korvex
