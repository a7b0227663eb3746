/*
 * Models connection readiness as plain values that are replaced, not updated in place. An
 * exception becomes a ReadinessFailure, an event carries it, and the reducer folds the event into
 * the ReadinessState it returns, which the caller must keep for the next event. Whoever starts a
 * check or request copies the state's fingerprint first and sends it back as the stamp of the
 * resulting event. Nothing here locks, so callers sharing a state between threads must order the
 * events themselves.
 */
#pragma once
// Does the live model connection work right now? A value state advanced by
// one pure reducer. Every event about a check or a request carries the
// fingerprint (identity and revision) current when the work began; a stale
// one changes nothing, so a late result never shows.

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "Connections/ProviderType.hpp"
#include "LLM/Route/AIConnectionIdentity.hpp"

namespace korvex {

using ReadinessTime = std::chrono::system_clock::time_point;

// One record serves all kinds: the factories fill the fields their kind uses and leave the others
// empty or zero. They initialise by position (kind, provider, text, hint, number), so reordering
// the fields would put values in the wrong place or stop the code compiling.
struct ReadinessFailure {
  enum class Kind {
    keyUnreadable,
    notConfigured,
    timedOut,
    cliMissing,
    cliNotSignedIn,
    cliTooOld,
    modelNotFound,
    engineNotRunning,
    providerError,
    other,
    keyRejected,
    unreachable,
  };
  Kind kind = Kind::other;
  std::optional<std::string> provider;  // keyUnreadable
  std::string text;                     // reason, tool, model, engine or detail
  std::string hint;                     // cliTooOld
  // Seconds for `timedOut`, the status code for `providerError`, and 0 for the other factories.
  int number = 0;                       // seconds or code

  static ReadinessFailure keyUnreadable(std::optional<std::string> provider) {
    return {Kind::keyUnreadable, std::move(provider), "", "", 0};
  }
  static ReadinessFailure notConfigured(std::string reason) {
    return {Kind::notConfigured, {}, std::move(reason), "", 0};
  }
  static ReadinessFailure timedOut(int seconds) { return {Kind::timedOut, {}, "", "", seconds}; }
  static ReadinessFailure cliMissing(std::string tool) { return {Kind::cliMissing, {}, std::move(tool), "", 0}; }
  static ReadinessFailure cliNotSignedIn(std::string tool) {
    return {Kind::cliNotSignedIn, {}, std::move(tool), "", 0};
  }
  static ReadinessFailure cliTooOld(std::string tool, std::string hint) {
    return {Kind::cliTooOld, {}, std::move(tool), std::move(hint), 0};
  }
  static ReadinessFailure modelNotFound(std::string model) {
    return {Kind::modelNotFound, {}, std::move(model), "", 0};
  }
  static ReadinessFailure engineNotRunning(std::string engine) {
    return {Kind::engineNotRunning, {}, std::move(engine), "", 0};
  }
  // `refused`: what the server said it refused (a request it will refuse again).
  static ReadinessFailure providerError(int code, std::string refused = "") {
    // `refused` goes into `text`; left empty, the failure tells only the code.
    return {Kind::providerError, {}, std::move(refused), "", code};
  }
  // The first 200 characters of `detail`.
  static ReadinessFailure other(std::string_view detail);
  static ReadinessFailure keyRejected() { return {Kind::keyRejected, {}, "", "", 0}; }
  static ReadinessFailure unreachable() { return {Kind::unreachable, {}, "", "", 0}; }

  std::string className() const;
  // Whether a failed ordinary request settles the question (sets `failed`).
  bool settles() const;

  // Nothing when the error only means the work was cancelled.
  static std::optional<ReadinessFailure> classify(LLMProviderFactory::ProviderType providerType, bool isLocal,
                                                  const std::string& model, int timeoutSeconds,
                                                  std::exception_ptr error);

