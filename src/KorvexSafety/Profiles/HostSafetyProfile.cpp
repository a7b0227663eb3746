/*
 * Turns tints and host profiles into JSON and back. storedName is the one table of tint names:
 * reading a name searches kAllHostTints through it, so a new tint needs both a case there and an
 * entry in the array.
 */
#include "KorvexSafety/Profiles/HostSafetyProfile.hpp"

#include "Platform/Json.hpp"

namespace korvex {

std::string_view storedName(HostTint tint) {
  switch (tint) {
    case HostTint::red: return "red";
    case HostTint::orange: return "orange";
    case HostTint::amber: return "amber";
    case HostTint::purple: return "purple";
    case HostTint::blue: return "blue";
    case HostTint::gray: return "gray";
  }
  return "red";
}

std::optional<HostTint> hostTintFromStoredName(std::string_view name) {
  for (HostTint t : kAllHostTints) {
    if (storedName(t) == name) return t;
  }
  return std::nullopt;
}

nlohmann::json HostSafetyProfile::toJson() const {
  return nlohmann::json{{"pattern", pattern},
                        {"floor", std::string(storedName(floor))},
                        {"tint", std::string(storedName(tint))},
                        {"label", label}};
}

HostSafetyProfile HostSafetyProfile::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) {
    throw json::JsonError(json::JsonError::Kind::wrongType, "", "A host profile must be an object.");
  }
  // Filled field by field; the first bad field throws, so the caller never gets a half-read
  // profile.
  HostSafetyProfile profile;
  profile.pattern = json::requireString(value, "pattern");
  // The key is passed along so that an error raised for the value names the field.
  profile.floor = safetyProfileFromJson(json::require(value, "floor"), "floor");
  std::string tint = json::requireString(value, "tint");
  auto parsedTint = hostTintFromStoredName(tint);
  // An unknown tint is an error, not a fallback to the default red.
  if (!parsedTint) {
    throw json::JsonError(json::JsonError::Kind::outOfRange, "tint", "Unknown host tint.");
  }
  profile.tint = *parsedTint;
  profile.label = json::requireString(value, "label");
  return profile;
}

}  // namespace korvex
