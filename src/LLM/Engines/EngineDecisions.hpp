#pragma once
// The stateless rules around the local model server that the application
// model acts on: what to do at launch, how loudly to ask for set-up, what to
// offer after a failed start, when to steer towards a cloud key, when the
// model manager opens, how an installed engine is removed before a
// reinstall, and whether the internet answers at all.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "LLM/Engines/EngineFileSystem.hpp"

namespace korvex {

enum class EngineBringUp { skip, reuse, promptUpdate, bootstrap, install };
enum class EngineLaunchAction { skip, reuse, start, promptUpdate, needsConfirm };
enum class NeedsConfirmSurface { fullOnboarding, quietNudge };
enum class SteadyStateEngineRecovery { none, surfaceIntegrity, steerToCloudKey, offerReinstall };
enum class OnboardingModelManagerHandoff { deferToDismissal, presentNow };

namespace EngineDecisions {
EngineBringUp bringUp(std::string_view providerType, bool reachable, bool externalVersionOK, bool installed);
EngineLaunchAction launchAction(std::string_view providerType, bool reachable, bool externalVersionOK, bool installed);
NeedsConfirmSurface needsConfirmSurface(bool onboarded);
}  // namespace EngineDecisions

namespace EngineResurfaceDecision {
NeedsConfirmSurface surface(bool alreadyPrompted);
}

namespace SteadyStateEngineRecoveryRule {
SteadyStateEngineRecovery decide(bool started, bool integrityFailed, bool networkReachable);
}

namespace OfflineTransition {
bool steerToBYOKAfterInstallFailure(bool networkReachable);
bool steerToBYOK(bool engineReachable, bool networkReachable, bool anyExternalEngine);
}  // namespace OfflineTransition

namespace OnboardingModelManagerHandoffRule {
OnboardingModelManagerHandoff decide(bool onboardingPresented);
}

namespace InstalledEngineRemoval {
// Removes "ollama-engine"/`version` of the data folder when its binary is
// there (a version that cannot name a folder removes nothing);
// throws the file system's error. Other versions and the models stay.
void remove(const std::filesystem::path& appData, const std::string& version, const FileSysteming& fs);
}  // namespace InstalledEngineRemoval

namespace NetworkReachability {
// The host whose releases the engine downloads come from.
inline constexpr const char* probeURL = "https://github.com/";
// Blocking, at most about `timeout`: any answer at all is online; only a
// failure to reach the network is offline (a refused certificate is not).
bool isOnline(std::chrono::milliseconds timeout, const std::string& url = probeURL);
}  // namespace NetworkReachability

}  // namespace korvex
