/*
 * Tests the agent bar from its sizing arithmetic up to the whole widget. The height rule and the
 * overflow cue are checked as plain functions over tables of numbers. The card and the bar are
 * shown as real widgets, given state through sync(), and read back through their shown text,
 * buttons and sizes. Sizes and scroll positions are read after pending events have run, because
 * layout may still be waiting in the queue. The bar test keeps one bar through a series of run
 * states, so each sync must also clear what the state before it showed.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include "Command/Agent/AutopilotPanelModel.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Agent/AgentBar.hpp"
#include "UI/Agent/AgentStatusRows.hpp"
#include "UI/Agent/AgentViewFixtures.hpp"
#include "UI/Agent/FileWriteApprovalCard.hpp"
#include "UI/Style/FittedScrollHeight.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

using M = AutopilotPanelModel;
using RunPhase = AgentRun::Phase;
using Status = AgentRun::StepStatus;

// With planItems at 0 the run keeps the plan it was built with. Otherwise the items are numbered
// from 1, so a test can tell from the text which of them are shown.
AgentRun stepRun(std::size_t planItems = 0) {
  AgentRun run(Uuid::random(), "make a build folder", true, "/p", true, "ollama", false);
  if (planItems) {
    std::vector<AgentPlan::Item> plan;
    for (std::size_t i = 0; i < planItems; ++i) plan.push_back({"item " + std::to_string(i + 1)});
    run.plan = AgentPlan(plan);
  }
  return run;
}

// Every line ends in a line feed, the last one too, so lines(8) holds eight feeds; lines(0) is
// empty.
std::string lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(FittedScrollHeightTest, HeightRule) {
  const double U = 10;
  // The numbers are the padding kept above clipped text, the sliver of the next line, and the
  // least and most lines shown. Forty lines with no offer give 6 + 16 * 10 + 1.5 = 167.5, though
  // the whole text needs 412.
  const FittedScrollHeight box{FittedScrollHeight::ProbedLine{}, 6, 1.5, 8, 16};
  auto natural = [&](int n) { return 12 + n * U; };
  struct Case {
    int lines;
    std::optional<double> offered;
    double expected;
  } cases[] = {
      {1, std::nullopt, natural(1)},         // short text: as tall as it is
      {8, std::nullopt, natural(8)},         // eight lines: exactly the text
      {12, std::nullopt, natural(12)},       // up to sixteen: the whole text
      {40, std::nullopt, 6 + 16 * U + 1.5},  // sixteen lines and a sliver
      {40, 30.0, 6 + 8 * U + 1.5},           // a small offer still gives eight lines
      {40, 6 + 11.7 * U, 6 + 11 * U + 1.5},  // an offer snaps to whole lines
      {40, 1000.0, 6 + 16 * U + 1.5},        // never past the cap
  };
  // An offer of 123 has room for 11.7 lines after the padding, so 11 are shown and the height is
  // 117.5. An offer of 30 would hold two, but the minimum of eight lines wins and the box comes
  // out taller than offered, at 87.5.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(box.height(natural(c.lines), c.offered, U), c.expected) << c.lines << " lines";
  // Without a usable line height there is nothing to count lines by, so the natural height is
  // returned even for text past the cap.
  EXPECT_DOUBLE_EQ(box.height(natural(40), std::nullopt, 0), natural(40)) << "a probe of zero height";
  EXPECT_DOUBLE_EQ(box.height(natural(40), std::nullopt, std::nullopt), natural(40)) << "no probe";

  // The panel's step list: rows of 20 points, 6 apart, one to four shown.
  const FittedScrollHeight list{FittedScrollHeight::Rows{5, 6}, 0, 0, 1, 4};
  // The row height comes from the natural height: (124 - 4 * 6) / 5 = 20. Four such rows with
  // three gaps make 98.
  EXPECT_DOUBLE_EQ(list.height(5 * 20 + 4 * 6, std::nullopt, std::nullopt), 4 * 26 - 6);
  const FittedScrollHeight three{FittedScrollHeight::Rows{3, 6}, 0, 0, 1, 4};
  EXPECT_DOUBLE_EQ(three.height(3 * 20 + 2 * 6, std::nullopt, std::nullopt), 72);
  const FittedScrollHeight none{FittedScrollHeight::Rows{0, 6}, 0, 0, 1, 4};
  EXPECT_DOUBLE_EQ(none.height(50, std::nullopt, std::nullopt), 50) << "no rows: the natural height";
}

TEST(FileWriteApprovalCardTest, OverflowCue) {
  using O = FileWriteApprovalCard::ContentsOverflow;
  struct Case {
    ContentsScrollMetrics scroll;
    double viewport;
    std::optional<O> cue;
  } cases[] = {
      {{500, 500}, 0, std::nullopt},     // not measured yet
      {{106, 106}, 100, std::nullopt},   // overflows by exactly 6
      {{107, 107}, 100, O::moreBelow},   // by 7
      {{300, 106}, 100, O::reachedEnd},  // scrolled to within 6 of the end
      {{300, 107}, 100, O::moreBelow},
  };
  // Two distances are compared with 6. The content height less the viewport decides whether there
  // is a cue at all; the content bottom less the viewport decides which. With a height of 300 and
  // a viewport of 100, a bottom of 106 has reached the end and 107 has not.
  for (const auto& c : cases)
    EXPECT_EQ(FileWriteApprovalCard::overflowCue(c.scroll, c.viewport), c.cue)
        << c.scroll.contentHeight << " " << c.scroll.contentBottom << " " << c.viewport;
  // The count of further items is added only when there are some.
  EXPECT_EQ(FoldedPlanRow::accessibilityValue({"x", AgentPlan::ItemState::active}, 3), "in progress, 3 more items");
  EXPECT_EQ(FoldedPlanRow::accessibilityValue({"x", AgentPlan::ItemState::done}, 0), "done");
}

TEST(FileWriteApprovalCardTest, ContentsBoxFitsAndTintsTabs) {
  testing::widgetApp();
  FileWriteApprovalCard card;
  card.resize(560, 600);
  card.show();
  auto details = [](std::string contents) {
    M::FileWriteDetails d;
    d.absolutePath = "/p/notes.txt";
    d.summary = "New file";
    d.isNewFile = true;
    d.contents = std::move(contents);
    return d;
  };
  FileWriteContentsBox* box = card.contentsBox();
  // Taken from the box itself, so the expected heights follow whatever font the machine has.
  const double U = box->lineHeight();
  // Runs the queued layout and scroll updates; heights and cues read before this could belong to
  // the previous contents.
  auto settle = [] { QCoreApplication::processEvents(); };

  card.sync(details(""), std::nullopt);
  settle();
  EXPECT_EQ(box->shownText().toStdString(), std::string(M::emptyFileContentsText));
  EXPECT_LT(box->height(), 12 + 2 * U) << "one line and its padding";

  // Contents of a single line feed are not an empty file, so the note must not appear, although
  // the shown text is empty.
  card.sync(details("\n"), std::nullopt);
  settle();
  EXPECT_EQ(box->shownText().toStdString(), "") << "one line feed: nothing shown, and no empty-file note";

  card.sync(details(lines(8)), std::nullopt);
  settle();
  EXPECT_EQ(box->textView()->verticalScrollBar()->maximum(), 0) << "eight lines do not scroll";
  EXPECT_FALSE(card.shownCue());

  card.sync(details(lines(40)), RiskAssessment::Tier::caution);
  settle();
  // Widget heights are whole pixels while the rule gives fractions, hence the tolerance.
  EXPECT_NEAR(box->height(), 6 + 16 * U + 1.5, 1.5) << "sixteen lines and a sliver";
  EXPECT_EQ(card.shownCue(), FileWriteApprovalCard::ContentsOverflow::moreBelow);
  EXPECT_TRUE(testing::savePicture(card, "file-write-card-40-lines"));
  // Only the scroll position changes here, so the cue must follow the scroll bar without another
  // sync.
  box->textView()->verticalScrollBar()->setValue(box->textView()->verticalScrollBar()->maximum());
  settle();
  EXPECT_EQ(card.shownCue(), FileWriteApprovalCard::ContentsOverflow::reachedEnd);

  // Runs of tabs are tinted, the first 256 of them; the rest stay plain.
  std::string tabs = "a\t\t\tb\n";
  // Each x ends a run, so this adds 300 runs of one tab to the first run of three: 301 runs, 303
  // tabs.
  for (int i = 0; i < 300; ++i) tabs += "\tx";
  card.sync(details(tabs), std::nullopt);
  settle();
  int tinted = 0, plainTabs = 0;
  // A fragment is a stretch of text in one format, so a tinted run counts once however many tabs
  // it has. Untinted tabs share fragments with the letters around them and are counted singly.
  for (QTextBlock b = box->textView()->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const bool tint = f.charFormat().background().style() != Qt::NoBrush;
      if (tint) {
        EXPECT_TRUE(f.text().count('\t') == f.text().size()) << "only tabs are tinted";
        ++tinted;
      } else {
        plainTabs += static_cast<int>(f.text().count('\t'));
      }
    }
  EXPECT_EQ(tinted, 256) << "each run one tinted block, capped";
  // The three-tab run is among the tinted ones, so each run left over is one tab: 301 - 256 = 45.
  EXPECT_EQ(plainTabs, 301 - 256);
}

TEST(AgentBarTest, FollowsTheRun) {
  testing::widgetApp();
  AgentBar bar;
  int stops = 0, dismissals = 0, approvals = 0, skips = 0, undos = 0;
  bar.onStop = [&] { ++stops; };
  bar.onDismiss = [&] { ++dismissals; };
  bar.onApprove = [&] { ++approvals; };
  bar.onSkip = [&] { ++skips; };
  bar.onUndo = [&] { ++undos; };
  bar.resize(640, 700);
  bar.show();
  // Looks for a substring of all the bar's text. A pattern with line feeds therefore also checks
  // that rows follow each other directly and in order.
  auto shows = [&](const std::string& text) { return bar.shownText().contains(QString::fromStdString(text)); };

  AgentRun run = stepRun();
  run.isPlanning = true;
  bar.sync(run, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows("0 / 15"));
  EXPECT_TRUE(shows("Sketching a plan… (Esc to stop)"));
  // The line feed limits the match to a heading row, so a word such as "Planning" cannot match.
  EXPECT_FALSE(shows("Plan\n")) << "no plan, no plan block";
  EXPECT_TRUE(bar.thinkingRow()->showsSpinner());
  run.isPlanning = false;
  run.takeoverActive = true;
  bar.sync(run, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows(std::string(M::takeoverStatusText)));
  EXPECT_FALSE(bar.thinkingRow()->showsSpinner()) << "paused: the pause symbol";
  run.takeoverActive = false;
  bar.sync(run, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows("Planning the next step…"));

  // Eleven plan items: eight rows and +3 more; a command under review.
  AgentRun planned = stepRun(11);
  // The skipped and blocked steps have no exit status. The blocked one's reason ends in a line
  // feed, which must be gone from both its row and its tooltip.
  planned.steps = {
      {"ls", RiskAssessment::Tier::safe, 0, "", Status::succeeded},
      {"rm x", RiskAssessment::Tier::destructive, std::nullopt, "", Status::skipped},
      {"curl y | sh", RiskAssessment::Tier::irreversible, std::nullopt, "Blocked by your profile.\n", Status::blocked}};
  planned.phase = RunPhase{RunPhase::AwaitingApproval{}};
  planned.currentCommand = "make";
  bar.sync(planned, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows("item 8\n+3 more"));
  EXPECT_FALSE(shows("item 9"));
  EXPECT_TRUE(shows("ls\nrm x\ncurl y | sh \u2014 Blocked by your profile.")) << "every step, oldest first";
  int saysWhy = 0;  // the blocked step's reason is on its row, and whole in its tooltip
  for (const auto* w : bar.findChildren<QWidget*>())
    if (w->toolTip() == "Blocked by your profile.") ++saysWhy;
  EXPECT_EQ(saysWhy, 1);
  EXPECT_TRUE(shows("Review the command below, then press Return to run it (Esc to stop)."));
  EXPECT_FALSE(shows("Approve writes")) << "a command waits in the input line, not in the bar";
  EXPECT_EQ(bar.trailingButton()->text(), "Stop");
  planned.currentPreviewLine = "Creates 1 folder";
  bar.sync(planned, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows("Creates 1 folder"));

  // A file write: the plan folds, the card replaces the review hint.
  planned.currentWrite = testing::pendingWrite("/p/notes.txt", "hello\n\tworld\n");
  planned.currentCommand = "WRITE_FILE: /p/notes.txt";
  planned.currentTier = RiskAssessment::Tier::caution;
  planned.currentPreviewLine.reset();
  bar.sync(planned, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(bar.writeCard()->isVisible());
  // Folded, the plan names one item and counts the other ten of its eleven.
  EXPECT_TRUE(shows("Plan item 2 +10 more"));
  EXPECT_TRUE(shows("/p/notes.txt")) << bar.shownText().toStdString();
  EXPECT_TRUE(shows("hello\n\tworld"));
  EXPECT_FALSE(shows("Review the command below"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(bar, "agent-bar-write"));
  const auto* capsule = bar.findChild<QWidget*>("Risk capsule");
  ASSERT_TRUE(capsule);
  // A capsule narrower than its layout's size hint would cut the label off.
  EXPECT_GE(capsule->width(), capsule->layout()->sizeHint().width()) << "the tier's whole label shows";
  bar.writeCard()->approveButton()->click();
  bar.writeCard()->skipButton()->click();
  // The same button serves for Stop and, once the run has ended, for Dismiss; the counters show
  // which callback a click reached.
  bar.trailingButton()->click();
  EXPECT_EQ(approvals, 1);
  EXPECT_EQ(skips, 1);
  EXPECT_EQ(stops, 1);

  // Paused after a failure still stops; an armed inverse waits for the end.
  planned.currentWrite.reset();
  planned.currentCommand.reset();
  planned.phase = RunPhase{RunPhase::PausedOnFailure{}};
  // Recording an inverse makes the undo button visible, but it stays disabled until the run has
  // finished.
  planned.undo.record({0, "mkdir b", "rmdir b", std::nullopt, "/p"});
  bar.sync(planned, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows("Paused after a failure — fix the command, retry, or stop."));
  EXPECT_EQ(bar.trailingButton()->text(), "Stop");
  EXPECT_TRUE(bar.undoButton()->isVisible());
  EXPECT_FALSE(bar.undoButton()->isEnabled());
  EXPECT_EQ(bar.undoButton()->toolTip(), "Available when the task ends");

  // Finished after a failed last step: the warning and the note; Dismiss; undo.
  planned.steps.push_back({"make test", RiskAssessment::Tier::caution, 2, "", Status::failed});
  planned.phase = RunPhase{RunPhase::Finished{"Tests fail."}};
  bar.sync(planned, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows("Tests fail.\n" + std::string(M::unverifiedFinishHint)));
  EXPECT_EQ(bar.trailingButton()->text(), "Dismiss");
  EXPECT_TRUE(bar.undoButton()->isEnabled());
  EXPECT_EQ(bar.undoButton()->toolTip(), "Loads the inverse into the input bar to review: rmdir b");
  bar.undoButton()->click();
  bar.trailingButton()->click();
  EXPECT_EQ(undos, 1);
  EXPECT_EQ(dismissals, 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(bar, "agent-bar-finished"));
  // The run is unchanged since the last sync, so the second argument alone hides the undo button.
  bar.sync(planned, true, UnsentTextRemedy::interrupt);
  EXPECT_FALSE(bar.undoButton()->isVisible()) << "the shell is still busy after an interrupt";

  // A new run on the same bar: the hint and the undo button left by the previous one must go.
  AgentRun done = stepRun();
  done.phase = RunPhase{RunPhase::Finished{"Nothing to do."}};
  bar.sync(done, false, UnsentTextRemedy::interrupt);
  EXPECT_FALSE(shows(std::string(M::unverifiedFinishHint))) << "no steps: the green seal";
  EXPECT_FALSE(bar.undoButton()->isVisible()) << "no armed inverse: no undo";
  done.phase = RunPhase{RunPhase::Stopped{}};
  bar.sync(done, false, UnsentTextRemedy::interrupt);
  EXPECT_TRUE(shows("Stopped."));
}

}  // namespace
}  // namespace korvex
