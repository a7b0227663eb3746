#pragma once
// Drives the readiness of the live AI connection: every change is an event
// for the pure reducer; answers and failures of real requests come from hooks
// armed on the live route, checks probe a freshly built route in the
// background, and the latest result is kept as the readiness record for the
// next launch. One check at a time: a request while one runs is dropped, one
// while AI requests are in flight is parked until the last of them ends.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/AIRequestGauge.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "LLM/Route/OnboardingCompletion.hpp"
#include "LLM/Route/ReadinessProbe.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class ReadinessDriver {
 public:
  static constexpr const char* consentDefaultsKey = "korvex.cloudConsentGiven";
  static constexpr const char* setupIncompleteKey = "korvex.aiSetupIncomplete";
  static constexpr const char* onboardingCompleteKey = "korvex.onboardingComplete";

  using ProbeRunner = std::function<ReadinessCheckOutcome(
      const ReadinessProbe::Request&, const std::function<std::shared_ptr<LLMManager>()>&, std::stop_token)>;

  struct Services {
    ConfigurationManager& configuration;
    AppDefaults& defaults;
    MainQueue& mainQueue;
    AIRequestGauge& gauge;
    std::function<std::shared_ptr<LLMManager>()> liveRoute;
    // Builds a route without installing it; throws the provider's error.
    std::function<std::shared_ptr<LLMManager>(const LLMConfiguration&)> buildRoute;
    std::function<void(std::shared_ptr<LLMManager>)> adoptRoute;
    std::function<void(const std::string& providerType, std::exception_ptr)> reportProviderUnavailable;
    ProbeRunner probeRunner = [](const ReadinessProbe::Request& r,
                                 const std::function<std::shared_ptr<LLMManager>()>& b,
                                 std::stop_token s) { return ReadinessProbe::run(r, b, std::move(s)); };
    std::function<ReadinessTime()> now = [] { return std::chrono::system_clock::now(); };
  };

  explicit ReadinessDriver(Services services);
  ~ReadinessDriver();
  ReadinessDriver(const ReadinessDriver&) = delete;
  ReadinessDriver& operator=(const ReadinessDriver&) = delete;

  const AIReadiness& aiReadiness() const { return state_.readiness; }
  const ReadinessState& readinessState() const { return state_; }
  bool activeConnectionAnswered() const { return answered_; }
  bool checkRunning() const { return probe_.has_value(); }
  const std::optional<ReadinessTrigger>& deferredReadinessTrigger() const { return deferred_; }
  void clearDeferredReadinessTrigger() { deferred_.reset(); }
  // Told when `aiReadiness` or `aiSetupIncomplete` changed.
  std::function<void()> onChange;

  // After a failed check of a connection, checks of it that nobody asked
  // for by name (every trigger but the Check button) wait out a back-off
  // that doubles with each failure in a row: whatever keeps asking, the
  // server sees at most one probe per back-off.
  static constexpr std::chrono::seconds firstBackOff{5};
  static constexpr std::chrono::seconds longestBackOff{300};
  void requestReadinessCheck(ReadinessTrigger trigger);
  bool backingOff() const;
  // At most once per process; skipped for a recent "working" record of the live connection.
  void runLaunchReadinessCheck();
  bool launchReadinessCheckRan() const { return launchRan_; }
  void invalidateReadiness(bool forgettingLastWorked);
  // A new identity or a new route: not answered yet, readiness invalidated, hooks re-armed.
  void connectionChanged();
  void armAnswerSignal();
  void installFailureSignal();
  void runDeferredReadinessCheck();

  // The managed engine's restart: checks asked for meanwhile are parked;
  // its end runs them, or drops them when it failed.
  void setEngineRestarting(bool restarting) { engineRestarting_ = restarting; }
  void engineRestartEnded(bool failed);

  bool aiSetupIncomplete() const { return setupIncomplete_; }
  void setAISetupIncomplete(bool incomplete);

  // `connectionAtOpen`: the identity when the sheet opened.
  void leaveOnboarding(OnboardingExit exit, const std::optional<AIConnectionIdentity>& connectionAtOpen);
  void completeOnboarding();

 private:
  void apply(const ReadinessEvent& event);
  void activeProviderAnswered(AIReadiness::Source source);
  void activeProviderFailed(std::exception_ptr error);
  void startReadinessProbe(ReadinessTrigger trigger);
  void finishReadiness(const ReadinessCheckOutcome& outcome, const ReadinessFingerprint& stamp);
  void saveRecord(const AIConnectionIdentity& identity, const std::string& outcome, ReadinessTime at);
  void saveIfFailedWith(const ReadinessFailure& failure, const AIConnectionIdentity& identity, ReadinessTime at);
  std::optional<LLMClientError> liveRouteBuildError(const LLMConfiguration& llm) const;
  template <typename F>
  std::function<void()> onMain(F f);

  Services s_;
  ReadinessState state_;
  bool answered_ = false;
  bool setupIncomplete_ = false;
  bool launchRan_ = false;
  bool engineRestarting_ = false;
  std::optional<ReadinessTrigger> deferred_;
  struct FailedChecks {
    AIConnectionIdentity identity;
    int inARow = 0;
    ReadinessTime until;
  };
  std::optional<FailedChecks> failedChecks_;
  std::optional<std::jthread> probe_;
  std::optional<std::jthread> deferral_;
  std::shared_ptr<ReadinessDriver*> alive_ = std::make_shared<ReadinessDriver*>(this);
};

}  // namespace korvex
