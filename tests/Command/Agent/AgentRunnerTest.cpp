/*
 * Checks the agent's step logic by handing AgentRunner::reduce a run and one event, then comparing
 * the run and the effects it returns. Effects are only compared as values, so no test here
 * executes a command or writes a file. Longer scenarios pass each returned run into the next call,
 * because the run carries all the state: phase, recorded steps, pending command and deferred
 * action. A table covers single events in each live phase, and the later tests cover what depends
 * on history, such as failure streaks, takeovers and retries. The last test checks the rules that
 * decide whether a reported completion still belongs to the current step.
 */
#include <gtest/gtest.h>

#include "Command/Agent/AgentRunner.hpp"
#include "KorvexCore/AgentPrompt.hpp"

namespace korvex {
namespace {

using Phase = AgentRun::Phase;
using Tier = RiskAssessment::Tier;
using E = AgentEvent;
using F = AgentEffect;

AgentRun newRun(bool stepThrough = false) {
  return AgentRun(Uuid::random(), "tidy up", stepThrough, "/tmp/proj", true, "ollama", false);
}

// A fixed offer to create a one-line file. The three path fields agree, and both line counts are 1
// to match "hello\n". Each call builds the same value, so a test can call it again to work out
// what it expects.
AgentPendingWrite pendingWrite() {
  AgentPendingWrite w;
  w.write.path = "/tmp/proj/notes.txt";
  w.write.contents = "hello\n";
  w.absolutePath = "/tmp/proj/notes.txt";
  w.offer.preview.path = w.absolutePath;
  w.offer.preview.isNewFile = true;
  w.offer.preview.addedLines = 1;
  w.offer.preview.newLineCount = 1;
  return w;
}

// A live run in `phase` with the step "ls" under review or running and an
// earlier attempt to retry.
AgentRun runIn(const Phase& phase) {
  AgentRun run = newRun();
  // The phase is set directly instead of being reached through events, so each phase is tried with
  // otherwise identical state.
  run.phase = phase;
  run.currentCommand = "ls";
  run.currentTier = Tier::safe;
  // This differs from currentCommand on purpose: Execute{"ls"} shows that the current step was
  // started, Execute{"make test"} that the earlier attempt was retried.
  run.lastAttemptedCommand = "make test";
  return run;
}

// One cell of the table below: the phase after the event and the exact list of effects, where an
// empty list means nothing is to be done.
struct Outcome {
  Phase phase;
  std::vector<AgentEffect> effects;
};

// Tries 23 events in four live phases and two ended ones, 138 reductions in all. Each starts from
// a newly built run, so no row depends on another.
TEST(AgentRunnerTest, EveryEventInEveryPhase) {
  const Phase thinking{Phase::Thinking{}}, awaiting{Phase::AwaitingApproval{}}, running{Phase::Running{}},
      paused{Phase::PausedOnFailure{}}, stopped{Phase::Stopped{}};
  // The order here must match the four outcome columns of Row, since the loop below pairs phase
  // and expectation by index alone.
  const std::vector<Phase> live{thinking, awaiting, running, paused};
  const std::vector<AgentEffect> none;
  const std::vector<AgentEffect> next{F::RequestNextStep{}};
  struct Row {
    const char* name;
    AgentEvent event;
    Outcome inThinking, inAwaiting, inRunning, inPaused;
  };
  // Reports on a step (finished, not run, skipped, blocked) move the run on only while it is
  // Running, so a late one cannot advance it. Approve starts "ls" only from AwaitingApproval,
  // which keeps a second approval from running it twice. FixApplied and Retry start something only
  // from PausedOnFailure. Stop asks for an interrupt only while a command is running. Proposed
  // leaves the phase alone and asks for a verdict, and it is AutoRunDecision that then starts the
  // command.
  const std::vector<Row> rows{
      {"proposed",
       E::Proposed{"pwd", Tier::safe},
       {thinking, {F::EvaluateAutoRun{}}},
       {awaiting, {F::EvaluateAutoRun{}}},
       {running, {F::EvaluateAutoRun{}}},
       {paused, {F::EvaluateAutoRun{}}}},
      {"proposedWrite",
       E::ProposedWrite{pendingWrite(), Tier::caution},
       {awaiting, none},
       {awaiting, none},
       {awaiting, none},
       {awaiting, none}},
      {"autoRunDecision",
       E::AutoRunDecision{true, std::nullopt},
       {running, {F::Execute{"ls"}}},
       {running, {F::Execute{"ls"}}},
       {running, {F::Execute{"ls"}}},
       {running, {F::Execute{"ls"}}}},
      {"stepHeldBack",
       E::StepHeldBack{AgentTerminalHold::busy},
       {thinking, none},
       {awaiting, none},
       {awaiting, none},
       {paused, none}},
      {"stepNotRun", E::StepNotRun{"not run"}, {thinking, none}, {awaiting, none}, {thinking, next}, {paused, none}},
      {"reask",
       E::Reask{"(invalid step)", "unusable", Tier::caution},
       {thinking, next},
       {thinking, next},
       {thinking, next},
       {thinking, next}},
      {"stepFinished", E::StepFinished{0, "a b"}, {thinking, none}, {awaiting, none}, {thinking, next}, {paused, none}},
      {"stepSkipped", E::StepSkipped{"dry run"}, {thinking, none}, {awaiting, none}, {thinking, next}, {paused, none}},
      {"stepBlocked",
       E::StepBlocked{"blocked"},
       {thinking, none},
       {awaiting, none},
       {paused, {F::OfferFix{}}},
       {paused, none}},
      {"setTrust", E::SetTrust{true}, {thinking, none}, {awaiting, none}, {running, none}, {paused, none}},
      {"fixApplied",
       E::FixApplied{"make fix"},
       {thinking, none},
       {awaiting, none},
       {running, none},
       {running, {F::Execute{"make fix"}}}},
      {"modelDone",
       E::ModelDone{"All done."},
       {Phase{Phase::Finished{"All done."}}, {F::Finish{"All done."}}},
       {Phase{Phase::Finished{"All done."}}, {F::Finish{"All done."}}},
       {Phase{Phase::Finished{"All done."}}, {F::Finish{"All done."}}},
       {Phase{Phase::Finished{"All done."}}, {F::Finish{"All done."}}}},
      {"present", E::Present{}, {thinking, next}, {thinking, next}, {thinking, next}, {thinking, next}},
      {"approve", E::Approve{}, {thinking, none}, {running, {F::Execute{"ls"}}}, {running, none}, {paused, none}},
      {"editRequested",
       E::EditRequested{},
       {thinking, {F::LoadIntoInputBar{"ls"}}},
       {awaiting, {F::LoadIntoInputBar{"ls"}}},
       {running, {F::LoadIntoInputBar{"ls"}}},
       {paused, {F::LoadIntoInputBar{"ls"}}}},
      {"skip", E::Skip{}, {thinking, none}, {thinking, next}, {running, none}, {paused, none}},
      {"cancelConfirm", E::CancelConfirm{}, {awaiting, none}, {awaiting, none}, {awaiting, none}, {awaiting, none}},
      {"manualTakeover", E::ManualTakeover{}, {thinking, none}, {awaiting, none}, {running, none}, {paused, none}},
      {"resumeFromTakeover",
       E::ResumeFromTakeover{},
       {thinking, none},
       {awaiting, none},
       {running, none},
       {thinking, next}},
      {"retry", E::Retry{}, {thinking, none}, {awaiting, none}, {running, none}, {running, {F::Execute{"make test"}}}},
      {"modelUnavailable", E::ModelUnavailable{}, {paused, none}, {paused, none}, {paused, none}, {paused, none}},
      {"providerChanged", E::ProviderChanged{}, {awaiting, none}, {awaiting, none}, {awaiting, none}, {awaiting, none}},
      {"stop", E::Stop{}, {stopped, none}, {stopped, none}, {stopped, {F::InterruptRunningCommand{}}}, {stopped, none}},
  };
  // The count is written by hand, so a new event needs both a row above and a new number here.
  ASSERT_EQ(rows.size(), 23u) << "one row for every event";
  for (const auto& row : rows) {
    const Outcome* expected[] = {&row.inThinking, &row.inAwaiting, &row.inRunning, &row.inPaused};
    for (std::size_t i = 0; i < live.size(); ++i) {
      // The binding named next hides the effect list of the same name, which is needed only while
      // the table is built.
      auto [next, effects] = AgentRunner::reduce(runIn(live[i]), row.event);
      EXPECT_EQ(next.phase, expected[i]->phase) << row.name << " in live phase " << i;
      EXPECT_EQ(effects, expected[i]->effects) << row.name << " in live phase " << i;
      // One event asks for at most one effect in a live phase, so whoever carries effects out has
      // no order among them to respect.
      EXPECT_LE(effects.size(), 1u);
    }
    // An ended run ignores everything but the trust switch.
    for (const Phase& ended : {stopped, Phase{Phase::Finished{""}}}) {
      AgentRun before = runIn(ended);
      auto [after, effects] = AgentRunner::reduce(before, row.event);
      EXPECT_TRUE(effects.empty()) << row.name;
      // SetTrust is applied to the expected copy, so the comparison below can stay a whole-run one
      // for every event.
      if (std::holds_alternative<E::SetTrust>(row.event.value)) before.trustSession = true;
      // Comparing whole runs also catches a change to the steps, the current command or other
      // compared state that the phase alone would not show.
      EXPECT_EQ(after, before) << row.name;
    }
  }
}

// Every way a running step ends records what explains it: its output, or
// the reason it did not run (a refused write included).
TEST(AgentRunnerTest, AnEndedStepKeepsWhatExplainsIt) {
  using S = AgentRun::StepStatus;
  struct Case {
    AgentEvent event;
    S status;
    std::string output;
  };
  // A non-zero exit such as 2 and a step that did not run are both recorded as failed, so only the
  // output tells them apart. Skipped and blocked steps have statuses of their own.
  const Case cases[] = {
      {E::StepFinished{2, "make: *** No rule"}, S::failed, "make: *** No rule"},
      {E::StepNotRun{"not run"}, S::failed, "not run"},
      {E::StepSkipped{"Dry run — not written."}, S::skipped, "Dry run — not written."},
      {E::StepBlocked{"Refuses to write through a symbolic link."}, S::blocked,
       "Refuses to write through a symbolic link."},
  };
  for (const auto& c : cases) {
    const auto [next, effects] = AgentRunner::reduce(runIn(Phase{Phase::Running{}}), c.event);
    // runIn records no steps, so the ended one must be the only entry. The assertion also stops
    // the test before steps[0] could be read from an empty list.
    ASSERT_EQ(next.steps.size(), 1u) << c.output;
    EXPECT_EQ(next.steps[0].command, "ls");
    EXPECT_EQ(next.steps[0].status, c.status) << c.output;
    EXPECT_EQ(next.steps[0].output, c.output);
  }
}

TEST(AgentRunnerTest, StepCeilingFinishesWithItsOwnNumber) {
  // The second ceiling, 3, shows that the limit and the number in the message both come from the
  // run's maxSteps and not from a fixed 15.
  for (std::int64_t ceiling : {15, 3}) {
    AgentRun run = newRun();
    run.maxSteps = ceiling;
    // One step short of the ceiling: with 15 the run holds 14 steps, and Present still asks for
    // the next one.
    run.steps.assign(static_cast<std::size_t>(ceiling - 1), AgentRun::Step{"ls", Tier::safe, 0, "", {}});
    auto [below, belowEffects] = AgentRunner::reduce(run, E::Present{});
    EXPECT_EQ(belowEffects, std::vector<AgentEffect>{F::RequestNextStep{}});
    // The step that reaches the ceiling is a skipped one without an exit code, so skipped steps
    // use up the limit as well.
    run.steps.push_back(AgentRun::Step{"pwd", Tier::safe, std::nullopt, "skipped", AgentRun::StepStatus::skipped});
    auto [at, effects] = AgentRunner::reduce(run, E::Present{});
    const std::string text = "Reached the " + std::to_string(ceiling) + "-step limit — stopping here.";
    EXPECT_EQ(at.phase, Phase{Phase::Finished{text}});
    EXPECT_EQ(effects, std::vector<AgentEffect>{F::Finish{text}});
  }
}

// Runs `command` to `exit` from a fresh proposal through the auto-run verdict.
std::vector<AgentEffect> runStep(AgentRun& run, const std::string& command, std::int32_t exit) {
  // The caller's run is moved through all three events, but only the effects of the last one are
  // returned. Callers use a new command for each step, because a proposal equal to
  // lastAttemptedCommand is made to wait.
  run = AgentRunner::reduce(run, E::Proposed{command, Tier::safe}).first;
  run = AgentRunner::reduce(run, E::AutoRunDecision{true, std::nullopt}).first;
  auto [next, effects] = AgentRunner::reduce(run, E::StepFinished{exit, "out"});
  run = next;
  return effects;
}

TEST(AgentRunnerTest, ThirdFailureInARowPausesAndOffersAFix) {
  AgentRun run = newRun();
  // The first two failures just ask for another step; the third in a row pauses the run and offers
  // a fix instead.
  EXPECT_EQ(runStep(run, "a", 1), std::vector<AgentEffect>{F::RequestNextStep{}});
  EXPECT_EQ(runStep(run, "b", 1), std::vector<AgentEffect>{F::RequestNextStep{}});
  EXPECT_EQ(runStep(run, "c", 1), std::vector<AgentEffect>{F::OfferFix{}});
  EXPECT_EQ(run.phase, Phase{Phase::PausedOnFailure{}});
  ASSERT_EQ(run.steps.size(), 3u);
  EXPECT_EQ(run.steps[2], (AgentRun::Step{"c", Tier::safe, 1, "out", AgentRun::StepStatus::failed}));

  // Exits 1, 0, 1, 1 hold three failures but only two in a row. The success of "b" restarts the
  // count, so the run does not pause.
  AgentRun mixed = newRun();
  for (auto [cmd, exit] : {std::pair{"a", 1}, {"b", 0}, {"c", 1}, {"d", 1}})
    EXPECT_EQ(runStep(mixed, cmd, exit), std::vector<AgentEffect>{F::RequestNextStep{}}) << cmd;
}

TEST(AgentRunnerTest, TakeoverDefersEveryResumption) {
  AgentRun run = newRun();
  run = AgentRunner::reduce(run, E::Proposed{"ls", Tier::safe}).first;
  run = AgentRunner::reduce(run, E::AutoRunDecision{true, std::nullopt}).first;
  // The user takes the terminal while "ls" is still running. The step may finish and be recorded,
  // but what would follow it has to wait.
  run = AgentRunner::reduce(run, E::ManualTakeover{}).first;
  auto [held, effects] = AgentRunner::reduce(run, E::StepFinished{0, ""});
  EXPECT_TRUE(effects.empty());
  EXPECT_EQ(held.phase, Phase{Phase::Thinking{}});
  // The request for the next step is kept in the run instead of being returned as an effect, so
  // that it is not lost.
  EXPECT_EQ(held.pendingResumeAction, AgentRun::PendingResume::present);
  // No step starts while the user has the terminal.
  auto [proposed, e1] = AgentRunner::reduce(held, E::Proposed{"pwd", Tier::safe});
  // A positive verdict normally starts the command; during a takeover it only gets the run as far
  // as waiting for approval.
  auto [waiting, e2] = AgentRunner::reduce(proposed, E::AutoRunDecision{true, std::nullopt});
  EXPECT_EQ(waiting.phase, Phase{Phase::AwaitingApproval{}});
  EXPECT_TRUE(e2.empty());
  // This resumes from held, before the second proposal. The deferred request comes out as an
  // effect and is cleared, so it cannot be replayed.
  auto [resumed, e3] = AgentRunner::reduce(held, E::ResumeFromTakeover{});
  EXPECT_EQ(e3, std::vector<AgentEffect>{F::RequestNextStep{}});
  EXPECT_FALSE(resumed.pendingResumeAction);

  // Now the third failure in a row arrives during a takeover, so the deferred action is the offer
  // of a fix and not the next step.
  AgentRun failing = newRun();
  runStep(failing, "a", 1);
  runStep(failing, "b", 1);
  failing = AgentRunner::reduce(failing, E::Proposed{"c", Tier::safe}).first;
  failing = AgentRunner::reduce(failing, E::AutoRunDecision{true, std::nullopt}).first;
  failing = AgentRunner::reduce(failing, E::ManualTakeover{}).first;
  auto [pausedRun, e4] = AgentRunner::reduce(failing, E::StepFinished{1, ""});
  EXPECT_TRUE(e4.empty());
  // The pause itself takes effect at once; only the offer is held back.
  EXPECT_EQ(pausedRun.phase, Phase{Phase::PausedOnFailure{}});
  // In the table above, resuming a paused run with nothing deferred asks for the next step. Here
  // the deferred offer takes its place.
  EXPECT_EQ(AgentRunner::reduce(pausedRun, E::ResumeFromTakeover{}).second, std::vector<AgentEffect>{F::OfferFix{}});
}

TEST(AgentRunnerTest, ReproposalAndWriteLinesNeverRunOnTheirOwn) {
  AgentRun run = newRun();
  run.lastAttemptedCommand = "make test";
  // Proposing the last attempted command again asks for no verdict, so a run cannot repeat the
  // same command unattended. It waits for the user.
  auto [same, e1] = AgentRunner::reduce(run, E::Proposed{"make test", Tier::safe});
  EXPECT_EQ(same.phase, Phase{Phase::AwaitingApproval{}});
  EXPECT_TRUE(e1.empty());
  // In step-through mode the repeated command is put into the input bar instead.
  AgentRun stepThrough = newRun(true);
  stepThrough.lastAttemptedCommand = "make test";
  EXPECT_EQ(AgentRunner::reduce(stepThrough, E::Proposed{"make test", Tier::safe}).second,
            std::vector<AgentEffect>{F::LoadIntoInputBar{"make test"}});
  // The comparison is exact: one trailing space makes it a different command, which goes to the
  // usual verdict.
  EXPECT_EQ(AgentRunner::reduce(run, E::Proposed{"make test ", Tier::safe}).second,
            std::vector<AgentEffect>{F::EvaluateAutoRun{}});

  // A shell command that merely looks like a write line. The lower-case spelling is caught too,
  // and even a positive verdict leaves it waiting for approval.
  auto imitation = AgentRunner::reduce(run, E::Proposed{"write_file: notes.txt", Tier::safe}).first;
  auto [waiting, e2] = AgentRunner::reduce(imitation, E::AutoRunDecision{true, std::nullopt});
  EXPECT_EQ(waiting.phase, Phase{Phase::AwaitingApproval{}});
  EXPECT_TRUE(e2.empty());

  auto offered = AgentRunner::reduce(run, E::ProposedWrite{pendingWrite(), Tier::caution}).first;
  // A real write shows a made-up command line with its absolute path. That line is for display and
  // is not something to execute.
  EXPECT_EQ(offered.currentCommand, "WRITE_FILE: /tmp/proj/notes.txt");
  EXPECT_EQ(offered.currentPreviewLine, pendingWrite().offer.preview.approvalSummary());
  EXPECT_TRUE(AgentRunner::reduce(offered, E::EditRequested{}).second.empty()) << "a write cannot be edited";
  // Approving a write asks for ApplyFileWrite, where approving a command asks for Execute.
  EXPECT_EQ(AgentRunner::reduce(offered, E::Approve{}).second, std::vector<AgentEffect>{F::ApplyFileWrite{}});
  // Declining records the step without an exit code, because nothing ran. The note differs from
  // the one for a skipped command, which is checked last.
  auto [declined, e3] = AgentRunner::reduce(offered, E::Skip{});
  ASSERT_EQ(declined.steps.size(), 1u);
  EXPECT_EQ(declined.steps[0].output, AgentPrompt::declinedWriteNote());
  EXPECT_EQ(declined.steps[0].status, AgentRun::StepStatus::skipped);
  EXPECT_FALSE(declined.steps[0].exitCode);
  EXPECT_EQ(AgentRunner::reduce(runIn(Phase{Phase::AwaitingApproval{}}), E::Skip{}).first.steps[0].output,
            AgentPrompt::skippedCommandNote());
}

TEST(AgentRunnerTest, HoldsAreKeptOnlyWhereTheyExplainAWait) {
  AgentRun run = AgentRunner::reduce(newRun(), E::Proposed{"ls", Tier::safe}).first;
  // The verdict was positive, so the busy terminal is the only thing in the way and the hold is
  // kept.
  EXPECT_EQ(AgentRunner::reduce(run, E::AutoRunDecision{true, AgentTerminalHold::busy}).first.terminalHold,
            AgentTerminalHold::busy);
  // With a negative verdict the step needs approval whatever the terminal is doing, so the hold is
  // dropped.
  EXPECT_FALSE(AgentRunner::reduce(run, E::AutoRunDecision{false, AgentTerminalHold::busy}).first.terminalHold);
  AgentRun running = runIn(Phase{Phase::Running{}});
  // A takeover hold is not stored when a running step is held back, while unsent text is.
  EXPECT_FALSE(AgentRunner::reduce(running, E::StepHeldBack{AgentTerminalHold::takeover}).first.terminalHold);
  EXPECT_EQ(AgentRunner::reduce(running, E::StepHeldBack{AgentTerminalHold::unsentText}).first.terminalHold,
            AgentTerminalHold::unsentText);
  // With a write pending, being held back by the terminal changes nothing in the run, its phase
  // included.
  running.currentWrite = pendingWrite();
  EXPECT_EQ(AgentRunner::reduce(running, E::StepHeldBack{AgentTerminalHold::busy}).first, running);
}

TEST(AgentRunnerTest, RetryKeepsToItsBudget) {
  AgentRun run = runIn(Phase{Phase::PausedOnFailure{}});
  // Two retries are allowed. Each result feeds the next round, so the used-up budget travels with
  // the run.
  for (int i = 0; i < 2; ++i) {
    auto [retried, effects] = AgentRunner::reduce(run, E::Retry{});
    EXPECT_EQ(effects, std::vector<AgentEffect>{F::Execute{"make test"}});
    run = retried;
    // A retry leaves the run in Running, and Retry acts only on a paused run, so the pause is put
    // back by hand.
    run.phase = Phase{Phase::PausedOnFailure{}};
  }
  EXPECT_TRUE(AgentRunner::reduce(run, E::Retry{}).second.empty());
  // A new run with its whole budget left, so the refusal below comes from the write line and not
  // from the count.
  AgentRun write = runIn(Phase{Phase::PausedOnFailure{}});
  write.lastAttemptedCommand = "WRITE_FILE: /tmp/proj/a";
  EXPECT_TRUE(AgentRunner::reduce(write, E::Retry{}).second.empty());
}

TEST(AgentRunTest, StalenessRules) {
  AgentRun run = runIn(Phase{Phase::Running{}});
  // The sidecar carries the run's ID, index 0 for a run with no recorded steps, and the command it
  // was made for.
  AgentStepSidecar sidecar{run.runID, 0, "ls", 7, true};
  EXPECT_TRUE(AgentStaleness::stampedForTheCurrentStep(run, sidecar));
  // White space around the reported command is ignored, but its case counts, and a completion that
  // reports no command is not honoured.
  EXPECT_TRUE(AgentStaleness::honorsCompletion(run, sidecar, std::string("  ls\n")));
  EXPECT_FALSE(AgentStaleness::honorsCompletion(run, sidecar, std::string("LS")));
  EXPECT_FALSE(AgentStaleness::honorsCompletion(run, sidecar, std::nullopt));
  EXPECT_FALSE(AgentStaleness::stampedForTheCurrentStep(run, AgentStepSidecar{Uuid::random(), 0, "ls", 7, true}));
  AgentRun recorded = run;
  // With one step recorded, index 0 lies in the past, so a second report for it cannot be taken
  // for the current step.
  recorded.steps.push_back({});
  EXPECT_FALSE(AgentStaleness::stampedForTheCurrentStep(recorded, sidecar)) << "already recorded";
  AgentRun noCommand = run;
  noCommand.currentCommand.reset();
  EXPECT_FALSE(AgentStaleness::stampedForTheCurrentStep(noCommand, sidecar));
  // With the same flags, the reported command decides: a finish that names none means the step did
  // not run, and one that names "ls" means it did.
  EXPECT_TRUE(AgentStaleness::finishMeansTheStepDidNotRun(run, sidecar, true, std::nullopt, true));
  EXPECT_FALSE(AgentStaleness::finishMeansTheStepDidNotRun(run, sidecar, true, std::string("ls"), true));
  AgentRun other = run;
  // Shows that equality covers the preview line, which the whole-run comparisons in this test
  // program depend on.
  other.currentPreviewLine = "x";
  EXPECT_NE(other, run);
  EXPECT_EQ(agentTerminalHold(PromptReadiness::ready), std::nullopt);
  EXPECT_EQ(agentTerminalHold(PromptReadiness::unsentText), AgentTerminalHold::unsentText);
}

}  // namespace
}  // namespace korvex
