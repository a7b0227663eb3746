/*
 * Turns flags the caller has already gathered into a choice, without keeping state. launchAction
 * only translates the answer of bringUp, so the order in which the flags count is set in one
 * place. Two functions reach outside: one deletes a version's folder through the file-system seam,
 * the other sends a network probe.
 */
#include "LLM/Engines/EngineDecisions.hpp"

#include "LLM/Engines/OllamaEngineInstaller.hpp"
#include "Platform/Http.hpp"

namespace korvex {

namespace EngineDecisions {

EngineBringUp bringUp(std::string_view providerType, bool reachable, bool externalVersionOK, bool installed) {
  if (providerType != "ollama") return EngineBringUp::skip;
  // A server that answers is judged by its version alone; `installed` matters only when none
  // answers. Reachable, too old and installed gives promptUpdate, not bootstrap.
  if (reachable) return externalVersionOK ? EngineBringUp::reuse : EngineBringUp::promptUpdate;
  return installed ? EngineBringUp::bootstrap : EngineBringUp::install;
}

EngineLaunchAction launchAction(std::string_view providerType, bool reachable, bool externalVersionOK, bool installed) {
  // There is no default case, so a compiler can warn when an enumerator is added. An install
  // becomes a request for confirmation instead of starting by itself.
  switch (bringUp(providerType, reachable, externalVersionOK, installed)) {
    case EngineBringUp::skip: return EngineLaunchAction::skip;
    case EngineBringUp::reuse: return EngineLaunchAction::reuse;
    case EngineBringUp::promptUpdate: return EngineLaunchAction::promptUpdate;
    case EngineBringUp::bootstrap: return EngineLaunchAction::start;
    case EngineBringUp::install: return EngineLaunchAction::needsConfirm;
  }
  return EngineLaunchAction::skip;
}

NeedsConfirmSurface needsConfirmSurface(bool onboarded) {
  return onboarded ? NeedsConfirmSurface::quietNudge : NeedsConfirmSurface::fullOnboarding;
}

}  // namespace EngineDecisions

NeedsConfirmSurface EngineResurfaceDecision::surface(bool alreadyPrompted) {
  return alreadyPrompted ? NeedsConfirmSurface::quietNudge : NeedsConfirmSurface::fullOnboarding;
}

SteadyStateEngineRecovery SteadyStateEngineRecoveryRule::decide(bool started, bool integrityFailed,
                                                                bool networkReachable) {
  if (started) return SteadyStateEngineRecovery::none;
  // Tested before the network, so a failed integrity check is surfaced offline as well.
  if (integrityFailed) return SteadyStateEngineRecovery::surfaceIntegrity;
  if (networkReachable) return SteadyStateEngineRecovery::offerReinstall;
  return SteadyStateEngineRecovery::steerToCloudKey;
}

bool OfflineTransition::steerToBYOKAfterInstallFailure(bool networkReachable) { return !networkReachable; }

bool OfflineTransition::steerToBYOK(bool engineReachable, bool networkReachable, bool anyExternalEngine) {
  return !engineReachable && !networkReachable && !anyExternalEngine;
}

OnboardingModelManagerHandoff OnboardingModelManagerHandoffRule::decide(bool onboardingPresented) {
  return onboardingPresented ? OnboardingModelManagerHandoff::deferToDismissal
                             : OnboardingModelManagerHandoff::presentNow;
}

void InstalledEngineRemoval::remove(const std::filesystem::path& appData, const std::string& version,
                                    const FileSysteming& fs) {
  // The version becomes part of a path that is deleted whole, so it is checked before the path is
  // built.
  if (!OllamaEngineLayout::safeVersion(version)) return;
  const auto folder = OllamaEngineLayout::versionFolder(appData, version);
  // A folder without the binary is left alone.
  if (!fs.fileExists(OllamaEngineLayout::binaryIn(folder))) return;
  fs.removeItem(folder);
}

bool NetworkReachability::isOnline(std::chrono::milliseconds timeout, const std::string& url) {
  http::Request request;
  // HEAD asks for the headers only, as the answer's content does not matter.
  request.method = "HEAD";
  request.url = url;
  request.timeout = timeout;
  try {
    http::fetch(http::Session{}, request, {}, std::size_t{64} * 1024);
    // The status is not looked at: an error page also proves a connection.
    return true;
  } catch (const http::Error& error) {
    switch (error.code()) {
      case http::Error::Code::cannotConnectToHost:
      case http::Error::Code::cannotFindHost:
      case http::Error::Code::networkConnectionLost:
      case http::Error::Code::timedOut:
      case http::Error::Code::cancelled: return false;
      default: return true;
    }
  } catch (...) {
    // Any other exception proves no contact and counts as offline.
    return false;
  }
}

}  // namespace korvex
