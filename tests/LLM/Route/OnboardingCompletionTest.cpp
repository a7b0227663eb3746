/*
 * Covers three decisions around finishing onboarding: whether setup still counts as unfinished
 * once the sheet closes, whether a local engine is checked again, and what the local AI row does
 * next. The rules are called with plain values and compared with expected results, so the tests
 * share no state and need no order.
 */
#include "LLM/Route/OnboardingCompletion.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using T = LLMProviderFactory::ProviderType;

TEST(OnboardingDecisionsTest, LeavingTheSheetSetsTheSetupFlag) {
  struct Case {
    OnboardingExit exit;
    // The rows fill these in this order, which differs from setupFlag, where wasSet comes before
    // answered.
    bool answered, firstRun, wasSet, changed;
    bool flag;
  };
  const auto skip = OnboardingExit::skip, go = OnboardingExit::getStarted, sample = OnboardingExit::trySample;
  // Skipping counts as unverified even when the connection answered, so an answered skip sets the
  // flag on a first run. On a later visit the same skip leaves it clear if wasSet and changed are
  // both false.
  for (const auto& c : std::vector<Case>{
           // A first run: unverified alone decides.
           {skip, true, true, false, false, true},
           {skip, false, true, true, true, true},
           {go, false, true, false, false, true},
           {go, true, true, true, true, false},
           {sample, true, true, true, false, false},
           // A later visit raises the flag only when it was set or the connection changed.
           {skip, true, false, true, false, true},
           {skip, false, false, false, true, true},
           {skip, true, false, false, false, false},
           {go, false, false, true, false, true},
           {sample, false, false, false, true, true},
           {go, false, false, false, false, false},
           // An answered connection always clears it.
           {go, true, false, true, true, false},
           {sample, true, false, true, false, false},
       }) {
    EXPECT_EQ(OnboardingExitRule::setupFlag(c.exit, c.wasSet, c.answered, c.firstRun, c.changed), c.flag)
        << int(c.exit) << c.answered << c.firstRun << c.wasSet << c.changed;
  }
  EXPECT_TRUE(OnboardingExitRule::leavesSetupUnverified(skip, true));
  EXPECT_FALSE(OnboardingExitRule::leavesSetupUnverified(go, true));
  EXPECT_TRUE(OnboardingExitRule::leavesSetupUnverified(sample, false));
}

TEST(OnboardingDecisionsTest, CompletionRechecksTheLocalEngineUnlessAnInstallRuns) {
  // Walking the whole provider list means a newly added type is expected to give none until a
  // recheck is named for it here.
  for (T type : LLMProviderFactory::allProviderTypes) {
    const auto expected = type == T::ollama ? OnboardingCompletion::recheckOllama
                          : type == T::mlx  ? OnboardingCompletion::recheckMLX
                                            : OnboardingCompletion::none;
    EXPECT_EQ(OnboardingCompletionRule::decide(type, false), expected) << LLMProviderFactory::toString(type);
    EXPECT_EQ(OnboardingCompletionRule::decide(type, true), OnboardingCompletion::none);
  }
}

TEST(OnboardingDecisionsTest, TheLocalRowReusesStartsOrAsksBeforeDownloading) {
  EXPECT_EQ(LocalAIRowStateRule::resolve(true, false), LocalAIRowState::reuse);
  EXPECT_EQ(LocalAIRowStateRule::resolve(true, true), LocalAIRowState::reuse);
  EXPECT_EQ(LocalAIRowStateRule::resolve(false, true), LocalAIRowState::startInstalled);
  // An unknown first answer is treated like false, so the row does not offer reuse on a guess; the
  // second argument then chooses between starting and asking.
  EXPECT_EQ(LocalAIRowStateRule::resolve(std::nullopt, true), LocalAIRowState::startInstalled);
  EXPECT_EQ(LocalAIRowStateRule::resolve(false, false), LocalAIRowState::confirmDownload);
  EXPECT_EQ(LocalAIRowStateRule::resolve(std::nullopt, false), LocalAIRowState::confirmDownload);
}

}  // namespace
}  // namespace korvex
