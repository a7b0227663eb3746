// A step takes only the exit of the history entry its own line got; a model
// answer for another run, or one that arrives after the run moved on, is
// dropped.
#include "Input/AgentRunDriver.hpp"

#include <QCoreApplication>
#include <QPointer>

#include "AI/ThreadCoordinator.hpp"
#include "Command/Agent/AgentAutoRunPolicy.hpp"
#include "Command/Agent/AgentRunner.hpp"
#include "Command/Agent/AgentUndoPolicy.hpp"
#include "Command/Agent/AutopilotPanelModel.hpp"
#include "Input/AgentDiskWork.hpp"
#include "KorvexCore/AgentPrompt.hpp"
#include "KorvexCore/AgentTool.hpp"
#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "KorvexSafety/Rules/FileWriteRisk.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex {

AgentRunDriver::AgentRunDriver(InputModel& model) : m_(model) {}

AgentRunDriver::~AgentRunDriver() = default;

namespace {

using RunPhase = AgentRun::Phase;

std::string trimmed(std::string_view s) { return std::string(text::trimWhitespaceAndNewlines(s)); }
std::string home() { return paths::homeDirectory().string(); }
// Names a write in log records, re-asks and undo entries. It is a label, not a line for the shell;
// execute() refuses a step that carries a write.
std::string writeLine(const std::string& path) { return std::string(kAgentWritePrefix) + path; }

bool runIsLive(const AgentRun& run) { return !run.phase.hasEnded(); }

// Symlinks are resolved when the path exists; otherwise the path is canonicalized against "/". The
// run root and the live directory both pass through here, so that they are compared in the same
// form.
std::string realPath(const std::string& path) {
  if (auto real = CommandLexicon::realpathOfExisting(path)) return *real;
  return CommandLexicon::canonicalize(path, "/");
}

std::string blockedText(const GateDecision::Block& block, bool withSuggestion) {
  std::string t = "⛔️ Blocked: " + block.reason;
  if (withSuggestion && block.suggestion) t += " Safer: " + *block.suggestion;
  return t;
}

// Posts `apply` to the main thread; it runs only while the model, and so
// its driver, lives.
template <class F>
void onMain(const QPointer<InputModel>& self, F apply) {
  // The pointer is tested inside the queued call, on the main thread, where the model lives.
  // Queuing also means that `apply` never runs inside the caller's own stack frame.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, apply = std::move(apply)]() mutable {
        if (self) apply();
      },
      Qt::QueuedConnection);
}

}  // namespace

// Both parts are needed: runProposal() sets the phase to idle while the agent flag can still be
// set, and the bar then no longer holds a proposal.
bool AgentRunDriver::barHoldsTheStep() const {
  return m_.phase_ == InputModel::Phase::proposal && m_.proposalIsAgentStep_;
}

// All changes to run_ go through here. An equal run sends no signal, and run_ is set before the
// signal, so a slot sees the new state. References and pointers into the old run must not be
// trusted to show the old values after this call; callers copy what they still need.
void AgentRunDriver::publish(std::optional<AgentRun> run) {
  if (run_ == run) return;
  run_ = std::move(run);
  emit m_.agentRunChanged();
}

// Falls back to the home directory both when no cwd provider is set and when the provider has no
// answer.
std::string AgentRunDriver::liveDirectory() const {
  const auto cwd = m_.providers_.cwd ? m_.providers_.cwd() : std::nullopt;
  return cwd ? *cwd : home();
}

// --- Start, apply, effects ---

std::string AgentRunDriver::noStepSummary(const AIAssist::AgentOutcome::Reask& reask) {
  std::string text = "Agent stopped: the model answered twice without a step to take (" + reask.reason + ").";
  if (!reask.reply.empty()) text += " It said: " + reask.reply;
  return text;
}

void AgentRunDriver::start(const std::string& task, bool stepThrough) {
  if (m_.pendingBackupThenRun_) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info,
                                    "A backup is still running — wait for it to finish first.", std::nullopt, false));
    return;
  }
  // An injected agentNextStepRunner stands in for the model, so a missing or unavailable assist
  // refuses the start only when there is no such runner.
  if (!m_.assist_ || !m_.assist_->isAvailable()) {
    if (!m_.agentNextStepRunner) {
      m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::error,
                                      "AI is unavailable. Start Ollama or add a provider key in Settings.",
                                      InputModel::Notice::Action::setUpAI, false));
      return;
    }
  }
  // A missing provider counts as not integrated. Step-by-step runs skip this check, because the
  // user approves each step there.
  const bool integrated = m_.providers_.integrationAuthenticated && m_.providers_.integrationAuthenticated();
  if (!stepThrough && !AgentAvailability::canStartAutonomous(integrated)) {
    m_.setNotice(InputModel::Notice(
        InputModel::Notice::Kind::warning,
        "Autonomous mode needs an integrated shell (zsh/bash). Use /agent for step-by-step.", std::nullopt, false));
    return;
  }
  // The old run is stopped while run_ still points to it, so that its pending step is logged as
  // declined and its command can be interrupted. The resets below then clear what it left in the
  // bar and in the counters.
  if (isLive()) stop();
  m_.reset();
  m_.setPendingFileWriteConfirmation(std::nullopt);
  m_.setOffer(std::nullopt);
  m_.cancelAmbientPrecompute();
  if (m_.threadCoordinator_ && m_.threadCoordinator_->thread())
    m_.threadCoordinator_->endThread(AssistThread::EndReason::movedOn);
  providerChangedNotice_ = false;
  repliesWithoutStep_ = 0;
  runningStep_.reset();
  m_.dismissRunbook();
  installWriteHooks();
  // A hook that is already set is kept.
  if (!m_.agentRunActive) m_.agentRunActive = [this] { return isLive(); };

  const auto identity = m_.assist_ ? m_.assist_->providerIdentity() : AIAssist::ProviderIdentity{};
  pinnedProviderID_ = identity.id;
  // The provider's id is pinned for the whole run, and requestNextStep() ends the run if it
  // changes. The run must be published before requestPlan(), which reads the task and the run's id
  // from run_.
  publish(AgentRun(Uuid::random(), task, stepThrough, realPath(liveDirectory()), identity.isLocal, identity.id, false));
  requestPlan();
}

