/*
 * Words the outcome of a policy pack export or an engine reinstall as one status line, and shows
 * such a line for a limited time. The builders return plain values; present stores one in the
 * state and hands the delayed clear to the caller's scheduler.
 */
#include "UI/InputBar/ActionStatus.hpp"

namespace korvex {

ActionStatus ActionStatus::policyPackExport(const PolicyPackExportOutcome& outcome) {
  if (const auto* ok = std::get_if<PolicyPackExportOutcome::Succeeded>(&outcome.value))
    return success("Exported " + ok->filename + ".");
  return failure("Policy pack export failed: " + std::get<PolicyPackExportOutcome::Failed>(outcome.value).reason);
}

std::string ActionStatus::reason(CatalogFailureKind kind) {
  switch (kind) {
    case CatalogFailureKind::localEngineUnreachable: return "the engine is still unreachable";
    case CatalogFailureKind::downloadFailed: return "the download or installation failed";
    case CatalogFailureKind::integrityFailed: return "the downloaded engine failed verification";
    case CatalogFailureKind::diskFull: return "there isn\u2019t enough disk space";
    case CatalogFailureKind::offline: return "the computer appears to be offline";
    case CatalogFailureKind::engineTooOld: return "the detected Ollama version is too old";
    case CatalogFailureKind::cloudKeyInvalid: return "an unexpected provider error occurred";
  }
  // Reached only by a value outside the listed kinds. With no default label in the switch,
  // compilers can warn when a new kind is left out.
  return "an unexpected provider error occurred";
}

// The order of the tests decides the message: a failed removal comes first, whatever the other
// arguments say, then a recorded failure, then reachability.
ActionStatus ActionStatus::engineReinstall(EngineReinstallOutcome outcome, bool reachable,
                                           std::optional<CatalogFailureKind> failureKind) {
  if (outcome == EngineReinstallOutcome::removalFailed)
    return failure("Engine reinstall failed: Korvex couldn\u2019t remove the current engine.");
  // A recorded failure wins over an engine that answers.
  if (failureKind) return failure("Engine reinstall failed: " + reason(*failureKind) + ".");
  // Success needs an answering engine and no recorded failure; silence without a recorded cause is
  // reported as unreachable.
  if (reachable) return success("Local AI engine is ready.");
  return failure("Engine reinstall failed: " + reason(CatalogFailureKind::localEngineUnreachable) + ".");
}

void ActionStatusState::present(ActionStatusState& state, ActionStatus status,
                                const std::function<void(std::chrono::milliseconds, std::function<void()>)>& later) {
  state.current = std::move(status);
  const std::uint64_t mine = ++state.generation;
  later(clearAfter, [&state, mine] {
    if (state.generation == mine) state.current.reset();
  });
}

}  // namespace korvex
