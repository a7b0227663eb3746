#pragma once
// The one answer every risk rule gives: a tier on a rising scale, the findings
// as sentences for the user, whether the effect can be undone, and an optional
// safer command. Partial results are folded with SecurityValidator::worse.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvex {

struct RiskAssessment {
  // Stored and written as its bare integer; the enumeration's own ordering
  // (<, <=, >, >=) is the order of those integers.
  enum class Tier : int {
    safe = 0,
    caution = 1,
    destructive = 2,
    irreversible = 3,
  };

  Tier tier = Tier::safe;
  std::vector<std::string> findings;
  bool reversible = true;
  std::optional<std::string> saferAlternative;

  // No risk: safe, no findings, reversible, no alternative.
  static const RiskAssessment safe;

  // The first finding, or a fixed text when there is none.
  std::string summary() const;

  bool operator==(const RiskAssessment&) const = default;
};

inline const RiskAssessment RiskAssessment::safe{};

constexpr int rawValue(RiskAssessment::Tier tier) { return static_cast<int>(tier); }
// Nothing for an integer outside 0…3.
std::optional<RiskAssessment::Tier> tierFromRawValue(long long raw);

// A tier as JSON is its integer; decoding anything else throws
// json::JsonError (wrongType or outOfRange).
nlohmann::json tierToJson(RiskAssessment::Tier tier);
RiskAssessment::Tier tierFromJson(const nlohmann::json& value);

}  // namespace korvex
