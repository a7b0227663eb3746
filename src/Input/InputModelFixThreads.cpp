// The input line's side of a fix thread: the coordinator drives the bar
// through the effects installed here; typed lines go to the open thread;
// the thread's proposal, when run, is its attempt; a hand-off to a model
// that leaves this computer waits for the user's cloud consent.
#include <QCoreApplication>
#include <QPointer>

#include "AI/ThreadCoordinator.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Input/InputModel.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {
using text::trimmed;
// substr shortens its count to what is there, so a line shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
}  // namespace

void InputModel::setThreadCoordinator(ThreadCoordinator* coordinator) {
  threadCoordinator_ = coordinator;
  if (coordinator) wireThreadCoordinator();
}

// Replaces the coordinator's callbacks with ones that act on this bar. Those that touch the model
// hold a guarded pointer and do nothing once it is gone. The fallback runner avoids the model
// altogether, because it runs on a worker, and captures just the engine and the shared stop
// object.
void InputModel::wireThreadCoordinator() {
  ThreadCoordinator& c = *threadCoordinator_;
  const QPointer<InputModel> self(this);
  c.onChange = [self] {
    if (self) emit self->threadChanged();
  };
  // Runs on a worker: the engine outlives the session's background tasks.
  AIAssist* assist = assist_;
  c.fallbackRunner = [assist, flow = proposalFlowStop_](
                         const AssistThread& thread,
                         const std::optional<EscalationLane>& lane) -> std::optional<AIAssist::Outcome> {
    if (!assist) throw AIAssist::AssistError{AIAssist::AssistError::Unavailable{}};
    // The token is fetched on each run, not captured when wiring, because beginTurn restarts the
    // flow and a token kept from before would belong to an earlier turn.
    const std::stop_token stop = flow->token();
    auto result = assist->runThread(thread, lane, stop);
    // Stopping is checked before the error, so a request that failed because it was stopped ends
    // quietly instead of being thrown as a failure.
    if (stop.stop_requested()) return std::nullopt;  // stopped: the bar already says so
    if (auto* error = std::get_if<AIAssist::AssistError>(&result)) throw *error;
    return std::get<AIAssist::Outcome>(std::move(result));
  };
  // Besides showing the proposal, this keeps its unedited text. isThreadAttempt and
  // handleThreadModeSubmit compare first words with that text to tell a run of the proposal from a
  // reply to the thread.
  c.effects.loadProposal = [self](const std::string& command, const std::optional<FixShare>& share) {
    if (!self) return;
    self->finishProposal(command, fixProposalLabel, std::nullopt);
    if (share) {
      self->lastFix_ = share;
      self->setActiveFix(share);
    }
    self->threadProposalPristine_ = command;
  };
  c.effects.showThreadOffer = [self](const ThreadCoordinator::ThreadOfferPlan& plan) {
    if (!self) return;
    if (const auto* go = std::get_if<ThreadCoordinator::ContinueThread>(&plan))
      self->setOffer(CommandOffer{CommandOffer::ThreadContinue{go->copy, go->escalateCopy}});
    else if (const auto* up = std::get_if<ThreadCoordinator::Escalate>(&plan))
      self->setOffer(CommandOffer{CommandOffer::ThreadEscalate{up->copy}});
  };
  // Removes only the two thread offers; a chip for a fresh failure stays.
  c.effects.clearOffer = [self] {
    if (!self || !self->offer_) return;
    const auto& v = self->offer_->value;
    if (std::holds_alternative<CommandOffer::ThreadContinue>(v) ||
        std::holds_alternative<CommandOffer::ThreadEscalate>(v))
      self->setOffer(std::nullopt);
  };
  c.effects.showNotice = [self](const InputNotice& n) {
    if (!self) return;
    self->setNotice(Notice(
        n.kind, n.text,
        n.action == InputNotice::Action::setUpAI ? std::optional(Notice::Action::setUpAI) : std::nullopt, n.transient));
  };
  // The turn number is kept as the owner of the translating phase, so that only the matching
  // endTurn can release it. A proposal on the bar is remembered as the origin of the request
  // before the phase changes.
  c.effects.beginTurn = [self](std::uint64_t turn) {
    if (!self) return;
    self->proposalFlowStop_->restart();  // the turn's request is the flow's now
    if (self->phase_ == Phase::proposal) self->inFlightOrigin_ = self->input_;
    self->setPhase(Phase::translating);
    self->threadPhaseOwner_ = turn;
  };
  c.effects.endTurn = [self](std::uint64_t turn) {
    // If turn 4 has begun when the end of turn 3 arrives, the owner is 4 and the late call is
    // ignored; otherwise the bar would go idle while turn 4 is still waiting.
    if (!self || self->phase_ != Phase::translating || self->threadPhaseOwner_ != turn) return;
    self->setPhase(Phase::idle);
    self->threadPhaseOwner_.reset();
  };
  // All three belong to the ended thread. Left in place, they could count a later command as an
  // attempt of the next one.
  c.effects.threadEnded = [self](AssistThread::EndReason, const std::optional<AssistThread>&) {
    if (!self) return;
    self->threadProposalPristine_.reset();
    self->pendingThreadAttempt_.reset();
    self->threadAttemptCandidate_.reset();
  };
  c.effects.previewPrompt = [self](const AssistThread& thread, const std::optional<EscalationLane>& lane) {
    if (self) self->captureThreadContextPreview(thread, lane);
  };
}