// The one way an event changes the run: the reducer computes the next state and a list of effects,
// the state is published, then the effects run in order against it. An effect may call apply()
// again, for example evaluateAutoRun() with its decision, so a later effect in the list can meet a
// run that has already moved on. That is why the effect handlers test run_ and its phase again.
// The effects are held in this frame, so a command passed by reference outlives such nested calls.
void AgentRunDriver::apply(const AgentEvent& event) {
  if (!run_) return;
  auto [next, effects] = AgentRunner::reduce(*run_, event);
  publish(std::move(next));
  for (const auto& effect : effects) perform(effect);
}

void AgentRunDriver::perform(const AgentEffect& effect) {
  std::visit(
      Overload{
          [&](const AgentEffect::Execute& e) { execute(e.command); },
          [&](const AgentEffect::LoadIntoInputBar& e) { loadStepIntoBar(e.command); },
          [&](const AgentEffect::Finish&) { runningStep_.reset(); },
          [&](const AgentEffect::RequestNextStep&) { requestNextStep(); },
          [&](const AgentEffect::EvaluateAutoRun&) { evaluateAutoRun(); },
          [&](const AgentEffect::ApplyFileWrite&) {
            // Tested again because an earlier effect may have moved the run on. The step index in
            // the origin is steps.size(): with two finished steps, the write under way has index
            // 2.
            if (!run_ || !run_->currentWrite || !run_->phase.is<RunPhase::Running>()) return;
            const AgentRun& run = *run_;
            applyApprovedFileWrite(AgentWriteUnderReview{*run.currentWrite, run.runRoot, run.currentTier},
                                   ConfirmationOrigin{ConfirmationOrigin::AgentStep{
                                       run.runID, static_cast<std::int64_t>(run.steps.size())}},
                                   std::nullopt);
          },
          [&](const AgentEffect::InterruptRunningCommand&) {
            // Without a sidecar for the current step, whatever is running in the terminal is not
            // the agent's, and it must not be interrupted.
            if (!run_ || !AgentStaleness::stampedForTheCurrentStep(*run_, runningStep_)) return;
            // undoLast() refuses while this is set, since the interrupted command may still be
            // changing things. typeStep() clears it for the next step.
            interruptSentStillBusy_ = true;
            m_.pipeline_.interrupt();
          },
          [&](const AgentEffect::OfferFix&) { m_.setOffer(InputModel::CommandOffer{InputModel::CommandOffer::Fix{}}); },
      },
      effect.value);
}

void AgentRunDriver::loadStepIntoBar(const std::string& command) {
  // The notice that the shell rewrote the previous line would vanish with the clearing below, just
  // as the next step is loaded. It is copied first and set again after the load, and only if the
  // run already has a step.
  std::optional<InputModel::Notice> kept;
  if (run_ && !run_->steps.empty() && m_.notice_ && m_.notice_->text == AutopilotPanelModel::lineDivergedNotice)
    kept = m_.notice_;
  m_.setNotice(std::nullopt);
  m_.setOffer(std::nullopt);
  m_.setActiveFix(std::nullopt);
  m_.loadCommand(command);
  if (kept) m_.setNotice(kept);
  // Set after the load, this marks the proposal in the bar as the agent's; barHoldsTheStep() and
  // runProposal() depend on it.
  m_.proposalIsAgentStep_ = true;
}

// --- Plan and next step ---

void AgentRunDriver::requestPlan() {
  if (!run_) return;
  const Uuid runID = run_->runID;
  const std::string task = run_->task;
  const auto contexts = m_.providers_.assistContext ? m_.providers_.assistContext() : std::nullopt;
  const std::string sessionBlock = contexts ? contexts->focal.sessionBlock : std::string();
  // While this holds the run's id, requestNextStep() returns at once, so no step is asked for
  // before the plan has arrived or failed.
  planPendingRunID_ = runID;
  AgentRun run = *run_;
  run.isPlanning = true;
  publish(std::move(run));
  const RouteRequirement requirement{pinnedProviderID_, false};
  auto planner = m_.agentPlanRunner;
  AIAssist* assist = m_.assist_;
  const QPointer<InputModel> self(&m_);
  // Plan and next-step requests share one stop source, which stop(), dismiss() and clear() use to
  // end the request under way.
  const std::stop_token stop = modelRequestStop_->restart();
  // The worker gets copies of all it needs, since run_ belongs to the main thread. `this` is used
  // only inside the onMain callback, after the model was found alive.
  tasks::spawn([this, self, planner, assist, task, sessionBlock, requirement, runID, stop] {
    std::optional<AgentPlan> plan = planner ? planner(task)
                                            : (assist ? assist->planFor(task, sessionBlock, requirement, stop)
                                                      : std::nullopt);
    onMain(self, [this, runID, plan = std::move(plan)]() {
      // Cleared only if it still names this run: a newer run may be waiting for its own plan. It
      // must also be cleared before Present is applied, or a next-step request that follows would
      // return early.
      if (planPendingRunID_ == runID) planPendingRunID_.reset();
      if (!run_ || run_->runID != runID) return;
      AgentRun run = *run_;
      run.isPlanning = false;
      const bool live = runIsLive(run);
      // A missing plan is not an error: the run goes on without one. If the run ended while
      // planning, isPlanning is still cleared, but the plan is dropped and no event is sent.
      if (live && plan) run.plan = plan;
      publish(std::move(run));
      if (live) apply(AgentEvent::Present{});
    });
  });
}

