// The runbook views offscreen: the editor adds a new draft and updates a
// stored one, the library lists and manages the store, the run sheet fills
// variables in as words and warns about destructive steps, and the bar
// follows a run with its buttons. A picture of each is saved.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "Command/Runbooks/RunbookStore.hpp"
#include "Input/ModelPane.hpp"
#include "UI/InputBar/RiskBadge.hpp"
#include "UI/Runbooks/RunbookBar.hpp"
#include "UI/Runbooks/RunbookEditorView.hpp"
#include "UI/Runbooks/RunbookRunSheet.hpp"
#include "UI/Runbooks/RunbooksLibraryView.hpp"
#include "UI/ViewPictures.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using P = RunbookRun::Phase;

// Each command becomes one step with its own new random id, in the order given. Steps are
// addressed by that id (see `removeStep`), so two runbooks built from the same commands share no
// step ids.
Runbook named(std::string name, std::vector<std::string> commands, std::optional<std::string> description = {}) {
  Runbook r;
  r.name = std::move(name);
  r.description = std::move(description);
  for (auto& c : commands) r.steps.push_back({Uuid::random(), std::move(c)});
  return r;
}

// `dir_` must stay declared before `pane_`, which takes its path while being built. Views made in
// a test body are locals, so they go before the model and the store they refer to.
class RunbookViews : public ::testing::Test {
 protected:
  RunbookViews() : pane_(dir_.path(), SafetyProfile::personal) {}
  InputModel& model() { return pane_.model(); }
  testing::TempDir dir_;
  testing::ModelPane pane_;
  RunbookStore store_;
};

TEST_F(RunbookViews, EditorAddsANewDraftAndUpdatesAStoredOne) {
  // A blank name, a white-space step, and one variable written both as `{{ base }}` and
  // `{{base}}`: the variables label names it once and leaves out `step1.output`.
  RunbookEditorView fresh(store_, named("  ", {"git checkout {{ base }}", " \t", "echo {{base}} {{step1.output}}"}));
  EXPECT_EQ(fresh.titleLabel()->text(), "New runbook");
  EXPECT_FALSE(fresh.saveButton()->isEnabled()) << "a blank name cannot be saved";
  EXPECT_EQ(fresh.variablesLabel()->text(), "Variables: {{base}}");
  // Selecting first makes the typed text replace the two spaces; otherwise they would stay in the
  // name and the exact comparison after the save would fail.
  fresh.nameField()->selectAll();
  QTest::keyClicks(fresh.nameField(), " Deploy ");
  EXPECT_TRUE(fresh.saveButton()->isEnabled());
  fresh.addStep();
  // Three steps from the draft, the blank one included, plus the one just added. The save drops
  // both blank ones, so four fields become two commands.
  EXPECT_EQ(fresh.stepFields().size(), 4);
  testing::savePicture(fresh, "runbook-editor");
  fresh.saveButton()->click();
  ASSERT_EQ(store_.runbooks().size(), 1u);
  // A copy, so its id and step ids can still be used after the store changes below.
  const Runbook saved = store_.runbooks()[0];
  // A name of nothing but spaces is refused, yet an accepted one is stored as typed, outer spaces
  // included.
  EXPECT_EQ(saved.name, " Deploy ");
  EXPECT_EQ(saved.commands(), (std::vector<std::string>{"git checkout {{ base }}", "echo {{base}} {{step1.output}}"}));

  // With a second entry in the store, the checks below can tell an update in place (still two
  // entries, the edited one first) from an entry added again or moved.
  store_.add(named("Other", {"make"}));
  RunbookEditorView existing(store_, saved);
  EXPECT_EQ(existing.titleLabel()->text(), "Edit runbook");
  QTest::keyClicks(existing.descriptionField(), "Ship it");
  // Takes the step's id, not its row. It removes the `git checkout` step, so one of the two saved
  // steps is left.
  existing.removeStep(saved.steps[0].id);
  existing.save();
  ASSERT_EQ(store_.runbooks().size(), 2u);
  EXPECT_EQ(store_.runbooks()[0].description, "Ship it");
  EXPECT_EQ(store_.runbooks()[0].steps.size(), 1u);
}

