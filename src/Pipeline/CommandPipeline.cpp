/*
 * Puts every command through the gate, then sends vetted ones to the shell and the history, and
 * later matches exit codes to the entries they belong to. Evaluation adjusts the gate's decision
 * twice: a suggestion is fitted to the whole line, and a failed recording check turns the decision
 * into a block. After run, an entry waits in pendingExits_; noteCommandStarted or bindPendingExit
 * gives it a sequence number, and recordExit takes it out and writes the code to the history.
 */
#include "Pipeline/CommandPipeline.hpp"

#include <algorithm>
#include <chrono>

#include "Command/History/CommandHistory.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Pipeline/SaferAlternativeLine.hpp"
#include "Platform/Text.hpp"
#include "Terminal/ShellSession.hpp"

namespace korvex {

CommandPipeline::CommandPipeline(SecurityGate& gate, ShellSession& shell, CommandHistory& history,
                                 FloorProvider floorProvider, RemoteSessionProvider remoteSessionProvider)
    : gate_(gate),
      shell_(shell),
      history_(history),
      floorProvider_(std::move(floorProvider)),
      remoteSessionProvider_(std::move(remoteSessionProvider)) {}

GateDecision CommandPipeline::unlessUnrecordable(GateDecision decision) const {
  // A decision that already blocks is returned untouched, so the gate's own reason is not replaced
  // by the recording problem.
  if (std::holds_alternative<GateDecision::Block>(decision.value) || !recordingCheck_) return decision;
  if (auto problem = recordingCheck_()) return GateDecision{GateDecision::Block{std::move(*problem), std::nullopt}};
  return decision;
}

// The callback has the gate assess single stages of the line while the alternative is being
// placed. An empty result means there is no suggestion to show for the whole line.
std::optional<std::string> CommandPipeline::wholeLineAlternative(const std::string& line,
                                                                 const std::optional<std::string>& alternative) const {
  if (!alternative) return std::nullopt;
  return safer_alternative_line::place(
      line, *alternative, [this](const std::string& stage) { return gate_.assess(stage).saferAlternative; });
}

GateDecision CommandPipeline::withWholeLineAlternative(const std::string& line, GateDecision decision) const {
  if (auto* confirm = std::get_if<GateDecision::Confirm>(&decision.value))
    confirm->suggestion = wholeLineAlternative(line, confirm->suggestion);
  else if (auto* block = std::get_if<GateDecision::Block>(&decision.value))
    block->suggestion = wholeLineAlternative(line, block->suggestion);
  return decision;
}

// Enforcement follows the user's setting here, while evaluateForAgent always enforces; the rest of
// the path is the same.
GateDecision CommandPipeline::evaluate(const std::string& command) const {
  return unlessUnrecordable(
      withWholeLineAlternative(command, gate_.evaluate(command, GateEnforcement::respectUserSetting, floor())));
}

GateDecision CommandPipeline::evaluateForAgent(const std::string& command) const {
  return unlessUnrecordable(
      withWholeLineAlternative(command, gate_.evaluate(command, GateEnforcement::always, floor())));
}

RiskAssessment CommandPipeline::assess(const std::string& command) const {
  RiskAssessment assessment = gate_.assess(command);
  assessment.saferAlternative = wholeLineAlternative(command, assessment.saferAlternative);
  return assessment;
}

// With no remote session provider set, the session counts as local and exits are expected.
bool CommandPipeline::willObserveExit() const { return !(remoteSessionProvider_ && remoteSessionProvider_()); }

// An empty result does not mean the command was not run: it has already gone to the shell, and no
// exit is awaited because the display text was blank or a remote session is active. In the remote
// case the history entry exists all the same.
std::optional<std::int64_t> CommandPipeline::run(const VettedCommand& command, const std::string& displayCommand,
                                                 bool translated, std::optional<std::string> originalInput,
                                                 bool typedLiterally, bool readsLikeEnglish) {
  shell_.run(command);
  std::string display(text::trimWhitespaceAndNewlines(displayCommand));
  if (display.empty()) return std::nullopt;
  const std::int64_t id = history_.addCommand(display, translated, std::move(originalInput), shell_.currentDirectory(),
                                              std::chrono::system_clock::now());
  if (!willObserveExit()) return std::nullopt;
  // The hash is taken from the command sent to the shell, not from the display text, because
  // noteCommandStarted compares it with the hash in the start mark.
  pendingExits_.push_back({id, FinishedCommand{std::move(display), typedLiterally, readsLikeEnglish},
                           CommandMarkToken::hash(command.command()), std::nullopt, std::nullopt});
  while (pendingExits_.size() > maxPendingExits) {
    // An entry dropped before it had a sequence number may still report an exit without one. The
    // count lets recordExit swallow that exit instead of giving it to the next entry in the queue.
    // Entries already started need no count, as a numbered exit simply finds no match.
    if (!pendingExits_.front().seq) ++droppedUnstarted_;
    pendingExits_.pop_front();
  }
  return id;
}

// Goes to the newest pending entry, so it belongs after the run that queued the entry and before
// the next run. An id already attached is not replaced.
void CommandPipeline::attachAuditID(const Uuid& id) {
  if (!pendingExits_.empty() && !pendingExits_.back().auditID) pendingExits_.back().auditID = id;
}

// Without a sequence number the oldest pending entry takes the exit, after any exits owed to
// dropped entries are used up. With one, only the entry bound to that number can take it. If
// entries 5, 6 and 7 are pending and 7 holds the reported number, 7 gets the code and 5 and 6
// leave the queue too.
std::optional<CommandPipeline::AttributedExit> CommandPipeline::recordExit(std::int32_t exitCode,
                                                                           std::optional<std::int64_t> seq) {
  if (!seq && droppedUnstarted_ > 0) {
    --droppedUnstarted_;
    return std::nullopt;
  }
  if (pendingExits_.empty()) return std::nullopt;
  PendingExit taken;
  if (!seq) {
    taken = std::move(pendingExits_.front());
    pendingExits_.pop_front();
  } else {
    const auto it = std::find_if(pendingExits_.begin(), pendingExits_.end(),
                                 [&](const PendingExit& p) { return p.seq && *p.seq == *seq; });
    if (it == pendingExits_.end()) return std::nullopt;
    // Moved out before the erase below, which destroys this entry along with the older ones.
    taken = std::move(*it);
    // The older ones never reported: they are dropped unattributed.
    pendingExits_.erase(pendingExits_.begin(), it + 1);
  }
  history_.recordExit(exitCode, taken.id);
  return AttributedExit{std::move(taken.finished), taken.auditID, taken.id};
}

// The oldest entry that has not started and has the same hash wins. When the same command is
// queued twice, the first start mark binds the earlier entry and the second mark the later one, as
// the first then has its number. Unmatched hands the number back, and bindPendingExit can tie a
// number to an entry by id.
CommandPipeline::StartBinding CommandPipeline::noteCommandStarted(const std::optional<CommandMarkToken>& token) {
  if (!token) return {StartBinding::NoIdentity{}};
  for (auto& p : pendingExits_) {
    if (!p.seq && p.hash == token->hash()) {
      p.seq = token->seq();
      return {StartBinding::Bound{p.id}};
    }
  }
  return {StartBinding::Unmatched{token->seq()}};
}

// Refuses an entry that already has a number, so a binding is never overwritten; false also covers
// an id no longer pending.
bool CommandPipeline::bindPendingExit(std::int64_t entryID, std::int64_t seq) {
  for (auto& p : pendingExits_) {
    if (p.id == entryID && !p.seq) {
      p.seq = seq;
      return true;
    }
  }
  return false;
}

bool CommandPipeline::pendingExitIsUnstarted(std::int64_t entryID) const {
  return std::any_of(pendingExits_.begin(), pendingExits_.end(),
                     [&](const PendingExit& p) { return p.id == entryID && !p.seq; });
}

// Removes the entry whether or not it has started; its history row is left alone.
void CommandPipeline::discardPendingExit(std::int64_t entryID) {
  std::erase_if(pendingExits_, [&](const PendingExit& p) { return p.id == entryID; });
}

std::vector<std::pair<std::string, std::optional<std::int32_t>>> CommandPipeline::recentWithExit(
    std::int64_t count) const {
  return history_.recentWithExit(count);
}

void CommandPipeline::interrupt() { shell_.interrupt(); }

// The plan is judged with the gate and floor held by this object, the same pair applyFileWrite
// passes on when the write is committed.
AgentToolPlan::Offer CommandPipeline::FileWriteVetting::decideFileWrite(const AgentToolCall::WriteFile& write,
                                                                        const FileSnapshot& current,
                                                                        const std::string& runRoot,
                                                                        const std::string& home) const {
  return AgentToolPlan::decide(write, current, runRoot, gate, floor, home);
}

AgentFileWriteCommit::Outcome CommandPipeline::FileWriteVetting::applyFileWrite(
    const AgentToolCall::WriteFile& write, const FileSnapshot& before, const std::string& liveCwd,
    const std::string& runRoot, const std::string& home, bool approved,
    const std::optional<std::string>& confirmedWarning, bool dryRun, const AgentFileWriteIO& io) const {
  return AgentFileWriteCommit::prepareAndApply(write, before, liveCwd, runRoot, home, approved, confirmedWarning,
                                               dryRun, gate, floor, io);
}

}  // namespace korvex