// Checks that a model can answer and that there is a command to fix, then opens a thread or falls
// back to a single fix. Both early exits leave the input and the phase untouched.
void InputModel::requestFix(const std::optional<std::string>& followUp) {
  cancelAmbientPrecompute();
  // A runner set on the coordinator replaces the engine, so the availability of the engine does
  // not matter then.
  const bool injected = threadCoordinator_ && threadCoordinator_->threadTurnRunner;
  if (!injected && (!assist_ || !assist_->isAvailable())) {
    setNotice(
        Notice(Notice::Kind::error, "AI is unavailable. Start Ollama to use /fix.", Notice::Action::setUpAI, false));
    return;
  }
  const auto contexts = providers_.assistContext ? providers_.assistContext() : std::nullopt;
  if (!contexts) {
    setNotice(Notice(Notice::Kind::warning, "Nothing to fix yet — run a command first.", std::nullopt, false));
    return;
  }
  // While an agent or runbook run is active no thread is opened, and the request becomes a single
  // fix.
  const bool driverRuns = (agentRunActive && agentRunActive()) || (runbookRunActive && runbookRunActive());
  if (threadCoordinator_ && !driverRuns) {
    // An open thread is ended before the new one starts, which also clears its attempt state
    // through threadEnded.
    if (threadCoordinator_->thread()) threadCoordinator_->endThread(AssistThread::EndReason::movedOn);
    setInput("");
    setPhase(Phase::translating);
    setOffer(std::nullopt);
    setNotice(Notice(Notice::Kind::info, "Analyzing the last command…", std::nullopt, true));
    // Raising the generation makes the answer of an earlier single fix stale, so it cannot land on
    // this thread's bar.
    ++proposalGeneration_;
    inFlightOrigin_.reset();
    captureContextPreview(contexts->focal);
    threadCoordinator_->enterFix(contexts->focal, followUp, contexts->cloudCapped);
    return;
  }
  requestSingleFix(contexts->focal, followUp);
}

