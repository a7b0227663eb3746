/*
 * Decides what the local AI pill shows and supplies the wording of the set-up nudge. resolve()
 * reduces the inputs to one of three states, and label() turns that state into text, with no text
 * for the hidden one. The nudge's functions choose among fixed sentences.
 */
#include "UI/Models/BootstrapPillState.hpp"

#include <algorithm>
#include <cmath>

namespace korvex {

BootstrapPillState BootstrapPillState::resolve(std::optional<double> progress,
                                               std::optional<CatalogFailureKind> failureKind, bool onboardingVisible,
                                               bool setupNudgeVisible, bool providerIsOllama) {
  // Onboarding hides the pill even while a download reports progress.
  if (onboardingVisible) return {Hidden{}};
  if (!progress) {
    // A failure shows only for the Ollama provider, and gives way to the set-up nudge when that is
    // visible. Running progress is handled below and takes precedence over an old failure.
    if (providerIsOllama && failureKind && !setupNudgeVisible) return {Failed{}};
    return {Hidden{}};
  }
  // The NaN test comes first because clamp would pass NaN through to lround, which has no defined
  // result for it. For example, 0.426 gives 43 and 1.7 gives 100.
  const double fraction = std::isnan(*progress) ? 0.0 : std::clamp(*progress, 0.0, 1.0);
  return {Progress{static_cast<int>(std::lround(fraction * 100))}};
}

std::optional<std::string> BootstrapPillState::label() const {
  if (const auto* p = std::get_if<Progress>(&value))
    return "Setting up local AI\u2026 " + std::to_string(p->percent) + "%";
  if (std::holds_alternative<Failed>(value)) return "Local AI setup didn't finish";
  return std::nullopt;
}

namespace SetupNudgePresentation {

std::string label(bool aiSetupIncomplete) { return aiSetupIncomplete ? "Check AI setup" : "Set up local AI"; }

// `missing` matters only when the set-up is incomplete; otherwise the text takes the engine to be
// missing, since that is the other reason the nudge is shown.
std::string help(bool incomplete, bool missing, bool opensSettingsAI) {
  if (!opensSettingsAI) {
    if (!incomplete) return "Local AI is selected but no engine is installed. Click to set it up.";
    if (missing)
      return "Local AI is selected but no engine is installed, so AI setup isn't verified yet. Click to set it up.";
    return "AI setup isn't verified yet. Click to open setup, then choose Try a sample to check it, or click Check in "
           "Settings \u25b8 AI.";
  }
  if (!incomplete)
    return "MLX (managed) is selected but its engine isn\u2019t running. Click to open Settings \u25b8 AI and start it.";
  if (missing)
    return "MLX (managed) is selected but its engine isn\u2019t running, so AI setup isn\u2019t verified yet. Click to "
           "open Settings \u25b8 AI and start it.";
  return "AI setup isn\u2019t verified yet. Click to open Settings \u25b8 AI, then click Check.";
}

}  // namespace SetupNudgePresentation

}  // namespace korvex
