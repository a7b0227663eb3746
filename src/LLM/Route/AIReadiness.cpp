/*
 * Turns the exceptions of failed AI work into readiness failures and advances the readiness state
 * by events. `classify` picks a failure by exception type, then by status or kind; the result
 * travels in an event to `reduce`, which returns a new state and leaves the old one untouched.
 * Events that carry a stamp count only while it equals the state's fingerprint, and an
 * invalidation changes that fingerprint.
 */
#include "LLM/Route/AIReadiness.hpp"

#include <system_error>

#include "LLM/CLI/CLIProvider.hpp"
#include "LLM/CLI/CLIStreamParser.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Route/AIConnectionFailure.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Http.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

ReadinessFailure ReadinessFailure::other(std::string_view detail) {
  // Cuts between graphemes rather than bytes, so a multi-byte character or a combined emoji is
  // never split.
  return {Kind::other, {}, std::string(text::graphemePrefix(detail, 200)), "", 0};
}

std::string ReadinessFailure::className() const {
  switch (kind) {
    case Kind::keyUnreadable: return "keyUnreadable";
    case Kind::notConfigured: return "notConfigured";
    case Kind::timedOut: return "timedOut";
    case Kind::cliMissing: return "cliMissing";
    case Kind::cliNotSignedIn: return "cliNotSignedIn";
    case Kind::cliTooOld: return "cliTooOld";
    case Kind::modelNotFound: return "modelNotFound";
    case Kind::engineNotRunning: return "engineNotRunning";
    case Kind::providerError: return "providerError";
    case Kind::other: return "other";
    case Kind::keyRejected: return "keyRejected";
    case Kind::unreachable: return "unreachable";
  }
  // Reached only for a value outside the enumeration, since the switch names each kind.
  return "other";
}

bool ReadinessFailure::settles() const {
  // `reduce` asks this for failed ordinary requests. A kind listed here replaces the current state
  // with Failed; the rest, such as a timeout or a provider error, can at most take a Working state
  // back to Unverified.
  switch (kind) {
    case Kind::keyUnreadable:
    case Kind::cliMissing:
    case Kind::cliNotSignedIn:
    case Kind::modelNotFound:
    case Kind::engineNotRunning:
    case Kind::keyRejected: return true;
    default: return false;
  }
}

std::optional<ReadinessFailure> ReadinessFailure::classify(ProviderType type, bool isLocal, const std::string& model,
                                                           [[maybe_unused]] int timeoutSeconds,
                                                           std::exception_ptr error) {
  if (!error) return std::nullopt;
  // The generic text is worked out in a pass of its own, because several branches below fall back
  // on it and catch the error by a more specific type.
  const std::string description = [&] {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return std::string(e.what());
    } catch (...) {
      return std::string("The AI request failed.");
    }
  }();
  try {
    std::rethrow_exception(error);
  } catch (const http::Error& e) {
    using C = http::Error::Code;
    if (e.code() == C::cancelled) return std::nullopt;
    // Comes before the host checks, so a refused connection to a local engine reads as an engine
    // that isn't running rather than as an unreachable network.
    if (AIConnectionFailure::isLocalEngine(type) && AIConnectionFailure::isConnectionFailure(error))
      return engineNotRunning(std::string(LLMProviderFactory::displayName(type)));
    // The transfer's own clock (idle, header block, connection) ran out: its
    // text says which and after how long, where `timedOut` would name the
    // probe's limit.
    if (e.code() == C::timedOut) return other(description);
    // A connection lost was a connection made: the server was reached, so
    // its own words say what happened, never that this computer is offline.
    if (e.code() == C::cannotFindHost || e.code() == C::cannotConnectToHost)
      return isLocal ? other(description) : unreachable();
    return other(description);
  } catch (const ReadinessTimeout& e) {
    return timedOut(e.seconds);
  } catch (const LLMClientError& e) {
    using K = LLMClientError::Kind;
    switch (e.kind()) {
      case K::missingKey:
      case K::missingBaseURL: return notConfigured(e.errorDescription());
      case K::badStatus:
      case K::httpFailed:
        // An error the server wrote inside its 200 answer: its own words.
        if (e.status() >= 200 && e.status() <= 299) return other(e.detail().empty() ? description : e.detail());
        // These statuses mean the same for both kinds and are taken out before the general 4xx
        // rule, which would otherwise report them as provider errors.
        if (e.status() == 401 || e.status() == 403) return keyRejected();
        if (e.status() == 404) return modelNotFound(model);
        // A request the service refuses is refused again: say what it said.
        if (e.kind() == K::httpFailed && e.status() >= 400 && e.status() <= 499 && e.status() != 429)
          return providerError(e.status(), e.detail());
        // Carries the code alone: a 429 or 503 gives its number with an empty text, and so does a
        // `badStatus` of 400, while an `httpFailed` of 400 has already returned with the server's
        // words.
        return providerError(e.status());
      case K::toolUnavailable: return cliMissing(e.name());
      case K::toolFailed:
        if (const auto tool = LLMProviderFactory::cliTool(type)) {
          const std::string hint = CLIProvider::updateHint(*tool);
          // Matches only when the detail begins with the update hint. This is tested before the
          // sign-in patterns, so a message that fits both is reported as an outdated tool.
          if (e.detail().rfind(hint, 0) == 0) return cliTooOld(e.name(), hint);
          if (CLISignInDetection::matches(e.detail())) return cliNotSignedIn(e.name());
        }
        return other(e.detail());
      case K::redirectRefused: return other(description);
      case K::engineNotRunning: return engineNotRunning(e.name());
      case K::keyUnreadable:
        return keyUnreadable(e.name().empty() ? std::nullopt : std::optional<std::string>(e.name()));
      case K::notAvailableInThisBuild: return notConfigured(e.errorDescription());
      default: return other(description);
    }
  } catch (const OllamaError& e) {
    if (e.kind() == OllamaError::Kind::badStatus) {
      if (e.status() == 404) return modelNotFound(model);
      return providerError(e.status());
    }
    // Other Ollama errors, `notReachable` among them, leave the handler without returning and are
    // judged by the connection check after the try block.
    if (e.kind() == OllamaError::Kind::embeddingOnlyModel) return other(description);
  } catch (const NamedServerRouteError& e) {
    return notConfigured(e.what());
  } catch (...) {
  }
  // Catches what no handler returned for, such as a std::system_error for a refused connection,
  // which has no clause of its own above.
  if (AIConnectionFailure::isLocalEngine(type) && AIConnectionFailure::isConnectionFailure(error))
    return engineNotRunning(std::string(LLMProviderFactory::displayName(type)));
  return other(description);
}

