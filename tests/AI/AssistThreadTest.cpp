#include <gtest/gtest.h>

#include "AI/AssistThread.hpp"

namespace korvex {
namespace {

using T = AssistThread;
using Trigger = AssistThread::EscalationTrigger;

T::Turn assistant(AIAssist::Outcome o = AIAssist::ProposedCommand{"ls"}) { return T::AssistantTurn{std::move(o), {}}; }

T thread(int max = 8) { return T(AIAssist::Context{"make", "", 2, "/p", ""}, max); }

TEST(AssistThreadTest, AssistantTurnLimitGrowsOnceAfterEscalation) {
  T t = thread();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(t.append(assistant()));
  EXPECT_TRUE(t.isAtCap());
  EXPECT_FALSE(t.append(assistant()));
  EXPECT_TRUE(t.append(T::EscalationTurn{"Claude"}));
  EXPECT_EQ(t.assistantTurnLimit(), 16);
  EXPECT_FALSE(t.append(T::EscalationTurn{"Again"}));
  EXPECT_TRUE(t.append(assistant()));

  T early = thread();
  for (int i = 0; i < 3; ++i) early.append(assistant());
  early.append(T::EscalationTurn{"X"});
  EXPECT_EQ(early.assistantTurnLimit(), 11);
}

TEST(AssistThreadTest, NeverHoldsMoreThan64Turns) {
  T t = thread();
  for (int i = 0; i < 61; ++i) ASSERT_TRUE(t.append(T::UserTurn{"u"}));
  EXPECT_TRUE(t.escalationHeadroom());
  ASSERT_TRUE(t.append(T::UserTurn{"u"}));
  EXPECT_FALSE(t.escalationHeadroom());
  ASSERT_TRUE(t.append(T::UserTurn{"u"}));
  ASSERT_TRUE(t.append(T::FailureTurn{"f"}));
  EXPECT_EQ(t.turns.size(), 64u);
  EXPECT_FALSE(t.append(T::UserTurn{"65th"}));
  EXPECT_FALSE(t.append(T::EscalationTurn{"x"}));
}

TEST(AssistThreadTest, AttemptKeepsTheLast2000Characters) {
  const std::string exact(2000, 'a');
  EXPECT_EQ(T::Attempt("c", 1, exact).output, exact);
  const std::string over = "H" + std::string(1999, 'b') + "\u00e9";  // 2,001 characters, the last one two bytes
  EXPECT_EQ(T::Attempt("c", 1, over).output, "\u2026(earlier output trimmed)\n" + over.substr(1));
}

TEST(AssistThreadTest, FinishedAttemptsEndOrCountAsFailed) {
  T t = thread();
  EXPECT_EQ(t.endReason(T::AttemptFinished{0}), std::nullopt);  // nothing outstanding
  EXPECT_EQ(t.failedAttemptCount, 0);
  t.noteAttemptLaunched();
  EXPECT_EQ(t.endReason(T::AttemptFinished{std::nullopt}), std::nullopt);  // interrupted: failed
  EXPECT_EQ(t.failedAttemptCount, 1);
  EXPECT_FALSE(t.hasOutstandingAttempt);
  t.noteAttemptLaunched();
  EXPECT_EQ(t.endReason(T::AttemptFinished{0}), T::EndReason::fixed);
  EXPECT_EQ(t.endReason(T::UnrelatedCommandRan{}), T::EndReason::movedOn);
  EXPECT_EQ(t.endReason(T::NewFixRequested{}), T::EndReason::movedOn);
  EXPECT_EQ(t.endReason(T::Dismissed{}), T::EndReason::dismissed);
}

TEST(AssistThreadTest, EscalationTriggerFollowsFailuresAndTheLastReply) {
  struct Case {
    int failures;
    bool lastIsQuestion;
    std::optional<Trigger> trigger;
  };
  const Case cases[] = {
      {0, true, std::nullopt},
      {1, false, std::nullopt},
      {1, true, Trigger::stalled},
      {2, true, Trigger::stalled},
      {2, false, Trigger::repeatedFailure},
  };
  for (const auto& c : cases) {
    T t = thread();
    t.append(c.lastIsQuestion ? assistant(AIAssist::ClarifyingQuestion{"?"}) : assistant());
    t.failedAttemptCount = c.failures;
    EXPECT_EQ(t.escalationTrigger(), c.trigger) << c.failures << c.lastIsQuestion;
  }
  T capped = thread(2);
  capped.append(assistant());
  capped.append(assistant());
  EXPECT_EQ(capped.escalationTrigger(), Trigger::capRescue);
  capped.append(T::EscalationTurn{"x"});
  capped.failedAttemptCount = 5;
  EXPECT_EQ(capped.escalationTrigger(), std::nullopt);
}

}  // namespace
}  // namespace korvex
