#pragma once
// A host-name glob tied to a floor profile, a tint and a badge label: commands
// on a matching host are gated at least as strictly as the floor.

#include <string>

#include <nlohmann/json.hpp>

#include "KorvexSafety/Profiles/HostTint.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

namespace korvex {

struct HostSafetyProfile {
  std::string pattern;  // empty never matches
  SafetyProfile floor = SafetyProfile::personal;
  HostTint tint = HostTint::red;
  std::string label;

  // prod-*, Production, red, "PROD".
  static const HostSafetyProfile recommendedProduction;

  // All four keys, always.
  nlohmann::json toJson() const;
  // All four keys required; throws json::JsonError on a missing key, a wrong
  // type or an unknown profile or tint name.
  static HostSafetyProfile fromJson(const nlohmann::json& value);

  bool operator==(const HostSafetyProfile&) const = default;
};

inline const HostSafetyProfile HostSafetyProfile::recommendedProduction{"prod-*", SafetyProfile::production,
                                                                        HostTint::red, "PROD"};

}  // namespace korvex
