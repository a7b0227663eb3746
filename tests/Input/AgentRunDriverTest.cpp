// The agent run driver on a real bash, its model calls replaced: a
// confirmation asked for a step is bound to that step of that run, and a
// step the model proposes after the run was stopped never reaches the card.
#include "Input/AgentRunDriver.hpp"

#include <atomic>
#include <latch>

#include "Input/RunDriverTest.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using RunPhase = AgentRun::Phase;

class AgentRunDriverTest : public testing::RunDriverTest {
 protected:
  // A started pane whose agent asks for no plan.
  std::unique_ptr<testing::ModelPane> agentPane() {
    auto pane = startedPane();
    pane->model().agentPlanRunner = [](const std::string&) { return std::optional<AgentPlan>(); };
    return pane;
  }
};

TEST_F(AgentRunDriverTest, AConfirmationAnsweredAfterTheRunStoppedRunsNothing) {
  auto pane = agentPane();
  pane->model().agentNextStepRunner = [](const std::string&, const std::vector<AIAssist::AgentStep>&) {
    return std::optional(AIAssist::AgentOutcome{AIAssist::AgentOutcome::Command{"rm -rf victim"}});
  };
  pane->model().startAgentRun("clean up", true);
  ASSERT_TRUE(pane->until(
      [&] {
        const auto& run = pane->model().agentRun();
        return run && run->phase.is<RunPhase::AwaitingApproval>();
      },
      60s));
  pane->model().approveAgentStep();
  ASSERT_TRUE(pane->model().pendingConfirmation());
  const auto pending = *pane->model().pendingConfirmation();
  ASSERT_TRUE(std::holds_alternative<InputModel::ConfirmationOrigin::AgentStep>(pending.origin.value));

  pane->model().stopAgent();
  ASSERT_TRUE(pane->model().agentRun()->phase.hasEnded());
  pane->model().confirmPending(pending.id);
  EXPECT_EQ(pane->model().notice()->text, "That step is no longer the one under review — nothing ran.");
  pane->pump(500ms);
  EXPECT_TRUE(victimStands());
  for (const auto& line : pane->auditDecisions("rm -rf victim")) EXPECT_NE(line.decision, "Confirmed & ran");
}

TEST_F(AgentRunDriverTest, AStepProposedAfterTheRunStoppedIsDropped) {
  auto pane = agentPane();
  std::latch asked(1);
  std::latch answer(1);
  pane->model().agentNextStepRunner = [&](const std::string&, const std::vector<AIAssist::AgentStep>&) {
    asked.count_down();
    answer.wait();
    return std::optional(AIAssist::AgentOutcome{AIAssist::AgentOutcome::Command{"rm -rf victim"}});
  };
  pane->model().startAgentRun("clean up", false);
  ASSERT_TRUE(pane->until([&] { return asked.try_wait(); }, 60s));
  pane->model().stopAgent();
  answer.count_down();
  pane->pump(500ms);
  const auto& run = pane->model().agentRun();
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->phase.hasEnded());
  EXPECT_TRUE(run->steps.empty());
  EXPECT_FALSE(run->currentCommand);
  EXPECT_FALSE(pane->model().pendingConfirmation());
  EXPECT_TRUE(victimStands());
}

// Replies that hold no step get one retry; the second ends the run with the
// reason and what the model said, instead of spending every step on it.
TEST_F(AgentRunDriverTest, RepliesWithoutAStepEndTheRunAfterOneRetry) {
  auto pane = agentPane();
  std::atomic<int> asked = 0;
  pane->model().agentNextStepRunner = [&](const std::string&, const std::vector<AIAssist::AgentStep>&) {
    ++asked;
    return std::optional(AIAssist::parseAgent("I would look at the logs first.", true));
  };
  pane->model().startAgentRun("find the fault", false);
  ASSERT_TRUE(pane->until(
      [&] {
        const auto& run = pane->model().agentRun();
        return run && run->phase.hasEnded();
      },
      60s));
  pane->pump(200ms);
  EXPECT_EQ(asked.load(), 2);
  const std::string* summary = pane->model().agentRun()->phase.finishedSummary();
  ASSERT_NE(summary, nullptr);
  EXPECT_NE(summary->find("Reply with COMMAND:"), std::string::npos) << *summary;
  EXPECT_NE(summary->find("I would look at the logs first."), std::string::npos) << *summary;
}

}  // namespace
}  // namespace korvex
