/*
 * Keeps the turns of one fix conversation and derives from them when it is full, when to hand off
 * and when it ends. Assistant turn counts and the escalated state are not stored but found by
 * scanning turns, and the limits hold only for turns added through append. A launch is recorded
 * with noteAttemptLaunched before its finish is fed to endReason, which ends the thread or counts
 * the failure that escalationTrigger later reads.
 */
#include "AI/AssistThread.hpp"

#include <algorithm>

#include "Platform/Text.hpp"

namespace korvex {

AssistThread::Attempt::Attempt(std::string command, std::optional<std::int32_t> exitCode, std::string_view output)
    : command(std::move(command)), exitCode(exitCode), output(cappedOutput(output)) {}

std::string AssistThread::Attempt::cappedOutput(std::string_view output) {
  // Counts graphemes, not bytes, so the cut cannot split a character. Cap an output once only: the
  // marker line puts a capped text over the limit, and a second pass would cut it again.
  if (text::graphemeCount(output) <= keptAttemptOutputCharacters) return std::string(output);
  return std::string(trimmedOutputLine) + "\n" + std::string(text::graphemeSuffix(output, keptAttemptOutputCharacters));
}

AssistThread::AssistThread(AIAssist::Context focal, int maxAssistantTurns,
                           std::optional<AIAssist::Context> focalCloudCapped)
    : focal(std::move(focal)), maxAssistantTurns(maxAssistantTurns), focalCloudCapped(std::move(focalCloudCapped)) {}

int AssistThread::assistantTurnCount() const {
  return static_cast<int>(std::count_if(turns.begin(), turns.end(),
                                        [](const Turn& t) { return std::holds_alternative<AssistantTurn>(t); }));
}

int AssistThread::assistantTurnLimit() const {
  int before = 0;
  for (const Turn& t : turns) {
    // With a maximum of 8 and 3 assistant turns before the hand-off, the limit becomes 11.
    if (std::holds_alternative<EscalationTurn>(t)) return maxAssistantTurns + before;
    if (std::holds_alternative<AssistantTurn>(t)) ++before;
  }
  return maxAssistantTurns;
}

bool AssistThread::isEscalated() const {
  return std::any_of(turns.begin(), turns.end(),
                     [](const Turn& t) { return std::holds_alternative<EscalationTurn>(t); });
}

const AssistThread::AssistantTurn* AssistThread::lastAssistantTurn() const {
  for (auto it = turns.rbegin(); it != turns.rend(); ++it) {
    if (const auto* a = std::get_if<AssistantTurn>(&*it)) return a;
  }
  return nullptr;
}

std::optional<AssistThread::EscalationTrigger> AssistThread::escalationTrigger() const {
  if (isEscalated()) return std::nullopt;
  if (isAtCap()) return EscalationTrigger::capRescue;
  // The order decides the answer: after two failures, a last reply that is a question or an
  // explanation still gives stalled, not repeatedFailure.
  if (failedAttemptCount >= 1) {
    const AssistantTurn* last = lastAssistantTurn();
    if (last && !std::holds_alternative<AIAssist::ProposedCommand>(last->outcome)) return EscalationTrigger::stalled;
  }
  if (failedAttemptCount >= 2) return EscalationTrigger::repeatedFailure;
  return std::nullopt;
}

bool AssistThread::append(Turn turn) {
  // A refused turn leaves the thread as it was, but the turn was passed by value, so the caller
  // must check the result.
  if (turns.size() >= maxTurns) return false;
  if (std::holds_alternative<AssistantTurn>(turn) && isAtCap()) return false;
  if (std::holds_alternative<EscalationTurn>(turn) && isEscalated()) return false;
  turns.push_back(std::move(turn));
  return true;
}

std::optional<AssistThread::EndReason> AssistThread::endReason(const ThreadEvent& event) {
  if (std::holds_alternative<UnrelatedCommandRan>(event) || std::holds_alternative<NewFixRequested>(event)) {
    return EndReason::movedOn;
  }
  if (std::holds_alternative<Dismissed>(event)) return EndReason::dismissed;
  const auto& finished = std::get<AttemptFinished>(event);
  // A finish with no attempt outstanding is ignored, so a repeated event cannot count one failure
  // twice.
  if (!hasOutstandingAttempt) return std::nullopt;
  hasOutstandingAttempt = false;
  // A missing exit code does not equal 0, so an interrupted attempt counts as failed.
  if (finished.exitCode == 0) return EndReason::fixed;
  ++failedAttemptCount;
  return std::nullopt;
}

}  // namespace korvex
