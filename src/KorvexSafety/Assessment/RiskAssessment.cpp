/*
 * Picks an assessment's headline and converts tiers to and from bare JSON integers, refusing wrong
 * types and out-of-range numbers with separate error kinds.
 */
#include "KorvexSafety/Assessment/RiskAssessment.hpp"

#include "Platform/Json.hpp"

namespace korvex {

std::string RiskAssessment::summary() const {
  if (findings.empty()) return "This command may be risky.";
  return findings.front();
}

std::optional<RiskAssessment::Tier> tierFromRawValue(long long raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<RiskAssessment::Tier>(raw);
}

nlohmann::json tierToJson(RiskAssessment::Tier tier) { return rawValue(tier); }

RiskAssessment::Tier tierFromJson(const nlohmann::json& value) {
  using json::JsonError;
  // A float such as 2.0 is refused here as wrongType, although its value is whole.
  if (!value.is_number_integer()) {
    throw JsonError(JsonError::Kind::wrongType, "tier", "The risk tier is not an integer.");
  }
  // Compared while still unsigned, since 18446744073709551615 would become -1 as a long long.
  const bool huge = value.is_number_unsigned() && value.get<unsigned long long>() > 3;
  const auto tier = huge ? std::nullopt : tierFromRawValue(value.get<long long>());
  if (!tier) {
    throw JsonError(JsonError::Kind::outOfRange, "tier", "The risk tier is not between 0 and 3.");
  }
  return *tier;
}

}  // namespace korvex
