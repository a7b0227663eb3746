#pragma once
// Whether a runbook step may be sent at once or waits for the user's
// run-step. A step whose text an earlier step's output changed always waits:
// the user sees what another program's output made of it first.

#include "KorvexSafety/Assessment/RiskAssessment.hpp"

namespace korvex {

enum class RunbookStepAction { autoRun, pauseForReview };

namespace RunbookStepPolicy {
RunbookStepAction action(RiskAssessment::Tier tier, bool stepThrough, bool autoRunDestructive,
                         bool outputSpliced = false);
}  // namespace RunbookStepPolicy

}  // namespace korvex
