/*
 * Names the profiles, reads them back from JSON and raises a gate outcome to what a profile
 * demands. Reading goes through storedName, so writing and parsing share one spelling. Escalation
 * is a table of profile against tier that starts from the natural outcome.
 */
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

#include <algorithm>

#include "Platform/Json.hpp"

namespace korvex {

std::string_view storedName(SafetyProfile profile) {
  switch (profile) {
    case SafetyProfile::personal: return "personal";
    case SafetyProfile::work: return "work";
    case SafetyProfile::production: return "production";
    case SafetyProfile::lockedDown: return "lockedDown";
  }
  return "personal";
}

std::optional<SafetyProfile> safetyProfileFromStoredName(std::string_view name) {
  for (SafetyProfile p : kAllSafetyProfiles) {
    // Exact comparison, so the display form "Locked Down" finds nothing while "lockedDown" does.
    if (storedName(p) == name) return p;
  }
  return std::nullopt;
}

std::string_view displayName(SafetyProfile profile) {
  switch (profile) {
    case SafetyProfile::personal: return "Personal";
    case SafetyProfile::work: return "Work";
    case SafetyProfile::production: return "Production";
    case SafetyProfile::lockedDown: return "Locked Down";
  }
  return "Personal";
}

GateOutcome escalate(SafetyProfile profile, RiskAssessment::Tier tier, GateOutcome natural) {
  using Tier = RiskAssessment::Tier;
  // Taking the maximum keeps a natural block a block; it relies on GateOutcome's values rising
  // with strictness.
  auto atLeastConfirm = [natural] { return std::max(natural, GateOutcome::confirm); };
  switch (profile) {
    case SafetyProfile::personal: return natural;
    case SafetyProfile::work: return tier == Tier::destructive ? atLeastConfirm() : natural;
    case SafetyProfile::production:
      // Blocks whatever the settings gave, even where the natural outcome is milder.
      if (tier == Tier::irreversible) return GateOutcome::block;
      if (tier == Tier::caution || tier == Tier::destructive) return atLeastConfirm();
      return natural;
    case SafetyProfile::lockedDown:
      // Blocks one tier sooner than production: a destructive command is at least confirmed there
      // and blocked here.
      if (tier == Tier::destructive || tier == Tier::irreversible) return GateOutcome::block;
      if (tier == Tier::caution) return atLeastConfirm();
      return natural;
  }
  return natural;
}

nlohmann::json safetyProfileToJson(SafetyProfile profile) { return std::string(storedName(profile)); }

SafetyProfile safetyProfileFromJson(const nlohmann::json& value, const std::string& key) {
  if (!value.is_string()) {
    throw json::JsonError(json::JsonError::Kind::wrongType, key, "A safety profile must be a string.");
  }
  // get_ref throws on any other JSON type, so the string check above must come first.
  auto profile = safetyProfileFromStoredName(value.get_ref<const std::string&>());
  if (!profile) {
    throw json::JsonError(json::JsonError::Kind::outOfRange, key, "Unknown safety profile.");
  }
  return *profile;
}

}  // namespace korvex