void AgentRunDriver::requestNextStep() {
  if (!run_ || !run_->phase.is<RunPhase::Thinking>()) return;
  if (planPendingRunID_ == run_->runID) return;
  // The run stays with the provider it started on. The check is made before asking, and the route
  // requirement carries the same id in case the provider changes during the request.
  if (m_.assist_ && !m_.agentNextStepRunner && m_.assist_->providerIdentity().id != pinnedProviderID_) {
    providerChangedNotice_ = true;
    apply(AgentEvent::ProviderChanged{});
    return;
  }
  const AgentRun& run = *run_;
  // The finished steps are copied for the worker, with exit code and output, so the model sees
  // what each command did.
  std::vector<AIAssist::AgentStep> steps;
  for (const auto& s : run.steps) steps.push_back({s.command, s.exitCode, s.output});
  const auto contexts = m_.providers_.assistContext ? m_.providers_.assistContext() : std::nullopt;
  const std::string sessionBlock = contexts ? contexts->focal.sessionBlock : std::string();
  const RouteRequirement requirement{pinnedProviderID_, false};
  const Uuid runID = run.runID;
  const std::string task = run.task;
  auto runner = m_.agentNextStepRunner;
  AIAssist* assist = m_.assist_;
  const QPointer<InputModel> self(&m_);
  const std::stop_token stop = modelRequestStop_->restart();
  tasks::spawn([this, self, runner, assist, task, steps, sessionBlock, requirement, runID, stop] {
    std::optional<AIAssist::AgentOutcome> answer = runner ? runner(task, steps)
                                                          : (assist ? assist->nextStep(task, steps, sessionBlock,
                                                                                       requirement, stop)
                                                                    : std::nullopt);
    onMain(self, [this, runID, answer = std::move(answer)]() {
      // Stopped, restarted or moved on meanwhile: the answer is not this run's.
      if (!run_ || run_->runID != runID || !run_->phase.is<RunPhase::Thinking>()) return;
      if (!answer) {
        apply(AgentEvent::ModelUnavailable{});
        return;
      }
      using O = AIAssist::AgentOutcome;
      // Counts only replies without a step that follow one another. Reask, Command, Reask gives 1,
      // 0, 1 and the run goes on; Reask, Reask gives 1, 2, and the second one ends it.
      if (!std::holds_alternative<O::Reask>(answer->value)) repliesWithoutStep_ = 0;
      std::visit(Overload{
                     [&](const O::Command& c) {
                       // Recorded before the event, because Proposed can lead to execution within
                       // the same call, and stepIsAIAuthored() then reads this record for the
                       // security log. The index is the number of finished steps.
                       proposedStep_ = AgentStepSidecar{runID, static_cast<std::int64_t>(run_->steps.size()), c.text,
                                                        std::nullopt, false};
                       apply(AgentEvent::Proposed{c.text, m_.assessTier(c.text)});
                       // Comes after the event: if the step has already been run, the phase is no
                       // longer AwaitingApproval and no preview is asked for.
                       refreshStepPreview(c.text);
                     },
                     [&](const O::Done& d) { apply(AgentEvent::ModelDone{d.text}); },
                     [&](const O::Write& w) { presentWrite(w.write); },
                     [&](const O::Reask& r) {
                       // One retry: a model that answers without a step again will not
                       // find one in the steps left, and its words are the run's end.
                       if (++repliesWithoutStep_ > 1) {
                         apply(AgentEvent::ModelDone{noStepSummary(r)});
                         return;
                       }
                       apply(AgentEvent::Reask{"(invalid step)", r.reason, RiskAssessment::Tier::caution});
                     },
                     [&](const O::ProviderChanged&) {
                       providerChangedNotice_ = true;
                       apply(AgentEvent::ProviderChanged{});
                     },
                 },
                 answer->value);
    });
  });
}

// --- Auto-run and execution ---

void AgentRunDriver::evaluateAutoRun() {
  if (!run_ || !run_->currentCommand || !run_->currentTier) return;
  const AgentRun& run = *run_;
  const std::string& command = *run.currentCommand;
  const auto cwd = m_.providers_.cwd ? m_.providers_.cwd() : std::nullopt;
  // An unknown directory is passed to the policy as nullopt rather than as a guess; only the path
  // probe falls back to the run root as its base.
  const std::optional<std::string> live = cwd ? std::optional(realPath(*cwd)) : std::nullopt;
  const std::string base = live ? *live : run.runRoot;
  // The gate judges the exact text now, with the host the pane is on now: a
  // step proposed before an ssh, or in another folder, is judged again, and
  // one the gate would ask about never runs unasked.
  const auto tierNow = std::max(*run.currentTier, m_.assessTier(command));
  // Confirm and Block both count as "no" here; such a step stays with the user, however low its
  // tier.
  const bool gateAllowsNow = std::holds_alternative<GateDecision::Allow>(m_.pipeline_.evaluateForAgent(command).value);
  const bool allowed = gateAllowsNow &&
                       AgentAutoRunPolicy::canAutoRun(
                           command, tierNow, run.stepThrough, run.pinnedProviderIsLocal, run.runRoot, run.trustSession,
                           live, [base](const std::string& path) { return CommandLexicon::probe(path, base); });
  // Without a readiness provider the terminal is taken as ready. The hold goes to the reducer next
  // to the decision, so the two can be told apart.
  const auto readiness = m_.providers_.terminalReadiness ? m_.providers_.terminalReadiness() : PromptReadiness::ready;
  apply(AgentEvent::AutoRunDecision{allowed, agentTerminalHold(readiness)});
}

