// Backup-then-run on real bash, zsh and fish: the backup runs first and only
// its own exit releases the confirmed command; a failed, cancelled or dry-run
// backup leaves the original unrun and back in the bar.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Input/ModelPane.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// Runs the backup-then-run choice against real files. The fixture builds a throwaway home with a
// work folder, and paneConfirming opens a pane there and stops at the open question for rm -rf
// build. Each shell test then passes that question's id to backupThenRunPending and judges the
// outcome from the folders on disk, the notice and the audit records. Waits go through the pane's
// until and pump, because the shell works in its own time. The last test uses a pane that is never
// started.
class EachShellBackup : public ::testing::TestWithParam<const char*> {
 protected:
  EachShellBackup() : scoped_(home_.path()) {
    // The XDG base directory rules want a runtime folder only its owner can enter, hence mode
    // 0700. The variable is set before a test makes its pane.
    const auto runtime = home_.path() / "run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    stdfs::create_directories(work());
  }
  ~EachShellBackup() override { ::unsetenv("XDG_RUNTIME_DIR"); }
  std::string shell() const { return std::string("/usr/bin/") + GetParam(); }
  stdfs::path work() const { return home_.path() / "work"; }

  // A started pane under the work profile, where rm -rf asks first, with
  // rm -rf build waiting for its confirmation.
  std::unique_ptr<testing::ModelPane> paneConfirming() {
    // Returns null when the shell is not ready or no question opened, since gtest's ASSERT macros
    // cannot be used in a function that returns a value; callers assert on the pointer instead.
    auto pane = std::make_unique<testing::ModelPane>(work(), SafetyProfile::work, shell());
    pane->start();
    if (!pane->ready()) return nullptr;
    pane->type("rm -rf build");
    if (!pane->model().pendingConfirmation()) return nullptr;
    return pane;
  }
  void makeBuild() {
    stdfs::create_directories(work() / "build" / "obj");
    testing::writeFile(work() / "build" / "obj" / "a.o", "object");
  }
  // Gives an empty string when there is no notice, so a comparison fails readably instead of
  // dereferencing nothing.
  std::string noticeText(testing::ModelPane& pane) {
    return pane.model().notice() ? pane.model().notice()->text : std::string();
  }

  // Must stay above scoped_: members are built in declaration order, and scoped_ takes this
  // folder's path.
  testing::TempDir home_;
  testing::ScopedHome scoped_;
};

TEST_P(EachShellBackup, BacksUpThenRunsTheConfirmedCommand) {
  makeBuild();
  stdfs::create_directories(work() / "build.bak");  // an earlier backup is never written over
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  // build.bak is taken, so the name moves on to build.bak.1. Copying onto the existing folder
  // would have put the copy inside it, as build.bak/build.
  ASSERT_EQ(model.backupThenRunCommand(), "cp -a -- build build.bak.1");

  model.backupThenRunPending(model.pendingConfirmation()->id);
  EXPECT_TRUE(model.backupThenRunInFlight());
  // Only rm removes build, so its absence shows that both steps went through.
  ASSERT_TRUE(pane->until([&] { return !stdfs::exists(work() / "build"); }));
  EXPECT_EQ(testing::readFile(work() / "build.bak.1" / "obj" / "a.o"), "object");
  EXPECT_TRUE(stdfs::is_empty(work() / "build.bak"));
  EXPECT_FALSE(model.backupThenRunInFlight());
  EXPECT_EQ(noticeText(*pane), "Backed up — running rm -rf build");
  // The folder can vanish before rm's exit is reported, so the exits are awaited before the audit
  // is read.
  ASSERT_TRUE(pane->until([&] { return pane->pipeline().pendingExitCount() == 0; }));
  const auto backup = pane->auditDecisions("cp -a -- build build.bak.1");
  const auto original = pane->auditDecisions("rm -rf build");
  ASSERT_EQ(backup.size(), 1u);
  ASSERT_EQ(original.size(), 1u);
  EXPECT_EQ(backup[0].decision, "Ran");
  EXPECT_EQ(original[0].decision, "Confirmed & ran");
  EXPECT_EQ(pane->auditExit(backup[0].id), 0);
  EXPECT_EQ(pane->auditExit(original[0].id), 0);
  ASSERT_TRUE(pane->idle());
}

