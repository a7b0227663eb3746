#pragma once
// The risk assessor of command lines. It takes a line apart the way the shell
// will read it, looks through wrappers, shell payloads, eval, inline
// interpreter code and remote commands, and judges every simple command it
// finds. Pure over the text (and the user's home folder); never fails; what it
// cannot understand leads to the cautious answer.

#include "KorvexSafety/RiskAssessment.hpp"

namespace korvex {

class SecurityValidator {
 public:
  // Folds two partial results, always with the result so far as `a`: the worse
  // tier wins unchanged; equal tiers above safe merge their findings (b's new
  // ones appended), reversible only if both are, a's alternative first.
  static RiskAssessment worse(const RiskAssessment& a, const RiskAssessment& b);
};

}  // namespace korvex
