/*
 * Keeps the verdict on whether the configured AI connection works. Events pass through one
 * reducer, and after each the live route's answer signal is armed again to fit the new state.
 * Verdicts come from a background probe on a route of its own, which posts its outcome to the main
 * queue, and from answers and failures of ordinary requests on the live route. A fingerprint taken
 * when a check starts is compared when it ends, so a result for an older state is dropped.
 * Callbacks reach the driver through a weak reference and do nothing once it is gone.
 */
#include "App/AIConnection/ReadinessDriver.hpp"

#include <algorithm>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Providers/UnavailableProvider.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "LLM/Route/ReadinessRecord.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using LLMProviderFactory::ProviderType;

// A provider type that does not parse counts as ollama, so the later steps have a type to work
// with.
ProviderType typeOf(const LLMConfiguration& llm) {
  return LLMProviderFactory::parse(llm.providerType).value_or(ProviderType::ollama);
}

bool isLocal(const LLMConfiguration& llm) { return LocalDestination::isLocal(typeOf(llm), llm.baseURL); }

int timeoutFor(bool local) { return local ? ReadinessProbe::localTimeoutSeconds : ReadinessProbe::cloudTimeoutSeconds; }

template <typename T>
const T* as(const AIReadiness& r) {
  return std::get_if<T>(&r.value);
}

}  // namespace

// Wraps `f` so that it runs only while the driver exists. It does not change threads itself: the
// lock keeps the pointer's holder alive, not the driver, so the result must run where the driver
// is destroyed.
template <typename F>
std::function<void()> ReadinessDriver::onMain(F f) {
  return [weak = std::weak_ptr<ReadinessDriver*>(alive_), f = std::move(f)] {
    if (auto self = weak.lock()) f(**self);
  };
}

ReadinessDriver::ReadinessDriver(Services services) : s_(std::move(services)) {
  // The stored record seeds the first state, so an earlier success is known before any check has
  // run.
  const auto identity = AIConnectionIdentity::of(s_.configuration.getConfiguration().llm);
  state_ = ReadinessState::initial(identity, ReadinessRecord::persistedLastWorked(s_.defaults, identity, s_.now()));
  setupIncomplete_ = s_.defaults.boolean(setupIncompleteKey);
}

ReadinessDriver::~ReadinessDriver() {
  // Cut first, so that a callback already waiting in the main queue finds no driver when its turn
  // comes.
  alive_.reset();
  probe_.reset();     // asks the probe to stop and waits for it
  deferral_.reset();  // its wait ends with the requests in flight
}

void ReadinessDriver::apply(const ReadinessEvent& event) {
  const AIReadiness before = state_.readiness;
  state_ = AIReadiness::reduce(state_, event);
  // Only a different readiness is reported; a change elsewhere in the state stays silent.
  if (!(state_.readiness == before) && onChange) onChange();
  armAnswerSignal();
}

void ReadinessDriver::saveRecord(const AIConnectionIdentity& identity, const std::string& outcome, ReadinessTime at) {
  ReadinessRecord{identity, outcome, at}.save(s_.defaults);
}

// Call it after `apply`: the failure is stored only if the reducer really took it as the current
// readiness, so an event it turned down leaves the record alone.
void ReadinessDriver::saveIfFailedWith(const ReadinessFailure& failure, const AIConnectionIdentity& identity,
                                       ReadinessTime at) {
  const auto* failed = as<AIReadiness::Failed>(state_.readiness);
  if (failed && failed->failure == failure) saveRecord(identity, "failed:" + failure.className(), at);
}

// Stops a running check and starts the state afresh for the configured connection. Without
// forgetting, the stored success is carried over and a back-off in force goes on.
void ReadinessDriver::invalidateReadiness(bool forgettingLastWorked) {
  probe_.reset();
  const auto identity = AIConnectionIdentity::of(s_.configuration.getConfiguration().llm);
  std::optional<ReadinessTime> lastWorked;
  if (forgettingLastWorked) {
    failedChecks_.reset();  // its key or address changed: nothing to wait out
    ReadinessRecord::forget(identity, s_.defaults);
  } else {
    lastWorked = ReadinessRecord::persistedLastWorked(s_.defaults, identity, s_.now());
  }
  apply(ReadinessEvent{ReadinessEvent::Invalidated{identity, lastWorked}});
}

void ReadinessDriver::connectionChanged() {
  // Cleared before the invalidation, because `apply` arms the answer signal by this flag.
  answered_ = false;
  invalidateReadiness(false);
  armAnswerSignal();
}