// A save the disk refuses keeps the editor open with the reason and the
// change in the list; once the disk takes it, Save writes and closes, and
// the new runbook is not added twice.
TEST_F(RunbookViews, AFailedSaveKeepsTheEditorOpenWithTheReason) {
  const auto file = dir_.path() / "runbooks.json";
  std::filesystem::create_directory(file);  // stands where the file must go
  store_.setAutosaveURL(file);
  RunbookEditorView editor(store_, named("Deploy", {"make deploy"}));
  editor.show();
  editor.saveButton()->click();
  EXPECT_TRUE(editor.isVisible());
  // A QDialog's result is Rejected until it is accepted, so this shows that Save did not accept
  // the dialog; the visibility check above shows that it was not closed.
  EXPECT_EQ(editor.result(), QDialog::Rejected);
  EXPECT_TRUE(editor.saveErrorLabel()->isVisibleTo(&editor));
  EXPECT_TRUE(editor.saveErrorLabel()->text().startsWith("Couldn\u2019t save the runbook \u2014 "))
      << editor.saveErrorLabel()->text().toStdString();
  // The store holds the runbook in memory although the write failed, so the second Save has to
  // find it there instead of adding another.
  ASSERT_EQ(store_.runbooks().size(), 1u);
  testing::savePicture(editor, "runbook-editor-save-failed");

  // This can remove the folder because it is empty.
  std::filesystem::remove(file);
  editor.saveButton()->click();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  EXPECT_FALSE(store_.saveProblem());
  EXPECT_EQ(store_.runbooks().size(), 1u);
  // Read from the disk, since the store's own list held the runbook even while saving failed.
  EXPECT_NE(testing::readFile(file).find("make deploy"), std::string::npos);
}

TEST_F(RunbookViews, LibraryListsAndManagesTheStore) {
  std::vector<std::string> ran;
  // The callback only notes the name, so pressing Run starts nothing here.
  RunbooksLibraryView library(store_, [&](const Runbook& r) { ran.push_back(r.name); });
  // The library has not been shown yet, and `isVisible` is false for any child of an unshown
  // window. `isHidden` gives the label's own state.
  EXPECT_FALSE(library.emptyLabel()->isHidden());
  EXPECT_EQ(library.emptyLabel()->text(),
            "No runbooks yet. Create one, or use \u201CSave as runbook\u201D from history.");
  // Only a count of one takes the singular, so zero reads "0 steps". The description follows the
  // dot only when there is one.
  EXPECT_EQ(RunbooksLibraryView::detailLine(named("a", {"x"})), "1 step");
  EXPECT_EQ(RunbooksLibraryView::detailLine(named("a", {})), "0 steps");
  EXPECT_EQ(RunbooksLibraryView::detailLine(named("a", {"x", "y", "z"}, "Ship")), "3 steps \u00B7 Ship");

  // Nothing is called on the library after this: it has to notice the store's change by itself.
  store_.add(named("Deploy", {"make", "make deploy"}, "Ship"));
  EXPECT_EQ(library.list()->count(), 1);
  EXPECT_TRUE(library.emptyLabel()->isHidden());
  // Finds a button by its tooltip within one row's widget. The row is looked up at every press,
  // because the list changes between presses, and the search ends with the click, because that
  // click may remove the row it came from.
  const auto press = [&](int row, const QString& help) {
    for (auto* b : library.list()->itemWidget(library.list()->item(row))->findChildren<QAbstractButton*>())
      if (b->toolTip() == help) return b->click();
    // Reached only when no button matched. FAIL returns from the lambda alone, so the test carries
    // on after it.
    FAIL() << help.toStdString();
  };
  press(0, "Duplicate");
  ASSERT_EQ(store_.runbooks().size(), 2u);
  EXPECT_EQ(store_.runbooks()[1].name, "Deploy copy");
  EXPECT_EQ(library.list()->count(), 2);
  // Row 1 is the copy, which leaves "Deploy" in row 0 for the Run press at the end.
  press(1, "Delete");
  EXPECT_EQ(store_.runbooks().size(), 1u);
  library.newRunbook();
  ASSERT_TRUE(library.editor());
  // The new runbook exists only as the editor's draft, already named and with one step, until it
  // is saved. That is why rejecting the editor leaves the count at one.
  EXPECT_EQ(library.editor()->draft().name, "New runbook");
  EXPECT_EQ(library.editor()->draft().steps.size(), 1u);
  library.editor()->reject();
  EXPECT_EQ(store_.runbooks().size(), 1u) << "leaving the editor adds nothing";
  testing::savePicture(library, "runbooks-library");
  press(0, "Run");
  EXPECT_EQ(ran, std::vector<std::string>{"Deploy"});
}

