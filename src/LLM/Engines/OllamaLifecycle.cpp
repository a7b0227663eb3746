/*
 * Turns an optional host setting into the one loopback address used for the model server, and
 * decides version, disk, port and recovery questions. An address takes two steps: the raw text is
 * parsed leniently, then reduced to its port. Versions become lists of numbers before they are
 * compared. Nothing here keeps state between calls.
 */
#include "LLM/Engines/OllamaLifecycle.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

#include "Platform/Text.hpp"

namespace korvex::OllamaLifecycle {

namespace {

Url defaultAddress() { return *Url::parse("http://127.0.0.1:11434"); }

std::vector<std::string_view> nonEmptyPieces(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  for (auto piece : text::split(s, separator))
    if (!piece.empty()) out.push_back(piece);
  return out;
}

// One bad piece voids the whole version rather than counting as 0. Empty pieces are dropped first,
// so "1..2" reads as 1, 2.
std::optional<std::vector<std::int64_t>> numbers(std::string_view version) {
  const auto dashPieces = nonEmptyPieces(version, '-');
  const std::string_view head = dashPieces.empty() ? version : dashPieces.front();
  const auto pieces = nonEmptyPieces(head, '.');
  if (pieces.empty()) return std::nullopt;
  std::vector<std::int64_t> out;
  for (auto piece : pieces) {
    // from_chars does not take a leading "+", so it is removed here; a lone "+" leaves an empty
    // piece and is refused below.
    if (piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A number past 64 bits comes back as an error, so it is refused instead of wrapping.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    out.push_back(value);
  }
  return out;
}

}  // namespace

Url parseAmbientHost(const std::optional<std::string>& value) {
  if (!value) return defaultAddress();
  std::string address(text::trimWhitespaceAndNewlines(*value));
  if (address.empty()) return defaultAddress();
  if (address.find("://") == std::string::npos) address = "http://" + address;
  if (auto url = Url::parse(address)) return *url;
  return defaultAddress();
}

std::string ownedBindHost(const Url& ambient) {
  return "http://127.0.0.1:" + std::to_string(ambient.port ? int(*ambient.port) : defaultPort);
}

std::string ownedHost(const std::map<std::string, std::string>& environment) {
  std::optional<std::string> value;
  if (auto it = environment.find("OLLAMA_HOST"); it != environment.end()) value = it->second;
  return ownedBindHost(parseAmbientHost(value));
}

std::string ownedHost() {
  std::map<std::string, std::string> environment;
  if (const char* value = std::getenv("OLLAMA_HOST")) environment["OLLAMA_HOST"] = value;
  return ownedHost(environment);
}

bool versionGate(std::string_view found, std::string_view minimum) {
  const auto have = numbers(found);
  const auto need = numbers(minimum);
  if (!have || !need) return false;
  for (std::size_t i = 0; i < std::max(have->size(), need->size()); ++i) {
    const auto a = i < have->size() ? (*have)[i] : 0;
    const auto b = i < need->size() ? (*need)[i] : 0;
    // The first differing position decides, as numbers: "0.9.5" fails against "0.20.0" because 9
    // is less than 20, while "0.20" has no difference and passes.
    if (a != b) return a > b;
  }
  return true;
}

bool diskPreflight(std::int64_t requiredBytes, std::int64_t freeBytes, double safetyFactor) {
  // Multiplying as double avoids integer overflow. A factor of 1.3 on 10 GB asks for 13 GB free.
  return safetyFactor * double(requiredBytes) <= double(freeBytes);
}

int portDecision(int preferred, bool isPreferredFree) { return isPreferredFree ? preferred : alternativePort; }

FallbackStep nextFallback(FallbackStep after) {
  switch (after) {
    case FallbackStep::retryPull: return FallbackStep::reuseInstalled;
    case FallbackStep::reuseInstalled: return FallbackStep::openPicker;
    case FallbackStep::openPicker: return FallbackStep::suggestBYOK;
    // The last step maps to itself, so a caller that keeps asking stays there instead of starting
    // the ladder again.
    case FallbackStep::suggestBYOK:
    case FallbackStep::exhausted: return FallbackStep::exhausted;
  }
  return FallbackStep::exhausted;
}

}  // namespace korvex::OllamaLifecycle
