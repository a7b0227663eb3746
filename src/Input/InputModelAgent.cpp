// The agent run driver: starts a run for /agent and /auto, feeds every event
// through the pure reducer, carries out its effects (the gate, the shell, the
// model, the disk worker), and turns the shell's completions into step
// results. A step takes only the exit of the history entry its own line got;
// a model answer for another run, or one that arrives after the run moved
// on, is dropped.
#include <QCoreApplication>
#include <QPointer>

#include "AI/ThreadCoordinator.hpp"
#include "Command/Agent/AgentAutoRunPolicy.hpp"
#include "Command/Agent/AgentRunner.hpp"
#include "Command/Agent/AgentUndoPolicy.hpp"
#include "Input/AgentDiskWork.hpp"
#include "Input/InputModel.hpp"
#include "KorvexCore/AgentPrompt.hpp"
#include "KorvexCore/AgentTool.hpp"
#include "KorvexSafety/CommandLexicon.hpp"
#include "KorvexSafety/FileWriteRisk.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"
#include "Command/Agent/AutopilotPanelModel.hpp"

namespace korvex {

namespace {

using RunPhase = AgentRun::Phase;

std::string trimmed(std::string_view s) { return std::string(text::trimWhitespaceAndNewlines(s)); }
std::string home() { return paths::homeDirectory().string(); }
// Gives a file write a one-line text form, used where the security log, the undo stack and a reask
// expect a command. It is not something the shell can run.
std::string writeLine(const std::string& path) { return std::string(kAgentWritePrefix) + path; }

bool isLive(const AgentRun& run) { return !run.phase.hasEnded(); }

// The run root and the live folder both go through here, so the auto-run policy compares two paths
// in the same form. A path that cannot be resolved on disk is still canonicalized, with / as its
// base.
std::string realPath(const std::string& path) {
  if (auto real = CommandLexicon::realpathOfExisting(path)) return *real;
  return CommandLexicon::canonicalize(path, "/");
}

// With reason "R" and suggestion "S" the result ends in "R Safer: S" when withSuggestion is true,
// and in plain "R" when it is false. The caller passes the dry-run flag, so the alternative is
// shown in dry-run mode.
std::string blockedText(const GateDecision::Block& block, bool withSuggestion) {
  std::string t = "⛔️ Blocked: " + block.reason;
  if (withSuggestion && block.suggestion) t += " Safer: " + *block.suggestion;
  return t;
}

// Posts `apply` to the main thread; it runs only while the model lives.
template <class F>
void onMain(QPointer<InputModel> self, F apply) {
  // The call is posted to the application object rather than to the model, because the model may
  // be gone by the time a worker finishes. The pointer is tested inside the queued call, on the
  // main thread, right before use.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, apply = std::move(apply)]() mutable {
        if (self) apply(*self);
      },
      Qt::QueuedConnection);
}

}  // namespace

// Changes to the run are made on a copy and handed in here, so the comparison can tell old from
// new and an unchanged run emits no signal. Editing agentRun_ in place would leave listeners
// uninformed. References into the old run must not be relied on after this call.
void InputModel::publishAgentRun(std::optional<AgentRun> run) {
  if (agentRun_ == run) return;
  agentRun_ = std::move(run);
  emit agentRunChanged();
}

// Falls back to the home directory when there is no cwd provider or it has no answer. Code that
// must tell an unknown folder from a known one, such as evaluateAgentAutoRun, asks the provider
// directly instead.
std::string InputModel::agentLiveDirectory() const {
  const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
  return cwd ? *cwd : home();
}

// --- Start, apply, effects ---

void InputModel::startAgentRun(const std::string& task, bool stepThrough) {
  if (pendingBackupThenRun_) {
    setNotice(Notice(Notice::Kind::info, "A backup is still running — wait for it to finish first.", std::nullopt,
                     false));
    return;
  }
  // An installed agentNextStepRunner stands in for the model, so a run may start without an
  // available assistant when one is set.
  if (!assist_ || !assist_->isAvailable()) {
    if (!agentNextStepRunner) {
      setNotice(Notice(Notice::Kind::error, "AI is unavailable. Start Ollama or add a provider key in Settings.",
                       Notice::Action::setUpAI, false));
      return;
    }
  }
  const bool integrated = providers_.integrationAuthenticated && providers_.integrationAuthenticated();
  // Step-through runs skip this check, since the user approves each step there. An absent provider
  // callback counts as not integrated.
  if (!stepThrough && !AgentAvailability::canStartAutonomous(integrated)) {
    setNotice(Notice(Notice::Kind::warning,
                     "Autonomous mode needs an integrated shell (zsh/bash). Use /agent for step-by-step.",
                     std::nullopt, false));
    return;
  }
  // The old run has to be stopped while it is still the published one: stopAgent logs its waiting
  // step as declined, and the interrupt effect compares runningAgentStep_ with that run. Both
  // would be lost if the new run were published first.
  if (agentRun_ && isLive(*agentRun_)) stopAgent();
  reset();
  setPendingFileWriteConfirmation(std::nullopt);
  setOffer(std::nullopt);
  cancelAmbientPrecompute();
  if (threadCoordinator_ && threadCoordinator_->thread()) threadCoordinator_->endThread(AssistThread::EndReason::movedOn);
  providerChangedNotice_ = false;
  runningAgentStep_.reset();
  dismissRunbook();
  installAgentWriteHooks();
  // Set just when nobody has supplied a callback yet, so one installed earlier stays in place
  // across runs.
  if (!agentRunActive) agentRunActive = [this] { return agentRun_ && isLive(*agentRun_); };

  // The provider in use at the start is pinned for the whole run. requestNextAgentStep compares
  // against this id, and the model calls carry it as their route requirement.
  const auto identity = assist_ ? assist_->providerIdentity() : AIAssist::ProviderIdentity{};
  pinnedProviderID_ = identity.id;
  // The random id is what lets late plans, answers and disk results be matched to their run, even
  // when the same task is started twice. The root is resolved once here and stays the reference
  // folder if the shell later changes directory.
  publishAgentRun(
      AgentRun(Uuid::random(), task, stepThrough, realPath(agentLiveDirectory()), identity.isLocal, identity.id, false));
  requestAgentPlan();
}