// One fix without a thread, bound to the destination active when asked.
void InputModel::requestSingleFix(const AIAssist::Context& focal, const std::optional<std::string>& followUp) {
  setInput("");
  setPhase(Phase::translating);
  setOffer(std::nullopt);
  setNotice(Notice(Notice::Kind::info, "Analyzing the last command…", std::nullopt, true));
  // The number is captured with the request and compared on return. If this one is 7 and a newer
  // request has made it 8, the answer to 7 is dropped.
  const std::int64_t generation = ++proposalGeneration_;
  inFlightOrigin_.reset();
  captureContextPreview(focal);
  const auto identity = assist_->providerIdentity();
  const RouteRequirement requirement{identity.id, false};
  AIAssist* assist = assist_;
  const QPointer<InputModel> self(this);
  tasks::spawn([self, assist, focal, followUp, requirement, generation, stop = proposalFlowStop_->restart()] {
    auto outcome = assist->run(focal, followUp, requirement, stop);
    // The worker must not touch the model, so the outcome is queued to the application object's
    // thread and handled there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, focal, generation, outcome = std::move(outcome)] {
          // A stale answer returns before the phase is set to idle, because the phase may now
          // belong to the newer request.
          if (!self || generation != self->proposalGeneration_) return;
          self->setPhase(Phase::idle);
          if (!outcome) {
            self->setNotice(Notice(Notice::Kind::error, "AI is unavailable.", Notice::Action::setUpAI, false));
          } else if (const auto* c = std::get_if<AIAssist::ProposedCommand>(&*outcome)) {
            const FixShare share{focal.command, focal.exitCode, c->text};
            self->lastFix_ = share;
            self->finishProposal(c->text, fixProposalLabel, std::nullopt);
            self->setActiveFix(share);
          } else if (const auto* q = std::get_if<AIAssist::ClarifyingQuestion>(&*outcome)) {
            self->setNotice(Notice(Notice::Kind::info, "AI asks: " + q->text + "  (answer with /fix <your answer>)",
                                   std::nullopt, false));
          } else {
            self->setNotice(
                Notice(Notice::Kind::info, std::get<AIAssist::Explanation>(*outcome).text, std::nullopt, false));
          }
        },
        Qt::QueuedConnection);
  });
}

// True means the line was dealt with here; false lets the ordinary submit handle it. Without an
// open thread it is always false. The order matters: slash commands are sorted out first, then a
// run of the proposal, and whatever remains is a reply.
bool InputModel::handleThreadModeSubmit() {
  if (!threadCoordinator_ || !threadCoordinator_->thread()) return false;
  const std::string line = trimmed(input_);
  if (line == "/fix") {
    requestFix(std::nullopt);
    return true;
  }
  if (startsWith(line, "/fix ")) {
    const std::string reply = trimmed(std::string_view(line).substr(5));
    if (!reply.empty())
      submitThreadReply(reply);
    else
      setInput("");
    return true;
  }
  // The thread ends, yet the result is false, so the same line goes on to start what it asks for.
  if (line == "/auto" || line == "/agent" || startsWith(line, "/auto ") || startsWith(line, "/agent ")) {
    threadCoordinator_->endThread(AssistThread::EndReason::movedOn);
    return false;
  }
  if (startsWith(line, "/")) return false;
  // With "npm install" proposed, "npm ci" shares the first word and is submitted as a command,
  // while "it needs sudo" is sent to the thread as a reply.
  if (phase_ == Phase::proposal && threadProposalPristine_ && firstToken(line) == firstToken(*threadProposalPristine_))
    return false;
  if (!line.empty())
    submitThreadReply(line);
  else
    setInput("");
  return true;
}

void InputModel::dismissThread() {
  if (threadCoordinator_ && threadCoordinator_->thread())
    threadCoordinator_->endThread(AssistThread::EndReason::dismissed);
}

// The old proposal is forgotten, so a command run while waiting no longer counts as its attempt,
// and the raised generation makes earlier single-fix answers stale. Callers must have checked that
// a thread is open, since the coordinator is used without a test.
void InputModel::submitThreadReply(const std::string& text) {
  setNotice(std::nullopt);
  setInput("");
  threadProposalPristine_.reset();
  ++proposalGeneration_;
  threadCoordinator_->submitReply(text);
}

