#pragma once
// The small rules around the managed inference engine (an OpenAI-compatible
// chat server, llama.cpp's llama-server on Linux, that Korvex installs and
// runs itself on a loopback port): which port it listens on, how its model
// download progress reads on its error output, whether a model fits the
// memory, whether this processor can run the release build, what to do at
// launch, when a settings change leaves or respawns it, and what an
// activation ends in.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "LLM/Engines/EngineDecisions.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "LLM/Route/CatalogFailureKind.hpp"

namespace korvex {

namespace MLXPort {
inline constexpr std::uint16_t defaultPort = 11435;
inline constexpr std::uint16_t rangeFirst = 11435;
inline constexpr std::uint16_t rangeLast = 11445;
// `preferred` when free, else the first free port of the range.
std::optional<std::uint16_t> choose(std::uint16_t preferred, const std::function<bool(std::uint16_t)>& isBusy);
}  // namespace MLXPort

namespace MLXEngineProgress {
// "model download: N%" (any case, white space around) as N/100, clamped.
std::optional<double> downloadFraction(std::string_view line);
bool isReady(std::string_view line);
}  // namespace MLXEngineProgress

namespace MLXRAMPreflights {
struct Fits {
  friend bool operator==(const Fits&, const Fits&) = default;
};
struct MayBeSlow {
  std::int64_t needBytes = 0;
  std::int64_t haveBytes = 0;
  friend bool operator==(const MayBeSlow&, const MayBeSlow&) = default;
};
}  // namespace MLXRAMPreflights
using MLXRAMPreflight = std::variant<MLXRAMPreflights::Fits, MLXRAMPreflights::MayBeSlow>;

namespace MLXRAMPreflightRule {
MLXRAMPreflight decide(std::int64_t modelMinRAMBytes, std::int64_t availableBytes);
// Why a start was refused for memory, for the set-up surface.
std::string refusalText(const MLXRAMPreflights::MayBeSlow& slow);
// "MemAvailable" of a /proc/meminfo text, in bytes; nothing when absent.
std::optional<std::int64_t> memAvailable(std::string_view meminfo);
// The system's: /proc/meminfo, else the physical memory.
std::int64_t availableMemoryBytes();
}  // namespace MLXRAMPreflightRule

class MLXEngineStartFailure : public std::runtime_error {
 public:
  explicit MLXEngineStartFailure(std::string model);
  const std::string& model() const { return model_; }

 private:
  std::string model_;
};

namespace MLXAvailability {
// What the engine's release build needs of the processor: x86-64 with
// SSE4.2, or arm64 with Advanced SIMD.
bool isSupported(std::string_view machine, std::string_view cpuinfo);
std::optional<std::string> unavailableReason(std::string_view machine, std::string_view cpuinfo);
// This computer's, read once.
bool isSupported();
std::optional<std::string> unavailableReason();
}  // namespace MLXAvailability

enum class MLXLaunchAction { skip, reuse, start, promptDownload, promptUpdate, unsupportedOS };

namespace MLXLaunchActionRule {
MLXLaunchAction decide(bool supportedOS, bool reachable, bool installed, bool versionOK);
NeedsConfirmSurface needsConfirmSurface(bool onboarded);
}  // namespace MLXLaunchActionRule

namespace MLXProviderTransition {
bool leavingMLX(std::string_view oldType, std::string_view newType);
bool needsModelRespawn(std::string_view oldProvider, std::string_view newProvider, std::string_view oldModel,
                       std::string_view newModel);
}  // namespace MLXProviderTransition

namespace MLXActivationDecisions {
namespace Outcomes {
struct Activate {
  std::uint16_t port = 0;
  friend bool operator==(const Activate&, const Activate&) = default;
};
struct Fail {
  CatalogFailureKind kind = CatalogFailureKind::downloadFailed;
  friend bool operator==(const Fail&, const Fail&) = default;
};
}  // namespace Outcomes
using Outcome = std::variant<Outcomes::Activate, Outcomes::Fail>;

std::optional<RecommendedModel> firstRunModel(std::int64_t ramBytes, const std::vector<RecommendedModel>& models);
Outcome outcome(std::optional<std::uint16_t> resolvedPort, std::optional<CatalogFailureKind> reportedFailure);
std::vector<std::string> mergedModelIDs(const std::vector<std::string>& curated, const std::vector<std::string>& live);
std::string initialSelection(const std::vector<ModelRow>& rows, const std::vector<std::string>& curatedIDs,
                             const std::vector<std::string>& merged);
}  // namespace MLXActivationDecisions

}  // namespace korvex

namespace korvex::ByteCountFormat {
// Decimal units as file sizes are shown: "512 bytes", "64 KB", "2.6 GB".
std::string file(std::int64_t bytes);
}  // namespace korvex::ByteCountFormat
