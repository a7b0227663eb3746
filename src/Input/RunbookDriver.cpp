// Only the exit of the step's own history entry ends a step: an exit of
// anything else the shell ran meanwhile says nothing about the step.
#include "Input/RunbookDriver.hpp"

#include "AI/ThreadCoordinator.hpp"
#include "Command/Runbooks/RunbookRunner.hpp"
#include "Command/Runbooks/RunbookStepPolicy.hpp"
#include "Input/AgentRunDriver.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using RPhase = RunbookRun::Phase;

}  // namespace

// Gives true once a block has been shown, logged and passed to the reducer, so callers must return
// at once without sending. Other decisions leave everything untouched.
bool RunbookDriver::refusedByGate(const GateDecision& decision, const std::string& command, bool translated) {
  const auto* block = std::get_if<GateDecision::Block>(&decision.value);
  if (!block) return false;
  m_.setNotice(
      InputModel::Notice(InputModel::Notice::Kind::error, InputModel::gateBlockedText(*block), std::nullopt, false));
  m_.logDecision(command, SecurityLog::Decision::blocked, translated);
  apply(RunbookEvent::StepBlocked{});
  return true;
}

void RunbookDriver::publish(std::optional<RunbookRun> run) {
  // An unchanged run emits no signal. Otherwise run_ is replaced before the signal goes out, so a
  // listener that reads run() sees the new state.
  if (run_ == run) return;
  run_ = std::move(run);
  emit m_.runbookChanged();
}

// Everything that can refuse without side effects comes first: a pending backup, no commands, dry
// run. Such a refusal leaves the bar and any earlier run as they were. Only then are the bar, the
// offer, the assist thread and the agent cleared away.
void RunbookDriver::start(const std::string& name, const std::vector<std::string>& commands, bool stepThrough,
                          bool autoRunDestructive) {
  if (m_.pendingBackupThenRun_) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info,
                                    "A backup is still running — wait for it to finish first.", std::nullopt, false));
    return;
  }
  // Blank commands are dropped here, so step indexes count only real ones: " ls ", "" and "pwd"
  // become two steps, "ls" and "pwd".
  std::vector<std::string> cleaned;
  for (const auto& command : commands)
    if (auto c = text::trimmed(command); !c.empty()) cleaned.push_back(std::move(c));
  if (cleaned.empty()) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning, "This runbook has no commands to run.",
                                    std::nullopt, false));
    return;
  }
  if (m_.isDryRun_) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning, "Turn off Dry Run to run a runbook.",
                                    std::nullopt, false));
    return;
  }
  m_.reset();
  m_.setPendingFileWriteConfirmation(std::nullopt);
  m_.setOffer(std::nullopt);
  m_.cancelAmbientPrecompute();
  if (m_.threadCoordinator_ && m_.threadCoordinator_->thread())
    m_.threadCoordinator_->endThread(AssistThread::EndReason::movedOn);
  if (m_.agentRunActive && m_.agentRunActive()) {
    // Asked before stopAgent(), since the answer wanted is whether a command was running at the
    // moment of the stop. If one was, the runbook does not start, because its first step would
    // meet a shell that is still busy.
    const bool stepStillRunning = m_.agentDriver_->stepStillRunning();
    m_.stopAgent();
    if (stepStillRunning) {
      m_.setNotice(InputModel::Notice(
          InputModel::Notice::Kind::info,
          "Stopped the agent. Its last command is still finishing — start the runbook again once the "
          "prompt is back.",
          std::nullopt, false));
      return;
    }
  }
  m_.agentDriver_->clear();
  // Installed only when nobody has set the hook before; it captures this driver, so it must not be
  // called after the driver is gone.
  if (!m_.runbookRunActive) m_.runbookRunActive = [this] { return isLive(); };

  RunbookRun run;
  run.name = name;
  run.commands = std::move(cleaned);
  run.stepThrough = stepThrough;
  run.autoRunDestructive = autoRunDestructive;
  // Leftovers of an earlier run are dropped before the new one is published: an old entry ID could
  // end a new step, and old provenance could be attached to a new command.
  stepEntryID_.reset();
  pendingRecoveryProvenance_.reset();
  // The run must be published before Present is applied, because apply() does nothing without a
  // run.
  publish(std::move(run));
  apply(RunbookEvent::Present{});
}

// With no run left, later events and step exits are ignored, and the fix offer goes with the run
// it belonged to.
void RunbookDriver::dismiss() {
  publish(std::nullopt);
  stepEntryID_.reset();
  m_.setOffer(std::nullopt);
}

