/*
 * Runs a fix thread as a loop of turns and owns all of its state. A turn gives copies of the
 * thread and its lane to a worker, and finishTurn then records the outcome, loads a proposed
 * command or shows a notice, and looks for an offer to make. The user's reply or accepted offer
 * adds a turn and starts the next round. A finished attempt either ends the thread or is parked
 * until the user chooses how to go on. Turns must be appended before runTurn, because the worker
 * sees only the copy made there.
 */
#include "AI/ThreadCoordinator.hpp"

#include "AI/ErrorText.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Log.hpp"

namespace korvex {

// What a worker hands back. A runner that throws leaves outcome empty and fills failure; a runner
// that returns none leaves both empty, and then nothing is recorded.
struct ThreadCoordinator::TurnResult {
  std::optional<AIAssist::Outcome> outcome;
  std::optional<std::string> failure;  // the failure turn's text
  bool offersSetUp = false;            // setting up AI is the remedy
};

// The shared box holds a plain pointer to this object. Workers keep only weak references to it, so
// they never prolong the coordinator's life.
ThreadCoordinator::ThreadCoordinator(MainQueue& mainQueue)
    : mainQueue_(mainQueue), alive_(std::make_shared<ThreadCoordinator*>(this)) {}

ThreadCoordinator::~ThreadCoordinator() = default;

void ThreadCoordinator::noteAttemptLaunched() {
  if (!thread_) return;
  thread_->noteAttemptLaunched();
  changed();
}

void ThreadCoordinator::notice(std::string_view text, bool transient) {
  effects.showNotice(
      InputNotice{Uuid::random(), NoticeKind::info, std::string(text), InputNotice::Action::none, transient});
}

// A full or closed thread drops the turn silently and onChange stays quiet, so callers that depend
// on the turn being recorded check for room first.
void ThreadCoordinator::append(AssistThread::Turn turn) {
  if (!thread_ || thread_->turns.size() >= AssistThread::maxTurns) return;
  thread_->turns.push_back(std::move(turn));
  changed();
}

// Starts from a clean state: no parked attempt and no lane, so the first turn runs without the
// previous thread's escalation. Null or empty user text adds no user turn.
void ThreadCoordinator::enterFix(const AIAssist::Context& context, const std::optional<std::string>& userText,
                                 const std::optional<AIAssist::Context>& focalCloudCapped) {
  // Ending the old thread first raises the generation, so a turn still running for it cannot write
  // into the new one.
  if (thread_) endThread(AssistThread::EndReason::movedOn);
  AssistThread fresh(context, maxAssistantTurns, focalCloudCapped);
  if (userText && !userText->empty()) fresh.turns.push_back(AssistThread::UserTurn{*userText});
  thread_ = std::move(fresh);
  pendingFailedAttempt_.reset();
  lane_.reset();
  changed();
  runTurn();
}

// No runner is called here. The share is passed on as given, so its command and exit code are not
// rebuilt from the thread's focal context.
void ThreadCoordinator::openWithProposal(const AIAssist::Context& context,
                                         const std::optional<AIAssist::Context>& focalCloudCapped,
                                         const FixShare& share) {
  if (thread_) endThread(AssistThread::EndReason::movedOn);
  thread_ = AssistThread(context, maxAssistantTurns, focalCloudCapped);
  pendingFailedAttempt_.reset();
  lane_.reset();
  changed();
  appendAssistant(AIAssist::ProposedCommand{share.fixedCommand}, share);
}

void ThreadCoordinator::runTurn() {
  if (!thread_) return;
  // With neither runner set the turn is skipped before beginTurn, so no endTurn is owed; whatever
  // was appended stays in the thread.
  TurnRunner runner = threadTurnRunner ? threadTurnRunner : fallbackRunner;
  if (!runner) return;
  // Raising the generation makes this the one turn whose result counts; an earlier one still
  // running becomes stale.
  const std::uint64_t generation = ++turnGeneration_;
  effects.previewPrompt(*thread_, lane_);
  effects.beginTurn(generation);
  std::weak_ptr<ThreadCoordinator*> alive = alive_;
  MainQueue* main = &mainQueue_;
  // Everything is captured by value, since the main thread may change or end the thread while the
  // runner works. The queue is held by plain pointer and must outlive the worker.
  tasks::spawn([runner = std::move(runner), thread = *thread_, lane = lane_, alive, main, generation] {
    TurnResult result;
    // Every exception becomes a failure text. One that escaped would skip the post below, and the
    // turn would begin without ever ending.
    try {
      result.outcome = runner(thread, lane);
    } catch (const AIAssist::AssistError& error) {
      if (const auto* provider = std::get_if<AIAssist::AssistError::Provider>(&error.value)) {
        result.failure = "AI assist failed: " + provider->text;
      } else if (const auto* failed = std::get_if<AIAssist::AssistError::Connection>(&error.value)) {
        result.failure = failed->text;
        result.offersSetUp = failed->offersSetUp;
      } else {
        result.failure = "AI is unavailable.";
      }
    } catch (...) {
      result.failure = "AI assist failed: " + errorDescription(std::current_exception());
    }
    main->post([alive, generation, result = std::move(result)] {
      if (auto self = alive.lock()) (*self)->finishTurn(generation, result);
    });
  });
}

// Suppose turn 3 is running and the user closes the thread: endThread raises the generation to 4,
// so result 3 is neither logged nor recorded, and only its endTurn goes out.
void ThreadCoordinator::finishTurn(std::uint64_t generation, const TurnResult& result) {
  if (generation == turnGeneration_ && thread_) {
    // The turn's status line ends with its outcome: a proposal brings its
    // own, everything else says here what came of the request.
    // What came of the turn, never its words, so a run can be followed from
    // outside the window.
    Log("FixThread")
        .info(std::string("a turn ended with ") +
              (result.failure                                                          ? "a failure"
               : !result.outcome                                                       ? "nothing"
               : std::holds_alternative<AIAssist::ProposedCommand>(*result.outcome)    ? "a command"
               : std::holds_alternative<AIAssist::ClarifyingQuestion>(*result.outcome) ? "a question"
                                                                                       : "an explanation"));
    if (result.failure) {
      append(AssistThread::FailureTurn{*result.failure});
      effects.showNotice(InputNotice{Uuid::random(), NoticeKind::error, *result.failure,
                                     result.offersSetUp ? InputNotice::Action::setUpAI : InputNotice::Action::none,
                                     false});
    } else if (result.outcome) {
      // The reply is appended first because the offer made below depends on the thread's last
      // turn.
      appendAssistant(*result.outcome);
      if (const auto* question = std::get_if<AIAssist::ClarifyingQuestion>(&*result.outcome))
        notice("AI asks: " + question->text, false);
      else if (const auto* note = std::get_if<AIAssist::Explanation>(&*result.outcome))
        notice(note->text, false);
      reevaluateOffer(true);
    }
  }
  // Sent for stale results too, so that each beginTurn delivered while the coordinator lives is
  // matched by an endTurn with the same number.
  effects.endTurn(generation);
}

void ThreadCoordinator::appendAssistant(const AIAssist::Outcome& outcome,
                                        const std::optional<FixShare>& shareOverride) {
  const auto* proposed = std::get_if<AIAssist::ProposedCommand>(&outcome);
  std::optional<FixShare> share = shareOverride;
  // Without a prepared share, one is built from the command and exit code the thread is about,
  // plus the proposed text.
  if (!share && proposed) {
    share = FixShare{thread_ ? thread_->focal.command : std::nullopt, thread_ ? thread_->focal.exitCode : std::nullopt,
                     proposed->text};
  }
  // Two limits apply: the total number of turns of all kinds, and the number of assistant turns.
  if (thread_ && thread_->turns.size() < AssistThread::maxTurns &&
      thread_->assistantTurnCount() < thread_->assistantTurnLimit()) {
    append(AssistThread::AssistantTurn{outcome, share});
  }
  // Past the cap the reply is not recorded, but a fix still reaches the line.
  if (proposed) effects.loadProposal(proposed->text, share);
}

void ThreadCoordinator::submitReply(const std::string& text) {
  if (!thread_ || thread_->isAtCap()) return;
  append(AssistThread::UserTurn{text});
  runTurn();
}

// The attempt enters the thread only now, when the user agrees to spend a turn on it. Resetting
// the parked one makes a second accept do nothing.
void ThreadCoordinator::offerAccepted() {
  if (!thread_ || !pendingFailedAttempt_) return;
  AssistThread::Attempt attempt = std::move(*pendingFailedAttempt_);
  pendingFailedAttempt_.reset();
  append(AssistThread::AttemptTurn{std::move(attempt)});
  runTurn();
}

void ThreadCoordinator::escalateAccepted() {
  if (!thread_ || thread_->isEscalated()) return;
  // Resolved again because the candidate may have gone since the offer was shown. In that case the
  // user gets another offer if one fits, else a notice.
  const auto candidate = escalationCandidateResolver ? escalationCandidateResolver() : std::nullopt;
  if (!candidate) {
    reevaluateOffer(false, true);
    return;
  }
  std::optional<EscalationLane> built;
  try {
    // Building the lane can throw. The thread then stays unescalated with its old lane and parked
    // attempt, so going on as before can still be offered.
    built = candidate->buildLane(cloudConsentGiven);
  } catch (...) {
    append(AssistThread::FailureTurn{"Couldn't reach " + candidate->displayName + ": " +
                                     errorDescription(std::current_exception())});
    reevaluateOffer(false);
    return;
  }
  // Checked again because the calls above run outside code that may have ended or filled the
  // thread.
  if (thread_ && thread_->turns.size() < AssistThread::maxTurns && !thread_->isEscalated()) {
    // The order matters: the hand-off is recorded, then the parked attempt, and the lane is in
    // place before runTurn copies it.
    append(AssistThread::EscalationTurn{candidate->displayName});
    lane_ = std::move(built);
    if (pendingFailedAttempt_) {
      AssistThread::Attempt attempt = std::move(*pendingFailedAttempt_);
      pendingFailedAttempt_.reset();
      append(AssistThread::AttemptTurn{std::move(attempt)});
    }
    runTurn();
    return;
  }
  notice(turnLimitNotice, false);
}

// An attempt that doesn't end the thread counts as failed. An unrelated command either ends the
// thread or leaves its turns and parked attempt as they were.
void ThreadCoordinator::commandFinished(std::optional<std::int32_t> exitCode, bool wasAttempt,
                                        const std::string& attemptOutput, const std::string& attemptCommand) {
  if (!thread_) return;
  const AssistThread::ThreadEvent event = wasAttempt
                                              ? AssistThread::ThreadEvent(AssistThread::AttemptFinished{exitCode})
                                              : AssistThread::ThreadEvent(AssistThread::UnrelatedCommandRan{});
  const auto reason = thread_->endReason(event);
  changed();
  if (reason) {
    endThread(*reason);
    return;
  }
  if (!wasAttempt) return;
  AssistThread::Attempt attempt(attemptCommand, exitCode, attemptOutput);
  // At the cap there is no further turn to offer, so the attempt is recorded at once, where a
  // later escalation finds it. Below the cap it is parked, replacing an older one.
  if (thread_->isAtCap()) {
    append(AssistThread::AttemptTurn{std::move(attempt)});
    pendingFailedAttempt_.reset();
  } else {
    pendingFailedAttempt_ = std::move(attempt);
  }
  reevaluateOffer(false);
}

// The thread is moved out before any effect runs, so handlers already see no open thread. A
// moved-from optional still holds a value, hence the explicit resets.
void ThreadCoordinator::endThread(AssistThread::EndReason reason) {
  ++turnGeneration_;
  std::optional<AssistThread> ended = std::move(thread_);
  thread_.reset();
  pendingFailedAttempt_.reset();
  lane_.reset();
  changed();
  effects.clearOffer();
  if (reason == AssistThread::EndReason::fixed) {
    notice("Fixed \u2014 exit 0", true);
    // When the last word was an explanation or a question, it is shown again as a lasting notice
    // after the brief success message.
    if (ended && !ended->turns.empty()) {
      if (const auto* last = std::get_if<AssistThread::AssistantTurn>(&ended->turns.back())) {
        if (const auto* note = std::get_if<AIAssist::Explanation>(&last->outcome)) {
          notice(note->text, false);
        } else if (const auto* question = std::get_if<AIAssist::ClarifyingQuestion>(&last->outcome)) {
          notice("AI asked: " + question->text, false);
        }
      }
    }
  }
  effects.threadEnded(reason, ended);
}

// Reaching the cap with no hand-off goes out as a notice, not as an offer, since there is nothing
// to accept.
void ThreadCoordinator::reevaluateOffer(bool afterAssistantTurn, bool staleAccept) {
  if (!thread_) return;
  const auto plan = offerPlan(*thread_, afterAssistantTurn);
  if (!plan) {
    if (staleAccept) notice(handOffGoneNotice, false);
    return;
  }
  if (std::holds_alternative<CapLimit>(*plan)) {
    notice(turnLimitNotice, false);
    return;
  }
  effects.showThreadOffer(*plan);
}

// After an assistant turn an offer needs both a hand-off and a last turn made of words; a proposed
// command is its own next step. Otherwise, below the cap, a parked attempt with no hand-off still
// gives ContinueThread, while at the cap the choice is Escalate or CapLimit.
std::optional<ThreadCoordinator::ThreadOfferPlan> ThreadCoordinator::offerPlan(const AssistThread& thread,
                                                                               bool afterAssistantTurn) const {
  const auto handOff = escalateCopy(thread);
  const bool atCap = thread.isAtCap();
  if (afterAssistantTurn) {
    if (thread.turns.empty() || !handOff) return std::nullopt;
    const auto* last = std::get_if<AssistThread::AssistantTurn>(&thread.turns.back());
    if (!last || std::holds_alternative<AIAssist::ProposedCommand>(last->outcome)) return std::nullopt;
    if (!atCap && pendingFailedAttempt_) return ContinueThread{continueCopy(thread), handOff};
    return Escalate{*handOff};
  }
  if (!atCap && pendingFailedAttempt_) return ContinueThread{continueCopy(thread), handOff};
  if (!atCap) {
    if (handOff) return Escalate{*handOff};
    return std::nullopt;
  }
  if (handOff) return Escalate{*handOff};
  return CapLimit{};
}

// Gives none unless the thread both calls for an escalation and has room for it.
std::optional<std::string> ThreadCoordinator::escalateCopy(const AssistThread& thread) const {
  if (!thread.escalationTrigger() || !thread.escalationHeadroom() || !escalationCandidateResolver) return std::nullopt;
  const auto candidate = escalationCandidateResolver();
  if (!candidate) return std::nullopt;
  const auto active = activeDestinationIDProvider ? activeDestinationIDProvider() : std::nullopt;
  // A candidate with the same provider, model and address as the active destination would only
  // repeat the same request elsewhere in name, so it is not offered.
  if (active && *active == EscalationTargetCandidate::destinationID(candidate->providerType, candidate->model,
                                                                    candidate->baseURL)) {
    return std::nullopt;
  }
  return "Try with " + candidate->displayName;
}

// Counts the turn about to be used: with 2 assistant turns recorded and a limit of 8, the text
// says turn 3 of 8.
std::string ThreadCoordinator::continueCopy(const AssistThread& thread) {
  return "Still failing \u2014 keep going? (uses turn " + std::to_string(thread.assistantTurnCount() + 1) + " of " +
         std::to_string(thread.assistantTurnLimit()) + ")";
}

}  // namespace korvex
