#pragma once
// A policy pack: a small JSON document a team shares to make the gate
// stricter — a floor profile, extra host profiles, ask and deny rules and a
// switch that forces enforcement on. Nothing in a pack can loosen the gate.
// Imports are checked strictly; a pack stored in the settings is read back
// tolerantly so one bad element loses neither the pack nor the settings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KorvexSafety/Packs/PolicyPackImportError.hpp"
#include "KorvexSafety/Packs/PolicyRule.hpp"
#include "KorvexSafety/Profiles/HostSafetyProfile.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

namespace korvex {

struct PolicyPack {
  std::int64_t schemaVersion = currentSchemaVersion;
  std::string name;
  std::optional<SafetyProfile> floor;
  std::vector<HostSafetyProfile> hostProfiles;
  std::vector<PolicyRule> rules;
  bool forceEnforcement = false;

  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::size_t maxImportBytes = 262'144;
  static constexpr std::size_t maxRules = 200;
  static constexpr std::size_t maxHostProfiles = 200;
  static constexpr std::size_t maxFieldLength = 512;  // characters

  // The strict import check over the raw bytes of a file; throws
  // PolicyPackImportError with the first failure.
  static PolicyPack parse(std::string_view importData);

  // A pack stored in the settings, read element by element; nothing when the
  // pack itself is unusable (not an object, wrong version, no name). Never throws.
  static std::optional<PolicyPack> lenientlyDecoded(const nlohmann::json& value);

  // Pretty-printed JSON with sorted keys; empty when encoding fails.
  std::string exportData() const;

  // The ordinary strict form. fromJson throws json::JsonError whose key is the
  // coding path of the failing value, keys and positions joined with "/".
  nlohmann::json toJson() const;
  static PolicyPack fromJson(const nlohmann::json& value);

  bool operator==(const PolicyPack&) const = default;
};

}  // namespace korvex
