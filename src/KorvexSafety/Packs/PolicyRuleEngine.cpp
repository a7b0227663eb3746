#include "KorvexSafety/Packs/PolicyRuleEngine.hpp"

#include <algorithm>

#include "KorvexSafety/Parser/Glob.hpp"
#include "Platform/Text.hpp"

namespace korvex::PolicyRuleEngine {

std::optional<PolicyMatch> evaluate(const std::vector<PolicyRule>& rules, const std::vector<std::string>& candidates) {
  if (candidates.empty()) return std::nullopt;
  // A rule matches when any candidate does, so each distinct text is tried
  // once, lowered once for every rule, longest first: a rule stops at the
  // first text shorter than the bytes its pattern needs. A long line's many
  // short stages cost a long rule nothing.
  std::vector<std::string> lowered;
  const PolicyRule* best = nullptr;
  for (const PolicyRule& rule : rules) {
    if (rule.pattern.empty()) continue;
    if (best != nullptr && best->action == PolicyAction::deny) break;  // nothing can replace it
    if (lowered.empty()) {
      lowered.reserve(candidates.size());
      for (const auto& c : candidates) lowered.push_back(text::lowercase(c));
      std::sort(lowered.begin(), lowered.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
      });
      lowered.erase(std::unique(lowered.begin(), lowered.end()), lowered.end());
    }
    const auto pattern = rule.match == PolicyMatchKind::glob ? Glob::Pattern(rule.pattern)
                                                             : Glob::Pattern::substring(rule.pattern);
    bool matched = false;
    for (const auto& c : lowered) {
      if (c.size() < pattern.minimumSize()) break;
      if (pattern.matchesLowered(c)) {
        matched = true;
        break;
      }
    }
    if (!matched) continue;
    if (best == nullptr || (best->action == PolicyAction::ask && rule.action == PolicyAction::deny)) best = &rule;
  }
  if (best == nullptr) return std::nullopt;
  return PolicyMatch{best->action, best->message, best->pattern};
}

}  // namespace korvex::PolicyRuleEngine
