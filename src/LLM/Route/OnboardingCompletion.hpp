#pragma once
// The decisions around the first-run sheet, each a rule over plain values:
// how leaving the sheet marks AI set-up as unfinished, which local engine is
// looked at again once onboarding completes, and what the local door's
// primary action does.

#include <optional>

#include "Connections/ProviderType.hpp"

namespace korvex {

enum class OnboardingExit { skip, getStarted, trySample };
enum class OnboardingCompletion { none, recheckOllama, recheckMLX };
enum class LocalAIRowState { reuse, startInstalled, confirmDownload };

namespace OnboardingExitRule {
// Skipping always leaves set-up unverified; the other exits only when the
// chosen connection never answered.
bool leavesSetupUnverified(OnboardingExit exit, bool activeConnectionAnswered);
// The new value of the set-up-unfinished flag. A later visit raises it only
// when it was raised already or the connection changed in the sheet.
bool setupFlag(OnboardingExit after, bool wasSet, bool activeConnectionAnswered, bool firstRun,
               bool connectionChangedInSheet);
}  // namespace OnboardingExitRule

namespace OnboardingCompletionRule {
// A running install brings its engine up by itself: nothing to re-check.
OnboardingCompletion decide(LLMProviderFactory::ProviderType providerType, bool installInFlight);
}  // namespace OnboardingCompletionRule

namespace LocalAIRowStateRule {
// `reachable` is absent before the first probe.
LocalAIRowState resolve(std::optional<bool> reachable, bool installed);
}  // namespace LocalAIRowStateRule

}  // namespace korvex