// The new state is published before its effects run, because the effects read agentRun_. An effect
// may call applyAgent again, for example an auto-run decision that leads to execution, so the run
// can be several events further on when this returns. Callers must look at agentRun_ afresh
// afterwards and not keep references into it.
void InputModel::applyAgent(const AgentEvent& event) {
  if (!agentRun_) return;
  auto [next, effects] = AgentRunner::reduce(*agentRun_, event);
  publishAgentRun(std::move(next));
  for (const auto& effect : effects) performAgentEffect(effect);
}

void InputModel::performAgentEffect(const AgentEffect& effect) {
  std::visit(Overload{
                 [&](const AgentEffect::Execute& e) { executeAgentCommand(e.command); },
                 [&](const AgentEffect::LoadIntoInputBar& e) { loadAgentStepIntoBar(e.command); },
                 [&](const AgentEffect::Finish&) { runningAgentStep_.reset(); },
                 [&](const AgentEffect::RequestNextStep&) { requestNextAgentStep(); },
                 [&](const AgentEffect::EvaluateAutoRun&) { evaluateAgentAutoRun(); },
                 [&](const AgentEffect::ApplyFileWrite&) {
                   // An earlier effect may already have moved the run on, so the write is applied
                   // only while it is still the current one and its phase is Running.
                   if (!agentRun_ || !agentRun_->currentWrite || !agentRun_->phase.is<RunPhase::Running>()) return;
                   const AgentRun& run = *agentRun_;
                   // The origin names the run and the step index, which is the number of recorded
                   // steps: with three steps recorded, the current one has index 3.
                   // agentRunHolding later uses the pair to tell whether an answer still belongs
                   // to this step.
                   applyApprovedFileWrite(
                       AgentWriteUnderReview{*run.currentWrite, run.runRoot, run.currentTier},
                       ConfirmationOrigin{ConfirmationOrigin::AgentStep{run.runID,
                                                                        static_cast<std::int64_t>(run.steps.size())}},
                       std::nullopt);
                 },
                 [&](const AgentEffect::InterruptRunningCommand&) {
                   // The interrupt is sent just when the command in the shell is stamped as the
                   // current step, so stopping a run does not interrupt something else in the
                   // terminal. The flag set next keeps undo refused while the interrupted command
                   // may still be busy.
                   if (!agentRun_ || !AgentStaleness::stampedForTheCurrentStep(*agentRun_, runningAgentStep_)) return;
                   interruptSentStillBusy_ = true;
                   pipeline_.interrupt();
                 },
                 [&](const AgentEffect::OfferFix&) { setOffer(CommandOffer{CommandOffer::Fix{}}); },
             },
             effect.value);
}

// A notice saying that the line diverged would be wiped by the clearing below, so it is held aside
// and put back after the command is loaded. That applies once the run has at least one recorded
// step; other notices are dropped.
void InputModel::loadAgentStepIntoBar(const std::string& command) {
  std::optional<Notice> kept;
  if (agentRun_ && !agentRun_->steps.empty() && notice_ &&
      notice_->text == AutopilotPanelModel::lineDivergedNotice)
    kept = notice_;
  setNotice(std::nullopt);
  setOffer(std::nullopt);
  setActiveFix(std::nullopt);
  loadCommand(command);
  if (kept) setNotice(kept);
  // Set after loadCommand, so that nothing the load does to the proposal state can clear the mark.
  // Approve, skip and stop use it to decide whether the bar holds the agent's line or the user's
  // own.
  proposalIsAgentStep_ = true;
}

// --- Plan and next step ---

void InputModel::requestAgentPlan() {
  if (!agentRun_) return;
  const Uuid runID = agentRun_->runID;
  const std::string task = agentRun_->task;
  const auto contexts = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  const std::string sessionBlock = contexts ? contexts->focal.sessionBlock : std::string();
  // While this id is set, requestNextAgentStep returns early, so the first step is not requested
  // before the plan has come back.
  agentPlanPendingRunID_ = runID;
  AgentRun run = *agentRun_;
  run.isPlanning = true;
  publishAgentRun(std::move(run));
  const RouteRequirement requirement{pinnedProviderID_, false};
  auto planner = agentPlanRunner;
  AIAssist* assist = assist_;
  const QPointer<InputModel> self(this);
  // The worker gets copies of the task, session text and requirement, so it does not read model
  // state while the main thread may be changing it. The result goes back through onMain.
  tasks::spawn([self, planner, assist, task, sessionBlock, requirement, runID] {
    std::optional<AgentPlan> plan =
        planner ? planner(task) : (assist ? assist->planFor(task, sessionBlock, requirement) : std::nullopt);
    onMain(self, [runID, plan = std::move(plan)](InputModel& m) {
      // Cleared before Present is applied, or a next-step request that follows from it would
      // return early and the run would stall. The comparison matters because a newer run may have
      // put its own id here meanwhile.
      if (m.agentPlanPendingRunID_ == runID) m.agentPlanPendingRunID_.reset();
      if (!m.agentRun_ || m.agentRun_->runID != runID) return;
      AgentRun run = *m.agentRun_;
      run.isPlanning = false;
      const bool live = isLive(run);
      // A missing plan is not an error: the run goes on without one. A run that ended in the
      // meantime still gets isPlanning cleared, but takes neither the plan nor the Present event.
      if (live && plan) run.plan = plan;
      m.publishAgentRun(std::move(run));
      if (live) m.applyAgent(AgentEvent::Present{});
    });
  });
}