// True while the text is still what the model proposed for this very step, apart from whitespace
// at the ends: "ls " matches "ls", "ls -a" does not. An edited step is therefore logged as the
// user's own, because runProposal() does not update proposedStep_.
bool AgentRunDriver::stepIsAIAuthored(const std::string& command, const AgentRun& run) const {
  return proposedStep_ && proposedStep_->runID == run.runID &&
         proposedStep_->stepIndex == static_cast<std::int64_t>(run.steps.size()) &&
         trimmed(proposedStep_->command) == trimmed(command);
}

// The last decision before a step reaches the shell, whether it was approved or runs by itself.
// The checks go in a fixed order: file write, gate block, dry run, takeover, terminal readiness,
// and then typing or confirmation. Each branch that does not type the step either sends an event
// that moves the run on or leaves a confirmation open.
void AgentRunDriver::execute(const std::string& command) {
  if (!run_) return;
  const bool translated = stepIsAIAuthored(command, *run_);
  if (run_->currentWrite || isAgentWriteLine(command)) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::error,
                                    "⛔️ Blocked: File writes cannot run in the shell.", std::nullopt, false));
    if (m_.securityLog_)
      m_.securityLog_->record(command, run_->currentTier.value_or(RiskAssessment::Tier::caution),
                              run_->currentWrite ? true : translated, SecurityLog::Decision::blocked, m_.sessionID_);
    apply(AgentEvent::StepBlocked{"File writes cannot run in the shell."});
    return;
  }
  // Judged again here, since the host or the directory may have changed since the step was
  // proposed or approved. Nothing is typed but the VettedCommand that this verdict carries.
  const GateDecision decision = m_.pipeline_.evaluateForAgent(command);
  if (const auto* block = std::get_if<GateDecision::Block>(&decision.value)) {
    m_.setNotice(
        InputModel::Notice(InputModel::Notice::Kind::error, blockedText(*block, m_.isDryRun_), std::nullopt, false));
    m_.logDecision(command, SecurityLog::Decision::blocked, translated);
    apply(AgentEvent::StepBlocked{block->reason});
    return;
  }
  // Comes after the block check, so a blocked command is reported as blocked in a dry run too, and
  // before the terminal checks, since a dry run types nothing.
  if (m_.isDryRun_) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "🔎 Dry run — not executed: " + command,
                                    std::nullopt, false));
    m_.logDecision(command, SecurityLog::Decision::dryRun, translated);
    apply(AgentEvent::StepSkipped{AgentPrompt::dryRunCommandNote()});
    return;
  }
  if (run_->takeoverActive) {
    holdBackStep(AgentTerminalHold::takeover);
    return;
  }
  const auto readiness = m_.providers_.terminalReadiness ? m_.providers_.terminalReadiness() : PromptReadiness::ready;
  if (const auto hold = agentTerminalHold(readiness)) {
    holdBackStep(*hold);
    return;
  }
  if (const auto* allow = std::get_if<GateDecision::Allow>(&decision.value)) {
    typeStep(allow->command, command, translated, SecurityLog::Decision::ran);
    return;
  }
  const auto& confirm = std::get<GateDecision::Confirm>(decision.value);
  // A second confirmation would replace the one the user is looking at. The notice is set after
  // the step went back to its card, because loading a step into the bar clears the notice.
  if (m_.aConfirmationIsOpen()) {
    returnStepToCard(std::nullopt);
    m_.setNotice(InputModel::Notice(
        InputModel::Notice::Kind::warning,
        "The agent's next step needs your confirmation. It's waiting on its card until the open dialog "
        "is answered.",
        std::nullopt, false));
    return;
  }
  // The origin ties the dialog to this run and step index. When the answer comes, runHolding()
  // compares both, so an answer to an old dialog cannot start a later step.
  m_.setPendingConfirmation(PendingConfirmation{
      Uuid::random(), confirm.command, command, confirm.warning, confirm.suggestion, translated, std::nullopt, false,
      false,
      ConfirmationOrigin{ConfirmationOrigin::AgentStep{run_->runID, static_cast<std::int64_t>(run_->steps.size())}}});
}

// Types the step and returns true, or returns false with the step back on its card. The takeover
// and readiness checks repeat those in execute() because runConfirmed() arrives here after a
// dialog that may have been open for a while.
bool AgentRunDriver::typeStep(const VettedCommand& vetted, const std::string& command, bool translated,
                              SecurityLog::Decision decision) {
  if (!run_) return false;
  if (run_->takeoverActive) {
    holdBackStep(AgentTerminalHold::takeover);
    return false;
  }
  const auto readiness = m_.providers_.terminalReadiness ? m_.providers_.terminalReadiness() : PromptReadiness::ready;
  if (const auto hold = agentTerminalHold(readiness)) {
    holdBackStep(*hold);
    return false;
  }
  // No earlier command's exit may be taken for this step.
  m_.pipeline_.discardPendingExits();
  interruptSentStillBusy_ = false;
  // The entry id is what advanceIfRunning() later compares with the finished command. It is empty
  // when the pipeline has no pending exit to offer, and then no completion can end this step.
  const auto entryID = m_.pipeline_.run(vetted, command, translated, std::nullopt, false, false);
  runningStep_ = AgentStepSidecar{run_->runID, static_cast<std::int64_t>(run_->steps.size()), command, entryID, true};
  m_.logDecision(command, decision, translated);
  if (!entryID && !trimmed(command).empty()) {
    // Without a pending exit the step's end cannot be told from any other
    // command's: it waits for the user rather than advancing on a guess.
    m_.setNotice(InputModel::Notice(
        InputModel::Notice::Kind::warning,
        "The agent can't see when this step ends here (no shell marks). Press Stop once it has finished.", std::nullopt,
        false));
  }
  return true;
}

