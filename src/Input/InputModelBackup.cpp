// Rollback advice for a proposal, and backup-then-run: a user's destructive
// command waiting for confirmation may run behind a backup. The backup is
// gated on its own, and only its own exit (matched by the history entry the
// pipeline gave it) may release the original; a failed, lost or cancelled
// backup never lets the original run.
#include "Input/InputModel.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {
using text::trimmed;
}  // namespace

std::optional<RollbackPlan> InputModel::proposalRollback() const {
  if (!proposalRisk_) return std::nullopt;
  const auto tier = proposalRisk_->tier;
  if (tier != RiskAssessment::Tier::destructive && tier != RiskAssessment::Tier::irreversible) return std::nullopt;
  const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
  RollbackPlan plan = RollbackPlanner::plan(trimmed(input_),
                                            cwd ? RollbackPlanner::takenOnDisk(*cwd) : RollbackPlanner::NameTaken{});
  if (!plan.hasSuggestion()) return std::nullopt;
  return plan;
}

std::optional<std::string> InputModel::backupThenRunCommand() const {
  return pendingConfirmation_ ? backupThenRunCommand(*pendingConfirmation_) : std::nullopt;
}

std::optional<std::string> InputModel::backupThenRunCommand(const PendingConfirmation& pending) const {
  if (!std::holds_alternative<ConfirmationOrigin::User>(pending.origin.value)) return std::nullopt;
  if (!BackupThenRunOutcome::isEligible(agentRunActive && agentRunActive(), runbookRunActive && runbookRunActive()))
    return std::nullopt;
  // The backup's name is checked against the folder the shell is in; without
  // it a relative name could land on an existing file.
  const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
  if (!cwd) return std::nullopt;
  return RollbackPlanner::plan(pending.displayCommand, RollbackPlanner::takenOnDisk(*cwd)).backupCommand();
}

void InputModel::backupThenRunPending(const Uuid& id) {
  if (pendingBackupThenRun_ || !pendingConfirmation_ || pendingConfirmation_->id != id) return;
  const auto backup = backupThenRunCommand(*pendingConfirmation_);
  if (!backup) return;
  auto original = takePending(id);
  if (!original) return;
  const std::string display = original->displayCommand;

  const auto refuse = [&](const std::string& reason) {
    loadCommand(display, original->translated);
    setNotice(Notice(Notice::Kind::error,
                     "Couldn't back up automatically — " + reason + ". " + display + " is back in the input bar.",
                     std::nullopt, false));
  };
  // Without end marks the backup's exit would never be seen, and a line
  // written behind a running command could be read by that command.
  if (!isDryRun_ && !pipeline_.willObserveExit()) return refuse("this shell doesn't report when commands finish");
  if (!isDryRun_ && providers_.terminalReadiness && providers_.terminalReadiness() != PromptReadiness::ready)
    return refuse("the shell isn't at an empty prompt");

  const BackupThenRunOutcome outcome = BackupThenRunOutcome::decide(pipeline_.evaluate(*backup));
  if (const auto* no = std::get_if<BackupThenRunOutcome::Refuse>(&outcome.value)) return refuse(no->reason);
  const auto& vetted = std::get<BackupThenRunOutcome::Run>(outcome.value).command;

  if (isDryRun_) {
    logDecision(*backup, SecurityLog::Decision::dryRun, false);
    logDecision(display, SecurityLog::Decision::dryRun, original->translated);
    setNotice(
        Notice(Notice::Kind::info, "🔎 Dry run — not executed: " + *backup + ", then " + display, std::nullopt, false));
    reset();
    return;
  }
  const auto entryID = pipeline_.run(vetted, *backup, false, std::nullopt, false, false);
  logDecision(*backup, SecurityLog::Decision::ran, false);
  if (!entryID) {
    loadCommand(display, original->translated);
    setNotice(Notice(Notice::Kind::error, "The backup's exit can't be observed here — " + display + " was NOT run.",
                     std::nullopt, false));
    return;
  }
  setPendingBackupThenRun(PendingBackupThenRun{std::move(*original), *backup, *entryID});
}