ReadinessState ReadinessState::initial(AIConnectionIdentity identity, std::optional<ReadinessTime> lastWorked) {
  ReadinessState state;
  // Revision 0 is the starting point; each invalidation adds one.
  state.fingerprint = {std::move(identity), 0};
  state.lastWorked = lastWorked;
  state.readiness = {AIReadiness::Unverified{lastWorked}};
  return state;
}

ReadinessState AIReadiness::reduce(const ReadinessState& state, const ReadinessEvent& event) {
  // Handlers read `state` and write `next`, so an event that is ignored returns an unchanged copy.
  ReadinessState next = state;
  auto failed = [&](const ReadinessFailure& f, ReadinessTime at) { next.readiness = {AIReadiness::Failed{f, at}}; };
  // Points into `state`, not `next`, so it stays valid after `next.readiness` is replaced.
  const auto* working = std::get_if<AIReadiness::Working>(&state.readiness.value);
  std::visit(Overload{
                 [&](const ReadinessEvent::Invalidated& e) {
                   // The only event without a stamp, so it always applies. Raising the revision
                   // makes older work stale even if the identity is the same: after 3 becomes 4, a
                   // check stamped 3 can finish without effect.
                   next.fingerprint = {e.identity, state.fingerprint.revision + 1};
                   next.lastWorked = e.lastWorked;
                   next.readiness = {AIReadiness::Unverified{e.lastWorked}};
                 },
                 [&](const ReadinessEvent::CheckStarted& e) {
                   if (e.stamp != state.fingerprint) return;
                   next.readiness = {AIReadiness::Checking{e.at}};
                 },
                 [&](const ReadinessEvent::CheckFinished& e) {
                   if (e.stamp != state.fingerprint) return;
                   switch (e.outcome.kind) {
                     case ReadinessCheckOutcome::Kind::working:
                       next.readiness = {AIReadiness::Working{e.at, AIReadiness::Source::check}};
                       next.lastWorked = e.at;
                       break;
                     case ReadinessCheckOutcome::Kind::cancelled:
                       // Cancelling only undoes Checking. If a request has meanwhile set Working
                       // or Failed, that result stays.
                       if (std::holds_alternative<AIReadiness::Checking>(state.readiness.value))
                         next.readiness = {AIReadiness::Unverified{state.lastWorked}};
                       break;
                     case ReadinessCheckOutcome::Kind::failed:
                       // A real answer outranks a failed probe: after CheckStarted, Answered,
                       // CheckFinished with a failure, the state is still Working. A Working that
                       // came from a check has no such protection.
                       if (working && working->source == AIReadiness::Source::request) break;
                       if (e.outcome.failure) failed(*e.outcome.failure, e.at);
                       break;
                   }
                 },
                 [&](const ReadinessEvent::PreflightFailed& e) {
                   // Unlike a failed request, this sets Failed for whatever kind of failure it
                   // carries.
                   if (e.stamp == state.fingerprint) failed(e.failure, e.at);
                 },
                 [&](const ReadinessEvent::ConsentRequired& e) {
                   if (e.stamp == state.fingerprint) next.readiness = {AIReadiness::ConsentPending{}};
                 },
                 [&](const ReadinessEvent::Answered& e) {
                   if (e.stamp != state.fingerprint) return;
                   next.readiness = {AIReadiness::Working{e.at, AIReadiness::Source::request}};
                   // Recorded beside the readiness value, so the time outlives a later Checking or
                   // Failed.
                   next.lastWorked = e.at;
                 },
                 [&](const ReadinessEvent::RequestFailed& e) {
                   if (e.stamp != state.fingerprint) return;
                   // A settling failure overrides whatever state is current. Another one only
                   // withdraws a Working state, as with a 503 after a good answer, and leaves
                   // Checking, Failed and ConsentPending alone.
                   if (e.failure.settles())
                     failed(e.failure, e.at);
                   else if (working)
                     next.readiness = {AIReadiness::Unverified{state.lastWorked}};
                 },
             },
             event.value);
  return next;
}

}  // namespace korvex