// Puts the step back on its card and says why. stepThrough is read first because the events below
// replace the run, and the notice comes last because loading the step into the bar clears it.
void AgentRunDriver::holdBackStep(AgentTerminalHold hold) {
  if (!run_) return;
  const bool stepThrough = run_->stepThrough;
  returnStepToCard(hold);
  if (hold == AgentTerminalHold::takeover) {
    focusReturned();
    m_.setInputFocusRequest(true);
  }
  m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                  AutopilotPanelModel::heldBackNotice(hold, stepThrough, m_.unsentTextRemedy()),
                                  std::nullopt, false));
}

void AgentRunDriver::returnStepToCard(std::optional<AgentTerminalHold> hold) {
  if (hold)
    apply(AgentEvent::StepHeldBack{*hold});
  else
    apply(AgentEvent::CancelConfirm{});
  // The event may have ended the run or changed its phase, so everything is tested again. A write
  // has no line to put into the bar and no command preview.
  if (!run_ || !run_->phase.is<RunPhase::AwaitingApproval>() || run_->currentWrite || !run_->currentCommand) return;
  const std::string command = *run_->currentCommand;
  if (run_->stepThrough) {
    // Loaded only into an idle, empty bar, so that text the user is typing is not overwritten. If
    // the bar then does not show this step, its preview is left alone.
    if (m_.phase_ == InputModel::Phase::idle && m_.input_.empty()) loadStepIntoBar(command);
    if (!(barHoldsTheStep() && trimmed(m_.input_) == trimmed(command))) return;
  }
  if (!run_->currentPreviewLine) refreshStepPreview(command);
}

void AgentRunDriver::refreshStepPreview(const std::string& command) {
  // Raised before the checks, so that even a call that asks for nothing makes older answers void.
  // If calls 1 and 2 overlap, the answer to 1 finds the counter at 2 and is dropped.
  const std::int64_t generation = ++previewGeneration_;
  if (!run_ || !run_->phase.is<RunPhase::AwaitingApproval>() || run_->currentCommand != command) return;
  if (!diskWork_) return;
  const Uuid runID = run_->runID;
  const auto cwd = m_.providers_.cwd ? m_.providers_.cwd() : std::nullopt;
  const QPointer<InputModel> self(&m_);
  diskWork_->stepPreview(command, cwd, m_.previewFileSystem,
                         [this, self, generation, runID, command](std::optional<std::string> line) {
                           // The model is tested first: previewGeneration_ belongs to the driver,
                           // which may be gone along with it.
                           if (!self || generation != previewGeneration_) return;
                           auto& run = run_;
                           if (!run || run->runID != runID || !run->phase.is<RunPhase::AwaitingApproval>() ||
                               run->currentCommand != command)
                             return;
                           AgentRun next = *run;
                           next.currentPreviewLine = std::move(line);
                           publish(std::move(next));
                         });
}

// --- The user's answers ---

void AgentRunDriver::approve() {
  // Reset before the event, because approving can bring the step straight back through
  // returnStepToCard(), which may load it into the bar; a reset afterwards would wipe it.
  if (barHoldsTheStep()) m_.reset();
  apply(AgentEvent::Approve{});
}

void AgentRunDriver::skip() {
  if (run_ && run_->phase.is<RunPhase::AwaitingApproval>() && run_->currentCommand) {
    // Logged before the event, while the run still holds the command and its tier.
    logDecline(*run_->currentCommand, run_->currentTier);
    if (barHoldsTheStep()) m_.reset();
  }
  apply(AgentEvent::Skip{});
}

void AgentRunDriver::stop() {
  modelRequestStop_->stop();
  // Only a step still waiting for an answer counts as declined; one that is already running was
  // accepted and is not logged again.
  if (run_ && run_->phase.is<RunPhase::AwaitingApproval>() && run_->currentCommand)
    logDecline(*run_->currentCommand, run_->currentTier);
  m_.setPendingFileWriteConfirmation(std::nullopt);
  if (run_) {
    apply(AgentEvent::Stop{});
    if (barHoldsTheStep()) m_.reset();
  }
  // Comes after the Stop event: the interrupt effect checks this sidecar and would send nothing if
  // it were already empty.
  runningStep_.reset();
}

// Drops the run without an event, so a running command is not interrupted. Model answers still on
// their way find no run and are ignored.
void AgentRunDriver::dismiss() {
  modelRequestStop_->stop();
  m_.setPendingFileWriteConfirmation(std::nullopt);
  publish(std::nullopt);
  runningStep_.reset();
}

void AgentRunDriver::clear() {
  modelRequestStop_->stop();
  publish(std::nullopt);
  runningStep_.reset();
}

void AgentRunDriver::directTypingBegan() {
  if (isLive()) apply(AgentEvent::ManualTakeover{});
}

// Ends a takeover and brings the step back. Typing in the terminal may have changed the directory,
// so the old preview is dropped and asked for again, unless the user has edited the line in the
// bar, which the preview of the original command would not describe.
void AgentRunDriver::focusReturned() {
  if (!run_ || !run_->takeoverActive || !isLive()) return;
  apply(AgentEvent::ResumeFromTakeover{});
  if (!run_ || !run_->phase.is<RunPhase::AwaitingApproval>() || run_->currentWrite || !run_->currentCommand) return;
  const std::string command = *run_->currentCommand;
  const bool edited = barHoldsTheStep() && trimmed(m_.input_) != trimmed(command);
  if (!edited) {
    AgentRun run = *run_;
    run.currentPreviewLine.reset();
    publish(std::move(run));
    refreshStepPreview(command);
  }
  if (run_->stepThrough && m_.phase_ == InputModel::Phase::idle && m_.input_.empty()) loadStepIntoBar(command);
}