// Listens while an answer could still teach something: setup is unfinished, this connection has
// not answered yet, or readiness is not Working. Otherwise the callback is removed.
void ReadinessDriver::armAnswerSignal() {
  const auto route = s_.liveRoute ? s_.liveRoute() : nullptr;
  if (!route) return;
  if (setupIncomplete_ || !answered_ || !as<AIReadiness::Working>(state_.readiness)) {
    // Held weakly because the route keeps this callback; a strong reference would make the route
    // own itself. The comparison with the live route ignores an answer from one since replaced.
    std::weak_ptr<LLMManager> weakRoute = route;
    route->armOnAnswered(onMain([weakRoute](ReadinessDriver& self) {
      auto r = weakRoute.lock();
      if (r && self.s_.liveRoute && self.s_.liveRoute() == r) self.activeProviderAnswered(AIReadiness::Source::request);
    }));
  } else {
    route->armOnAnswered(nullptr);
  }
}

// `apply` renews the answer signal but not this one, so a newly installed live route needs its own
// call.
void ReadinessDriver::installFailureSignal() {
  const auto route = s_.liveRoute ? s_.liveRoute() : nullptr;
  if (!route) return;
  std::weak_ptr<LLMManager> weakRoute = route;
  route->armOnRequestFailed([weak = std::weak_ptr<ReadinessDriver*>(alive_), weakRoute](std::exception_ptr error) {
    auto self = weak.lock();
    auto r = weakRoute.lock();
    if (self && r && (*self)->s_.liveRoute && (*self)->s_.liveRoute() == r) (*self)->activeProviderFailed(error);
  });
}

void ReadinessDriver::activeProviderAnswered(AIReadiness::Source source) {
  answered_ = true;
  failedChecks_.reset();
  if (setupIncomplete_) setAISetupIncomplete(false);
  // A check's success is saved and applied by `finishReadiness`, which calls this first; only a
  // request's answer is recorded here.
  if (source == AIReadiness::Source::request) {
    const auto at = s_.now();
    apply(ReadinessEvent{ReadinessEvent::Answered{at, state_.fingerprint}});
    saveRecord(state_.fingerprint.identity, "working", at);
  }
  armAnswerSignal();
}

void ReadinessDriver::activeProviderFailed(std::exception_ptr error) {
  const LLMConfiguration llm = s_.configuration.getConfiguration().llm;
  const bool local = isLocal(llm);
  const auto failure = ReadinessFailure::classify(typeOf(llm), local, llm.modelIdentifier, timeoutFor(local), error);
  // An error that maps to no readiness failure leaves the state and the stored record untouched.
  if (!failure) return;
  const auto at = s_.now();
  apply(ReadinessEvent{ReadinessEvent::RequestFailed{*failure, at, state_.fingerprint}});
  saveIfFailedWith(*failure, state_.fingerprint.identity, at);
}

// The wait belongs to one connection: switching to another identity lifts it at once.
bool ReadinessDriver::backingOff() const {
  return failedChecks_ &&
         failedChecks_->identity == AIConnectionIdentity::of(s_.configuration.getConfiguration().llm) &&
         s_.now() < failedChecks_->until;
}

void ReadinessDriver::requestReadinessCheck(ReadinessTrigger trigger) {
  // A running check serves later requests too, even a press of the button.
  if (probe_) return;
  if (trigger != ReadinessTrigger::checkButton && backingOff()) return;
  if (trigger == ReadinessTrigger::apply && as<AIReadiness::Working>(state_.readiness) &&
      AIConnectionIdentity::of(s_.configuration.getConfiguration().llm) == state_.fingerprint.identity)
    return;
  if (engineRestarting_) {
    deferred_ = trigger;
    return;
  }
  if (s_.gauge.count() <= 0) {
    startReadinessProbe(trigger);
    return;
  }
  // One trigger is parked, the latest, and a wait already under way will serve it.
  deferred_ = trigger;
  if (deferral_) return;
  // The gauge wakes the wait the moment its count drops to zero; the wait is
  // cut in slices only so that the driver's end can stop it.
  deferral_.emplace([&gauge = s_.gauge, &queue = s_.mainQueue, then = onMain([](ReadinessDriver& self) {
                                                                 self.runDeferredReadinessCheck();
                                                               })](std::stop_token stop) {
    while (!gauge.waitUntilIdle(std::chrono::milliseconds(200)))
      if (stop.stop_requested()) return;
    queue.post(then);
  });
}

void ReadinessDriver::runDeferredReadinessCheck() {
  if (deferral_) {
    deferral_->detach();  // its work is done: it posted this call
    deferral_.reset();
  }
  if (!deferred_) return;
  const bool asked = *deferred_ == ReadinessTrigger::checkButton;  // a parked press still counts as one
  deferred_.reset();
  const auto* working = as<AIReadiness::Working>(state_.readiness);
  // A request answered during the wait has already proved the connection, so no probe is needed.
  if (working && working->source == AIReadiness::Source::request) return;
  // Passes all the gates again, so it may be parked once more if new requests have begun. A button
  // press keeps its trigger, or the back-off could refuse it.
  requestReadinessCheck(asked ? ReadinessTrigger::checkButton : ReadinessTrigger::idleAfterDeferral);
}