// A delete or duplicate the disk refuses is said in the library, the list
// keeps the change, and Try Again writes it once the obstacle is gone.
TEST_F(RunbookViews, LibrarySaysAFailedDeleteOrDuplicateAndTriesAgain) {
  // Both actions are pressed on row 0, "Deploy", with "Check" below it. Delete therefore leaves
  // "Check", while Duplicate puts "Deploy copy" at the end, not next to its source.
  struct Case {
    const char* action;
    std::function<void(const std::filesystem::path&)> block;
    std::string refusal;
    std::vector<std::string> names;  // the list after the action
  };
  const Case cases[] = {
      {"Delete",
       [&](const std::filesystem::path& file) {
         // The link's target exists and holds a valid empty list, so the refusal is about the link
         // itself and not about a missing or unreadable target.
         testing::writeFile(dir_.path() / "elsewhere.json", "[]");
         std::filesystem::create_symlink(dir_.path() / "elsewhere.json", file);
       },
       "is a symbolic link",
       {"Check"}},
      {"Duplicate",
       [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
       "is a folder",
       {"Deploy", "Check", "Deploy copy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const auto file = dir_.path() / (std::string(c.action) + ".json");
    // A store and a file for each case, so a failure left by one cannot show up in the next.
    RunbookStore store;
    store.setAutosaveURL(file);
    store.add(named("Deploy", {"make deploy"}));
    store.add(named("Check", {"make check"}));
    // Both adds reached the disk, so the problem seen later comes from the obstacle.
    ASSERT_FALSE(store.saveProblem());
    RunbooksLibraryView library(store, {});
    library.show();
    EXPECT_FALSE(library.saveErrorLabel()->isVisible());
    // The adds above have written this file, and neither a link nor a folder can be created where
    // a file already stands.
    std::filesystem::remove(file);
    c.block(file);

    for (auto* b : library.list()->itemWidget(library.list()->item(0))->findChildren<QAbstractButton*>())
      if (b->toolTip() == c.action) b->click();
    std::vector<std::string> names;
    for (const auto& r : store.runbooks()) names.push_back(r.name);
    EXPECT_EQ(names, c.names) << "the change stays in the list";
    EXPECT_TRUE(library.isVisible());
    EXPECT_TRUE(library.saveErrorLabel()->isVisible());
    EXPECT_TRUE(library.tryAgainButton()->isVisible());
    const std::string said = library.saveErrorLabel()->text().toStdString();
    EXPECT_TRUE(said.starts_with("Couldn\u2019t save the runbooks \u2014 ")) << said;
    EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
    // Catches a doubled full stop where the reason is joined to the sentence around it.
    EXPECT_EQ(said.find(".."), std::string::npos) << said;
    testing::savePicture(library, std::string("runbooks-library-") + c.action + "-failed");

    // Still blocked: the notice stays.
    library.tryAgainButton()->click();
    EXPECT_TRUE(library.saveErrorLabel()->isVisible());
    // Removes the link and not its target, or the folder, which is empty.
    std::filesystem::remove(file);
    library.tryAgainButton()->click();
    EXPECT_FALSE(library.saveErrorLabel()->isVisible());
    EXPECT_FALSE(store.saveProblem());
    // A second store loads the file, so the names compared are those on the disk and not those
    // still in the first store's memory.
    RunbookStore reread;
    reread.load(file);
    std::vector<std::string> written;
    for (const auto& r : reread.runbooks()) written.push_back(r.name);
    EXPECT_EQ(written, c.names);
  }
}

TEST_F(RunbookViews, RunSheetFillsInValuesAsWordsAndWarnsAboutDestructiveSteps) {
  RunbookRunSheet sheet(named("Clean", {"echo {{dir}}", "rm -rf {{dir}}", "cat {{step1.output}}", "echo {{dir}}"}),
                        model());
  ASSERT_EQ(sheet.variableFields().size(), 1) << "one field per name; a step output is no variable";
  EXPECT_EQ(sheet.planHeading()->text(), "Plan \u00B7 4 steps");
  EXPECT_FALSE(sheet.outputNote()->isHidden());
  EXPECT_FALSE(sheet.dangerSection()->isHidden());
  // The space is the point of this value: it has to reach the shell as one word, so each place
  // that uses it gets `'build out'` in quotes. `{{step1.output}}` is left as it stands, and the
  // output note is shown for it.
  QTest::keyClicks(sheet.variableFields()[0], "build out");
  EXPECT_EQ(sheet.substitutedCommands(), (std::vector<std::string>{"echo 'build out'", "rm -rf 'build out'",
                                                                   "cat {{step1.output}}", "echo 'build out'"}));
  EXPECT_TRUE(sheet.hasDangerousStep());
  testing::savePicture(sheet, "runbook-run-sheet");
  // Hands the model the filled-in commands, not the templates, as the check of `commands[0]`
  // shows.
  sheet.stepThroughButton()->click();
  ASSERT_TRUE(model().runbook());
  EXPECT_TRUE(model().runbook()->stepThrough);
  EXPECT_EQ(model().runbook()->commands[0], "echo 'build out'");
  EXPECT_TRUE(model().runbook()->phase.is<P::AwaitingStep>()) << "a step-through run waits before its first step";

  // The model still holds the run started above. This sheet is only looked at, to show that
  // without a destructive step or a variable neither section appears.
  RunbookRunSheet safe(named("Safe", {"echo hi"}), model());
  EXPECT_TRUE(safe.dangerSection()->isHidden());
  EXPECT_TRUE(safe.variableFields().isEmpty());
}

// Each step carries the gate's risk for its own command; while the input
// line holds no proposal the badge shows the tier without a forecast, and its
// popover lists the step's findings.
TEST_F(RunbookViews, RunSheetStepsCarryTheirRiskBadges) {
  // The command is only assessed: this test never starts the run, so the path need not exist.
  const std::string target = (dir_.path() / "cache").string();
  RunbookRunSheet sheet(named("Clean", {"echo hi", "rm -rf " + target}), model());
  sheet.resize(600, 520);
  sheet.show();
  // `badges[i]` is compared with `rows[i]` below, so the test relies on the badges being found in
  // step order.
  const auto badges = sheet.findChildren<RiskBadge*>();
  ASSERT_EQ(badges.size(), 2);
  // Asked of the same model as the sheet, so the popover is compared with the current finding and
  // not with a fixed text. The check that follows guards the later call to `front()`.
  const RiskAssessment deletion = model().assess("rm -rf " + target);
  ASSERT_FALSE(deletion.findings.empty());
  struct Row {
    std::string label;
    std::string blurb;
  };
  const Row rows[2] = {{"Safe", "Looks safe to run."},
                       {"Destructive", "Deletes or overwrites data. Runs when you press Return."}};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(badges[i]->style()) << i;
    EXPECT_EQ(badges[i]->style()->label, rows[i].label);
    EXPECT_EQ(badges[i]->style()->blurb, rows[i].blurb);
    EXPECT_EQ(badges[i]->toolTip().toStdString(), rows[i].label + " \u2014 click for details");
  }
  QTest::mouseClick(badges[1], Qt::LeftButton);
  ASSERT_TRUE(badges[1]->popover());
  const auto texts = badges[1]->popover()->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), deletion.findings.front()), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "[Explain in detail]"), texts.end());
  testing::savePicture(sheet, "runbook-run-sheet-badges");
  badges[1]->popover()->close();
}