// Every change of phase passes through here: the reducer returns the next state and a list of
// effects. The state is published before the effects are carried out, because assessStep() and
// execute() read run_ and can call apply() again from inside the loop. The effects are a local
// list, so a nested call does not disturb the one being walked.
void RunbookDriver::apply(const RunbookEvent& event) {
  if (!run_) return;
  auto [next, effects] = RunbookRunner::reduce(*run_, event);
  // A step that is no longer running has no exit to wait for.
  if (!next.phase.is<RPhase::Running>()) stepEntryID_.reset();
  publish(std::move(next));
  for (const auto& effect : effects)
    std::visit(Overload{
                   [&](const RunbookEffect::AssessCurrentStep&) { assessStep(); },
                   [&](const RunbookEffect::OfferFix&) {
                     m_.setOffer(InputModel::CommandOffer{InputModel::CommandOffer::Fix{}});
                   },
                   [&](const RunbookEffect::Execute& e) { execute(e.command); },
               },
               effect.value);
}

// Turns the policy's answer into a StepDecision event. The risk tier is taken from the command
// with earlier outputs filled in, since that text, not the template, shows what the step would do.
void RunbookDriver::assessStep() {
  if (!run_) return;
  const auto command = run_->currentCommand();
  if (!command) return;
  const std::string resolved = RunbookStepOutputs::resolve(*command, run_->stepOutputs);
  // Another program's output changed this step: the user sees it first.
  const auto action = RunbookStepPolicy::action(m_.pipeline_.assess(resolved).tier, run_->stepThrough,
                                                run_->autoRunDestructive, resolved != *command);
  apply(RunbookEvent::StepDecision{action == RunbookStepAction::autoRun});
}

// Sends a step, asks about it or hands it back. The checks run in order: dry run, gate block,
// observable exit, then the choice between sending at once and a dialog. Each path that sends
// nothing and opens no dialog applies an event, so the run is not left waiting for an exit that
// cannot come.
void RunbookDriver::execute(const std::string& command) {
  // Taken out rather than read, so the provenance of a fix describes this one command and is not
  // carried over to the next step.
  const auto provenance = std::exchange(pendingRecoveryProvenance_, std::nullopt);
  const bool translated = provenance && provenance->translated;
  std::optional<std::string> originalInput = provenance ? provenance->originalInput : std::nullopt;
  if (m_.isDryRun_) {
    holdStepForDryRun(command, translated);
    return;
  }
  const GateDecision decision = m_.pipeline_.evaluate(command);
  if (refusedByGate(decision, command, translated)) return;
  // Without end marks the step's exit would never come, and the run would
  // take some later command's for it.
  if (!m_.pipeline_.willObserveExit()) {
    // The event comes before the notice, here and in the other hand-backs, so the explanation is
    // set after the run has changed state.
    apply(RunbookEvent::CancelConfirm{});
    m_.setNotice(InputModel::Notice(
        InputModel::Notice::Kind::warning,
        "This shell doesn't report when commands finish, so the runbook can't tell when a step ends — "
        "nothing ran.",
        std::nullopt, false));
    return;
  }
  const auto* allow = std::get_if<GateDecision::Allow>(&decision.value);
  const auto* confirm = std::get_if<GateDecision::Confirm>(&decision.value);
  // A step of several lines runs as several commands: asked as one whole.
  const std::int64_t lines = m_.commandLineCount(command);
  // An allowed single line goes straight out. An allowed step of two or more lines falls through
  // to the dialog below, even though the gate had no objection.
  if (allow && lines < 2) {
    if (m_.refuseLineJoiningOtherInput()) {
      apply(RunbookEvent::CancelConfirm{});
      return;
    }
    send(allow->command, command, translated, std::move(originalInput), SecurityLog::Decision::ran);
    return;
  }
  // A dialog that is already open is not replaced; the step is handed back instead. The check of
  // run_ also protects the origin built below, which reads the run's ID and index.
  if (m_.aConfirmationIsOpen() || !run_) {
    apply(RunbookEvent::CancelConfirm{});
    m_.setNotice(InputModel::Notice(
        InputModel::Notice::Kind::warning,
        "The runbook's next step needs your confirmation. It's waiting — press Run step once the open "
        "dialog is answered.",
        std::nullopt, false));
    return;
  }
  // For three lines and a gate warning "X" the text is "These 3 lines run as 3 commands. X"; an
  // allowed step has no gate warning, so the first sentence stands alone.
  std::string warning = confirm ? confirm->warning : std::string();
  if (lines >= 2) {
    const std::string count = std::to_string(lines);
    warning = "These " + count + " lines run as " + count + " commands." + (warning.empty() ? "" : " " + warning);
  }
  // The origin records the run ID and step index. holding() compares both when the dialog is
  // answered, so an answer for a step the run has left does not start anything.
  m_.setPendingConfirmation(PendingConfirmation{Uuid::random(),
                                                confirm ? confirm->command : allow->command,
                                                command,
                                                std::move(warning),
                                                confirm ? confirm->suggestion : std::nullopt,
                                                translated,
                                                std::move(originalInput),
                                                false,
                                                false,
                                                {ConfirmationOrigin::RunbookStep{run_->runID, run_->index}}});
}

