#pragma once
// The small pure rules around the local model server: the one address the
// program talks to (always http on 127.0.0.1; only the port comes from
// "OLLAMA_HOST"), the version gate, the disk and port rules and the ladder of
// recovery steps when setting up a local model fails.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Platform/Url.hpp"

namespace korvex {

// The steps of the recovery ladder, in order.
enum class FallbackStep { retryPull, reuseInstalled, openPicker, suggestBYOK, exhausted };

namespace OllamaLifecycle {

inline constexpr int defaultPort = 11434;
inline constexpr int alternativePort = 11535;

// The value of "OLLAMA_HOST" as an address: a bare "host:port" gets "http://";
// none, blank or unparsable gives http://127.0.0.1:11434.
Url parseAmbientHost(const std::optional<std::string>& value);
// "http://127.0.0.1:" and the ambient address's port (11434 without one);
// its host is ignored.
std::string ownedBindHost(const Url& ambient);
// From the given environment; never fails.
std::string ownedHost(const std::map<std::string, std::string>& environment);
// From the process's environment.
std::string ownedHost();

// The oldest server version this program works with.
inline constexpr const char* minimumVersion = "0.20.0";
// The server vendor's public download page, where an outdated server is updated.
inline constexpr const char* downloadPageURL = "https://ollama.com/download";

// Whether `found` is at least `minimum`: the part before the first "-" split
// at ".", each piece a decimal number within 64 bits (an optional "+"), the
// lists compared position by position with missing positions as 0. A version
// that is not such a list ("v0.20.0", "") passes nothing.
bool versionGate(std::string_view found, std::string_view minimum);

// Whether `safetyFactor` × `requiredBytes` fits in `freeBytes`.
bool diskPreflight(std::int64_t requiredBytes, std::int64_t freeBytes, double safetyFactor);
int portDecision(int preferred, bool isPreferredFree);

struct AfterInstallFailure {};
struct AfterIntegrityFailure {};
FallbackStep nextFallback(FallbackStep after);
inline FallbackStep nextFallback(AfterInstallFailure) { return FallbackStep::reuseInstalled; }
inline FallbackStep nextFallback(AfterIntegrityFailure) { return FallbackStep::suggestBYOK; }

}  // namespace OllamaLifecycle

}  // namespace korvex
