// The runbook step driver: the run's reducer decides, this carries out its
// effects. A step goes through the gate with the pane's current host floor,
// as a typed line does, and only the exit of the step's own history entry
// ends it: an exit of anything else the shell ran meanwhile says nothing
// about the step.
#include "AI/ThreadCoordinator.hpp"
#include "Command/Runbooks/RunbookRunner.hpp"
#include "Command/Runbooks/RunbookStepPolicy.hpp"
#include "Input/InputModel.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using RPhase = RunbookRun::Phase;

// A step the gate blocks is recorded as blocked and pauses the run.
bool refusedByGate(InputModel& model, const GateDecision& decision, const std::string& command, bool translated) {
  // Allow and Confirm both count as not refused. On true, the notice, the log entry and the run's
  // event are already done, so the caller only has to return.
  const auto* block = std::get_if<GateDecision::Block>(&decision.value);
  if (!block) return false;
  model.setNotice(InputModel::Notice(InputModel::Notice::Kind::error, InputModel::gateBlockedText(*block),
                                     std::nullopt, false));
  model.logDecision(command, SecurityLog::Decision::blocked, translated);
  model.applyRunbook(RunbookEvent::StepBlocked{});
  return true;
}

}  // namespace

// An equal run raises no signal. Callers must therefore change a copy and pass it in; a change
// made directly in runbook_ would compare equal and go unannounced.
void InputModel::publishRunbook(std::optional<RunbookRun> run) {
  if (runbook_ == run) return;
  runbook_ = std::move(run);
  emit runbookChanged();
}

void InputModel::startRunbook(const std::string& name, const std::vector<std::string>& commands, bool stepThrough,
                              bool autoRunDestructive) {
  if (pendingBackupThenRun_) {
    setNotice(Notice(Notice::Kind::info, "A backup is still running — wait for it to finish first.", std::nullopt,
                     false));
    return;
  }
  // Blank entries are dropped before steps are numbered: " ls ", "" and "pwd" become two steps,
  // "ls" and "pwd".
  std::vector<std::string> cleaned;
  for (const auto& command : commands)
    if (auto c = text::trimmed(command); !c.empty()) cleaned.push_back(std::move(c));
  if (cleaned.empty()) {
    setNotice(Notice(Notice::Kind::warning, "This runbook has no commands to run.", std::nullopt, false));
    return;
  }
  if (isDryRun_) {
    setNotice(Notice(Notice::Kind::warning, "Turn off Dry Run to run a runbook.", std::nullopt, false));
    return;
  }
  // The refusals above return before anything is changed. From here on the current proposal,
  // pending file write, offer and fix thread are given up for the runbook.
  reset();
  setPendingFileWriteConfirmation(std::nullopt);
  setOffer(std::nullopt);
  cancelAmbientPrecompute();
  if (threadCoordinator_ && threadCoordinator_->thread()) threadCoordinator_->endThread(AssistThread::EndReason::movedOn);
  if (agentRunActive && agentRunActive()) {
    // Read before stopAgent(), because it must describe the run as it was. A last command still
    // running means the new runbook does not start now.
    const bool stepStillRunning = agentRun_ && liveAgentSidecar(*agentRun_) &&
                                  agentRun_->phase.is<AgentRun::Phase::Running>();
    stopAgent();
    if (stepStillRunning) {
      setNotice(Notice(Notice::Kind::info,
                       "Stopped the agent. Its last command is still finishing — start the runbook again once the "
                       "prompt is back.",
                       std::nullopt, false));
      return;
    }
  }
  publishAgentRun(std::nullopt);
  runningAgentStep_.reset();
  // Installed only when nobody has set it. A paused run counts as active too, since only an ended
  // phase makes it false.
  if (!runbookRunActive) runbookRunActive = [this] { return runbook_ && !runbook_->phase.hasEnded(); };

  RunbookRun run;
  run.name = name;
  run.commands = std::move(cleaned);
  run.stepThrough = stepThrough;
  run.autoRunDestructive = autoRunDestructive;
  // An entry ID or provenance left from an earlier run would otherwise be applied to this run's
  // first step.
  runbookStepEntryID_.reset();
  pendingRunbookRecoveryProvenance_.reset();
  // The run must be in place before the Present event, as applyRunbook ignores events when there
  // is no run.
  publishRunbook(std::move(run));
  applyRunbook(RunbookEvent::Present{});
}

// These four only send an event; whether it has any effect in the current phase is decided by
// RunbookRunner::reduce.
void InputModel::confirmRunbookStep() { applyRunbook(RunbookEvent::RunCurrentStep{}); }
void InputModel::skipRunbookStep() { applyRunbook(RunbookEvent::Skip{}); }
void InputModel::retryRunbookStep() { applyRunbook(RunbookEvent::Retry{}); }
void InputModel::abortRunbook() { applyRunbook(RunbookEvent::Abort{}); }

