/*
 * Checks the runbook state machine, a pure function from a run and an event to a new run and a
 * list of effects. The first test crosses all phases listed with all events and compares both
 * results with a small model of what should happen. The second follows a one-step run to its end
 * and checks the wording of the summary. Effects are compared as data and nothing is executed
 * here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Command/Runbooks/RunbookRunner.hpp"

namespace korvex {
namespace {

using P = RunbookRun::Phase;
using E = RunbookEvent;
using F = RunbookEffect;

// Step 1 ran; step 2 (which reuses step 1's output) is current.
RunbookRun midway(P phase) {
  // Static, so that repeated calls share one ID. The table test builds the input and the expected
  // run separately, and fresh random IDs would make them unequal.
  static const Uuid id = Uuid::random();
  RunbookRun run;
  run.runID = id;
  run.name = "Deploy";
  run.commands = {"echo a", "echo {{step1.output}}", "make"};
  // The index counts from 0 while step references and the keys of stepOutputs count from 1, so
  // index 1 is step 2 and {{step1.output}} refers to commands[0].
  run.index = 1;
  // A result holds the command, its exit code and whether it was skipped.
  run.results = {{"echo a", 0, false}};
  run.phase = std::move(phase);
  run.stepOutputs = {{1, "out"}};
  return run;
}

// Five phases and thirteen events give 65 combinations, including those in which an event has to
// be ignored.
TEST(RunbookRunnerTest, EveryEventInEveryPhase) {
  const std::vector<std::pair<std::string, P>> phases = {{"finished", P{P::Finished{"x"}}},
                                                         {"awaiting", P{P::AwaitingStep{}}},
                                                         {"running", P{P::Running{}}},
                                                         {"paused", P{P::PausedOnFailure{}}},
                                                         {"aborted", P{P::Aborted{}}}};
  const std::vector<std::pair<std::string, E>> events = {{"present", E::Present{}},
                                                         {"decide yes", E::StepDecision{true}},
                                                         {"decide no", E::StepDecision{false}},
                                                         {"run step", E::RunCurrentStep{}},
                                                         {"exit 0", E::StepFinished{0}},
                                                         {"exit 2", E::StepFinished{2}},
                                                         {"blocked", E::StepBlocked{}},
                                                         {"cancel", E::CancelConfirm{}},
                                                         {"retry", E::Retry{}},
                                                         {"fix", E::FixApplied{"ls"}},
                                                         {"safer", E::SaferAlternative{"echo safe"}},
                                                         {"skip", E::Skip{}},
                                                         {"abort", E::Abort{}}};
  // What each event does where it acts; everywhere else the run stays as it
  // was and nothing is to be done.
  using Expect = std::function<void(RunbookRun&, std::vector<F>&)>;
  const auto execute = [](std::string c) { return std::vector<F>{F::Execute{std::move(c)}}; };
  // Returns the change that an event makes to the expected run, or nullopt if it makes none. The
  // events that act in all phases are handled first, before the phase is looked at.
  const auto acts = [&](const std::string& phase, const std::string& event) -> std::optional<Expect> {
    // Asks for the current step to be assessed and leaves the phase alone, even in a finished or
    // aborted run.
    if (event == "present") return [](RunbookRun&, std::vector<F>& fx) { fx = {F::AssessCurrentStep{}}; };
    if (event == "abort") return [](RunbookRun& r, std::vector<F>&) { r.phase = P{P::Aborted{}}; };
    if (event == "decide no") return [](RunbookRun& r, std::vector<F>&) { r.phase = P{P::AwaitingStep{}}; };
    // The reference is replaced by the output of step 1 in single quotes, and the resolved text is
    // stored in the run as well as executed. "echo {{step1.output}}" becomes "echo 'out'".
    const auto runsStep2 = [&](RunbookRun& r, std::vector<F>& fx) {
      r.phase = P{P::Running{}};
      r.commands[1] = "echo 'out'";
      fx = execute("echo 'out'");
    };
    if (event == "decide yes" || (event == "run step" && phase == "awaiting")) return runsStep2;
    if (phase == "running") {
      if (event == "exit 0")
        return [](RunbookRun& r, std::vector<F>& fx) {
          // The recorded command still has the reference in it, because midway puts the run into
          // this phase without going through the step that resolves it.
          r.results.push_back({"echo {{step1.output}}", 0, false});
          r.index = 2;
          // Success does not start the next step directly; it is assessed first, while the phase
          // stays running.
          fx = {F::AssessCurrentStep{}};
        };
      if (event == "exit 2" || event == "blocked")
        return [event](RunbookRun& r, std::vector<F>& fx) {
          // A blocked step has no exit code, which sets it apart from a failed one. In both cases
          // the index moves past the step, and the retry below relies on that.
          r.results.push_back({"echo {{step1.output}}", event == "exit 2" ? std::optional(2) : std::nullopt, false});
          r.index = 2;
          r.phase = P{P::PausedOnFailure{}};
          fx = {F::OfferFix{}};
        };
      if (event == "cancel") return [](RunbookRun& r, std::vector<F>&) { r.phase = P{P::AwaitingStep{}}; };
      if (event == "safer")
        return [&](RunbookRun& r, std::vector<F>& fx) {
          // Takes the place of the current command and is executed at once, without another
          // decision.
          r.commands[1] = "echo safe";
          fx = execute("echo safe");
        };
    }
    if (phase == "paused") {
      if (event == "retry" || event == "fix")
        return [&, event](RunbookRun& r, std::vector<F>& fx) {
          // Goes back one step: the last result is removed and the index drops from 1 to 0. As
          // midway holds a single result, clearing the list amounts to the same. A fix also
          // replaces the command before it runs.
          r.results.clear();
          r.index = 0;
          r.phase = P{P::Running{}};
          if (event == "fix") r.commands[0] = "ls";
          fx = execute(r.commands[0]);
        };
      // The failed step is already recorded and passed, so nothing is added and the index stays.
      // Compare the skip while awaiting, which has to do both.
      if (event == "skip") return [](RunbookRun&, std::vector<F>& fx) { fx = {F::AssessCurrentStep{}}; };
    }
    if (phase == "awaiting" && event == "skip")
      return [](RunbookRun& r, std::vector<F>& fx) {
        // No exit code together with the skipped flag; without the flag the same entry would count
        // as blocked.
        r.results.push_back({"echo {{step1.output}}", std::nullopt, true});
        r.index = 2;
        fx = {F::AssessCurrentStep{}};
      };
    return std::nullopt;
  };
  for (const auto& [phaseName, phase] : phases)
    for (const auto& [eventName, event] : events) {
      RunbookRun expected = midway(phase);
      std::vector<F> expectedEffects;
      if (const auto expect = acts(phaseName, eventName)) (*expect)(expected, expectedEffects);
      // The input is built anew, so that changes made to the expected run cannot leak into it.
      const auto [run, effects] = RunbookRunner::reduce(midway(phase), event);
      EXPECT_EQ(run, expected) << eventName << " in " << phaseName;
      EXPECT_EQ(effects, expectedEffects) << eventName << " in " << phaseName;
    }
}

TEST(RunbookRunnerTest, RunsToASummary) {
  RunbookRun one;
  one.name = "X";
  one.commands = {"true"};
  auto [started, fx] = RunbookRunner::reduce(one, E::Present{});
  EXPECT_EQ(fx, std::vector<F>{F::AssessCurrentStep{}});
  auto [running, fx2] = RunbookRunner::reduce(started, E::StepDecision{true});
  EXPECT_EQ(fx2, std::vector<F>{F::Execute{"true"}});
  // With one command the index reaches the end of the list, so the run finishes with a summary and
  // asks for nothing more.
  auto [done, fx3] = RunbookRunner::reduce(running, E::StepFinished{0});
  EXPECT_TRUE(fx3.empty());
  EXPECT_EQ(done.phase, P{P::Finished{"Runbook \u201CX\u201D finished \u2014 1 step run."}});
  // An abort also takes effect on a run that has already finished.
  EXPECT_EQ(RunbookRunner::reduce(done, E::Abort{}).first.phase, P{P::Aborted{}});

  RunbookRun four;
  four.name = "Deploy";
  // The failed step counts as run too: a, c and d make three, b is the skipped one, and c is also
  // the one failed.
  four.results = {{"a", 0, false}, {"b", std::nullopt, true}, {"c", 1, false}, {"d", 0, false}};
  EXPECT_EQ(RunbookRunner::summary(four),
            "Runbook \u201CDeploy\u201D finished \u2014 3 steps run, 1 skipped, 1 failed.");
  // Neither exit code nor skipped flag means blocked, which does not count as run. Categories with
  // a count of zero are left out, except for the steps run.
  four.results = {{"a", std::nullopt, false}};
  EXPECT_EQ(RunbookRunner::summary(four), "Runbook \u201CDeploy\u201D finished \u2014 0 steps run, 1 blocked.");

  // A reference to a step that printed nothing is sent as written.
  RunbookRun silent;
  silent.commands = {"echo {{step1.output}}"};
  // With no entry in stepOutputs the reference stays in place instead of turning into an empty
  // quoted string.
  EXPECT_EQ(RunbookRunner::reduce(silent, E::StepDecision{true}).second,
            std::vector<F>{F::Execute{"echo {{step1.output}}"}});
}

}  // namespace
}  // namespace korvex
