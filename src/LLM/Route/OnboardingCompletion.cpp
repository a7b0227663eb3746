/*
 * Pure decisions for leaving the first-run sheet: setupFlag builds on leavesSetupUnverified, and
 * the other two rules stand alone.
 */
#include "LLM/Route/OnboardingCompletion.hpp"

namespace korvex {

bool OnboardingExitRule::leavesSetupUnverified(OnboardingExit exit, bool activeConnectionAnswered) {
  return exit == OnboardingExit::skip || !activeConnectionAnswered;
}

bool OnboardingExitRule::setupFlag(OnboardingExit after, bool wasSet, bool activeConnectionAnswered, bool firstRun,
                                   bool connectionChangedInSheet) {
  const bool unverified = leavesSetupUnverified(after, activeConnectionAnswered);
  if (firstRun) return unverified;
  // An unverified exit on a later visit leaves a clear flag clear if the connection wasn't
  // changed, while a verified exit clears a raised flag.
  return unverified && (wasSet || connectionChangedInSheet);
}

OnboardingCompletion OnboardingCompletionRule::decide(LLMProviderFactory::ProviderType providerType,
                                                      bool installInFlight) {
  using LLMProviderFactory::ProviderType;
  // This must come before the engine checks, or an Ollama install in flight would give
  // recheckOllama.
  if (installInFlight) return OnboardingCompletion::none;
  if (providerType == ProviderType::ollama) return OnboardingCompletion::recheckOllama;
  if (providerType == ProviderType::mlx) return OnboardingCompletion::recheckMLX;
  return OnboardingCompletion::none;
}

LocalAIRowState LocalAIRowStateRule::resolve(std::optional<bool> reachable, bool installed) {
  // An absent probe result counts as unreachable, so the choice falls to installed.
  if (reachable.value_or(false)) return LocalAIRowState::reuse;
  return installed ? LocalAIRowState::startInstalled : LocalAIRowState::confirmDownload;
}

}  // namespace korvex
