#include "KorvexSafety/SecurityValidator.hpp"

#include <algorithm>

namespace korvex {

RiskAssessment SecurityValidator::worse(const RiskAssessment& a, const RiskAssessment& b) {
  if (a.tier < b.tier) return b;
  if (a.tier > b.tier) return a;
  if (a.tier == RiskAssessment::Tier::safe) return a;
  RiskAssessment out = a;
  for (const auto& finding : b.findings) {
    if (std::find(a.findings.begin(), a.findings.end(), finding) == a.findings.end()) {
      out.findings.push_back(finding);
    }
  }
  out.reversible = a.reversible && b.reversible;
  if (!out.saferAlternative) out.saferAlternative = b.saferAlternative;
  return out;
}

}  // namespace korvex
