/*
 * Gathers the decisions around the managed engine as free functions that work almost wholly from
 * their arguments, so callers supply the port probe, the processor text or the model lists. Only
 * the overloads that take no system data touch the machine: they read /proc or uname and pass the
 * text to the parsing function beside them. Parsing is strict, and text that doesn't fit yields an
 * empty optional instead of a guess. Two file-local helpers carry it, one for whole numbers and
 * one for processor flags.
 */
#include "LLM/Engines/MLXEngineRules.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"

namespace korvex {

// The result is only a hint, since nothing is reserved: another process can take the port between
// this probe and the engine's own bind.
std::optional<std::uint16_t> MLXPort::choose(std::uint16_t preferred,
                                             const std::function<bool(std::uint16_t)>& isBusy) {
  if (!isBusy(preferred)) return preferred;
  for (unsigned port = rangeFirst; port <= rangeLast; ++port) {
    // The preferred port was already probed above. With 11435 preferred and busy, the scan goes on
    // at 11436; a preferred port outside the range leaves all of the range to try.
    if (port == preferred) continue;
    if (!isBusy(std::uint16_t(port))) return std::uint16_t(port);
  }
  return std::nullopt;
}

namespace {

// An optional sign and at least one digit, nothing else, within 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Catches a lone sign, which is empty once the sign is stripped.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    const int digit = c - '0';
    if (negative) {
      // Negative numbers are built downwards from zero, because the smallest 64-bit value has no
      // positive counterpart. The bound is tested before multiplying, as signed overflow is
      // undefined behaviour.
      if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
      value = value * 10 - digit;
    } else {
      if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
  }
  return value;
}

}  // namespace

// " Model Download: 42 %" gives 0.42 and "150%" gives 1.0, while "42.5%" gives nothing because
// only whole numbers parse.
std::optional<double> MLXEngineProgress::downloadFraction(std::string_view line) {
  const std::string lowered = text::lowercase(text::trimWhitespaceAndNewlines(line));
  constexpr std::string_view prefix = "model download:";
  if (!text::startsWith(lowered, prefix)) return std::nullopt;
  // This view points into `lowered`, which must therefore outlive it.
  std::string_view rest = text::trimWhitespace(std::string_view(lowered).substr(prefix.size()));
  if (!text::endsWith(rest, "%")) return std::nullopt;
  rest.remove_suffix(1);
  const auto value = parseInteger(text::trimWhitespace(rest));
  if (!value) return std::nullopt;
  return double(std::clamp<std::int64_t>(*value, 0, 100)) / 100.0;
}

bool MLXEngineProgress::isReady(std::string_view line) {
  return text::lowercase(text::trimWhitespaceAndNewlines(line)).find("listening on") != std::string::npos;
}

MLXRAMPreflight MLXRAMPreflightRule::decide(std::int64_t modelMinRAMBytes, std::int64_t availableBytes) {
  // Exactly enough memory counts as fitting.
  if (availableBytes < modelMinRAMBytes) return MLXRAMPreflights::MayBeSlow{modelMinRAMBytes, availableBytes};
  return MLXRAMPreflights::Fits{};
}

std::string MLXRAMPreflightRule::refusalText(const MLXRAMPreflights::MayBeSlow& slow) {
  return "This model needs about " + ByteCountFormat::file(slow.needBytes) + " of memory, and only " +
         ByteCountFormat::file(slow.haveBytes) + " is free. Choose a smaller model.";
}

std::optional<std::int64_t> MLXRAMPreflightRule::memAvailable(std::string_view meminfo) {
  for (auto line : text::split(meminfo, '\n')) {
    if (!text::startsWith(line, "MemAvailable:")) continue;
    // 13 is the length of "MemAvailable:".
    line.remove_prefix(13);
    line = text::trimWhitespace(line);
    // A matching line that is malformed ends the search with nothing; later lines aren't tried.
    if (!text::endsWith(line, "kB")) return std::nullopt;
    line.remove_suffix(2);
    const auto kib = parseInteger(text::trimWhitespace(line));
    // Dividing the limit by 1024 keeps the multiplication below from overflowing. A value of 2048
    // kB comes out as 2097152 bytes.
    if (!kib || *kib < 0 || *kib > std::numeric_limits<std::int64_t>::max() / 1024) return std::nullopt;
    return *kib * 1024;
  }
  return std::nullopt;
}

std::int64_t MLXRAMPreflightRule::availableMemoryBytes() {
  const auto read = fs::readCapped("/proc/meminfo", std::size_t{64} * 1024);
  if (read.ok())
    if (auto bytes = memAvailable(read.data)) return *bytes;
  // Physical memory includes what is already in use, so with this fallback the preflight is more
  // lenient.
  return physicalMemoryBytes();
}

// The base class is initialized first, so the message is built from `model` before the string is
// moved into the member.
MLXEngineStartFailure::MLXEngineStartFailure(std::string model)
    : std::runtime_error("The MLX engine didn't start with " + model + "."), model_(std::move(model)) {}

namespace {

// The feature flags of the first processor of a /proc/cpuinfo text
// ("flags" on x86, "Features" on ARM).
std::set<std::string, std::less<>> cpuFlags(std::string_view cpuinfo) {
  std::set<std::string, std::less<>> out;
  for (auto line : text::split(cpuinfo, '\n')) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto key = text::trimWhitespace(line.substr(0, colon));
    if (key != "flags" && key != "Features") continue;
    for (auto flag : text::split(line.substr(colon + 1), ' '))
      if (auto f = text::trimWhitespace(flag); !f.empty()) out.emplace(f);
    // Stops after the first flags line, so the other processors are not looked at.
    break;
  }
  return out;
}

}  // namespace

