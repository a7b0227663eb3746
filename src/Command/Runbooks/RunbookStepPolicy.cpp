/*
 * Maps a step's risk tier and the run's flags to running at once or pausing; step-through and
 * spliced output are checked first and override the tier.
 */
#include "Command/Runbooks/RunbookStepPolicy.hpp"

namespace korvex::RunbookStepPolicy {

RunbookStepAction action(RiskAssessment::Tier tier, bool stepThrough, bool autoRunDestructive, bool outputSpliced) {
  using Tier = RiskAssessment::Tier;
  if (stepThrough || outputSpliced) return RunbookStepAction::pauseForReview;
  switch (tier) {
    case Tier::safe:
    case Tier::caution: return RunbookStepAction::autoRun;
    case Tier::destructive: return autoRunDestructive ? RunbookStepAction::autoRun : RunbookStepAction::pauseForReview;
    // Falls out to the pause below, whatever autoRunDestructive says.
    case Tier::irreversible: break;
  }
  return RunbookStepAction::pauseForReview;
}

}  // namespace korvex::RunbookStepPolicy