void AgentRunDriver::logDecline(const std::string& command, std::optional<RiskAssessment::Tier> tier) {
  // A write's content comes from the model, so it counts as AI-authored without the text
  // comparison.
  const bool aiAuthored = !run_ || run_->currentWrite || stepIsAIAuthored(command, *run_);
  if (!m_.securityLog_) return;
  m_.securityLog_->record(command, tier.value_or(m_.assessTier(command)), aiAuthored, SecurityLog::Decision::declined,
                          m_.sessionID_);
}

// --- Confirmations of agent steps ---

const AgentRun* AgentRunDriver::runHolding(const ConfirmationOrigin& origin,
                                           const std::optional<std::string>& command) const {
  const auto* step = std::get_if<ConfirmationOrigin::AgentStep>(&origin.value);
  if (!step || !run_) return nullptr;
  const AgentRun& run = *run_;
  if (run.runID != step->runID || static_cast<std::int64_t>(run.steps.size()) != step->stepIndex ||
      !run.phase.is<RunPhase::Running>() || !run.currentCommand)
    return nullptr;
  if (command && *command != *run.currentCommand) return nullptr;
  return &run;
}

void AgentRunDriver::runConfirmed(const PendingConfirmation& pending) {
  if (!runHolding(pending.origin, pending.displayCommand)) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                    "That step is no longer the one under review — nothing ran.", std::nullopt, false));
    return;
  }
  const std::string& display = pending.displayCommand;
  // Tested again, as dry run may have been switched on while the dialog was open.
  if (m_.isDryRun_) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info, "🔎 Dry run — not executed: " + display,
                                    std::nullopt, false));
    m_.logDecision(display, SecurityLog::Decision::dryRun, pending.translated);
    apply(AgentEvent::StepSkipped{AgentPrompt::dryRunCommandNote()});
    if (barHoldsTheStep()) m_.reset();
    return;
  }
  // The bar is cleared only when the line was really typed; if the step was held back, it must
  // stay there for the user.
  if (typeStep(pending.vetted, display, pending.translated, SecurityLog::Decision::confirmed) && barHoldsTheStep())
    m_.reset();
}

bool AgentRunDriver::cancelConfirmed(const PendingConfirmation& pending) {
  const AgentRun* run = runHolding(pending.origin, pending.displayCommand);
  if (!run) return false;
  // Read, like the tier in the next line, before returnStepToCard() replaces the run that the
  // pointer leads into.
  const bool stepThrough = run->stepThrough;
  logDecline(pending.displayCommand, run->currentTier);
  returnStepToCard(std::nullopt);
  m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::info,
                                  stepThrough ? "Step declined — press Return to review it again, or Esc to stop."
                                              : "Step declined — review it again, skip, or stop.",
                                  std::nullopt, false));
  return true;
}

// --- Completions ---

bool AgentRunDriver::stepStillRunning() const {
  // A step counts as running only with a sidecar of its own. A step in phase Running that is still
  // waiting in a confirmation dialog has not been typed yet.
  return run_ && liveSidecar(*run_) && run_->phase.is<RunPhase::Running>();
}

bool AgentRunDriver::waitsForTheUser() const {
  return run_ && (run_->phase.is<RunPhase::AwaitingApproval>() || run_->isPlanning);
}

// Only an agent step's line needs more than the binding: a start that
// matches no sent line, while the step's own line still waits for the
// shell, is that line as the shell rewrote it. The step takes its finish,
// and the user is told, once, that what ran is not what was approved.
void AgentRunDriver::lineStartedUnmatched(std::int64_t seq) {
  if (!run_) return;
  const auto sidecar = liveSidecar(*run_);
  if (!sidecar || !sidecar->pendingExitID) return;
  const bool unstarted = m_.pipeline_.pendingExitIsUnstarted(*sidecar->pendingExitID);
  if (!AgentStaleness::stepsLineIsAwaitingTheShell(*run_, sidecar, unstarted)) return;
  // Ties the started line to the step's pending exit, so that its finish will carry the entry id
  // advanceIfRunning() looks for. If the pipeline refuses, nothing is said or logged.
  if (!m_.pipeline_.bindPendingExit(*sidecar->pendingExitID, seq)) return;
  m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                  std::string(AutopilotPanelModel::lineDivergedNotice), std::nullopt, false));
  if (m_.securityLog_)
    m_.securityLog_->record(InputModel::lineDivergedAuditPrefix + sidecar->command,
                            run_->currentTier.value_or(RiskAssessment::Tier::caution),
                            stepIsAIAuthored(sidecar->command, *run_), SecurityLog::Decision::ran, m_.sessionID_);
}

void AgentRunDriver::writtenLineRefused() {
  // The shell refused the agent's line: its step did not run.
  if (stepStillRunning()) endStepNotRun();
}

// runningStep_ can outlast its step, so it is handed out only when it is stamped for the current
// one.
std::optional<AgentStepSidecar> AgentRunDriver::liveSidecar(const AgentRun& run) const {
  return AgentStaleness::stampedForTheCurrentStep(run, runningStep_) ? runningStep_ : std::nullopt;
}