void InputModel::requestNextAgentStep() {
  if (!agentRun_ || !agentRun_->phase.is<RunPhase::Thinking>()) return;
  if (agentPlanPendingRunID_ == agentRun_->runID) return;
  // Checked before each request, so a run does not continue on a provider other than the one it
  // was started with. An injected runner bypasses the check because it does not use the assistant.
  if (assist_ && !agentNextStepRunner && assist_->providerIdentity().id != pinnedProviderID_) {
    providerChangedNotice_ = true;
    applyAgent(AgentEvent::ProviderChanged{});
    return;
  }
  const AgentRun& run = *agentRun_;
  std::vector<AIAssist::AgentStep> steps;
  // The model is given the history as command, exit code and output for each recorded step, copied
  // here so the worker does not depend on the run staying in place.
  for (const auto& s : run.steps) steps.push_back({s.command, s.exitCode, s.output});
  const auto contexts = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  const std::string sessionBlock = contexts ? contexts->focal.sessionBlock : std::string();
  const RouteRequirement requirement{pinnedProviderID_, false};
  const Uuid runID = run.runID;
  const std::string task = run.task;
  auto runner = agentNextStepRunner;
  AIAssist* assist = assist_;
  const QPointer<InputModel> self(this);
  tasks::spawn([self, runner, assist, task, steps, sessionBlock, requirement, runID] {
    std::optional<AIAssist::AgentOutcome> answer =
        runner ? runner(task, steps) : (assist ? assist->nextStep(task, steps, sessionBlock, requirement) : std::nullopt);
    onMain(self, [runID, answer = std::move(answer)](InputModel& m) {
      // Stopped, restarted or moved on meanwhile: the answer is not this run's.
      if (!m.agentRun_ || m.agentRun_->runID != runID || !m.agentRun_->phase.is<RunPhase::Thinking>()) return;
      // No answer becomes an event of its own, so that the reducer decides what happens next and
      // the run is not simply left waiting in Thinking.
      if (!answer) {
        m.applyAgent(AgentEvent::ModelUnavailable{});
        return;
      }
      using O = AIAssist::AgentOutcome;
      std::visit(Overload{
                     [&](const O::Command& c) {
                       // The sidecar must be stored before Proposed is applied. That event can
                       // lead straight into executeAgentCommand, which reads it to decide whether
                       // the line counts as written by the AI.
                       m.agentProposedStep_ = AgentStepSidecar{
                           runID, static_cast<std::int64_t>(m.agentRun_->steps.size()), c.text, std::nullopt, false};
                       m.applyAgent(AgentEvent::Proposed{c.text, m.assessTier(c.text)});
                       // If the step was already started by auto-run, the phase is no longer
                       // AwaitingApproval and this call does no disk work.
                       m.refreshAgentStepPreview(c.text);
                     },
                     [&](const O::Done& d) { m.applyAgent(AgentEvent::ModelDone{d.text}); },
                     [&](const O::Write& w) { m.presentAgentWrite(w.write); },
                     [&](const O::Reask& r) {
                       // An invalid answer has no command to show, so a placeholder text stands in
                       // for it and the reason is passed on with a caution tier.
                       m.applyAgent(AgentEvent::Reask{"(invalid step)", r.reason, RiskAssessment::Tier::caution});
                     },
                     [&](const O::ProviderChanged&) {
                       m.providerChangedNotice_ = true;
                       m.applyAgent(AgentEvent::ProviderChanged{});
                     },
                 },
                 answer->value);
    });
  });
}

// --- Auto-run and execution ---

void InputModel::evaluateAgentAutoRun() {
  // The references taken below point into agentRun_ and stay usable up to the applyAgent call at
  // the end, which may replace the run.
  if (!agentRun_ || !agentRun_->currentCommand || !agentRun_->currentTier) return;
  const AgentRun& run = *agentRun_;
  const std::string& command = *run.currentCommand;
  const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
  // An unknown folder stays empty for the policy rather than being replaced by a guess. The run
  // root serves merely as the base for probing relative paths in that case.
  const std::optional<std::string> live = cwd ? std::optional(realPath(*cwd)) : std::nullopt;
  const std::string base = live ? *live : run.runRoot;
  // The gate judges the exact text now, with the host the pane is on now: a
  // step proposed before an ssh, or in another folder, is judged again, and
  // one the gate would ask about never runs unasked.
  const auto tierNow = std::max(*run.currentTier, assessTier(command));
  // A verdict of Confirm or Block both make this false, and the policy is then not consulted.
  // Taking the greater of the two tiers above means a fresh, lower assessment cannot relax the
  // tier the step was proposed with.
  const bool gateAllowsNow = std::holds_alternative<GateDecision::Allow>(pipeline_.evaluateForAgent(command).value);
  const bool allowed =
      gateAllowsNow && AgentAutoRunPolicy::canAutoRun(
                           command, tierNow, run.stepThrough, run.pinnedProviderIsLocal, run.runRoot,
                           run.trustSession, live,
                           [base](const std::string& path) { return CommandLexicon::probe(path, base); });
  const auto readiness = providers_.terminalReadiness ? providers_.terminalReadiness() : PromptReadiness::ready;
  // The decision carries the terminal's state along with the permission, so the reducer can hold
  // back an allowed step when the prompt is not ready for it.
  applyAgent(AgentEvent::AutoRunDecision{allowed, agentTerminalHold(readiness)});
}

// Run, step index and trimmed text must all match. If the model proposed "ls " as step 2,
// approving "ls" still counts as its work, while "ls -a" counts as the user's. Once the run has
// three recorded steps, the same text no longer matches.
bool InputModel::agentStepIsAIAuthored(const std::string& command, const AgentRun& run) const {
  return agentProposedStep_ && agentProposedStep_->runID == run.runID &&
         agentProposedStep_->stepIndex == static_cast<std::int64_t>(run.steps.size()) &&
         trimmed(agentProposedStep_->command) == trimmed(command);
}