// Drops the run without sending an event. If a step is still running in the shell, its later exit
// finds no run and advanceRunbookIfRunning returns false.
void InputModel::dismissRunbook() {
  publishRunbook(std::nullopt);
  runbookStepEntryID_.reset();
  setOffer(std::nullopt);
}

void InputModel::applyRunbook(const RunbookEvent& event) {
  if (!runbook_) return;
  auto [next, effects] = RunbookRunner::reduce(*runbook_, event);
  // A step that is no longer running has no exit to wait for.
  if (!next.phase.is<RPhase::Running>()) runbookStepEntryID_.reset();
  // Published before the effects run, because an effect can call back in here: assessing a step
  // sends StepDecision, which is reduced against runbook_ and must find the new state.
  publishRunbook(std::move(next));
  for (const auto& effect : effects)
    std::visit(Overload{
                   [&](const RunbookEffect::AssessCurrentStep&) { assessRunbookStep(); },
                   [&](const RunbookEffect::OfferFix&) { setOffer(CommandOffer{CommandOffer::Fix{}}); },
                   [&](const RunbookEffect::Execute& e) { executeRunbookCommand(e.command); },
               },
               effect.value);
}

void InputModel::assessRunbookStep() {
  if (!runbook_) return;
  const auto command = runbook_->currentCommand();
  if (!command) return;
  // Outputs of earlier steps are filled in from stepOutputs, which advanceRunbookIfRunning keys by
  // one-based step number.
  const std::string resolved = RunbookStepOutputs::resolve(*command, runbook_->stepOutputs);
  // Another program's output changed this step: the user sees it first.
  const auto action = RunbookStepPolicy::action(pipeline_.assess(resolved).tier, runbook_->stepThrough,
                                                runbook_->autoRunDestructive, resolved != *command);
  // Only the answer "run by itself or not" goes to the reducer. The command starts when the
  // reducer returns an Execute effect.
  applyRunbook(RunbookEvent::StepDecision{action == RunbookStepAction::autoRun});
}

void InputModel::executeRunbookCommand(const std::string& command) {
  // Taken out as it is read, so the translated flag and original input apply to this one command
  // and not to the step after it.
  const auto provenance = std::exchange(pendingRunbookRecoveryProvenance_, std::nullopt);
  const bool translated = provenance && provenance->translated;
  std::optional<std::string> originalInput = provenance ? provenance->originalInput : std::nullopt;
  if (isDryRun_) {
    holdRunbookStepForDryRun(command, translated);
    return;
  }
  // The earlier assessment only chose whether to pause. The gate decides here, on the exact text
  // about to be sent.
  const GateDecision decision = pipeline_.evaluate(command);
  if (refusedByGate(*this, decision, command, translated)) return;
  // Without end marks the step's exit would never come, and the run would
  // take some later command's for it.
  if (!pipeline_.willObserveExit()) {
    applyRunbook(RunbookEvent::CancelConfirm{});
    setNotice(Notice(Notice::Kind::warning,
                     "This shell doesn't report when commands finish, so the runbook can't tell when a step ends — "
                     "nothing ran.",
                     std::nullopt, false));
    return;
  }
  const auto* allow = std::get_if<GateDecision::Allow>(&decision.value);
  const auto* confirm = std::get_if<GateDecision::Confirm>(&decision.value);
  // A step of several lines runs as several commands: asked as one whole.
  const std::int64_t lines = commandLineCount(command);
  // Only an allowed command of a single line is sent without asking. An allowed command of three
  // lines goes on to the dialog below.
  if (allow && lines < 2) {
    if (refuseLineJoiningOtherInput()) {
      applyRunbook(RunbookEvent::CancelConfirm{});
      return;
    }
    sendRunbookStep(allow->command, command, translated, std::move(originalInput), SecurityLog::Decision::ran);
    return;
  }
  // An open confirmation is not replaced. The check on runbook_ is needed too, because its runID
  // and index are read below.
  if (aConfirmationIsOpen() || !runbook_) {
    applyRunbook(RunbookEvent::CancelConfirm{});
    setNotice(Notice(Notice::Kind::warning,
                     "The runbook's next step needs your confirmation. It's waiting — press Run step once the open "
                     "dialog is answered.",
                     std::nullopt, false));
    return;
  }
  // With three lines and a gate warning "Deletes files.", the text becomes "These 3 lines run as 3
  // commands. Deletes files."; without a gate warning only the first sentence is shown.
  std::string warning = confirm ? confirm->warning : std::string();
  if (lines >= 2) {
    const std::string count = std::to_string(lines);
    warning = "These " + count + " lines run as " + count + " commands." + (warning.empty() ? "" : " " + warning);
  }
  // allow is dereferenced only when confirm is null, which relies on Block, Allow and Confirm
  // being the only outcomes. The run ID and index stored as origin let runbookHolding reject an
  // answer that comes after the run has moved on.
  setPendingConfirmation(PendingConfirmation{
      Uuid::random(), confirm ? confirm->command : allow->command, command, std::move(warning),
      confirm ? confirm->suggestion : std::nullopt, translated, std::move(originalInput), false, false,
      {ConfirmationOrigin::RunbookStep{runbook_->runID, runbook_->index}}});
}