// Returns true when the completion settled the agent's step, as finished or as not run, and false
// when it belongs to something else.
bool AgentRunDriver::advanceIfRunning(std::int32_t exitCode, std::optional<std::int64_t> seq,
                                      const std::optional<std::int64_t>& entryID,
                                      const std::optional<std::string>& attributedCommand) {
  if (!run_) return false;
  const auto sidecar = liveSidecar(*run_);
  const bool unstarted = sidecar && sidecar->pendingExitID &&
                         m_.pipeline_.pendingExitIsUnstarted(*sidecar->pendingExitID);
  // The shell finished something in sequence that matches no sent line, while the step's own line
  // has not started: that line was not run, and waiting on would leave the run stuck.
  if (AgentStaleness::stepsLineIsAwaitingTheShell(*run_, sidecar, unstarted) && seq && !attributedCommand) {
    endStepNotRun();
    return true;
  }
  // Only the exit of the step's own history entry ends the step.
  if (!sidecar || !sidecar->pendingExitID || entryID != sidecar->pendingExitID) return false;
  if (!AgentStaleness::honorsCompletion(*run_, sidecar, attributedCommand)) return false;
  std::string output = m_.providers_.agentRawOutput ? m_.providers_.agentRawOutput() : std::string();
  // The end of the output is kept, where a command usually reports its result: of 5000 characters
  // the last 800 reach the model. Counting graphemes avoids cutting a character in half.
  output = std::string(text::graphemeSuffix(output, 800));
  // Cleared before StepFinished, which may start the next step within the same call; clearing it
  // afterwards would wipe the new step's sidecar.
  runningStep_.reset();
  const std::string command = *run_->currentCommand;
  // Recorded before StepFinished, while steps.size() is still this step's index. Commands that
  // change no state are left out, so undo goes to the last one that did.
  if (!AgentUndoPolicy::isStateNeutral(command)) {
    AgentRun run = *run_;
    const auto cwd = m_.providers_.cwd ? m_.providers_.cwd() : std::nullopt;
    run.undo.record(AgentUndoPolicy::entry(static_cast<std::int64_t>(run.steps.size()), command, exitCode, cwd,
                                           *m_.previewFileSystem));
    publish(std::move(run));
  }
  apply(AgentEvent::StepFinished{exitCode, output});
  return true;
}

void AgentRunDriver::endStepNotRun() {
  // Discarded so that an exit arriving late cannot be matched to this line any more. It must come
  // before the reset, which drops the id.
  if (runningStep_ && runningStep_->pendingExitID) m_.pipeline_.discardPendingExit(*runningStep_->pendingExitID);
  runningStep_.reset();
  apply(AgentEvent::StepNotRun{AgentPrompt::shellDidNotRunNote()});
}

// --- File writes and undo ---

void AgentRunDriver::presentWrite(const AgentToolCall::WriteFile& write) {
  if (!run_) return;
  if (!AgentTools::fileWriteEnabled()) {
    apply(
        AgentEvent::Reask{writeLine(write.path), "The file-write tool is not enabled.", RiskAssessment::Tier::caution});
    return;
  }
  if (!diskWork_) return;
  const Uuid runID = run_->runID;
  const std::string runRoot = run_->runRoot;
  const QPointer<InputModel> self(&m_);
  diskWork_->offer(
      write, AgentDiskWork::Place{liveDirectory(), runRoot, home()}, m_.pipeline_.fileWriteVetting(),
      [this, self, runID, runRoot, modelPath = write.path](AgentDiskWork::OfferResult result) {
        if (!self || !run_ || run_->runID != runID || !run_->phase.is<RunPhase::Thinking>()) return;
        // The target was refused before the file was read, so there is no resolved path or tier
        // yet: the model's own path and the caution tier are logged. A refusal by the gate,
        // further down, has both.
        if (const auto* refused = std::get_if<AgentFileWriteCommit::Refused>(&result)) {
          if (m_.securityLog_)
            m_.securityLog_->record(writeLine(modelPath), RiskAssessment::Tier::caution, true,
                                    SecurityLog::Decision::blocked, m_.sessionID_);
          apply(AgentEvent::Reask{writeLine(modelPath), refused->reason, RiskAssessment::Tier::caution});
          return;
        }
        auto pending = std::get<AgentPendingWrite>(std::move(result));
        // Everything except Absent counts as overwriting, so the tier of a new file is given only
        // when the snapshot says that no file was there.
        const bool overwrite = !std::holds_alternative<FileSnapshot::Absent>(pending.before.value);
        const auto tier = FileWriteRisk::assess(pending.absolutePath, overwrite, runRoot, home()).tier;
        if (const auto* refuse = std::get_if<AgentToolPlan::Offer::Outcome::Refuse>(&pending.offer.outcome.value)) {
          if (m_.securityLog_)
            m_.securityLog_->record(writeLine(pending.absolutePath), tier, true, SecurityLog::Decision::blocked,
                                    m_.sessionID_);
          apply(AgentEvent::Reask{writeLine(pending.absolutePath), refuse->reason, tier});
          return;
        }
        apply(AgentEvent::ProposedWrite{std::move(pending), tier});
      });
}

// Connects the model's file-write confirmation to this run. The hooks look at run_ at the time of
// the call rather than keeping a copy, so one that comes for an old run or step finds no match and
// does nothing.
void AgentRunDriver::installWriteHooks() {
  m_.agentWrites.underReview = [this](const ConfirmationOrigin& origin) -> std::optional<AgentWriteUnderReview> {
    const AgentRun* run = runHolding(origin, std::nullopt);
    if (!run || !run->currentWrite) return std::nullopt;
    return AgentWriteUnderReview{*run->currentWrite, run->runRoot, run->currentTier};
  };
  m_.agentWrites.settled = [this](const AgentFileWriteCommit::Outcome& outcome, const AgentPendingWrite& pending) {
    // The whole pending write is compared, not just its path: after a new offer for the same file,
    // the outcome of the earlier one no longer settles the step.
    if (!run_ || run_->currentWrite != pending || !run_->phase.is<RunPhase::Running>()) return;
    using O = AgentFileWriteCommit::Outcome;
    // Applied, DryRun and Refused move the run on. For other outcomes nothing happens here and the
    // step stays under review.
    std::visit(Overload{
                   [&](const O::Applied& a) {
                     // A file write has no shell inverse: undo stops here.
                     AgentRun run = *run_;
                     run.undo.record(AgentUndoStack::Entry{static_cast<std::int64_t>(run.steps.size()),
                                                           writeLine(pending.absolutePath), std::nullopt,
                                                           "File writes have no shell inverse.", pending.liveCwd});
                     publish(std::move(run));
                     apply(AgentEvent::StepFinished{0, "Wrote " + std::to_string(a.byteCount) + " bytes."});
                   },
                   [&](const O::DryRun&) { apply(AgentEvent::StepSkipped{"Dry run — not written."}); },
                   [&](const AgentFileWriteCommit::Refused& r) { apply(AgentEvent::StepBlocked{r.reason}); },
                   [&](const auto&) {},
               },
               outcome.value);
  };
  m_.agentWrites.reoffered = [this](const AgentPendingWrite& fresh) {
    // Matched by path alone, because the snapshot and the decision are expected to differ from
    // those the run holds.
    if (!run_ || !run_->currentWrite || run_->currentWrite->absolutePath != fresh.absolutePath) return;
    if (const auto* refuse = std::get_if<AgentToolPlan::Offer::Outcome::Refuse>(&fresh.offer.outcome.value)) {
      apply(AgentEvent::StepBlocked{refuse->reason});
      return;
    }
    const bool overwrite = !std::holds_alternative<FileSnapshot::Absent>(fresh.before.value);
    // The tier is assessed again too: the file may have appeared or vanished since the first
    // offer, which changes whether this is an overwrite.
    apply(AgentEvent::ProposedWrite{fresh,
                                    FileWriteRisk::assess(fresh.absolutePath, overwrite, run_->runRoot, home()).tier});
  };
  m_.agentWrites.returnedToCard = [this] { returnStepToCard(std::nullopt); };
}

