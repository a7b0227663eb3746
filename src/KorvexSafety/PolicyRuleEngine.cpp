/*
 * Picks the one rule that decides for a set of candidate strings and returns a copy of its action,
 * message and pattern. Rules are tried in list order and the first match holds; only a held ask
 * gives way, to a later deny. No candidates, or no match, gives nullopt.
 */
#include "KorvexSafety/PolicyRuleEngine.hpp"

#include "KorvexSafety/Glob.hpp"
#include "Platform/Text.hpp"

namespace korvex::PolicyRuleEngine {

std::optional<PolicyMatch> evaluate(const std::vector<PolicyRule>& rules, const std::vector<std::string>& candidates) {
  if (candidates.empty()) return std::nullopt;
  std::vector<std::string> lowered;  // for substring rules, computed once
  const PolicyRule* best = nullptr;
  for (const PolicyRule& rule : rules) {
    if (rule.pattern.empty()) continue;
    if (best != nullptr && best->action == PolicyAction::deny) break;  // nothing can replace it
    bool matched = false;
    if (rule.match == PolicyMatchKind::glob) {
      for (const auto& c : candidates) {
        if (Glob::matches(c, rule.pattern)) {
          matched = true;
          break;
        }
      }
    } else {
      // Filled by the first substring rule that gets here; candidates is not empty, so an empty
      // list means not yet built.
      if (lowered.empty()) {
        lowered.reserve(candidates.size());
        for (const auto& c : candidates) lowered.push_back(text::lowercase(c));
      }
      const std::string needle = text::lowercase(rule.pattern);
      for (const auto& c : lowered) {
        if (c.find(needle) != std::string::npos) {
          matched = true;
          break;
        }
      }
    }
    if (!matched) continue;
    // With matching rules ask A, ask B, deny C: A is held, B leaves it, C replaces it.
    if (best == nullptr || (best->action == PolicyAction::ask && rule.action == PolicyAction::deny)) best = &rule;
  }
  if (best == nullptr) return std::nullopt;
  return PolicyMatch{best->action, best->message, best->pattern};
}

}  // namespace korvex::PolicyRuleEngine
