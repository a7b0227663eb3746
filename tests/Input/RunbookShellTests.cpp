// Runbook runs on real bash, zsh and fish: each step takes the exit of its
// own command, a later step gets an earlier one's output as one quoted word
// and waits for the user first, and a failed step pauses the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Command/Runbooks/RunbookRun.hpp"
#include "Input/ModelPane.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using P = RunbookRun::Phase;

class EachShellRunbook : public ::testing::TestWithParam<const char*> {
 public:
  EachShellRunbook() : scoped_(home_.path()) {
    const auto runtime = home_.path() / "run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    stdfs::create_directories(work());
  }
  ~EachShellRunbook() override { ::unsetenv("XDG_RUNTIME_DIR"); }

 protected:
  stdfs::path work() const { return stdfs::canonical(home_.path()) / "work"; }

  std::unique_ptr<testing::ModelPane> startedPane() {
    auto pane = std::make_unique<testing::ModelPane>(work(), SafetyProfile::personal,
                                                     std::string("/usr/bin/") + GetParam());
    pane->start();
    EXPECT_TRUE(pane->ready());
    return pane;
  }
  static const RunbookRun& run(testing::ModelPane& pane) { return *pane.model().runbook(); }
  static bool waitsOnTheUser(testing::ModelPane& pane) {
    return pane.until(
        [&] {
          const auto& r = pane.model().runbook();
          return r && !r->phase.is<P::Running>();
        },
        60s);
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
};

TEST_P(EachShellRunbook, ThreeStepsEachTakeTheirOwnExit) {
  auto pane = startedPane();
  pane->model().startRunbook("Three", {"echo first-output", "  echo {{step1.output}} > got.txt\n", "sh -c 'exit 3'"},
                             false, false);
  // Step 1 runs on its own; step 2 was changed by step 1's output, so it
  // waits for the user.
  ASSERT_TRUE(waitsOnTheUser(*pane));
  ASSERT_TRUE(run(*pane).phase.is<P::AwaitingStep>());
  ASSERT_EQ(run(*pane).results.size(), 1u);
  EXPECT_EQ(run(*pane).results[0].exitCode, 0);
  ASSERT_TRUE(run(*pane).stepOutputs.contains(1));
  EXPECT_NE(run(*pane).stepOutputs.at(1).find("first-output"), std::string::npos);

  pane->model().confirmRunbookStep();
  ASSERT_TRUE(waitsOnTheUser(*pane));
  EXPECT_EQ(run(*pane).commands[1], "echo 'first-output' > got.txt");
  EXPECT_EQ(testing::readFile(work() / "got.txt"), "first-output\n");
  ASSERT_TRUE(run(*pane).phase.is<P::PausedOnFailure>());
  ASSERT_EQ(run(*pane).results.size(), 3u);
  EXPECT_EQ(run(*pane).results[1].exitCode, 0);
  EXPECT_EQ(run(*pane).results[2].exitCode, 3);
  ASSERT_TRUE(pane->model().offer());
  EXPECT_TRUE(std::holds_alternative<InputModel::CommandOffer::Fix>(pane->model().offer()->value));
  EXPECT_EQ(pane->auditDecisions("echo first-output").size(), 1u);

  // An exit while the run waits is not the run's.
  pane->type("false");
  ASSERT_TRUE(pane->until([&] { return pane->finishes >= 4; }, 60s));
  EXPECT_EQ(run(*pane).results.size(), 3u);

  // A fix submitted while paused replaces the failed step and runs.
  pane->model().loadCommand("sh -c 'exit 0'");
  pane->model().submit();
  ASSERT_TRUE(pane->until([&] { return run(*pane).phase.hasEnded(); }, 60s));
  EXPECT_EQ(run(*pane).phase, P{P::Finished{"Runbook \u201CThree\u201D finished \u2014 3 steps run."}});
  EXPECT_EQ(run(*pane).commands[2], "sh -c 'exit 0'");
}

TEST_P(EachShellRunbook, AnotherCommandsExitIsNotTheSteps) {
  auto pane = startedPane();
  // The user's command is still running when the step is written: its exit
  // comes first and belongs to it, not to the step.
  pane->type("sleep 1; false");
  ASSERT_TRUE(pane->until([&] { return pane->starts >= 1; }, 60s));
  pane->model().startRunbook("One", {"true"}, false, false);
  ASSERT_TRUE(pane->until([&] { return run(*pane).phase.hasEnded(); }, 60s));
  ASSERT_EQ(run(*pane).results.size(), 1u);
  EXPECT_EQ(run(*pane).results[0].exitCode, 0);
  EXPECT_TRUE(run(*pane).phase.is<P::Finished>());
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShellRunbook, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace korvex