void ReadinessDriver::engineRestartEnded(bool failed) {
  engineRestarting_ = false;
  if (failed) {
    deferred_.reset();
  } else {
    runDeferredReadinessCheck();
  }
}

// Finds why the live route could not be built, but only if that route was made for the same
// provider, model and address as `llm`. Errors of other types give nothing.
std::optional<LLMClientError> ReadinessDriver::liveRouteBuildError(const LLMConfiguration& llm) const {
  const auto route = s_.liveRoute ? s_.liveRoute() : nullptr;
  if (!route) return std::nullopt;
  if (route->destinationID() != LLMManager::routeDestinationID(llm.providerType, llm.modelIdentifier, llm.baseURL))
    return std::nullopt;
  auto unavailable = std::dynamic_pointer_cast<UnavailableProvider>(route->provider());
  if (!unavailable || !unavailable->error()) return std::nullopt;
  try {
    std::rethrow_exception(unavailable->error());
  } catch (const LLMClientError& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

void ReadinessDriver::startReadinessProbe(ReadinessTrigger trigger) {
  const LLMConfiguration llm = s_.configuration.getConfiguration().llm;
  // The configuration may have moved on since the last event; invalidating first makes the stamp
  // below belong to the connection being checked.
  if (!(AIConnectionIdentity::of(llm) == state_.fingerprint.identity)) invalidateReadiness(false);
  const ReadinessFingerprint stamp = state_.fingerprint;
  const ProviderType type = typeOf(llm);
  const bool local = isLocal(llm);
  const bool consent = s_.defaults.boolean(consentDefaultsKey);

  // The two CLI providers may run without a chosen model; for the others a blank one ends the
  // check before any route is built.
  if (type != ProviderType::claudeCodeCLI && type != ProviderType::codexCLI &&
      text::trimWhitespaceAndNewlines(llm.modelIdentifier).empty()) {
    apply(ReadinessEvent{
        ReadinessEvent::PreflightFailed{ReadinessFailure::notConfigured("no model chosen."), s_.now(), stamp}});
    return;
  }
  if (!local && !consent) {
    apply(ReadinessEvent{ReadinessEvent::ConsentRequired{stamp}});  // nothing goes to a cloud unasked
    return;
  }
  const int timeout = timeoutFor(local);
  // An automatic check reuses the live route's unreadable-key error instead of building another
  // route; a button press goes on and tries afresh.
  if (trigger != ReadinessTrigger::checkButton) {
    if (auto error = liveRouteBuildError(llm); error && error->kind() == LLMClientError::Kind::keyUnreadable) {
      const auto failure = ReadinessFailure::classify(type, local, llm.modelIdentifier, timeout,
                                                      std::make_exception_ptr(*error))
                               .value_or(ReadinessFailure::keyUnreadable(std::nullopt));
      const auto at = s_.now();
      apply(ReadinessEvent{ReadinessEvent::PreflightFailed{failure, at, stamp}});
      saveIfFailedWith(failure, stamp.identity, at);
      return;
    }
  }
  // A fresh route of its own; the live one is not used by the check.
  std::shared_ptr<LLMManager> built;
  // A build failure is kept and rethrown when the runner asks for the route, so it reaches the
  // runner like any other error of the check.
  std::exception_ptr buildError;
  try {
    built = s_.buildRoute(llm);
  } catch (...) {
    buildError = std::current_exception();
  }
  apply(ReadinessEvent{ReadinessEvent::CheckStarted{s_.now(), stamp}});
  const ReadinessProbe::Request request{type, local, llm.modelIdentifier, timeout};
  // Two steps: the outer function takes the outcome on the probe's thread, the inner one runs from
  // the main queue and looks for the driver there.
  auto finish = [weak = std::weak_ptr<ReadinessDriver*>(alive_), stamp](ReadinessCheckOutcome outcome) {
    return [weak, stamp, outcome = std::move(outcome)] {
      if (auto self = weak.lock()) (*self)->finishReadiness(outcome, stamp);
    };
  };
  probe_.emplace(
      [runner = s_.probeRunner, request, built, buildError, &queue = s_.mainQueue, finish](std::stop_token stop) {
        auto outcome = runner(
            request,
            [&]() -> std::shared_ptr<LLMManager> {
              if (buildError) std::rethrow_exception(buildError);
              return built;
            },
            stop);
        if (!stop.stop_requested()) queue.post(finish(std::move(outcome)));
      });
}

void ReadinessDriver::finishReadiness(const ReadinessCheckOutcome& outcome, const ReadinessFingerprint& stamp) {
  // Must come before `probe_` is touched, which may by now hold a newer check.
  if (!(state_.fingerprint == stamp)) return;  // stale: an invalidation came between
  if (probe_) {
    probe_->detach();  // finished: it posted this call
    probe_.reset();
  }
  const auto at = s_.now();
  switch (outcome.kind) {
    case ReadinessCheckOutcome::Kind::cancelled:
      apply(ReadinessEvent{ReadinessEvent::CheckFinished{outcome, at, stamp}});
      return;
    case ReadinessCheckOutcome::Kind::working: {
      const auto route = s_.liveRoute ? s_.liveRoute() : nullptr;
      // The check passed on its own route, so a missing or unavailable live route is rebuilt here.
      // If that fails, the state is invalidated rather than shown as working, since requests would
      // have no usable route.
      if (!route || std::holds_alternative<AIRouteStatus::Unavailable>(route->routeStatus().value)) {
        try {
          s_.adoptRoute(s_.buildRoute(s_.configuration.getConfiguration().llm));
        } catch (...) {
          if (s_.reportProviderUnavailable)
            s_.reportProviderUnavailable(stamp.identity.providerType, std::current_exception());
          apply(ReadinessEvent{ReadinessEvent::Invalidated{
              stamp.identity, ReadinessRecord::persistedLastWorked(s_.defaults, stamp.identity, at)}});
          return;
        }
      }
      // Adopting a route can change the state, so the fingerprint is read again. A different
      // identity drops the result; the same one finishes under the current fingerprint, not the
      // old stamp.
      const ReadinessFingerprint current = state_.fingerprint;
      if (!(current.identity == stamp.identity)) return;
      saveRecord(current.identity, "working", at);
      failedChecks_.reset();
      activeProviderAnswered(AIReadiness::Source::check);
      apply(ReadinessEvent{ReadinessEvent::CheckFinished{outcome, at, current}});
      return;
    }
    case ReadinessCheckOutcome::Kind::failed: {
      const int inARow = failedChecks_ && failedChecks_->identity == stamp.identity
                             ? std::min(failedChecks_->inARow + 1, 16)
                             : 1;
      // The wait doubles with each failure in a row: the third has inARow 3, shift 2, so four
      // times `firstBackOff`, up to `longestBackOff`. Capping the shift at 10 keeps the factor at
      // 1024 or less.
      const auto wait = std::min<std::chrono::seconds>(firstBackOff * (1 << std::min(inARow - 1, 10)), longestBackOff);
      // Set before `apply`, so that a check requested from `onChange` already meets the back-off.
      failedChecks_ = FailedChecks{stamp.identity, inARow, at + wait};
      apply(ReadinessEvent{ReadinessEvent::CheckFinished{outcome, at, stamp}});
      if (outcome.failure) saveIfFailedWith(*outcome.failure, stamp.identity, at);
      return;
    }
  }
}

void ReadinessDriver::runLaunchReadinessCheck() {
  if (launchRan_) return;
  // Set before the skip test, so a launch check skipped for a stored record is not tried again
  // later.
  launchRan_ = true;
  const auto identity = AIConnectionIdentity::of(s_.configuration.getConfiguration().llm);
  if (ReadinessRecord::launchProbeSkippable(s_.defaults, identity, s_.now())) return;
  requestReadinessCheck(ReadinessTrigger::launch);
}

void ReadinessDriver::setAISetupIncomplete(bool incomplete) {
  const bool changed = incomplete != setupIncomplete_;
  setupIncomplete_ = incomplete;
  s_.defaults.set(setupIncompleteKey, setupIncomplete_);
  // The flag is one of the conditions for listening, so the signal is armed anew even when
  // readiness stays the same.
  armAnswerSignal();
  if (changed && onChange) onChange();
}

void ReadinessDriver::leaveOnboarding(OnboardingExit exit,
                                      const std::optional<AIConnectionIdentity>& connectionAtOpen) {
  const auto identity = AIConnectionIdentity::of(s_.configuration.getConfiguration().llm);
  // Read before `completeOnboarding` sets it below; afterwards a first run could not be told from
  // a later one.
  const bool completedBefore = s_.defaults.boolean(onboardingCompleteKey);
  // With no connection noted at opening, the sheet counts as having changed it.
  const bool changedInSheet = !connectionAtOpen || *connectionAtOpen != identity;
  setAISetupIncomplete(
      OnboardingExitRule::setupFlag(exit, setupIncomplete_, answered_, !completedBefore, changedInSheet));
  completeOnboarding();
}

void ReadinessDriver::completeOnboarding() { s_.defaults.set(onboardingCompleteKey, true); }

}  // namespace korvex