// Checks run from what may not run at all to what cannot run at this moment: writes, the gate, dry
// run, takeover, terminal readiness, then allow or confirm. Each early exit but the first tells
// the reducer the outcome, so the run does not stay in Running without a command behind it.
void InputModel::executeAgentCommand(const std::string& command) {
  if (!agentRun_) return;
  const bool translated = agentStepIsAIAuthored(command, *agentRun_);
  // Writes are carried out through the ApplyFileWrite effect. A line that merely looks like a
  // write is refused too, and in the log it keeps its computed authorship, whereas a real pending
  // write is recorded as the AI's.
  if (agentRun_->currentWrite || isAgentWriteLine(command)) {
    setNotice(Notice(Notice::Kind::error, "⛔️ Blocked: File writes cannot run in the shell.", std::nullopt, false));
    if (securityLog_)
      securityLog_->record(command, agentRun_->currentTier.value_or(RiskAssessment::Tier::caution),
                           agentRun_->currentWrite ? true : translated, SecurityLog::Decision::blocked, sessionID_);
    applyAgent(AgentEvent::StepBlocked{"File writes cannot run in the shell."});
    return;
  }
  // Approval or the auto-run check happened earlier, so the gate is asked again here and its
  // verdict at this moment is the one that counts.
  const GateDecision decision = pipeline_.evaluateForAgent(command);
  if (const auto* block = std::get_if<GateDecision::Block>(&decision.value)) {
    setNotice(Notice(Notice::Kind::error, blockedText(*block, isDryRun_), std::nullopt, false));
    logDecision(command, SecurityLog::Decision::blocked, translated);
    applyAgent(AgentEvent::StepBlocked{block->reason});
    return;
  }
  // Comes before the takeover and readiness checks because nothing will be typed, so a busy
  // terminal is no obstacle to a dry run.
  if (isDryRun_) {
    setNotice(Notice(Notice::Kind::info, "🔎 Dry run — not executed: " + command, std::nullopt, false));
    logDecision(command, SecurityLog::Decision::dryRun, translated);
    applyAgent(AgentEvent::StepSkipped{AgentPrompt::dryRunCommandNote()});
    return;
  }
  if (agentRun_->takeoverActive) {
    holdBackAgentStep(AgentTerminalHold::takeover);
    return;
  }
  const auto readiness = providers_.terminalReadiness ? providers_.terminalReadiness() : PromptReadiness::ready;
  if (const auto hold = agentTerminalHold(readiness)) {
    holdBackAgentStep(*hold);
    return;
  }
  // The vetted command is what gets typed; the original text goes along for the sidecar, the log
  // and later comparison with currentCommand.
  if (const auto* allow = std::get_if<GateDecision::Allow>(&decision.value)) {
    typeAgentStep(allow->command, command, translated, SecurityLog::Decision::ran);
    return;
  }
  const auto& confirm = std::get<GateDecision::Confirm>(decision.value);
  // The open dialog is left as it is instead of being replaced. The step goes back to its card and
  // can be approved again from there.
  if (aConfirmationIsOpen()) {
    returnAgentStepToCard(std::nullopt);
    setNotice(Notice(Notice::Kind::warning,
                     "The agent's next step needs your confirmation. It's waiting on its card until the open dialog "
                     "is answered.",
                     std::nullopt, false));
    return;
  }
  // The run stays in Running while the dialog is open, which agentRunHolding requires when the
  // answer arrives. The run id and step index in the origin let an answer be refused if the run
  // has moved on by then.
  setPendingConfirmation(PendingConfirmation{
      Uuid::random(), confirm.command, command, confirm.warning, confirm.suggestion, translated, std::nullopt, false,
      false,
      ConfirmationOrigin{ConfirmationOrigin::AgentStep{agentRun_->runID,
                                                       static_cast<std::int64_t>(agentRun_->steps.size())}}});
}

// Returns true once the line has been handed to the pipeline, even if no history entry came back,
// and false when the step was held back. Takeover and readiness are checked here again because a
// confirmation dialog may have been open for a while since the first check.
bool InputModel::typeAgentStep(const VettedCommand& vetted, const std::string& command, bool translated,
                               SecurityLog::Decision decision) {
  if (!agentRun_) return false;
  if (agentRun_->takeoverActive) {
    holdBackAgentStep(AgentTerminalHold::takeover);
    return false;
  }
  const auto readiness = providers_.terminalReadiness ? providers_.terminalReadiness() : PromptReadiness::ready;
  if (const auto hold = agentTerminalHold(readiness)) {
    holdBackAgentStep(*hold);
    return false;
  }
  // No earlier command's exit may be taken for this step.
  pipeline_.discardPendingExits();
  interruptSentStillBusy_ = false;
  const auto entryID = pipeline_.run(vetted, command, translated, std::nullopt, false, false);
  // Ties the history entry to this run and step index. advanceAgentRunIfRunning ends the step on
  // that entry's exit, and the interrupt effect relies on the same stamp.
  runningAgentStep_ = AgentStepSidecar{agentRun_->runID, static_cast<std::int64_t>(agentRun_->steps.size()), command,
                                       entryID, true};
  logDecision(command, decision, translated);
  if (!entryID && !trimmed(command).empty()) {
    // Without a pending exit the step's end cannot be told from any other
    // command's: it waits for the user rather than advancing on a guess.
    setNotice(Notice(Notice::Kind::warning,
                     "The agent can't see when this step ends here (no shell marks). Press Stop once it has finished.",
                     std::nullopt, false));
  }
  return true;
}

