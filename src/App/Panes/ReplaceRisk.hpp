#pragma once
// Two small rules about one pane: whether replacing or closing it could lose
// the user's work, and which single badge it shows when it wants attention.

#include <optional>

namespace korvex {

namespace ReplaceRisk {
// Safe only with no full-screen program, an idle input line with nothing
// typed, and no confirmation, agent run or runbook run.
constexpr bool isRisky(bool passthrough, bool phaseIdle, bool hasConfirmation, bool hasAgent, bool hasRunbook,
                       bool draftEmpty) {
  return !(!passthrough && phaseIdle && !hasConfirmation && !hasAgent && !hasRunbook && draftEmpty);
}
}  // namespace ReplaceRisk

namespace PaneAttention {
enum class Badge { awaitingApproval, offer, running };  // highest priority first
constexpr std::optional<Badge> badge(bool awaitingApproval, bool hasOffer, bool isRunning) {
  if (awaitingApproval) return Badge::awaitingApproval;
  if (hasOffer) return Badge::offer;
  if (isRunning) return Badge::running;
  return std::nullopt;
}
}  // namespace PaneAttention

}  // namespace korvex