// The proposal about to run is the thread's attempt when its first word is
// the thread's (so an edited run of it still counts).
bool InputModel::isThreadAttempt(const std::string& command) const {
  return threadCoordinator_ && threadCoordinator_->thread() && threadProposalPristine_ &&
         firstToken(command) == firstToken(*threadProposalPristine_);
}

// Remembers the command until handFinishToThread collects it at the next finish. The coordinator
// must be set; it is not tested here.
void InputModel::noteThreadAttemptLaunched(const std::string& command) {
  pendingThreadAttempt_ = PendingThreadAttempt{command, proposalGeneration_};
  threadCoordinator_->noteAttemptLaunched();
}

// The text that ran must equal the candidate exactly, unlike the first-word match in
// isThreadAttempt. The candidate is dropped either way, so it cannot match a later command.
void InputModel::takeThreadAttemptCandidate(const std::string& ran) {
  if (threadAttemptCandidate_ && *threadAttemptCandidate_ == ran) noteThreadAttemptLaunched(ran);
  threadAttemptCandidate_.reset();
}

// Tells the open thread about every finish, but returns true only when it was the thread's
// attempt. For other commands the thread gets the exit code with empty output and command text.
bool InputModel::handFinishToThread(std::int32_t exitCode) {
  if (!threadCoordinator_ || !threadCoordinator_->thread()) return false;
  // Taking the attempt and clearing it in one step ensures that a single launch is matched with
  // one finish only.
  const auto attempt = std::exchange(pendingThreadAttempt_, std::nullopt);
  std::string output;
  if (attempt && providers_.assistContext)
    if (const auto contexts = providers_.assistContext()) output = contexts->focal.output;
  threadCoordinator_->commandFinished(exitCode, attempt.has_value(), output, attempt ? attempt->command : "");
  return attempt.has_value();
}

// Consent is asked for only if there is a candidate, it is not local and consent was not stored
// earlier; an absent setting counts as not given. A missing resolver or candidate gives false.
bool InputModel::escalationNeedsCloudConsent() const {
  if (!threadCoordinator_ || !threadCoordinator_->escalationCandidateResolver) return false;
  const auto candidate = threadCoordinator_->escalationCandidateResolver();
  if (!candidate || LocalDestination::isLocal(candidate->providerType, candidate->baseURL)) return false;
  return !defaults(cloudConsentDefaults).boolean(cloudConsentGivenKey, false);
}

// The offer is cleared before the coordinator acts, so an offer it sets in response is not wiped
// out afterwards.
void InputModel::runEscalateAccept() {
  setOffer(std::nullopt);
  ++proposalGeneration_;
  if (threadCoordinator_) threadCoordinator_->escalateAccepted();
}

// The lane decides whether the preview counts as local; without one the active provider does, and
// with no engine at all it counts as local. The prompt is built with that same choice.
void InputModel::captureThreadContextPreview(const AssistThread& thread, const std::optional<EscalationLane>& lane) {
  const bool isLocal = lane ? lane->isLocal : (!assist_ || assist_->providerIdentity().isLocal);
  std::string prompt = AIAssist::buildPrompt(thread, !isLocal);
  // The preview shows the thread's content, not the fixed instructions.
  const std::string& header = AIAssist::fixContractHeader();
  // Cuts everything through the end of the instructions: with the header found at 0 and 300
  // characters long, the preview starts at 300. If it is not found, the whole prompt is shown.
  if (const auto at = prompt.find(header); at != std::string::npos)
    prompt = trimmed(std::string_view(prompt).substr(at + header.size()));
  // Exactly one branch applies: a lane supplies its name, and otherwise the engine's own reason
  // for not sending is used, if it has one.
  std::optional<std::string> laneName;
  std::optional<std::string> reason;
  if (lane)
    laneName = lane->displayName;
  else
    reason = assist_ ? assist_->notSentReason() : std::optional<std::string>("AI isn’t set up yet.");
  contextPreview_ = ContextPreview::make(prompt, isLocal, laneName, reason);
  emit contextPreviewChanged();
}

}  // namespace korvex
