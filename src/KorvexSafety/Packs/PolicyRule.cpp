/*
 * Converts rules and their two enums to and from a pack's JSON. Both directions share the stored
 * names, so changing one in only one direction stops written rules from being read back. Reading
 * is strict: the first bad key throws and no half-filled rule is returned.
 */
#include "KorvexSafety/Packs/PolicyRule.hpp"

#include "Platform/Json.hpp"

namespace korvex {

// A new action would be written as "ask" until it gets its own branch here.
std::string_view storedName(PolicyAction action) { return action == PolicyAction::deny ? "deny" : "ask"; }

// The match is exact and case-sensitive: "Deny" gives nothing, which fromJson turns into an error.
std::optional<PolicyAction> policyActionFromStoredName(std::string_view name) {
  if (name == "ask") return PolicyAction::ask;
  if (name == "deny") return PolicyAction::deny;
  return std::nullopt;
}

std::string_view storedName(PolicyMatchKind kind) { return kind == PolicyMatchKind::glob ? "glob" : "substring"; }

std::optional<PolicyMatchKind> policyMatchKindFromStoredName(std::string_view name) {
  if (name == "substring") return PolicyMatchKind::substring;
  if (name == "glob") return PolicyMatchKind::glob;
  return std::nullopt;
}

nlohmann::json PolicyRule::toJson() const {
  return nlohmann::json{{"pattern", pattern},
                        {"match", std::string(storedName(match))},
                        {"action", std::string(storedName(action))},
                        {"message", message}};
}

PolicyRule PolicyRule::fromJson(const nlohmann::json& value) {
  using json::JsonError;
  // The key is empty because the value itself is wrong, not one of its members.
  if (!value.is_object()) throw JsonError(JsonError::Kind::wrongType, "", "A rule must be an object.");
  PolicyRule rule;
  rule.pattern = json::requireString(value, "pattern");
  auto match = policyMatchKindFromStoredName(json::requireString(value, "match"));
  // An unknown kind throws; falling back to the substring default would change what the rule
  // matches.
  if (!match) throw JsonError(JsonError::Kind::outOfRange, "match", "Unknown match kind.");
  rule.match = *match;
  auto action = policyActionFromStoredName(json::requireString(value, "action"));
  if (!action) throw JsonError(JsonError::Kind::outOfRange, "action", "Unknown rule action.");
  rule.action = *action;
  rule.message = json::requireString(value, "message");
  return rule;
}

}  // namespace korvex