// The pane may close while its run sheet is open: the badges let go of its
// model, and an open popover closes with it.
TEST_F(RunbookViews, RunSheetBadgesOutliveThePanesModel) {
  testing::TempDir other;
  // Held by pointer so that it can end before the sheet does, which the fixture's own pane cannot.
  // Its folder is declared first and outlives both.
  auto pane = std::make_unique<testing::ModelPane>(other.path(), SafetyProfile::personal);
  RunbookRunSheet sheet(named("Clean", {"rm -rf " + (other.path() / "x").string()}), pane->model());
  sheet.show();
  auto* badge = sheet.findChildren<RiskBadge*>().value(0);
  ASSERT_TRUE(badge);
  QTest::mouseClick(badge, Qt::LeftButton);
  // A QPointer becomes null when its object is deleted, so the check below can accept either a
  // deleted popover or one that is merely closed.
  QPointer<RiskPopover> popover = badge->popover();
  ASSERT_TRUE(popover);
  pane.reset();
  QApplication::processEvents();
  EXPECT_TRUE(badge->isHidden());
  EXPECT_TRUE(!popover || !popover->isVisible());
  // A click that still reaches the hidden badge must not open a popover, as there is no model left
  // behind it.
  QTest::mouseClick(badge, Qt::LeftButton);
  EXPECT_FALSE(badge->popover() && badge->popover()->isVisible());
}