void InputModel::cancelBackupThenRun() {
  if (!pendingBackupThenRun_) return;
  const std::string display = pendingBackupThenRun_->original.displayCommand;
  const bool translated = pendingBackupThenRun_->original.translated;
  setPendingBackupThenRun(std::nullopt);
  loadCommand(display, translated);
  setNotice(
      Notice(Notice::Kind::info, "Stopped waiting for the backup — " + display + " was NOT run.", std::nullopt, false));
}

bool InputModel::advanceBackupThenRunIfRunning(std::int32_t exitCode, std::optional<std::int64_t> entryID) {
  // Another command's exit (one still running when the backup was sent, or
  // one the user typed since) says nothing about the backup.
  if (!pendingBackupThenRun_ || entryID != pendingBackupThenRun_->backupEntryID) return false;
  const PendingConfirmation original = std::move(pendingBackupThenRun_->original);
  setPendingBackupThenRun(std::nullopt);
  const std::string& display = original.displayCommand;

  if (exitCode != 0) {
    loadCommand(display, original.translated);
    setNotice(Notice(Notice::Kind::error,
                     "Backup failed (exit " + std::to_string(exitCode) + ") — " + display + " was NOT run.",
                     std::nullopt, false));
    return true;
  }
  const GateDecision again = pipeline_.evaluate(display);
  if (std::holds_alternative<GateDecision::Allow>(again.value)) {
    loadCommand(display, original.translated);
    setNotice(Notice(Notice::Kind::info,
                     "Backed up — " + display +
                         " no longer needs confirmation (something changed); it's back in the input bar to run.",
                     std::nullopt, false));
  } else if (const auto* block = std::get_if<GateDecision::Block>(&again.value)) {
    loadCommand(display, original.translated);
    setNotice(
        Notice(Notice::Kind::error,
               "Backed up, but " + display + " is now blocked (" + block->reason + ") — it was NOT run automatically.",
               std::nullopt, false));
  } else if (isDryRun_) {
    logDecision(display, SecurityLog::Decision::dryRun, original.translated);
    loadCommand(display, original.translated);
    setNotice(Notice(Notice::Kind::info,
                     "Backed up — Dry Run is on, so " + display + " was not run. It's back in the input bar.",
                     std::nullopt, false));
  } else if (providers_.terminalReadiness && providers_.terminalReadiness() != PromptReadiness::ready) {
    // Something else has the shell now (a program the backup left, keys
    // typed into the pane): the line would land there.
    loadCommand(display, original.translated);
    setNotice(Notice(
        Notice::Kind::error,
        "Backed up, but the shell isn't at an empty prompt — " + display + " was NOT run. It's back in the input bar.",
        std::nullopt, false));
  } else {
    const auto& confirm = std::get<GateDecision::Confirm>(again.value);
    pipeline_.run(confirm.command, display, original.translated, original.originalInput, original.typedLiterally,
                  original.readsLikeEnglish);
    logDecision(display, SecurityLog::Decision::confirmed, original.translated);
    takeThreadAttemptCandidate(display);
    setNotice(Notice(Notice::Kind::info, "Backed up — running " + display, std::nullopt, false));
  }
  setOffer(std::nullopt);
  return true;
}

void InputModel::setPendingBackupThenRun(std::optional<PendingBackupThenRun> pending) {
  pendingBackupThenRun_ = std::move(pending);
  emit pendingBackupThenRunChanged();
}

void InputModel::loadCommand(const std::string& command, bool aiAuthored) {
  proposalOriginalInput_.reset();
  proposalIsAIAuthored_ = aiAuthored;
  proposalIsAgentStep_ = false;
  proposalIsAgentUndo_ = false;
  proposalPristineCommand_ = command;
  setInput(command);
  setPhase(Phase::proposal);
  recomputeProposalRisk();
}

}  // namespace korvex
