#pragma once
// The one place where a new configuration takes effect in the running
// program: stored, given to the gate, the history cap and the terminals, and
// the model route re-pointed in place (or built when there is none). A change
// of the connection's identity marks the connection unverified. A config
// write that fails is returned for the caller to show; the new record stays
// in effect either way.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Configuration/ConfigurationManager.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "LLM/Route/LLMManager.hpp"

namespace korvex {

class SettingsApplier {
 public:
  struct Services {
    ConfigurationManager& configuration;
    SecurityGate& gate;
    // Builds a route without installing it; throws the provider's error.
    std::function<std::shared_ptr<LLMManager>(const LLMConfiguration&)> buildRoute;
    // The parts of the program a configuration reaches; each may be unset.
    std::function<void(std::int64_t)> setHistoryMaxSize;
    // Every session's terminal restyled, its input line's dry run set.
    std::function<void(const TerminalConfiguration&, bool startInDryRun)> restyleSessions;
    // The readiness driver's: not answered yet, invalidated (not forgetting), answer hook re-armed.
    std::function<void()> connectionIdentityChanged;
    std::function<void()> installFailureSignal;
    std::function<void(const std::string& providerType, std::exception_ptr error)> reportProviderUnavailable;
    std::function<void()> retireProviderUnavailableNotice;
    // A new route is installed: the translator and the assistant take it too.
    std::function<void(const std::shared_ptr<LLMManager>&)> routeAdopted;
    // The managed engine: restarted with the new model when only its model
    // changed (the restart then rebuilds the route), stopped when another
    // provider takes over.
    std::function<void(const std::string& model)> respawnManagedEngine = {};
    std::function<void()> leaveManagedEngine = {};
  };
  void setManagedEngineHooks(std::function<void(const std::string&)> respawn, std::function<void()> leave) {
    s_.respawnManagedEngine = std::move(respawn);
    s_.leaveManagedEngine = std::move(leave);
  }

  SettingsApplier(Services services, std::shared_ptr<LLMManager> route);

  const std::shared_ptr<LLMManager>& llmManager() const { return route_; }
  const std::string& activeProviderType() const { return activeProviderType_; }
  const std::string& activeModel() const { return activeModel_; }
  double terminalFontSize() const { return terminalFontSize_; }
  // Told after the published values changed.
  std::function<void()> onChange;

  // Applies a complete configuration.
  std::optional<fs::IoError> updateSettings(const Configuration& configuration);
  // The settings window's apply: values the window does not show (history
  // size, tokens, temperature) keep their stored values.
  std::optional<fs::IoError> applyFromSettingsWindow(Configuration staged);
  static Configuration carryingUnshownValues(Configuration staged, const Configuration& stored);

  void adoptLLMManager(std::shared_ptr<LLMManager> route);
  // Saves and applies; equal to the stored size: nothing.
  void setFontSize(double size);
  void adjustFontSize(double delta);
  void resetFontSize() { setFontSize(12); }
  // The live provider forgets its conversation.
  void clearAIContext();

 private:
  void publish();

  Services s_;
  std::shared_ptr<LLMManager> route_;
  std::string activeProviderType_;
  std::string activeModel_;
  double terminalFontSize_;
};

}  // namespace korvex