TEST_F(RunbookViews, BarFollowsTheRunAndItsButtonsDriveIt) {
  RunbookBar bar(model());
  EXPECT_TRUE(bar.isHidden()) << "no run, no bar";
  // Dry Run refuses the start outright: the model keeps no run and leaves a notice instead.
  model().setDryRun(true);
  model().startRunbook("Checks", {"true"}, true, false);
  EXPECT_FALSE(model().runbook());
  ASSERT_TRUE(model().notice());
  EXPECT_EQ(model().notice()->text, "Turn off Dry Run to run a runbook.");
  model().setDryRun(false);
  // Commands of nothing but white space do not count, so two of them are the same as none. The new
  // notice takes the place of the Dry Run one.
  model().startRunbook("Checks", {" ", "\n"}, true, false);
  EXPECT_EQ(model().notice()->text, "This runbook has no commands to run.");

  model().startRunbook("Checks", {"true", "false"}, true, false);
  bar.show();
  ASSERT_FALSE(bar.isHidden());
  EXPECT_EQ(bar.nameLabel()->text(), "Checks");
  EXPECT_EQ(bar.stepLabel()->text(), "true");
  // The run is waiting before its first step, so it can be run or skipped; nothing has failed, so
  // there is nothing to retry.
  EXPECT_FALSE(bar.runStepButton()->isHidden());
  EXPECT_FALSE(bar.skipButton()->isHidden());
  EXPECT_TRUE(bar.retryButton()->isHidden());
  EXPECT_EQ(bar.trailingButton()->text(), "Abort");
  // Skipping leaves a result marked as skipped for `true`, and the bar moves on to `false`.
  bar.skipButton()->click();
  EXPECT_EQ(model().runbook()->results.size(), 1u);
  EXPECT_TRUE(model().runbook()->results[0].skipped);
  EXPECT_EQ(bar.stepLabel()->text(), "false");
  testing::savePicture(bar, "runbook-bar");
  // One button with two jobs. During the run it aborts, and the model keeps the aborted run so the
  // bar can show how it ended; the next click dismisses it, which clears the run and hides the
  // bar.
  bar.trailingButton()->click();
  EXPECT_TRUE(model().runbook()->phase.is<P::Aborted>());
  EXPECT_TRUE(bar.statusLabel()->text().endsWith("Aborted."));
  EXPECT_EQ(bar.trailingButton()->text(), "Dismiss");
  bar.trailingButton()->click();
  EXPECT_FALSE(model().runbook());
  EXPECT_TRUE(bar.isHidden());
}

}  // namespace
}  // namespace korvex