// The step-through flag is read first because the event below can replace the run. The notice is
// set last because returning the step may load it into the input bar, and that load clears the
// current notice.
void InputModel::holdBackAgentStep(AgentTerminalHold hold) {
  if (!agentRun_) return;
  const bool stepThrough = agentRun_->stepThrough;
  returnAgentStepToCard(hold);
  if (hold == AgentTerminalHold::takeover) {
    agentFocusReturned();
    setInputFocusRequest(true);
  }
  setNotice(Notice(Notice::Kind::warning, AutopilotPanelModel::heldBackNotice(hold, stepThrough, unsentTextRemedy()),
                   std::nullopt, false));
}

// A given hold is reported as StepHeldBack, and none as CancelConfirm. The rest applies only if
// the reducer really put a shell command back up for approval.
void InputModel::returnAgentStepToCard(std::optional<AgentTerminalHold> hold) {
  if (hold) applyAgent(AgentEvent::StepHeldBack{*hold});
  else applyAgent(AgentEvent::CancelConfirm{});
  if (!agentRun_ || !agentRun_->phase.is<RunPhase::AwaitingApproval>() || agentRun_->currentWrite ||
      !agentRun_->currentCommand)
    return;
  const std::string command = *agentRun_->currentCommand;
  if (agentRun_->stepThrough) {
    // The step is loaded only into an idle, empty bar, so text the user has typed is not
    // overwritten. If the bar then holds anything other than this step's line, the preview is left
    // alone.
    if (phase_ == Phase::idle && input_.empty()) loadAgentStepIntoBar(command);
    if (!(phase_ == Phase::proposal && proposalIsAgentStep_ && trimmed(input_) == trimmed(command))) return;
  }
  if (!agentRun_->currentPreviewLine) refreshAgentStepPreview(command);
}

void InputModel::refreshAgentStepPreview(const std::string& command) {
  // Raised before the checks, so even a call that returns early cancels older requests. If request
  // 4 is still on disk when call 5 comes in, the result of 4 finds the counter at 5 and is
  // dropped.
  const std::int64_t generation = ++agentPreviewGeneration_;
  if (!agentRun_ || !agentRun_->phase.is<RunPhase::AwaitingApproval>() || agentRun_->currentCommand != command) return;
  if (!agentDiskWork_) return;
  const Uuid runID = agentRun_->runID;
  const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
  const QPointer<InputModel> self(this);
  agentDiskWork_->stepPreview(command, cwd, previewFileSystem,
                              [self, generation, runID, command](std::optional<std::string> line) {
                                if (!self || generation != self->agentPreviewGeneration_) return;
                                auto& run = self->agentRun_;
                                // The counter alone is not enough: the step can be approved or
                                // replaced without a new preview request, so run, phase and
                                // command are compared too.
                                if (!run || run->runID != runID || !run->phase.is<RunPhase::AwaitingApproval>() ||
                                    run->currentCommand != command)
                                  return;
                                AgentRun next = *run;
                                next.currentPreviewLine = line;
                                self->publishAgentRun(std::move(next));
                              });
}

// --- The user's answers ---

void InputModel::approveAgentStep() {
  // The bar is cleared before the event, not after. If approval ends in the step being held back,
  // the line is loaded into the empty bar again, and a later reset would wipe it.
  if (phase_ == Phase::proposal && proposalIsAgentStep_) reset();
  applyAgent(AgentEvent::Approve{});
}

void InputModel::editAgentStep() { applyAgent(AgentEvent::EditRequested{}); }

void InputModel::skipAgentStep() {
  if (agentRun_ && agentRun_->phase.is<RunPhase::AwaitingApproval>() && agentRun_->currentCommand) {
    // Logged before Skip is applied, while the command and its tier are still those of the step
    // being declined.
    logAgentDecline(*agentRun_->currentCommand, agentRun_->currentTier);
    if (phase_ == Phase::proposal && proposalIsAgentStep_) reset();
  }
  applyAgent(AgentEvent::Skip{});
}

void InputModel::setAgentTrust(bool on) { applyAgent(AgentEvent::SetTrust{on}); }

// A command still waiting for approval is logged as declined before the event changes the phase.
// The running-step stamp is cleared last because the interrupt effect triggered by Stop needs it
// to recognise its own command.
void InputModel::stopAgent() {
  if (agentRun_ && agentRun_->phase.is<RunPhase::AwaitingApproval>() && agentRun_->currentCommand)
    logAgentDecline(*agentRun_->currentCommand, agentRun_->currentTier);
  setPendingFileWriteConfirmation(std::nullopt);
  if (agentRun_) {
    applyAgent(AgentEvent::Stop{});
    if (phase_ == Phase::proposal && proposalIsAgentStep_) reset();
  }
  runningAgentStep_.reset();
}

// Drops the run without sending an event, so no decline is logged and no interrupt is sent.
// Answers that arrive later find no run and are ignored.
void InputModel::dismissAgent() {
  setPendingFileWriteConfirmation(std::nullopt);
  publishAgentRun(std::nullopt);
  runningAgentStep_.reset();
}

void InputModel::agentDirectTypingBegan() {
  if (agentRun_ && isLive(*agentRun_)) applyAgent(AgentEvent::ManualTakeover{});
}

void InputModel::agentFocusReturned() {
  if (!agentRun_ || !agentRun_->takeoverActive || !isLive(*agentRun_)) return;
  applyAgent(AgentEvent::ResumeFromTakeover{});
  if (!agentRun_ || !agentRun_->phase.is<RunPhase::AwaitingApproval>() || agentRun_->currentWrite ||
      !agentRun_->currentCommand)
    return;
  const std::string command = *agentRun_->currentCommand;
  // A line the user has edited is theirs to finish, so neither its text nor the preview is
  // touched. For an unedited step the preview is cleared and computed again, since the folder or
  // files may have changed during the takeover.
  const bool edited = phase_ == Phase::proposal && proposalIsAgentStep_ && trimmed(input_) != trimmed(command);
  if (!edited) {
    AgentRun run = *agentRun_;
    run.currentPreviewLine.reset();
    publishAgentRun(std::move(run));
    refreshAgentStepPreview(command);
  }
  if (agentRun_->stepThrough && phase_ == Phase::idle && input_.empty()) loadAgentStepIntoBar(command);
}