TEST_P(EachShellBackup, AFailedBackupStopsTheCommand) {
  // Nothing called build: cp fails, so rm must not run.
  testing::writeFile(work() / "keep", "x");
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  model.backupThenRunPending(model.pendingConfirmation()->id);
  ASSERT_TRUE(pane->until([&] { return !model.backupThenRunInFlight(); }));
  EXPECT_TRUE(noticeText(*pane).starts_with("Backup failed (exit 1) — rm -rf build was NOT run.")) << noticeText(*pane);
  EXPECT_EQ(model.input(), "rm -rf build");
  EXPECT_EQ(model.phase(), InputModel::Phase::proposal);
  // Leaves time for a wrongly released rm to show up in the audit.
  pane->pump(300ms);
  EXPECT_TRUE(pane->auditDecisions("rm -rf build").empty());
  ASSERT_TRUE(pane->idle());
}

TEST_P(EachShellBackup, ACancelledWaitNeverRunsTheCommand) {
  makeBuild();
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  model.backupThenRunPending(model.pendingConfirmation()->id);
  // Cancelling gives up the wait, not the copy: cp still finishes, so build.bak is complete below
  // while build stays.
  model.cancelBackupThenRun();
  EXPECT_EQ(noticeText(*pane), "Stopped waiting for the backup — rm -rf build was NOT run.");
  ASSERT_TRUE(pane->until([&] { return pane->pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane->idle());
  EXPECT_TRUE(stdfs::exists(work() / "build.bak" / "obj" / "a.o"));
  EXPECT_TRUE(stdfs::exists(work() / "build" / "obj" / "a.o"));
  EXPECT_EQ(model.input(), "rm -rf build");
}

TEST_P(EachShellBackup, ADryRunSendsNothing) {
  makeBuild();
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  // Switched on after the question opened, so the mode has to be honoured when the backup is
  // chosen.
  model.setDryRun(true);
  model.backupThenRunPending(model.pendingConfirmation()->id);
  EXPECT_EQ(noticeText(*pane), "🔎 Dry run — not executed: cp -a -- build build.bak, then rm -rf build");
  EXPECT_FALSE(model.backupThenRunInFlight());
  pane->pump(500ms);
  EXPECT_FALSE(stdfs::exists(work() / "build.bak"));
  EXPECT_TRUE(stdfs::exists(work() / "build"));
  EXPECT_TRUE(pane->history().entries().empty());
  // The decision is audited although history stays empty; at(0) throws if the record is absent.
  EXPECT_EQ(pane->auditDecisions("rm -rf build").at(0).decision, "Dry run — not executed");
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShellBackup, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

// A pane whose shell never started knows no folder and sees no exits: no
// backup is offered, and choosing one anyway leaves the confirmation open.
TEST(BackupThenRunTest, NotOfferedWhereTheShellIsUnknown) {
  testing::TempDir dir;
  stdfs::create_directories(dir.path() / "build");
  testing::ModelPane pane(dir.path(), SafetyProfile::work);
  auto& model = pane.model();
  model.setInput("rm -rf build");
  model.submit();
  ASSERT_TRUE(model.pendingConfirmation());
  // The question itself needs no running shell, but the backup offer does.
  EXPECT_EQ(model.backupThenRunCommand(), std::nullopt);
  model.backupThenRunPending(model.pendingConfirmation()->id);
  EXPECT_FALSE(model.backupThenRunInFlight());
  EXPECT_TRUE(model.pendingConfirmation());
  EXPECT_TRUE(pane.history().entries().empty());
}

}  // namespace
}  // namespace korvex
