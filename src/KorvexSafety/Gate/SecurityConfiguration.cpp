/*
 * Converts the security section between its stored JSON form and the SecurityConfiguration that
 * SecurityGate consults. Reading is strict for the section itself and its four switches, so a
 * missing or non-boolean switch refuses the whole section instead of falling back to a default. It
 * is tolerant for host profiles and the policy pack, which are filled in as far as they can be
 * read. Writing uses the same keys.
 */
#include "KorvexSafety/Gate/SecurityConfiguration.hpp"

#include "Platform/Json.hpp"

namespace korvex {

using Json = nlohmann::json;

SecurityConfiguration::SecurityConfiguration(bool enforce, bool dryRun, bool allowCritical, bool confirmHighRisk,
                                             std::vector<HostSafetyProfile> hosts, std::optional<PolicyPack> pack)
    : enforceSecurityRestrictions(enforce),
      startInDryRunMode(dryRun),
      allowCriticalCommands(allowCritical),
      confirmHighRiskCommands(confirmHighRisk),
      hostProfiles(std::move(hosts)),
      policyPack(std::move(pack)) {}

SecurityConfiguration SecurityConfiguration::fromJson(const Json& value) {
  using json::JsonError;
  if (!value.is_object()) throw JsonError(JsonError::Kind::wrongType, "", "The security section must be an object.");
  const bool enforce = json::requireBool(value, "enforceSecurityRestrictions");
  const bool dryRun = json::requireBool(value, "startInDryRunMode");
  const bool allowCritical = json::requireBool(value, "allowCriticalCommands");
  const bool confirmHighRisk = json::requireBool(value, "confirmHighRiskCommands");

  std::vector<HostSafetyProfile> hosts;
  // A missing key and an explicit null both mean no host profiles. Another type, such as a string,
  // still fails the whole section, because the tolerance below begins only at the single elements.
  if (auto it = value.find("hostProfiles"); it != value.end() && !it->is_null()) {
    if (!it->is_array()) throw JsonError(JsonError::Kind::wrongType, "hostProfiles", "Expected an array.");
    for (const Json& element : *it) {
      try {
        hosts.push_back(HostSafetyProfile::fromJson(element));
      } catch (const JsonError&) {
        // Dropped without a message: one damaged entry must not cost the rest.
      }
    }
  }

  std::optional<PolicyPack> pack;
  // Unlike hostProfiles, a stored null is passed on, so lenientlyDecoded decides what becomes of
  // it; only a missing key skips the call.
  if (auto it = value.find("policyPack"); it != value.end()) pack = PolicyPack::lenientlyDecoded(*it);

  return SecurityConfiguration(enforce, dryRun, allowCritical, confirmHighRisk, std::move(hosts), std::move(pack));
}

Json SecurityConfiguration::toJson() const {
  Json out = Json::object();
  out["enforceSecurityRestrictions"] = enforceSecurityRestrictions;
  out["startInDryRunMode"] = startInDryRunMode;
  out["allowCriticalCommands"] = allowCriticalCommands;
  out["confirmHighRiskCommands"] = confirmHighRiskCommands;
  Json hosts = Json::array();
  for (const auto& h : hostProfiles) hosts.push_back(h.toJson());
  out["hostProfiles"] = std::move(hosts);
  if (policyPack) out["policyPack"] = policyPack->toJson();
  return out;
}

}  // namespace korvex