void InputModel::logAgentDecline(const std::string& command, std::optional<RiskAssessment::Tier> tier) {
  // Without a run there is nothing to compare the text with, and the decline is then recorded as
  // AI-authored. A pending write is treated the same way, as writes come from the model.
  const bool aiAuthored = !agentRun_ || agentRun_->currentWrite || agentStepIsAIAuthored(command, *agentRun_);
  if (!securityLog_) return;
  securityLog_->record(command, tier.value_or(assessTier(command)), aiAuthored, SecurityLog::Decision::declined,
                       sessionID_);
}

// --- Confirmations of agent steps ---

const AgentRun* InputModel::agentRunHolding(const ConfirmationOrigin& origin,
                                            const std::optional<std::string>& command) const {
  // Returns the run only while the step named by the origin is still current and in Running;
  // otherwise null. Passing no command skips the text comparison, as the write hook does. The
  // pointer goes into agentRun_, so read what you need before the next event or publish.
  const auto* step = std::get_if<ConfirmationOrigin::AgentStep>(&origin.value);
  if (!step || !agentRun_) return nullptr;
  const AgentRun& run = *agentRun_;
  if (run.runID != step->runID || static_cast<std::int64_t>(run.steps.size()) != step->stepIndex ||
      !run.phase.is<RunPhase::Running>() || !run.currentCommand)
    return nullptr;
  if (command && *command != *run.currentCommand) return nullptr;
  return &run;
}

void InputModel::runConfirmedAgentStep(const PendingConfirmation& pending) {
  if (!agentRunHolding(pending.origin, pending.displayCommand)) {
    setNotice(Notice(Notice::Kind::warning, "That step is no longer the one under review — nothing ran.", std::nullopt,
                     false));
    return;
  }
  const std::string& display = pending.displayCommand;
  // Dry run is tested again because it can have been switched on while the dialog was open.
  if (isDryRun_) {
    setNotice(Notice(Notice::Kind::info, "🔎 Dry run — not executed: " + display, std::nullopt, false));
    logDecision(display, SecurityLog::Decision::dryRun, pending.translated);
    applyAgent(AgentEvent::StepSkipped{AgentPrompt::dryRunCommandNote()});
    if (phase_ == Phase::proposal && proposalIsAgentStep_) reset();
    return;
  }
  // The bar is cleared only if the line was really typed. A held-back step may have just been
  // loaded there for another try.
  if (typeAgentStep(pending.vetted, display, pending.translated, SecurityLog::Decision::confirmed) &&
      phase_ == Phase::proposal && proposalIsAgentStep_)
    reset();
}

bool InputModel::cancelConfirmedAgentStep(const PendingConfirmation& pending) {
  const AgentRun* run = agentRunHolding(pending.origin, pending.displayCommand);
  if (!run) return false;
  // Copied out, as is the tier on the next line, before returnAgentStepToCard applies an event and
  // the run pointer can no longer be relied on. The notice comes after that call, since loading
  // the step into the bar clears notices.
  const bool stepThrough = run->stepThrough;
  logAgentDecline(pending.displayCommand, run->currentTier);
  returnAgentStepToCard(std::nullopt);
  setNotice(Notice(Notice::Kind::info,
                   stepThrough ? "Step declined — press Return to review it again, or Esc to stop."
                               : "Step declined — review it again, skip, or stop.",
                   std::nullopt, false));
  return true;
}

// --- Completions ---

std::optional<AgentStepSidecar> InputModel::liveAgentSidecar(const AgentRun& run) const {
  return AgentStaleness::stampedForTheCurrentStep(run, runningAgentStep_) ? runningAgentStep_ : std::nullopt;
}

// Returns true when the completion was used up by the agent's step, and false when it belongs to
// something else.
bool InputModel::advanceAgentRunIfRunning(std::int32_t exitCode, std::optional<std::int64_t> seq,
                                          const std::optional<std::int64_t>& entryID,
                                          const std::optional<std::string>& attributedCommand) {
  if (!agentRun_) return false;
  const auto sidecar = liveAgentSidecar(*agentRun_);
  const bool unstarted =
      sidecar && sidecar->pendingExitID && pipeline_.pendingExitIsUnstarted(*sidecar->pendingExitID);
  // The step's line is still waiting to start, yet the shell reports a numbered completion without
  // naming a command. That is taken to mean the line did not run, so the step ends as not run
  // instead of receiving an exit code that is not its own.
  if (AgentStaleness::stepsLineIsAwaitingTheShell(*agentRun_, sidecar, unstarted) && seq && !attributedCommand) {
    endAgentStepNotRun();
    return true;
  }
  // Only the exit of the step's own history entry ends the step.
  if (!sidecar || !sidecar->pendingExitID || entryID != sidecar->pendingExitID) return false;
  if (!AgentStaleness::honorsCompletion(*agentRun_, sidecar, attributedCommand)) return false;
  std::string output = providers_.agentRawOutput ? providers_.agentRawOutput() : std::string();
  // Keeps the tail, where a command's last messages are, and cuts between whole characters: of
  // 1000 characters the last 800 remain, while shorter output is kept in full.
  output = std::string(text::graphemeSuffix(output, 800));
  // Must be cleared before StepFinished is applied. That event can start the next step and stamp a
  // new sidecar, which a later reset would erase.
  runningAgentStep_.reset();
  const std::string command = *agentRun_->currentCommand;
  // Commands that change no state leave no undo entry, so undo still reaches the last one that
  // did. The entry is recorded before StepFinished, while the step count is still this step's
  // index, and it keeps the folder that undo later checks.
  if (!AgentUndoPolicy::isStateNeutral(command)) {
    AgentRun run = *agentRun_;
    const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
    run.undo.record(AgentUndoPolicy::entry(static_cast<std::int64_t>(run.steps.size()), command, exitCode, cwd,
                                           *previewFileSystem));
    publishAgentRun(std::move(run));
  }
  applyAgent(AgentEvent::StepFinished{exitCode, output});
  return true;
}