// The one place where a step reaches the pipeline. The history entry ID it returns is kept, and
// advanceIfRunning() later ends the step only for an exit with that same ID.
void RunbookDriver::send(const VettedCommand& vetted, const std::string& command, bool translated,
                         std::optional<std::string> originalInput, SecurityLog::Decision decision) {
  const auto entryID = m_.pipeline_.run(vetted, command, translated, std::move(originalInput), false, false);
  m_.logDecision(command, decision, translated);
  if (!entryID) {
    // Sent, but its exit cannot be told from another's: the run waits for
    // the user instead of guessing.
    apply(RunbookEvent::CancelConfirm{});
    m_.setNotice(
        InputModel::Notice(InputModel::Notice::Kind::warning,
                           "The step was sent, but its exit can't be observed here — check the terminal, then skip or "
                           "run the step.",
                           std::nullopt, false));
    return;
  }
  stepEntryID_ = entryID;
}

// The gate is still consulted, so a blocked step is reported as blocked in a dry run too.
// Otherwise the step is logged as a dry run and handed back without being sent.
void RunbookDriver::holdStepForDryRun(const std::string& command, bool translated) {
  const GateDecision decision = m_.pipeline_.evaluate(command);
  if (refusedByGate(decision, command, translated)) return;
  m_.logDecision(command, SecurityLog::Decision::dryRun, translated);
  apply(RunbookEvent::CancelConfirm{});
  m_.setNotice(InputModel::Notice(
      InputModel::Notice::Kind::info,
      "🔎 Dry run — not executed: " + command + ". The runbook waits here — turn off Dry Run, then Run step.",
      std::nullopt, false));
}

bool RunbookDriver::takeLineAsFix(const std::string& command, bool aiAuthored,
                                  std::optional<std::string> originalInput) {
  if (!run_ || !run_->phase.is<RPhase::PausedOnFailure>()) return false;
  m_.setInput("");
  // Stored before the event is applied, because execute() may run inside that very call and picks
  // the provenance up there.
  pendingRecoveryProvenance_ = RecoveryProvenance{aiAuthored, std::move(originalInput)};
  apply(RunbookEvent::FixApplied{command});
  return true;
}

bool RunbookDriver::advanceIfRunning(std::int32_t exitCode, std::optional<std::int64_t> entryID) {
  if (!run_ || !run_->phase.is<RPhase::Running>()) return false;
  // The first test matters when both IDs are empty: two empty optionals compare equal, and an exit
  // without an entry would otherwise end a step that has none.
  if (!stepEntryID_ || entryID != stepEntryID_) return false;
  // Cleared before the event, so a second report of the same exit returns false and cannot advance
  // the run twice.
  stepEntryID_.reset();
  const auto context = m_.providers_.assistContext ? m_.providers_.assistContext() : std::nullopt;
  if (context && !context->focal.output.empty()) {
    RunbookRun run = *run_;
    // Outputs are numbered from one: the step at index 0 is stored under 1. This happens before
    // StepFinished, while the index still names the finished step and before a following step is
    // resolved against the outputs. Empty output stores nothing.
    run.stepOutputs[run.index + 1] = context->focal.output;
    publish(std::move(run));
  }
  apply(RunbookEvent::StepFinished{exitCode});
  return true;
}

// The pointer leads into run_, so it is valid only until the next publish(). Null means another
// origin, another run or step, or a run that is not in its Running phase.
const RunbookRun* RunbookDriver::holding(const ConfirmationOrigin& origin) const {
  const auto* step = std::get_if<ConfirmationOrigin::RunbookStep>(&origin.value);
  if (!step || !run_ || run_->runID != step->runID || run_->index != step->stepIndex ||
      !run_->phase.is<RPhase::Running>())
    return nullptr;
  return &*run_;
}

// The state may have changed while the dialog was open, so the step, dry run and the input line
// are all checked again before sending.
void RunbookDriver::runConfirmed(const PendingConfirmation& pending) {
  if (!holding(pending.origin)) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                    "That runbook step is no longer the one waiting — nothing ran.", std::nullopt,
                                    false));
    return;
  }
  if (m_.isDryRun_) {
    holdStepForDryRun(pending.displayCommand, pending.translated);
    return;
  }
  if (m_.refuseLineJoiningOtherInput()) {
    apply(RunbookEvent::CancelConfirm{});
    return;
  }
  // What goes out is the vetted command stored with the dialog, so the user's answer applies to
  // exactly what was asked.
  send(pending.vetted, pending.displayCommand, pending.translated, pending.originalInput,
       SecurityLog::Decision::confirmed);
  m_.reset();
}

// False leaves the cancellation to the caller. A runbook dialog whose step has moved on still
// returns true, but only shows a notice and does not touch the current run.
bool RunbookDriver::cancelConfirmed(const PendingConfirmation& pending) {
  if (!std::holds_alternative<ConfirmationOrigin::RunbookStep>(pending.origin.value)) return false;
  if (!holding(pending.origin)) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "Cancelled.", std::nullopt, true));
    return true;
  }
  apply(RunbookEvent::CancelConfirm{});
  m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "Step cancelled — run it, skip, or abort.",
                                  std::nullopt, false));
  return true;
}

}  // namespace korvex
