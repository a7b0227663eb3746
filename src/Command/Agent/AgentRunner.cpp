/*
 * Computes the next run and the effect to carry out from one event. A proposal waits for a
 * decision or approval, then runs, and its outcome is recorded before the run asks for more,
 * pauses or ends. The paths after an outcome go through `resume`, which parks the follow-up while
 * the user has taken over the terminal. Reports about a running step are dropped unless a command
 * is running, so a late or repeated one cannot record a step twice.
 */
#include "Command/Agent/AgentRunner.hpp"

#include "KorvexCore/AgentPrompt.hpp"
#include "Platform/Overload.hpp"

namespace korvex::AgentRunner {
namespace {

using Phase = AgentRun::Phase;
using Effects = std::vector<AgentEffect>;

// Leaves `lastAttemptedCommand` alone, since Retry needs it after the step has been recorded.
void clear(AgentRun& run) {
  run.currentCommand.reset();
  run.currentTier.reset();
  run.currentPreviewLine.reset();
  run.currentWrite.reset();
}

// Reads the current command and tier before emptying them, so callers must take anything else they
// need from the current step first.
void record(AgentRun& run, std::optional<std::int32_t> exit, std::string output, AgentRun::StepStatus status) {
  run.steps.push_back(AgentRun::Step{run.currentCommand.value_or(std::string{}),
                                     run.currentTier.value_or(RiskAssessment::Tier::safe), exit, std::move(output),
                                     status});
  clear(run);
}

Effects present(AgentRun& run) {
  if (run.takeoverActive) {
    // An action already parked wins, so a stored pause on failure is not replaced by a plain
    // continuation.
    if (!run.pendingResumeAction) run.pendingResumeAction = AgentRun::PendingResume::present;
    return {};
  }
  // With a limit of 15, 14 recorded steps still allow a request and 15 end the run. The test comes
  // before each request, so the limit is never passed by asking.
  if (static_cast<std::int64_t>(run.steps.size()) < run.maxSteps) {
    run.phase = Phase{Phase::Thinking{}};
    clear(run);
    run.terminalHold.reset();
    return {AgentEffect::RequestNextStep{}};
  }
  std::string summary = "Reached the " + std::to_string(run.maxSteps) + "-step limit — stopping here.";
  run.phase = Phase{Phase::Finished{summary}};
  return {AgentEffect::Finish{std::move(summary)}};
}

Effects resume(AgentRun& run, AgentRun::PendingResume r) {
  const bool pause = r == AgentRun::PendingResume::pausedOnFailure;
  if (run.takeoverActive) {
    // Unlike `present`, this replaces what was parked, because a newer outcome decides what comes
    // next. The phase changes now so that the run no longer counts as running, but no effect is
    // sent until the takeover ends.
    run.pendingResumeAction = r;
    run.phase = pause ? Phase{Phase::PausedOnFailure{}} : Phase{Phase::Thinking{}};
    return {};
  }
  if (pause) {
    run.phase = Phase{Phase::PausedOnFailure{}};
    return {AgentEffect::OfferFix{}};
  }
  return present(run);
}

// Counts first and compares afterwards: with a limit of 3, counts 1 and 2 continue and 3 pauses.
// After such a pause, another failure makes it 4 and pauses again at once.
Effects fail(AgentRun& run) {
  run.consecutiveFailures += 1;
  return resume(run, run.consecutiveFailures >= run.maxConsecutiveFailures ? AgentRun::PendingResume::pausedOnFailure
                                                                           : AgentRun::PendingResume::present);
}

// A waiting command is also put into the input line of a step-by-step run.
Effects loadWhenStepThrough(const AgentRun& run) {
  if (run.stepThrough && run.currentCommand) return {AgentEffect::LoadIntoInputBar{*run.currentCommand}};
  return {};
}

// Guards the step reports. Recording empties the command, so a second report for the same step
// fails this test.
bool runningWithCommand(const AgentRun& run) { return run.phase.is<Phase::Running>() && run.currentCommand; }

}  // namespace

// Works on its own copy of the run, so the caller's value stays as it was until the result is
// stored.
Result reduce(AgentRun run, const AgentEvent& event) {
  using E = AgentEvent;
  if (run.phase.hasEnded()) {
    // Trust belongs to the session and may still be changed after the end; any other event leaves
    // an ended run as it is.
    if (const auto* trust = std::get_if<E::SetTrust>(&event.value)) run.trustSession = trust->value;
    return {run, {}};
  }
  Effects effects = std::visit(
      Overload{
          [&](const E::Proposed& e) -> Effects {
            run.currentCommand = e.command;
            run.currentTier = e.tier;
            run.currentPreviewLine.reset();
            // A write left from an earlier proposal would make Approve apply that file instead of
            // running this command.
            run.currentWrite.reset();
            run.terminalHold.reset();
            // A command equal to the last attempt skips the auto-run question and waits for the
            // user, which keeps a model from looping on one command unattended.
            if (run.lastAttemptedCommand && *run.lastAttemptedCommand == e.command) {
              run.phase = Phase{Phase::AwaitingApproval{}};
              return loadWhenStepThrough(run);
            }
            return {AgentEffect::EvaluateAutoRun{}};
          },
          [&](const E::ProposedWrite& e) -> Effects {
            run.currentWrite = e.write;
            // Gives the write a command line of its own, so the approval, recording and staleness
            // checks work as for a shell step.
            run.currentCommand = std::string(kAgentWritePrefix) + e.write.absolutePath;
            run.terminalHold.reset();
            run.currentTier = e.tier;
            run.currentPreviewLine = e.write.offer.preview.approvalSummary();
            run.phase = Phase{Phase::AwaitingApproval{}};
            return {};
          },
          [&](const E::AutoRunDecision& e) -> Effects {
            if (!run.currentCommand) return {};
            // A file write is never auto-run, even when allowed. The prefix test also stops a
            // model command that merely looks like a write line.
            if (run.currentWrite || isAgentWriteLine(*run.currentCommand)) {
              run.phase = Phase{Phase::AwaitingApproval{}};
              return {};
            }
            if (e.allowed && !run.takeoverActive && !e.hold) {
              run.phase = Phase{Phase::Running{}};
              // Set when the command is sent, not when it finishes, so a held-back or unrun step
              // also counts as attempted.
              run.lastAttemptedCommand = run.currentCommand;
              return {AgentEffect::Execute{*run.currentCommand}};
            }
            // A hold is kept only where it is the sole obstacle. Allowed with `busy` shows busy;
            // not allowed with `busy` shows no hold, because approval is needed anyway.
            run.terminalHold = (e.allowed && !run.takeoverActive) ? e.hold : std::nullopt;
            run.phase = Phase{Phase::AwaitingApproval{}};
            return loadWhenStepThrough(run);
          },
          [&](const E::StepHeldBack& e) -> Effects {
            // A write does not go through the shell prompt, so a terminal hold does not apply to
            // it.
            if (!runningWithCommand(run) || run.currentWrite) return {};
            run.phase = Phase{Phase::AwaitingApproval{}};
            run.terminalHold = e.hold == AgentTerminalHold::takeover ? std::nullopt : std::optional(e.hold);
            return {};
          },
          [&](const E::StepNotRun& e) -> Effects {
            if (!runningWithCommand(run)) return {};
            record(run, std::nullopt, e.reason, AgentRun::StepStatus::failed);
            return fail(run);
          },
          [&](const E::Reask& e) -> Effects {
            // Appended directly rather than through `record`, which would take the current command
            // and tier instead of those in the event.
            run.steps.push_back(
                AgentRun::Step{e.command, e.tier, std::nullopt, e.reason, AgentRun::StepStatus::blocked});
            clear(run);
            return resume(run, AgentRun::PendingResume::present);
          },
          [&](const E::StepFinished& e) -> Effects {
            if (!runningWithCommand(run)) return {};
            // Must come before `fail` or `resume`: the step limit there counts `steps`, and this
            // step has to be included.
            record(run, e.exitCode, e.output,
                   e.exitCode != 0 ? AgentRun::StepStatus::failed : AgentRun::StepStatus::succeeded);
            if (e.exitCode != 0) return fail(run);
            run.consecutiveFailures = 0;
            run.retriesUsedForCurrentStep = 0;
            return resume(run, AgentRun::PendingResume::present);
          },
          [&](const E::StepSkipped& e) -> Effects {
            if (!runningWithCommand(run)) return {};
            record(run, std::nullopt, e.reason, AgentRun::StepStatus::skipped);
            return resume(run, AgentRun::PendingResume::present);
          },
          [&](const E::StepBlocked& e) -> Effects {
            if (!runningWithCommand(run)) return {};
            // The refusal is kept: the step row shows it, and the next prompt tells the model why.
            record(run, std::nullopt, e.reason, AgentRun::StepStatus::blocked);
            return resume(run, AgentRun::PendingResume::pausedOnFailure);
          },
          [&](const E::SetTrust& e) -> Effects {
            run.trustSession = e.value;
            return {};
          },
          [&](const E::FixApplied& e) -> Effects {
            // Accepts a fix only during a pause, so a late one cannot replace a step that is
            // waiting or running.
            if (!run.phase.is<Phase::PausedOnFailure>()) return {};
            run.phase = Phase{Phase::Running{}};
            run.currentCommand = e.command;
            run.currentPreviewLine.reset();
            run.currentWrite.reset();
            run.lastAttemptedCommand = e.command;
            return {AgentEffect::Execute{e.command}};
          },
          [&](const E::ModelDone& e) -> Effects {
            run.phase = Phase{Phase::Finished{e.summary}};
            return {AgentEffect::Finish{e.summary}};
          },
          [&](const E::Present&) -> Effects { return present(run); },
          [&](const E::Approve&) -> Effects {
            // Requiring the waiting phase makes a second click harmless: the first has already
            // moved the run to Running.
            if (!run.phase.is<Phase::AwaitingApproval>() || !run.currentCommand) return {};
            run.phase = Phase{Phase::Running{}};
            run.terminalHold.reset();
            run.lastAttemptedCommand = run.currentCommand;
            if (run.currentWrite) return {AgentEffect::ApplyFileWrite{}};
            return {AgentEffect::Execute{*run.currentCommand}};
          },
          [&](const E::EditRequested&) -> Effects {
            // A write has no shell command to edit, and its display line must not end up in the
            // input bar.
            if (!run.currentCommand || run.currentWrite) return {};
            return {AgentEffect::LoadIntoInputBar{*run.currentCommand}};
          },
          [&](const E::Skip&) -> Effects {
            if (!run.phase.is<Phase::AwaitingApproval>() || !run.currentCommand) return {};
            // Chosen before `record`, which empties `currentWrite` and would make each skipped
            // write look like a skipped command.
            const std::string& note = run.currentWrite ? AgentPrompt::declinedWriteNote()
                                                       : AgentPrompt::skippedCommandNote();
            record(run, std::nullopt, note, AgentRun::StepStatus::skipped);
            return resume(run, AgentRun::PendingResume::present);
          },
          [&](const E::CancelConfirm&) -> Effects {
            run.phase = Phase{Phase::AwaitingApproval{}};
            return {};
          },
          [&](const E::ManualTakeover&) -> Effects {
            run.takeoverActive = true;
            return {};
          },
          [&](const E::ResumeFromTakeover&) -> Effects {
            // Must be cleared before `resume`, which would otherwise park the same action again.
            run.takeoverActive = false;
            if (run.pendingResumeAction) {
              auto r = *run.pendingResumeAction;
              // Emptied first so that a later takeover does not find this action and repeat it.
              run.pendingResumeAction.reset();
              return resume(run, r);
            }
            // Nothing was parked, but these two states have no step in progress, so the run asks
            // for the next one. A waiting command stays waiting, and a running one keeps running.
            if (run.phase.is<Phase::PausedOnFailure>() ||
                (run.phase.is<Phase::AwaitingApproval>() && !run.currentCommand))
              return present(run);
            return {};
          },
          [&](const E::Retry&) -> Effects {
            // With two retries allowed, counts 0 and 1 pass and 2 is refused.
            if (!run.phase.is<Phase::PausedOnFailure>() || !run.lastAttemptedCommand ||
                run.retriesUsedForCurrentStep >= run.maxRetriesPerStep)
              return {};
            // Retry sends Execute, which would hand a write's display line to the shell as a
            // command.
            if (isAgentWriteLine(*run.lastAttemptedCommand)) return {};
            run.retriesUsedForCurrentStep += 1;
            run.phase = Phase{Phase::Running{}};
            run.currentCommand = run.lastAttemptedCommand;
            return {AgentEffect::Execute{*run.lastAttemptedCommand}};
          },
          [&](const E::ModelUnavailable&) -> Effects {
            // Pauses without OfferFix and without touching the failure count, since no step has
            // failed.
            run.phase = Phase{Phase::PausedOnFailure{}};
            return {};
          },
          [&](const E::ProviderChanged&) -> Effects {
            run.phase = Phase{Phase::AwaitingApproval{}};
            // The preview line of a write describes the file change, so it stays valid under
            // another provider.
            if (!run.currentWrite) run.currentPreviewLine.reset();
            return {};
          },
          [&](const E::Stop&) -> Effects {
            // Must be read before the phase changes to Stopped, or no interrupt would ever be
            // sent.
            const bool wasRunning = runningWithCommand(run);
            run.phase = Phase{Phase::Stopped{}};
            run.isPlanning = false;
            // Otherwise a parked action would remain on a run that can no longer act on it.
            run.pendingResumeAction.reset();
            if (wasRunning) return {AgentEffect::InterruptRunningCommand{}};
            return {};
          },
      },
      event.value);
  return {std::move(run), std::move(effects)};
}

}  // namespace korvex::AgentRunner