void InputModel::endAgentStepNotRun() {
  // Discarding the pending exit keeps a late completion from being matched to this step's entry.
  // As with a finished step, the stamp is cleared before the event, which may start another step.
  if (runningAgentStep_ && runningAgentStep_->pendingExitID)
    pipeline_.discardPendingExit(*runningAgentStep_->pendingExitID);
  runningAgentStep_.reset();
  applyAgent(AgentEvent::StepNotRun{AgentPrompt::shellDidNotRunNote()});
}

// --- File writes and undo ---

void InputModel::presentAgentWrite(const AgentToolCall::WriteFile& write) {
  if (!agentRun_) return;
  // With the tool switched off, the model is asked again with that reason, and the disk worker is
  // not involved.
  if (!AgentTools::fileWriteEnabled()) {
    applyAgent(AgentEvent::Reask{writeLine(write.path), "The file-write tool is not enabled.",
                                 RiskAssessment::Tier::caution});
    return;
  }
  if (!agentDiskWork_) return;
  const Uuid runID = agentRun_->runID;
  const std::string runRoot = agentRun_->runRoot;
  const QPointer<InputModel> self(this);
  agentDiskWork_->offer(
      write, AgentDiskWork::Place{agentLiveDirectory(), runRoot, home()}, pipeline_.fileWriteVetting(),
      [self, runID, runRoot, modelPath = write.path](AgentDiskWork::OfferResult result) {
        // The offer is prepared by the disk worker, so the run may have been stopped or replaced
        // meanwhile. A result that no longer finds its run in Thinking is dropped.
        if (!self || !self->agentRun_ || self->agentRun_->runID != runID ||
            !self->agentRun_->phase.is<RunPhase::Thinking>())
          return;
        InputModel& m = *self;
        // A refusal at this point brings no pending write, so the log and the reask name the path
        // as the model gave it. The refusal further down has a resolved write and uses its
        // absolute path and assessed tier.
        if (const auto* refused = std::get_if<AgentFileWriteCommit::Refused>(&result)) {
          if (m.securityLog_)
            m.securityLog_->record(writeLine(modelPath), RiskAssessment::Tier::caution, true,
                                   SecurityLog::Decision::blocked, m.sessionID_);
          m.applyAgent(AgentEvent::Reask{writeLine(modelPath), refused->reason, RiskAssessment::Tier::caution});
          return;
        }
        auto pending = std::get<AgentPendingWrite>(std::move(result));
        // Any earlier state other than Absent counts as an overwrite and feeds into the risk tier.
        // A new file and a replaced one can therefore be rated differently at the same path.
        const bool overwrite = !std::holds_alternative<FileSnapshot::Absent>(pending.before.value);
        const auto tier = FileWriteRisk::assess(pending.absolutePath, overwrite, runRoot, home()).tier;
        if (const auto* refuse = std::get_if<AgentToolPlan::Offer::Outcome::Refuse>(&pending.offer.outcome.value)) {
          if (m.securityLog_)
            m.securityLog_->record(writeLine(pending.absolutePath), tier, true, SecurityLog::Decision::blocked,
                                   m.sessionID_);
          m.applyAgent(AgentEvent::Reask{writeLine(pending.absolutePath), refuse->reason, tier});
          return;
        }
        m.applyAgent(AgentEvent::ProposedWrite{std::move(pending), tier});
      });
}

// Connects the file-write flow to the run: it asks whether a write is still under review, reports
// how it ended, offers it afresh, or sends it back to the card. Each hook looks up the current run
// when called, so reinstalling them at every start is harmless.
void InputModel::installAgentWriteHooks() {
  agentWrites.underReview = [this](const ConfirmationOrigin& origin) -> std::optional<AgentWriteUnderReview> {
    const AgentRun* run = agentRunHolding(origin, std::nullopt);
    if (!run || !run->currentWrite) return std::nullopt;
    return AgentWriteUnderReview{*run->currentWrite, run->runRoot, run->currentTier};
  };
  agentWrites.settled = [this](const AgentFileWriteCommit::Outcome& outcome, const AgentPendingWrite& pending) {
    // The settled write must equal the current one in full, not just in its path, so the result of
    // an earlier offer cannot finish a newer one.
    if (!agentRun_ || agentRun_->currentWrite != pending || !agentRun_->phase.is<RunPhase::Running>()) return;
    using O = AgentFileWriteCommit::Outcome;
    // An applied write ends the step with exit code 0, as a successful command would. Outcomes
    // without a handler of their own leave the run unchanged.
    std::visit(Overload{
                   [&](const O::Applied& a) {
                     // A file write has no shell inverse: undo stops here.
                     AgentRun run = *agentRun_;
                     // The entry has no inverse, just an explanation. Without it, undo would reach
                     // past the write to an older command and reverse steps out of order.
                     run.undo.record(AgentUndoStack::Entry{static_cast<std::int64_t>(run.steps.size()),
                                                           writeLine(pending.absolutePath), std::nullopt,
                                                           "File writes have no shell inverse.", pending.liveCwd});
                     publishAgentRun(std::move(run));
                     applyAgent(AgentEvent::StepFinished{0, "Wrote " + std::to_string(a.byteCount) + " bytes."});
                   },
                   [&](const O::DryRun&) { applyAgent(AgentEvent::StepSkipped{"Dry run — not written."}); },
                   [&](const AgentFileWriteCommit::Refused& r) { applyAgent(AgentEvent::StepBlocked{r.reason}); },
                   [&](const auto&) {},
               },
               outcome.value);
  };
  agentWrites.reoffered = [this](const AgentPendingWrite& fresh) {
    // A fresh offer replaces the current one only for the same path. It is then rated again,
    // because the file may have appeared or vanished since the first offer, which changes whether
    // this is an overwrite.
    if (!agentRun_ || !agentRun_->currentWrite || agentRun_->currentWrite->absolutePath != fresh.absolutePath) return;
    if (const auto* refuse = std::get_if<AgentToolPlan::Offer::Outcome::Refuse>(&fresh.offer.outcome.value)) {
      applyAgent(AgentEvent::StepBlocked{refuse->reason});
      return;
    }
    const bool overwrite = !std::holds_alternative<FileSnapshot::Absent>(fresh.before.value);
    applyAgent(AgentEvent::ProposedWrite{
        fresh, FileWriteRisk::assess(fresh.absolutePath, overwrite, agentRun_->runRoot, home()).tier});
  };
  agentWrites.returnedToCard = [this] { returnAgentStepToCard(std::nullopt); };
}

