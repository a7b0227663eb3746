#pragma once
// How strict the gate is. Four profiles in rising strictness; the same rule
// serves the session profile, a host floor and a policy pack's floor.

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Gate/GateOutcome.hpp"

namespace korvex {

// Declaration order is the order of strictness.
enum class SafetyProfile : int {
  personal = 0,
  work = 1,
  production = 2,
  lockedDown = 3,
};

inline constexpr std::array<SafetyProfile, 4> kAllSafetyProfiles = {
    SafetyProfile::personal, SafetyProfile::work, SafetyProfile::production, SafetyProfile::lockedDown};
inline constexpr SafetyProfile kDefaultSafetyProfile = SafetyProfile::personal;

// The stored form: "personal", "work", "production", "lockedDown".
std::string_view storedName(SafetyProfile profile);
// Exactly the four stored names, case-sensitive; a display name is no profile.
std::optional<SafetyProfile> safetyProfileFromStoredName(std::string_view name);
std::string_view displayName(SafetyProfile profile);
constexpr int strictnessRank(SafetyProfile profile) { return static_cast<int>(profile); }
constexpr bool neverBlocks(SafetyProfile profile) { return profile == SafetyProfile::personal; }

// Raises the natural outcome the settings give `tier` to what the profile
// demands; never lowers it. Does not apply neverBlocks (the gate does).
GateOutcome escalate(SafetyProfile profile, RiskAssessment::Tier tier, GateOutcome natural);

// JSON: the stored name; anything else throws json::JsonError.
nlohmann::json safetyProfileToJson(SafetyProfile profile);
SafetyProfile safetyProfileFromJson(const nlohmann::json& value, const std::string& key = "");

}  // namespace korvex
