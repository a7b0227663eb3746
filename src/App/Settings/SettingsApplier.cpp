/*
 * Carries a configuration from the store out to the gate, history, terminals and model route, then
 * tells onChange. updateSettings is the full path, and the settings window reaches it after its
 * hidden values are filled in. The route is changed in place when one exists and otherwise built
 * and adopted. The last applied provider and model are kept here, because the managed-engine
 * decisions compare them with the new ones and so must run before they are overwritten.
 */
#include "App/Settings/SettingsApplier.hpp"

#include <algorithm>

#include "LLM/Engines/MLXEngineRules.hpp"
#include "LLM/Route/AIConnectionIdentity.hpp"

namespace korvex {

SettingsApplier::SettingsApplier(Services services, std::shared_ptr<LLMManager> route)
    : s_(std::move(services)), route_(std::move(route)) {
  const Configuration c = s_.configuration.getConfiguration();
  activeProviderType_ = c.llm.providerType;
  activeModel_ = c.llm.modelIdentifier;
  terminalFontSize_ = c.terminal.fontSize;
}

void SettingsApplier::publish() {
  if (onChange) onChange();
}

Configuration SettingsApplier::carryingUnshownValues(Configuration staged, const Configuration& stored) {
  staged.terminal.maxHistorySize = stored.terminal.maxHistorySize;
  staged.llm.maxTokens = stored.llm.maxTokens;
  staged.llm.temperature = stored.llm.temperature;
  return staged;
}

std::optional<fs::IoError> SettingsApplier::applyFromSettingsWindow(Configuration staged) {
  return updateSettings(carryingUnshownValues(std::move(staged), s_.configuration.getConfiguration()));
}

std::optional<fs::IoError> SettingsApplier::updateSettings(const Configuration& c) {
  // Read before the store is updated; afterwards the old identity is gone and a changed connection
  // would compare as equal.
  const auto previous = AIConnectionIdentity::of(s_.configuration.getConfiguration().llm);
  // A failed write does not stop the apply: the error is held while the steps below run, and
  // returned at the end.
  auto writeError = s_.configuration.updateConfiguration(c);
  s_.gate.updateConfig(c.security);
  if (s_.setHistoryMaxSize) s_.setHistoryMaxSize(c.terminal.maxHistorySize);
  terminalFontSize_ = c.terminal.fontSize;
  if (s_.restyleSessions) s_.restyleSessions(c.terminal, c.security.startInDryRunMode);
  if (!(AIConnectionIdentity::of(c.llm) == previous)) {
    if (s_.connectionIdentityChanged) s_.connectionIdentityChanged();
  }
  if (s_.respawnManagedEngine && MLXProviderTransition::needsModelRespawn(activeProviderType_, c.llm.providerType,
                                                                          activeModel_, c.llm.modelIdentifier)) {
    // The engine restart brings its own route, so an error from this change is dropped and the
    // notices and failure signal further down are skipped.
    if (route_) {
      try {
        route_->changeProvider(c.llm.providerType, c.llm.modelIdentifier, c.llm.systemPrompt);
      } catch (...) {
        // The restart's own outcome decides what is shown.
      }
    }
    activeModel_ = c.llm.modelIdentifier;
    activeProviderType_ = c.llm.providerType;
    // Published before the restart is asked for, so listeners already read the new model when it
    // begins.
    publish();
    s_.respawnManagedEngine(c.llm.modelIdentifier);
    return writeError;
  }
  if (s_.leaveManagedEngine && MLXProviderTransition::leavingMLX(activeProviderType_, c.llm.providerType))
    s_.leaveManagedEngine();
  if (route_) {
    try {
      route_->changeProvider(c.llm.providerType, c.llm.modelIdentifier, c.llm.systemPrompt);
      if (s_.retireProviderUnavailableNotice) s_.retireProviderUnavailableNotice();
    } catch (...) {
      // The route has failed closed with the error.
      if (s_.reportProviderUnavailable) s_.reportProviderUnavailable(c.llm.providerType, std::current_exception());
    }
    // Runs whether or not changeProvider threw, so the hook is in place on a failed route too.
    if (s_.installFailureSignal) s_.installFailureSignal();
  } else {
    try {
      // When buildRoute throws, route_ stays null, and the next apply comes through this branch
      // and tries again.
      adoptLLMManager(s_.buildRoute(s_.configuration.getConfiguration().llm));
    } catch (...) {
      if (s_.reportProviderUnavailable) s_.reportProviderUnavailable(c.llm.providerType, std::current_exception());
    }
  }
  // adoptLLMManager has already published once with the old names still in place; the publish
  // below reports the new ones.
  activeModel_ = c.llm.modelIdentifier;
  activeProviderType_ = c.llm.providerType;
  publish();
  return writeError;
}

void SettingsApplier::adoptLLMManager(std::shared_ptr<LLMManager> route) {
  route_ = std::move(route);
  if (s_.routeAdopted) s_.routeAdopted(route_);
  if (s_.connectionIdentityChanged) s_.connectionIdentityChanged();
  if (s_.installFailureSignal) s_.installFailureSignal();
  // A route can be installed while already unavailable; the notice is then left standing.
  if (route_ && !std::holds_alternative<AIRouteStatus::Unavailable>(route_->routeStatus().value) &&
      s_.retireProviderUnavailableNotice)
    s_.retireProviderUnavailableNotice();
  publish();
}

void SettingsApplier::setFontSize(double size) {
  Configuration copy = s_.configuration.getConfiguration();
  if (size == copy.terminal.fontSize) return;
  copy.terminal.fontSize = size;
  terminalFontSize_ = size;
  (void)s_.configuration.updateConfiguration(copy);
  if (s_.restyleSessions) s_.restyleSessions(copy.terminal, copy.security.startInDryRunMode);
  publish();
}

void SettingsApplier::adjustFontSize(double delta) {
  // At 24 a further step up clamps back to 24, which setFontSize finds equal to the stored size,
  // so nothing is written or restyled.
  setFontSize(std::clamp(s_.configuration.getConfiguration().terminal.fontSize + delta, 8.0, 24.0));
}

void SettingsApplier::clearAIContext() {
  if (route_) route_->clearContext();
}

}  // namespace korvex