// Shared by steps that run unasked and steps the user confirmed; decision records which it was.
// The log entry is written before the entry ID is checked, since the command has been sent either
// way.
void InputModel::sendRunbookStep(const VettedCommand& vetted, const std::string& command, bool translated,
                                 std::optional<std::string> originalInput, SecurityLog::Decision decision) {
  const auto entryID = pipeline_.run(vetted, command, translated, std::move(originalInput), false, false);
  logDecision(command, decision, translated);
  if (!entryID) {
    // Sent, but its exit cannot be told from another's: the run waits for
    // the user instead of guessing.
    applyRunbook(RunbookEvent::CancelConfirm{});
    setNotice(Notice(Notice::Kind::warning,
                     "The step was sent, but its exit can't be observed here — check the terminal, then skip or "
                     "run the step.",
                     std::nullopt, false));
    return;
  }
  // From now on only the exit of this entry can finish the step.
  runbookStepEntryID_ = entryID;
}

// The gate is still asked, so a blocked step is logged as blocked and not as a dry run.
void InputModel::holdRunbookStepForDryRun(const std::string& command, bool translated) {
  const GateDecision decision = pipeline_.evaluate(command);
  if (refusedByGate(*this, decision, command, translated)) return;
  logDecision(command, SecurityLog::Decision::dryRun, translated);
  applyRunbook(RunbookEvent::CancelConfirm{});
  setNotice(Notice(Notice::Kind::info,
                   "🔎 Dry run — not executed: " + command + ". The runbook waits here — turn off Dry Run, then Run step.",
                   std::nullopt, false));
}

// Returns true only when the exit was the step's own. While waiting for entry 41, an exit of entry
// 42, or one without an ID, returns false and changes nothing.
bool InputModel::advanceRunbookIfRunning(std::int32_t exitCode, std::optional<std::int64_t> entryID) {
  if (!runbook_ || !runbook_->phase.is<RPhase::Running>()) return false;
  if (!runbookStepEntryID_ || entryID != runbookStepEntryID_) return false;
  // Cleared before StepFinished is sent: that event can start the next step at once, and clearing
  // afterwards would wipe the new step's ID.
  runbookStepEntryID_.reset();
  const auto context = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  if (context && !context->focal.output.empty()) {
    RunbookRun run = *runbook_;
    // The step at index 0 is stored under key 1. This happens before StepFinished, so a following
    // step assessed during that event can already use the output.
    run.stepOutputs[run.index + 1] = context->focal.output;
    publishRunbook(std::move(run));
  }
  applyRunbook(RunbookEvent::StepFinished{exitCode});
  return true;
}

// Null unless the origin names this very run and step and the step is still running. A dialog
// opened for index 2 no longer counts once the run stands at index 3. The pointer refers into
// runbook_, so it must not be kept across an event.
const RunbookRun* InputModel::runbookHolding(const ConfirmationOrigin& origin) const {
  const auto* step = std::get_if<ConfirmationOrigin::RunbookStep>(&origin.value);
  if (!step || !runbook_ || runbook_->runID != step->runID || runbook_->index != step->stepIndex ||
      !runbook_->phase.is<RPhase::Running>())
    return nullptr;
  return &*runbook_;
}

void InputModel::runConfirmedRunbookStep(const PendingConfirmation& pending) {
  if (!runbookHolding(pending.origin)) {
    setNotice(Notice(Notice::Kind::warning, "That runbook step is no longer the one waiting — nothing ran.",
                     std::nullopt, false));
    return;
  }
  // Dry Run may have been switched on while the dialog was open, so it is tested again here.
  if (isDryRun_) {
    holdRunbookStepForDryRun(pending.displayCommand, pending.translated);
    return;
  }
  if (refuseLineJoiningOtherInput()) {
    applyRunbook(RunbookEvent::CancelConfirm{});
    return;
  }
  // Sends the command that was vetted when the dialog opened, without asking the gate again.
  sendRunbookStep(pending.vetted, pending.displayCommand, pending.translated, pending.originalInput,
                  SecurityLog::Decision::confirmed);
  reset();
}

// True means the confirmation came from a runbook step, even one that is no longer waiting, so the
// caller has nothing left to do. False leaves other kinds of confirmation to the caller.
bool InputModel::cancelConfirmedRunbookStep(const PendingConfirmation& pending) {
  if (!std::holds_alternative<ConfirmationOrigin::RunbookStep>(pending.origin.value)) return false;
  if (!runbookHolding(pending.origin)) {
    setNotice(Notice(Notice::Kind::info, "Cancelled.", std::nullopt, true));
    return true;
  }
  applyRunbook(RunbookEvent::CancelConfirm{});
  setNotice(Notice(Notice::Kind::info, "Step cancelled — run it, skip, or abort.", std::nullopt, false));
  return true;
}

}  // namespace korvex