void AgentRunDriver::undoLast() {
  if (!run_) return;
  if (isLive() || interruptSentStillBusy_) {
    m_.setNotice(InputModel::Notice(
        InputModel::Notice::Kind::info,
        "Undo is available once the task has ended — press Stop first, or wait for the running command "
        "to finish.",
        std::nullopt, false));
    return;
  }
  // Asked without a directory first, to tell "nothing to undo", which returns silently, from "not
  // from this folder", which gets the notice below. If the step ran in /a and the pane is in /b,
  // the notice names /a.
  if (!run_->undo.lastUndo()) return;
  const auto cwd = m_.providers_.cwd ? m_.providers_.cwd() : std::nullopt;
  if (const auto inverse = run_->undo.lastUndo(cwd)) {
    m_.loadCommand(*inverse);
    // The inverse is only loaded as a proposal. The entry stays on the stack until
    // takeUndoProposal() removes it, so giving up the proposal loses nothing.
    m_.proposalIsAgentUndo_ = true;
    return;
  }
  const auto* newest = run_->undo.lastEntry();
  const std::string where = newest && newest->cwd ? *newest->cwd : "another folder";
  m_.setNotice(InputModel::Notice(
      InputModel::Notice::Kind::warning,
      "Undo not loaded: the last step ran in " + where + ". Go back to that folder, then try Undo again.", std::nullopt,
      false));
}

// Takes the undo mark off the proposal and removes its entry from the stack. The mark is cleared
// first, so a second call returns false and cannot remove another entry.
bool AgentRunDriver::takeUndoProposal() {
  if (!m_.proposalIsAgentUndo_) return false;
  m_.proposalIsAgentUndo_ = false;
  if (run_) {
    AgentRun run = *run_;
    run.undo.consumeLast();
    publish(std::move(run));
  }
  return true;
}

// Handles a line submitted from the bar when it is the agent's step. False means that the line is
// not one and the caller has to deal with it; true means that it was dealt with, even if nothing
// ran.
bool AgentRunDriver::runProposal(const std::string& cmd) {
  if (!m_.proposalIsAgentStep_ || !run_ || !run_->phase.is<RunPhase::AwaitingApproval>()) return false;
  if (run_->currentWrite) {
    m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                    "A file write is waiting for review — use Approve or Skip on the card.",
                                    std::nullopt, false));
    return true;
  }
  if (!m_.isDryRun_) {
    std::optional<AgentTerminalHold> hold;
    // During a takeover this submission only hands control back: hold is set although
    // focusReturned() has just ended the takeover, so the user sees the step again and has to
    // submit it once more.
    if (run_->takeoverActive) {
      focusReturned();
      m_.setInputFocusRequest(true);
      hold = AgentTerminalHold::takeover;
    } else {
      hold = agentTerminalHold(m_.providers_.terminalReadiness ? m_.providers_.terminalReadiness()
                                                               : PromptReadiness::ready);
    }
    if (hold) {
      const bool stepThrough = run_ && run_->stepThrough;
      m_.setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                      AutopilotPanelModel::heldBackNotice(*hold, stepThrough, m_.unsentTextRemedy()),
                                      std::nullopt, false));
      m_.recomputeProposalRisk();
      return true;
    }
  }
  m_.proposalOriginalInput_.reset();
  m_.proposalIsAIAuthored_ = false;
  m_.proposalPristineCommand_.reset();
  m_.proposalIsAgentUndo_ = false;
  // The proposal state is cleared before the events, whose effects look at the bar's phase to
  // decide whether it holds the step.
  m_.setPhase(InputModel::Phase::idle);
  m_.setActiveFix(std::nullopt);
  // The line as it stands is the step: an edit is a new proposal, judged
  // afresh by the gate.
  apply(AgentEvent::Proposed{cmd, m_.assessTier(cmd)});
  // Proposed may already have run the step or ended the run, so approval is sent only if the step
  // is still waiting.
  if (run_ && run_->phase.is<RunPhase::AwaitingApproval>()) apply(AgentEvent::Approve{});
  // Still waiting after approval means that the step was held back or returned to its card. The
  // bar is then left as it is, so the line is not lost.
  if (run_ && run_->phase.is<RunPhase::AwaitingApproval>() && run_->stepThrough) return true;
  m_.reset();
  return true;
}

}  // namespace korvex