void InputModel::undoLastAgentStep() {
  if (!agentRun_) return;
  // The interrupt flag matters after Stop: the run has ended by then, but its command may still be
  // busy, and undoing beneath it would race with its changes.
  if (isLive(*agentRun_) || interruptSentStillBusy_) {
    setNotice(Notice(Notice::Kind::info,
                     "Undo is available once the task has ended — press Stop first, or wait for the running command "
                     "to finish.",
                     std::nullopt, false));
    return;
  }
  // Asked first without a folder, to learn whether there is anything to undo at all, and then with
  // the live folder. If only the second call comes back empty, the user is told which folder to
  // return to.
  if (!agentRun_->undo.lastUndo()) return;
  const auto cwd = providers_.cwd ? providers_.cwd() : std::nullopt;
  if (const auto inverse = agentRun_->undo.lastUndo(cwd)) {
    // The inverse is just loaded for the user to run. Its undo entry stays on the stack until
    // takeAgentUndoProposal is called, so abandoning the proposal does not lose it.
    loadCommand(*inverse);
    proposalIsAgentUndo_ = true;
    return;
  }
  const auto* newest = agentRun_->undo.lastEntry();
  const std::string where = newest && newest->cwd ? *newest->cwd : "another folder";
  setNotice(Notice(Notice::Kind::warning,
                   "Undo not loaded: the last step ran in " + where + ". Go back to that folder, then try Undo again.",
                   std::nullopt, false));
}

// Clears the mark first, so one loaded undo removes at most one entry. The result tells the caller
// whether the proposal was an undo.
bool InputModel::takeAgentUndoProposal() {
  if (!proposalIsAgentUndo_) return false;
  proposalIsAgentUndo_ = false;
  if (agentRun_) {
    AgentRun run = *agentRun_;
    run.undo.consumeLast();
    publishAgentRun(std::move(run));
  }
  return true;
}

// Returns true when the line was dealt with as an agent step, including when it was refused or
// held back, and false when the caller should treat it as an ordinary proposal.
bool InputModel::runAgentStepProposal(const std::string& cmd) {
  if (!proposalIsAgentStep_ || !agentRun_ || !agentRun_->phase.is<RunPhase::AwaitingApproval>()) return false;
  if (agentRun_->currentWrite) {
    setNotice(Notice(Notice::Kind::warning, "A file write is waiting for review — use Approve or Skip on the card.",
                     std::nullopt, false));
    return true;
  }
  // A dry run types nothing, so the state of the terminal does not matter to it. Otherwise a hold
  // is reported here, before the proposal is taken apart, and the user's possibly edited line
  // stays in the bar.
  if (!isDryRun_) {
    std::optional<AgentTerminalHold> hold;
    if (agentRun_->takeoverActive) {
      agentFocusReturned();
      setInputFocusRequest(true);
      hold = AgentTerminalHold::takeover;
    } else {
      hold = agentTerminalHold(providers_.terminalReadiness ? providers_.terminalReadiness() : PromptReadiness::ready);
    }
    if (hold) {
      const bool stepThrough = agentRun_ && agentRun_->stepThrough;
      setNotice(Notice(Notice::Kind::warning,
                       AutopilotPanelModel::heldBackNotice(*hold, stepThrough, unsentTextRemedy()), std::nullopt,
                       false));
      recomputeProposalRisk();
      return true;
    }
  }
  // The proposal state is cleared before the events below, because a held-back step is loaded
  // again only into an idle, empty bar.
  proposalOriginalInput_.reset();
  proposalIsAIAuthored_ = false;
  proposalPristineCommand_.reset();
  proposalIsAgentUndo_ = false;
  setPhase(Phase::idle);
  setActiveFix(std::nullopt);
  // The line as it stands is the step: an edit is a new proposal, judged
  // afresh by the gate.
  applyAgent(AgentEvent::Proposed{cmd, assessTier(cmd)});
  // Proposing can already have started the step through auto-run, and then the phase has moved on
  // and no approval is sent. Otherwise the user's Return counts as the approval.
  if (agentRun_ && agentRun_->phase.is<RunPhase::AwaitingApproval>()) applyAgent(AgentEvent::Approve{});
  // Still waiting after the approval means the step was returned to its card. In step-through mode
  // its line may be back in the bar, and the reset below would remove it.
  if (agentRun_ && agentRun_->phase.is<RunPhase::AwaitingApproval>() && agentRun_->stepThrough) return true;
  reset();
  return true;
}

}  // namespace korvex
