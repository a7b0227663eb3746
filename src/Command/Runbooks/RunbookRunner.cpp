/*
 * Moves a run from step to step: an event is checked against phase or index where that matters,
 * the run is changed, and the returned effects tell the caller what to do next. A step normally
 * goes through Present, AssessCurrentStep, StepDecision, Execute and StepFinished, and exit code 0
 * presents the next step without a further event. A failed or blocked step is recorded and index
 * moved past it before the run pauses; Retry, FixApplied and Skip all count on that.
 */
#include "Command/Runbooks/RunbookRunner.hpp"

#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"

namespace korvex::RunbookRunner {
namespace {

using Effects = std::vector<RunbookEffect>;
using Phase = RunbookRun::Phase;

// The resolved text is written back into commands, so the result appended later records what was
// sent, not the placeholder form.
Effects executeCurrent(RunbookRun& run) {
  if (!run.indexValid()) return {};
  const std::string resolved = *run.resolvedCurrentCommand();
  run.commands[static_cast<std::size_t>(run.index)] = resolved;
  return {RunbookEffect::Execute{resolved}};
}

// Needs a valid index, which the callers check first. The push and the increment belong together:
// Retry and FixApplied undo them as a pair.
void appendResult(RunbookRun& run, std::optional<std::int32_t> exitCode, bool skipped) {
  run.results.push_back({run.commands[static_cast<std::size_t>(run.index)], exitCode, skipped});
  ++run.index;
}

// While a step is left, phase is not touched: after a success the run stays Running until
// StepDecision settles it. An index at the end, as in a run without commands, finishes the run.
Effects present(RunbookRun& run) {
  if (run.indexValid()) return {RunbookEffect::AssessCurrentStep{}};
  run.phase.value = Phase::Finished{summary(run)};
  return {};
}

}  // namespace

std::pair<RunbookRun, std::vector<RunbookEffect>> reduce(RunbookRun run, const RunbookEvent& event) {
  using E = RunbookEvent;
  const bool running = run.phase.is<Phase::Running>();
  const bool paused = run.phase.is<Phase::PausedOnFailure>();
  const bool awaiting = run.phase.is<Phase::AwaitingStep>();
  Effects effects = std::visit(Overload{
                                   [&](const E::Present&) { return present(run); },
                                   [&](const E::StepDecision& d) -> Effects {
                                     // Phase is not consulted, because an assessment may be
                                     // answered in several: AwaitingStep for the first step,
                                     // Running after a success, PausedOnFailure after a failure
                                     // was skipped.
                                     if (!run.indexValid()) return {};
                                     if (!d.autoRun) {
                                       run.phase.value = Phase::AwaitingStep{};
                                       return {};
                                     }
                                     run.phase.value = Phase::Running{};
                                     return executeCurrent(run);
                                   },
                                   [&](const E::RunCurrentStep&) -> Effects {
                                     // A second RunCurrentStep finds the phase already Running and
                                     // so does not send the command twice.
                                     if (!awaiting || !run.indexValid()) return {};
                                     run.phase.value = Phase::Running{};
                                     return executeCurrent(run);
                                   },
                                   [&](const E::StepFinished& f) -> Effects {
                                     if (!running || !run.indexValid()) return {};
                                     // With three commands and index 0, exit code 0 leads to index
                                     // 1 and an assessment of the second step; exit code 1 also
                                     // leads to index 1, but pauses and offers a fix.
                                     appendResult(run, f.exitCode, false);
                                     if (f.exitCode == 0) return present(run);
                                     run.phase.value = Phase::PausedOnFailure{};
                                     return {RunbookEffect::OfferFix{}};
                                   },
                                   [&](const E::StepBlocked&) -> Effects {
                                     if (!running || !run.indexValid()) return {};
                                     // Neither an exit code nor the skipped flag: summary() counts
                                     // such a result as blocked.
                                     appendResult(run, std::nullopt, false);
                                     run.phase.value = Phase::PausedOnFailure{};
                                     return {RunbookEffect::OfferFix{}};
                                   },
                                   [&](const E::CancelConfirm&) -> Effects {
                                     // No result was recorded, so index still points at the same
                                     // step and RunCurrentStep can start it again.
                                     if (running) run.phase.value = Phase::AwaitingStep{};
                                     return {};
                                   },
                                   [&](const E::Retry&) -> Effects {
                                     if (!paused || run.results.empty()) return {};
                                     // Takes back what appendResult did: paused after the second
                                     // step, index 2 with two results becomes index 1 with one.
                                     // The failed attempt therefore no longer counts in the
                                     // summary.
                                     run.results.pop_back();
                                     --run.index;
                                     run.phase.value = Phase::Running{};
                                     return executeCurrent(run);
                                   },
                                   [&](const E::FixApplied& fix) -> Effects {
                                     if (!paused || run.results.empty()) return {};
                                     run.results.pop_back();
                                     --run.index;
                                     // The fix takes the failed command's place, so its result is
                                     // recorded under the new text. It is sent as given, without
                                     // going through resolve().
                                     if (run.indexValid())
                                       run.commands[static_cast<std::size_t>(run.index)] = fix.command;
                                     run.phase.value = Phase::Running{};
                                     return {RunbookEffect::Execute{fix.command}};
                                   },
                                   [&](const E::SaferAlternative& safer) -> Effects {
                                     // The replaced command has no result yet, so index stays put
                                     // and the phase remains Running; the next StepFinished
                                     // belongs to the alternative.
                                     if (!running || !run.indexValid()) return {};
                                     run.commands[static_cast<std::size_t>(run.index)] = safer.command;
                                     return {RunbookEffect::Execute{safer.command}};
                                   },
                                   [&](const E::Skip&) -> Effects {
                                     // The failed step is already in results and index already
                                     // names the one after it. Appending here as well would mark a
                                     // step as skipped that was never presented.
                                     if (paused) return present(run);
                                     if (!awaiting) return {};
                                     if (run.indexValid()) appendResult(run, std::nullopt, true);
                                     return present(run);
                                   },
                                   [&](const E::Abort&) -> Effects {
                                     run.phase.value = Phase::Aborted{};
                                     return {};
                                   },
                               },
                               event.value);
  return {std::move(run), std::move(effects)};
}

// Failed steps are counted among those run, blocked and skipped ones are not. Results of exit 0,
// exit 1, one skipped and one blocked give "2 steps run, 1 skipped, 1 failed, 1 blocked".
std::string summary(const RunbookRun& run) {
  int ran = 0, skipped = 0, failed = 0, blocked = 0;
  for (const auto& r : run.results) {
    if (r.skipped) {
      ++skipped;
    } else if (r.exitCode) {
      ++ran;
      if (*r.exitCode != 0) ++failed;
    } else {
      ++blocked;
    }
  }
  std::vector<std::string> parts{std::to_string(ran) + " step" + (ran == 1 ? "" : "s") + " run"};
  if (skipped > 0) parts.push_back(std::to_string(skipped) + " skipped");
  if (failed > 0) parts.push_back(std::to_string(failed) + " failed");
  if (blocked > 0) parts.push_back(std::to_string(blocked) + " blocked");
  return "Runbook \u201C" + run.name + "\u201D finished \u2014 " + text::join(parts, ", ") + ".";
}

}  // namespace korvex::RunbookRunner
