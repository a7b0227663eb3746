#pragma once
// The security section of the settings: the gate's switches, the user's host
// profiles and the imported policy pack. It has no defaults of its own for
// the switches; the settings decide what a new installation starts with.

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "KorvexSafety/Packs/PolicyPack.hpp"
#include "KorvexSafety/Profiles/HostSafetyProfile.hpp"

namespace korvex {

struct SecurityConfiguration {
  bool enforceSecurityRestrictions = false;
  bool startInDryRunMode = false;  // read by the application, not the gate
  bool allowCriticalCommands = false;
  bool confirmHighRiskCommands = false;
  std::vector<HostSafetyProfile> hostProfiles;
  std::optional<PolicyPack> policyPack;

  SecurityConfiguration(bool enforce, bool dryRun, bool allowCritical, bool confirmHighRisk,
                        std::vector<HostSafetyProfile> hosts, std::optional<PolicyPack> pack = std::nullopt);

  // Reads a stored section. The four switches are required booleans
  // (json::JsonError otherwise); damaged host profiles are dropped one by one;
  // the pack is read tolerantly and never fails the section.
  static SecurityConfiguration fromJson(const nlohmann::json& value);
  // The switches, "hostProfiles" always (also empty), "policyPack" only when set.
  nlohmann::json toJson() const;
};

}  // namespace korvex
