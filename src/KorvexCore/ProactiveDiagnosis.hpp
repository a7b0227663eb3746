#pragma once
// The rules behind offering a diagnosis after a failed command: whether the
// failure deserves an offer, which kind of problem its output shows, and how
// many background fixes one failure may have prepared. Pure; the caller owns
// the budget and everything that talks to a terminal or a model.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::ProactiveDiagnosis {

enum class ErrorCategory { permission, notFound, git, network, package, resource, syntax, docker, ssh };

const std::vector<ErrorCategory>& allCategories();
std::string toString(ErrorCategory category);
std::optional<ErrorCategory> parseErrorCategory(std::string_view name);
std::string label(ErrorCategory category);

bool shouldOffer(std::string_view command, std::int32_t exitCode);
std::optional<ErrorCategory> classify(std::string_view output);
// 128 plus a signal number of 1 to 31.
bool wasStoppedBySignal(std::int32_t exitCode);

// What a fingerprint's command part is when no command is attributed to the exit.
inline constexpr std::string_view kUnknownCommand = "(unknown)";

struct PrecomputeBudget {
  std::map<std::string, int> counts;
  int maxPerFingerprint = 0;

  explicit PrecomputeBudget(int maxPerFingerprint) : maxPerFingerprint(maxPerFingerprint) {}

  bool shouldPrecompute(std::string_view command, std::int32_t exitCode) const;
  void notePrecomputed(std::string_view command, std::int32_t exitCode);
  bool operator==(const PrecomputeBudget&) const = default;
};

// "1|make": the exit status, a bar and the command exactly as given.
std::string fingerprint(std::string_view command, std::int32_t exitCode);

}  // namespace korvex::ProactiveDiagnosis
