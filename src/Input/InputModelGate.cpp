// Gate and run, and the answers to a confirmation: every answer names the id
// of the confirmation it answers, so a late or repeated answer cannot act on
// a newer one.
#include "Input/AgentRunDriver.hpp"
#include "Input/InputModel.hpp"
#include "Input/RunbookDriver.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Text.hpp"

namespace korvex {

// Joins the block's reason with its safer command when the gate supplied one; a dry run and a real
// refusal both build their notice here, so the wording stays the same.
std::string InputModel::gateBlockedText(const GateDecision::Block& block) {
  std::string text = "⛔️ Blocked: " + block.reason;
  if (block.suggestion) text += " Safer: " + *block.suggestion;
  return text;
}

namespace {
std::string dryRunText(const std::string& command) { return "🔎 Dry run — not executed: " + command; }
}  // namespace

RiskAssessment InputModel::assess(const std::string& command) const { return pipeline_.assess(command); }

// Takes one decision from the gate and turns it into a run, an open confirmation or a notice. The
// checks go in a fixed order: dry run, then whether the shell's line is free, then the question
// for several lines, then the plain decision. A blocked command skips the middle checks, so its
// notice is about the block and not about the state of the terminal. The result is pendingConfirm
// only when a confirmation was really opened.
InputModel::GateRunResult InputModel::gateAndRun(const std::string& command, bool translated,
                                                 std::optional<std::string> originalInput, bool typedLiterally,
                                                 bool readsLikeEnglish, bool enforced) {
  const bool dryRun = isDryRun_;
  // The enforced flag picks the agent's evaluation instead of the user's, and further down it also
  // switches off the question about several lines.
  const GateDecision decision = enforced ? pipeline_.evaluateForAgent(command) : pipeline_.evaluate(command);

  // A dry run still asks the gate first, so a command that would be blocked is reported and logged
  // as blocked. Allow and Confirm get the same "not executed" notice, and no confirmation is
  // opened.
  if (dryRun) {
    if (const auto* block = std::get_if<GateDecision::Block>(&decision.value)) {
      setNotice(Notice(Notice::Kind::error, gateBlockedText(*block), std::nullopt, false));
      logDecision(command, SecurityLog::Decision::blocked, translated);
    } else {
      setNotice(Notice(Notice::Kind::info, dryRunText(command), std::nullopt, false));
      logDecision(command, SecurityLog::Decision::dryRun, translated);
    }
    clearBarAfterUsersCommand();
    return GateRunResult::notRun;
  }

  // What was typed ahead into the pane would run joined to this line, unseen
  // by the gate and the audit: the line waits until the shell's line is clear.
  if (!std::holds_alternative<GateDecision::Block>(decision.value) &&
      (refuseLineForRunningProgram() || refuseLineJoiningOtherInput()))
    return GateRunResult::notRun;

  // A text of several lines runs as several commands: the user sees it asked
  // as one whole before any of it reaches the shell.
  const std::int64_t lines = enforced ? 0 : commandLineCount(command);
  // Even an allowed text is asked about once it holds two or more non-blank lines. For example "cd
  // /tmp" and "ls" on two lines give a count of 2 and open a confirmation, while "ls" with a
  // trailing newline counts as 1 and goes on to the plain decision.
  if (lines >= 2 && !std::holds_alternative<GateDecision::Block>(decision.value)) {
    // There is one slot for a pending confirmation. Opening a second would replace a question the
    // user has not answered, so the new command is turned away and the open one stays.
    if (aConfirmationIsOpen()) {
      setNotice(Notice(Notice::Kind::warning, "Answer the open confirmation first — " + command + " was not run.",
                       std::nullopt, false));
      return GateRunResult::notRun;
    }
    const std::string count = std::to_string(lines);
    std::string warning = "These " + count + " lines run as " + count + " commands.";
    // Block was ruled out above, so exactly one of these two pointers is set. That is why confirm
    // can be dereferenced below whenever allow is null.
    const auto* allow = std::get_if<GateDecision::Allow>(&decision.value);
    const auto* confirm = std::get_if<GateDecision::Confirm>(&decision.value);
    std::optional<std::string> suggestion;
    if (confirm) {
      warning += " " + confirm->warning;
      suggestion = confirm->suggestion;
    }
    // The fresh id is what ties an answer to this question. The gate's form of the command is
    // stored for running, next to the text as entered, which is used for display and for the log.
    setPendingConfirmation(PendingConfirmation{Uuid::random(),
                                               allow ? allow->command : confirm->command,
                                               command,
                                               std::move(warning),
                                               std::move(suggestion),
                                               translated,
                                               std::move(originalInput),
                                               typedLiterally,
                                               readsLikeEnglish,
                                               {ConfirmationOrigin::User{}}});
    return GateRunResult::pendingConfirm;
  }

  if (const auto* allow = std::get_if<GateDecision::Allow>(&decision.value)) {
    // The run comes before the log entry because logDecision attaches its audit id through the
    // pipeline, and that must find this command already sent. The gate's form of the command is
    // run, but the entered text is logged.
    pipeline_.run(allow->command, command, translated, std::move(originalInput), typedLiterally, readsLikeEnglish);
    logDecision(command, SecurityLog::Decision::ran, translated);
    clearBarAfterUsersCommand();
    return GateRunResult::ran;
  }
  if (const auto* confirm = std::get_if<GateDecision::Confirm>(&decision.value)) {
    if (aConfirmationIsOpen()) {
      setNotice(Notice(Notice::Kind::warning, "Answer the open confirmation first — " + command + " was not run.",
                       std::nullopt, false));
      return GateRunResult::notRun;
    }
    // A single line that needs consent is held with the gate's own warning and suggestion; nothing
    // is sent or logged until confirmPending takes it.
    setPendingConfirmation(PendingConfirmation{Uuid::random(),
                                               confirm->command,
                                               command,
                                               confirm->warning,
                                               confirm->suggestion,
                                               translated,
                                               std::move(originalInput),
                                               typedLiterally,
                                               readsLikeEnglish,
                                               {ConfirmationOrigin::User{}}});
    return GateRunResult::pendingConfirm;
  }
  // Allow and Confirm have both returned by now, so only Block is left and this get cannot throw.
  // Unlike the dry run, this path does not clear the bar.
  const auto& block = std::get<GateDecision::Block>(decision.value);
  setNotice(Notice(Notice::Kind::error, gateBlockedText(block), std::nullopt, false));
  logDecision(command, SecurityLog::Decision::blocked, translated);
  return GateRunResult::notRun;
}

// Counts the lines that hold more than whitespace, splitting at either \r or \n. In "a\r\nb" the
// gap between \r and \n is an empty piece that is not counted, so the result is 2. Empty text
// gives 0.
std::int64_t InputModel::commandLineCount(std::string_view text) {
  std::int64_t count = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view line = text.substr(start,
                                              end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!text::trimWhitespace(line).empty()) ++count;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count;
}

std::string InputModel::unsentTextNotice(UnsentTextRemedy remedy) {
  const char* clear = remedy == UnsentTextRemedy::interruptThenReturn
                          ? "Press Ctrl+C in the terminal, then Return on the emptied line"
                          : "Press Ctrl+C in the terminal to discard it";
  return std::string("Not run — the terminal may have unsent text, even if its prompt looks empty. ") + clear +
         ", then press Return again.";
}

// Returns true, with a notice already set, when a program is taking the terminal's input. Callers
// test this before refuseLineJoiningOtherInput, and the short circuit means that at most one of
// the two notices is set.
bool InputModel::refuseLineForRunningProgram() {
  if (programInput_ == ProgramInput::none) return false;
  setNotice(Notice(Notice::Kind::warning, commandKeptFromProgramNotice, std::nullopt, false));
  return true;
}

bool InputModel::refuseLineJoiningOtherInput() {
  // With no provider installed the line counts as free, so the command is not held back.
  if (!providers_.terminalLineHoldsOtherInput || !providers_.terminalLineHoldsOtherInput()) return false;
  setNotice(Notice(Notice::Kind::warning, unsentTextNotice(unsentTextRemedy()), std::nullopt, false));
  return true;
}

// Records a decision with the risk tier assessed afresh from the given text. Without a security
// log it does nothing, and no audit id is attached either.
void InputModel::logDecision(const std::string& command, SecurityLog::Decision decision, bool translated) {
  if (!securityLog_) return;
  const Uuid id = securityLog_->record(command, assess(command).tier, translated, decision, sessionID_);
  const bool sends = decision == SecurityLog::Decision::ran || decision == SecurityLog::Decision::confirmed;
  // Only decisions that sent a command may attach an id. Attaching one for a blocked or dry-run
  // command would tie a later exit code to a record of something that never ran.
  if (sends && pipeline_.willObserveExit()) pipeline_.attachAuditID(id);
}

void InputModel::clearBarAfterUsersCommand() { reset(); }

void InputModel::reset() {
  setInput("");
  setPhase(Phase::idle);
  setProposalRisk(std::nullopt);
  setActiveFix(std::nullopt);
  historyCursor_.reset();
  proposalOriginalInput_.reset();
  proposalIsAIAuthored_ = false;
  proposalPristineCommand_.reset();
  proposalIsAgentStep_ = false;
  proposalIsAgentUndo_ = false;
  // Work still in flight compares the generation it captured with this one, so raising it makes a
  // late result for the old proposal drop out, as the preview's worker result does.
  ++proposalGeneration_;
  inFlightOrigin_.reset();
}

void InputModel::recomputeProposalRisk() {
  const std::string trimmed(text::trimWhitespaceAndNewlines(input_));
  setProposalRisk(trimmed.empty() ? std::nullopt : std::optional<RiskAssessment>(assess(trimmed)));
}

// Asks the gate what Return would do with the proposal on show, without running or logging
// anything. There is no forecast outside the proposal phase or for blank input.
std::optional<InputModel::GateForecast> InputModel::proposalGateForecast() const {
  const std::string trimmed(text::trimWhitespaceAndNewlines(input_));
  if (phase_ != Phase::proposal || trimmed.empty()) return std::nullopt;
  const GateDecision decision = pipeline_.evaluate(trimmed);
  if (std::holds_alternative<GateDecision::Allow>(decision.value)) return GateForecast::runs;
  if (std::holds_alternative<GateDecision::Confirm>(decision.value)) return GateForecast::confirms;
  return GateForecast::blocked;
}

// --- Confirmations ---

InputModel::AlertBinding InputModel::confirmationAlertIsPresented() {
  QPointer<InputModel> self(this);
  // The id is captured when the binding is made, so a dismissal arriving from an older alert
  // cannot cancel a confirmation opened since.
  const std::optional<Uuid> shown = pendingConfirmation_ ? std::optional<Uuid>(pendingConfirmation_->id) : std::nullopt;
  return {[self] { return self && self->pendingConfirmation_.has_value(); },
          [self, shown](bool presented) {
            // After an answer the alert's own dismissal finds nothing to cancel.
            if (presented || !shown || !self || !self->pendingConfirmation_ || self->pendingConfirmation_->id != *shown)
              return;
            self->cancelPending(*shown);
          }};
}

InputModel::AlertBinding InputModel::fileWriteConfirmationAlertIsPresented() {
  QPointer<InputModel> self(this);
  const std::optional<Uuid> shown = pendingFileWriteConfirmation_
                                        ? std::optional<Uuid>(pendingFileWriteConfirmation_->id)
                                        : std::nullopt;
  return {[self] { return self && self->pendingFileWriteConfirmation_.has_value(); },
          [self, shown](bool presented) {
            if (presented || !shown || !self || !self->pendingFileWriteConfirmation_ ||
                self->pendingFileWriteConfirmation_->id != *shown)
              return;
            self->cancelPendingFileWrite(*shown);
          }};
}

// Hands out the pending confirmation at most once. A repeated or outdated id gets a notice and
// nullopt, and the confirmation that is open now is left alone.
std::optional<InputModel::PendingConfirmation> InputModel::takePending(const Uuid& id) {
  if (!pendingConfirmation_ || pendingConfirmation_->id != id) {
    setNotice(Notice(Notice::Kind::warning, "That confirmation is no longer open — nothing ran.", std::nullopt, false));
    return std::nullopt;
  }
  std::optional<PendingConfirmation> taken = std::move(pendingConfirmation_);
  // Moving out of an optional leaves it engaged with a hollow value, so it has to be cleared
  // explicitly or the confirmation would still look open.
  setPendingConfirmation(std::nullopt);
  return taken;
}

std::optional<InputModel::PendingFileWriteConfirmation> InputModel::takePendingFileWrite(const Uuid& id) {
  if (!pendingFileWriteConfirmation_ || pendingFileWriteConfirmation_->id != id) {
    setNotice(Notice(Notice::Kind::warning, "That confirmation is no longer open — nothing was written.", std::nullopt,
                     false));
    return std::nullopt;
  }
  std::optional<PendingFileWriteConfirmation> taken = std::move(pendingFileWriteConfirmation_);
  setPendingFileWriteConfirmation(std::nullopt);
  return taken;
}

// Takes the confirmation before acting on it, so a second click finds nothing to run. Agent and
// runbook steps go to their drivers; a user's command is finished here, with dry run and the state
// of the terminal checked again because both may have changed while the question was open.
void InputModel::confirmPending(const Uuid& id) {
  auto pending = takePending(id);
  if (!pending) return;
  if (!std::holds_alternative<ConfirmationOrigin::User>(pending->origin.value)) threadAttemptCandidate_.reset();
  if (std::holds_alternative<ConfirmationOrigin::AgentStep>(pending->origin.value)) {
    agentDriver_->runConfirmed(*pending);
    return;
  }
  if (std::holds_alternative<ConfirmationOrigin::RunbookStep>(pending->origin.value)) {
    runbookDriver_->runConfirmed(*pending);
    return;
  }
  const std::string& display = pending->displayCommand;
  if (isDryRun_) {
    setNotice(Notice(Notice::Kind::info, dryRunText(display), std::nullopt, false));
    logDecision(display, SecurityLog::Decision::dryRun, pending->translated);
    threadAttemptCandidate_.reset();
  } else if (refuseLineForRunningProgram() || refuseLineJoiningOtherInput()) {
    // Keys reached the pane while the question was open: the answered line
    // goes back to the bar, to be asked again once the shell's line is clear.
    loadCommand(display, pending->translated);
    threadAttemptCandidate_.reset();
    return;
  } else {
    // Sends the form the gate vetted, while history display and audit use the text the user saw.
    // As in gateAndRun, the run precedes the log entry.
    pipeline_.run(pending->vetted, display, pending->translated, pending->originalInput, pending->typedLiterally,
                  pending->readsLikeEnglish);
    logDecision(display, SecurityLog::Decision::confirmed, pending->translated);
    takeThreadAttemptCandidate(display);
  }
  clearBarAfterUsersCommand();
}

void InputModel::cancelPending(const Uuid& id) {
  auto pending = takePending(id);
  if (!pending) return;
  threadAttemptCandidate_.reset();
  // Each driver reports whether the cancelled step was its own, and the runbook driver is asked
  // only if the agent driver declined. The plain notice is left for confirmations that neither
  // claims.
  if (agentDriver_->cancelConfirmed(*pending) || runbookDriver_->cancelConfirmed(*pending)) return;
  setNotice(Notice(Notice::Kind::info, "Cancelled.", std::nullopt, true));
}

void InputModel::useSaferAlternative(const Uuid& id) {
  // Without a suggestion the confirmation stays open and can still be answered. The test must come
  // before takePending, which would close it, and it also makes the later dereferences of
  // suggestion valid.
  if (pendingConfirmation_ && pendingConfirmation_->id == id && !pendingConfirmation_->suggestion) return;
  auto pending = takePending(id);
  if (!pending) return;
  if (runbookDriver_->holding(pending->origin)) {
    runbookDriver_->apply(RunbookEvent::SaferAlternative{*pending->suggestion});
    return;
  }
  if (!std::holds_alternative<ConfirmationOrigin::User>(pending->origin.value)) {
    const bool agent = std::holds_alternative<ConfirmationOrigin::AgentStep>(pending->origin.value);
    setNotice(Notice(Notice::Kind::warning,
                     agent ? "That step is no longer the one under review — nothing ran."
                           : "That runbook step is no longer the one waiting — nothing ran.",
                     std::nullopt, false));
    return;
  }
  // For a user's command the alternative is only loaded into the bar; it is not run from here.
  loadCommand(*pending->suggestion);
}

}  // namespace korvex