  // Compares the texts too, so two failures of one kind with different details are unequal.
  friend bool operator==(const ReadinessFailure&, const ReadinessFailure&) = default;
};

// A probe that ran out of time.
struct ReadinessTimeout : std::exception {
  explicit ReadinessTimeout(int s) : seconds(s) {}
  int seconds;
  // `classify` recognises this type and reports `seconds` instead of this text.
  const char* what() const noexcept override { return "The AI connection didn't answer in time."; }
};

// Declared early because `reduce` names both types, while ReadinessState holds an AIReadiness by
// value and so can only be defined after it.
struct ReadinessState;
struct ReadinessEvent;

// Holds exactly one of five states. Unverified is the first alternative and therefore what a
// default-constructed value holds.
struct AIReadiness {
  enum class Source { check, request };
  // The one reducer: pure and total.
  static ReadinessState reduce(const ReadinessState& state, const ReadinessEvent& event);
  struct Unverified {
    // When the connection last answered, or nothing if no such time is known.
    std::optional<ReadinessTime> lastWorked;
    friend bool operator==(const Unverified&, const Unverified&) = default;
  };
  struct Checking {
    ReadinessTime startedAt;
    friend bool operator==(const Checking&, const Checking&) = default;
  };
  struct Working {
    ReadinessTime at;
    // Tells a probe's success from a real request's; the reducer lets a failed check overturn only
    // the first.
    Source source;
    friend bool operator==(const Working&, const Working&) = default;
  };
  struct Failed {
    ReadinessFailure failure;
    ReadinessTime at;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // Entered by ConsentRequired. It has no exit of its own: an invalidation or a later event with
  // the current stamp, such as CheckStarted, replaces it.
  struct ConsentPending {
    friend bool operator==(const ConsentPending&, const ConsentPending&) = default;
  };
  std::variant<Unverified, Checking, Working, Failed, ConsentPending> value;
  friend bool operator==(const AIReadiness&, const AIReadiness&) = default;
};

// Built through the factories, `failure` is set exactly when the kind is `failed`. The default is
// `cancelled`, which proves nothing about the connection.
struct ReadinessCheckOutcome {
  enum class Kind { working, failed, cancelled };
  Kind kind = Kind::cancelled;
  std::optional<ReadinessFailure> failure;
  static ReadinessCheckOutcome working() { return {Kind::working, {}}; }
  static ReadinessCheckOutcome failed(ReadinessFailure f) { return {Kind::failed, std::move(f)}; }
  static ReadinessCheckOutcome cancelled() { return {Kind::cancelled, {}}; }
  friend bool operator==(const ReadinessCheckOutcome&, const ReadinessCheckOutcome&) = default;
};

enum class ReadinessTrigger {
  apply,
  sheetSave,
  quickSwitch,
  onboardingPick,
  checkButton,
  launch,
  consentGiven,
  idleAfterDeferral
};

// Both parts must match for a stamp to count. The revision tells apart two periods with the same
// identity, as when settings are changed and then changed back.
struct ReadinessFingerprint {
  AIConnectionIdentity identity;
  std::uint64_t revision = 0;
  friend bool operator==(const ReadinessFingerprint&, const ReadinessFingerprint&) = default;
};

struct ReadinessState {
  AIReadiness readiness{AIReadiness::Unverified{}};
  ReadinessFingerprint fingerprint;
  // Kept outside `readiness` because Checking and Failed don't carry it; a cancelled check takes
  // it from here to restore Unverified.
  std::optional<ReadinessTime> lastWorked;
  static ReadinessState initial(AIConnectionIdentity identity, std::optional<ReadinessTime> lastWorked);
  friend bool operator==(const ReadinessState&, const ReadinessState&) = default;
};

struct ReadinessEvent {
  // Brings the time that belongs to the new identity, which replaces the old one even when it is
  // absent.
  struct Invalidated {
    AIConnectionIdentity identity;
    std::optional<ReadinessTime> lastWorked;
  };
  struct CheckStarted {
    ReadinessTime at;
    ReadinessFingerprint stamp;
  };
  struct CheckFinished {
    ReadinessCheckOutcome outcome;
    ReadinessTime at;
    ReadinessFingerprint stamp;
  };
  // A failure that always shows as Failed under a current stamp, whereas RequestFailed does so
  // only for kinds that settle.
  struct PreflightFailed {
    ReadinessFailure failure;
    ReadinessTime at;
    ReadinessFingerprint stamp;
  };
  // Carries no time, since ConsentPending stores none.
  struct ConsentRequired {
    ReadinessFingerprint stamp;
  };
  struct Answered {
    ReadinessTime at;
    ReadinessFingerprint stamp;
  };
  struct RequestFailed {
    ReadinessFailure failure;
    ReadinessTime at;
    ReadinessFingerprint stamp;
  };
  std::variant<Invalidated, CheckStarted, CheckFinished, PreflightFailed, ConsentRequired, Answered, RequestFailed>
      value;
};

}  // namespace korvex