// Flags are compared as whole words, so "sse4_1" doesn't satisfy the test. Empty processor text
// has no flags and reads as a missing feature.
std::optional<std::string> MLXAvailability::unavailableReason(std::string_view machine, std::string_view cpuinfo) {
  const auto flags = cpuFlags(cpuinfo);
  if (machine == "x86_64") {
    if (flags.count("sse4_2")) return std::nullopt;
    return "MLX (managed) needs a processor with SSE4.2.";
  }
  if (machine == "aarch64" || machine == "arm64") {
    if (flags.count("asimd")) return std::nullopt;
    return "MLX (managed) needs a processor with Advanced SIMD.";
  }
  return "MLX (managed) needs a 64-bit x86 or ARM processor.";
}

bool MLXAvailability::isSupported(std::string_view machine, std::string_view cpuinfo) {
  return !unavailableReason(machine, cpuinfo).has_value();
}

std::optional<std::string> MLXAvailability::unavailableReason() {
  // A static local is initialized once, even with concurrent callers, so the answer holds for the
  // life of the process. A failed uname leaves the machine name empty, which ends in the
  // unsupported-processor reason.
  static const std::optional<std::string> reason = [] {
    struct utsname names {};
    const std::string machine = ::uname(&names) == 0 ? names.machine : "";
    const auto read = fs::readCapped("/proc/cpuinfo", 4 << 20);
    return unavailableReason(machine, read.ok() ? std::string_view(read.data) : std::string_view());
  }();
  return reason;
}

bool MLXAvailability::isSupported() { return !unavailableReason().has_value(); }

// The order matters: an engine that answers is judged by its version alone, even when no installed
// copy exists, and `installed` counts only when nothing answers.
MLXLaunchAction MLXLaunchActionRule::decide(bool supportedOS, bool reachable, bool installed, bool versionOK) {
  if (!supportedOS) return MLXLaunchAction::unsupportedOS;
  if (!reachable) return installed ? MLXLaunchAction::start : MLXLaunchAction::promptDownload;
  return versionOK ? MLXLaunchAction::reuse : MLXLaunchAction::promptUpdate;
}

NeedsConfirmSurface MLXLaunchActionRule::needsConfirmSurface(bool onboarded) {
  return onboarded ? NeedsConfirmSurface::quietNudge : NeedsConfirmSurface::fullOnboarding;
}

bool MLXProviderTransition::leavingMLX(std::string_view oldType, std::string_view newType) {
  return oldType == "mlx" && newType != "mlx";
}

// An empty new model never causes a respawn, since there would be nothing to start the engine
// with.
bool MLXProviderTransition::needsModelRespawn(std::string_view oldProvider, std::string_view newProvider,
                                              std::string_view oldModel, std::string_view newModel) {
  return oldProvider == "mlx" && newProvider == "mlx" && !newModel.empty() && newModel != oldModel;
}

std::optional<RecommendedModel> MLXActivationDecisions::firstRunModel(std::int64_t ramBytes,
                                                                      const std::vector<RecommendedModel>& models) {
  return RecommendedModels::firstRunDefaultModel(ramBytes, models);
}

MLXActivationDecisions::Outcome MLXActivationDecisions::outcome(std::optional<std::uint16_t> resolvedPort,
                                                                std::optional<CatalogFailureKind> reportedFailure) {
  // A resolved port wins even if a failure was also reported.
  if (resolvedPort) return Outcomes::Activate{*resolvedPort};
  return Outcomes::Fail{reportedFailure.value_or(CatalogFailureKind::downloadFailed)};
}

std::vector<std::string> MLXActivationDecisions::mergedModelIDs(const std::vector<std::string>& curated,
                                                                const std::vector<std::string>& live) {
  std::vector<std::string> out = curated;
  // Seeding the set with the curated names keeps their order and drops live repeats: curated {a,
  // b} with live {b, c, c} gives {a, b, c}.
  std::set<std::string, std::less<>> seen(curated.begin(), curated.end());
  for (const auto& id : live)
    if (seen.insert(id).second) out.push_back(id);
  return out;
}

// Falls back from the first recommended row to the first curated name, then the first merged one;
// an empty string means there is nothing to select.
std::string MLXActivationDecisions::initialSelection(const std::vector<ModelRow>& rows,
                                                     const std::vector<std::string>& curatedIDs,
                                                     const std::vector<std::string>& merged) {
  for (const auto& row : rows)
    if (row.isRecommended) return row.model.ollamaTag;
  if (!curatedIDs.empty()) return curatedIDs.front();
  if (!merged.empty()) return merged.front();
  return "";
}

std::string ByteCountFormat::file(std::int64_t bytes) {
  bytes = std::max<std::int64_t>(bytes, 0);
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = double(bytes);
  // Starts below the first unit because the first division moves to KB: 64000 becomes 64 at index
  // 0. The 64-bit maximum is about 9.2 EB, so the last unit suffices.
  int unit = -1;
  while (value >= 1000 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  // One decimal from GB on, as file sizes read; whole numbers below.
  if (unit >= 2 && value < 100) {
    auto s = text::formatFixed(value, 1);
    // Drops a zero decimal, so 2600000000 reads "2.6 GB" but 2000000000 reads "2 GB".
    if (text::endsWith(s, ".0")) s.resize(s.size() - 2);
    return s + " " + units[unit];
  }
  return std::to_string(std::llround(value)) + " " + units[unit];
}

}  // namespace korvex
