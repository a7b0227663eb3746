#pragma once
// One ask or deny rule of a policy pack, matched against command text.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvex {

// Ordered: ask < deny.
enum class PolicyAction : int { ask = 0, deny = 1 };
inline constexpr std::array<PolicyAction, 2> kAllPolicyActions = {PolicyAction::ask, PolicyAction::deny};
std::string_view storedName(PolicyAction action);
std::optional<PolicyAction> policyActionFromStoredName(std::string_view name);

enum class PolicyMatchKind { substring, glob };
std::string_view storedName(PolicyMatchKind kind);
std::optional<PolicyMatchKind> policyMatchKindFromStoredName(std::string_view name);

struct PolicyRule {
  std::string pattern;
  PolicyMatchKind match = PolicyMatchKind::substring;
  PolicyAction action = PolicyAction::ask;
  std::string message;

  nlohmann::json toJson() const;
  // All four keys required; throws json::JsonError naming the failing key.
  static PolicyRule fromJson(const nlohmann::json& value);

  bool operator==(const PolicyRule&) const = default;
};

}  // namespace korvex
