#pragma once
// Runs a pack's rules over the candidate strings of one command line (the line
// itself and every inner command it really runs). The first matching deny
// wins over every ask; without a deny, the first matching ask.

#include <optional>
#include <string>
#include <vector>

#include "KorvexSafety/Packs/PolicyRule.hpp"

namespace korvex {

struct PolicyMatch {
  PolicyAction action = PolicyAction::ask;
  std::string message;
  std::string pattern;
  bool operator==(const PolicyMatch&) const = default;
};

namespace PolicyRuleEngine {

std::optional<PolicyMatch> evaluate(const std::vector<PolicyRule>& rules, const std::vector<std::string>& candidates);

}  // namespace PolicyRuleEngine

}  // namespace korvex
