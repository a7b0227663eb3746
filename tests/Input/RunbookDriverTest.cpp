// The runbook driver on a real bash: a confirmation asked for a step is
// bound to that step of that run; answered after the run moved on, it runs
// nothing and says so.
#include "Input/RunbookDriver.hpp"

#include "Input/RunDriverTest.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using P = RunbookRun::Phase;

class RunbookDriverTest : public testing::RunDriverTest {
 protected:
  // A pane whose one-step runbook waits in the gate's confirmation.
  std::unique_ptr<testing::ModelPane> paneAskingToConfirm() {
    auto pane = startedPane();
    pane->model().startRunbook("Clean", {"rm -rf victim"}, true, false);
    EXPECT_TRUE(pane->model().runbook() && pane->model().runbook()->phase.is<P::AwaitingStep>());
    pane->model().confirmRunbookStep();
    EXPECT_TRUE(pane->model().pendingConfirmation());
    return pane;
  }
};

TEST_F(RunbookDriverTest, AConfirmationAnsweredAfterItsRunEndedRunsNothing) {
  for (const bool safer : {false, true}) {
    SCOPED_TRACE(safer ? "the safer alternative" : "confirmed");
    auto pane = paneAskingToConfirm();
    ASSERT_TRUE(pane->model().pendingConfirmation());
    const auto pending = *pane->model().pendingConfirmation();
    ASSERT_TRUE(std::holds_alternative<InputModel::ConfirmationOrigin::RunbookStep>(pending.origin.value));
    pane->model().abortRunbook();
    ASSERT_TRUE(pane->model().runbook()->phase.hasEnded());

    ASSERT_TRUE(!safer || pending.suggestion);
    if (safer)
      pane->model().useSaferAlternative(pending.id);
    else
      pane->model().confirmPending(pending.id);
    ASSERT_TRUE(pane->model().notice());
    EXPECT_EQ(pane->model().notice()->text, "That runbook step is no longer the one waiting — nothing ran.");
    EXPECT_FALSE(pane->model().pendingConfirmation());
    pane->pump(500ms);
    EXPECT_TRUE(victimStands());
    EXPECT_TRUE(pane->auditDecisions("rm -rf victim").empty());
  }
}

TEST_F(RunbookDriverTest, ACancelledStepWaitsOnItsRunAndALateCancelOnlySaysCancelled) {
  auto pane = paneAskingToConfirm();
  ASSERT_TRUE(pane->model().pendingConfirmation());
  pane->model().cancelPending(pane->model().pendingConfirmation()->id);
  EXPECT_EQ(pane->model().notice()->text, "Step cancelled — run it, skip, or abort.");
  ASSERT_TRUE(pane->model().runbook()->phase.is<P::AwaitingStep>());

  // Asked again, then the run ends before the answer.
  pane->model().confirmRunbookStep();
  ASSERT_TRUE(pane->model().pendingConfirmation());
  const Uuid id = pane->model().pendingConfirmation()->id;
  pane->model().abortRunbook();
  pane->model().cancelPending(id);
  EXPECT_EQ(pane->model().notice()->text, "Cancelled.");
  EXPECT_TRUE(victimStands());
}

}  // namespace
}  // namespace korvex
