// Return and Esc in the input line: the slash commands, the hand-over of a
// line to the classifier, and the run of an editable proposal.
#include <utility>

#include "AI/AITranslator.hpp"
#include "Input/AgentRunDriver.hpp"
#include "Input/InputModel.hpp"
#include "Input/RunbookDriver.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Text.hpp"
#include "Security/LinkActivation.hpp"

namespace korvex {

namespace {

std::string trimmedLine(std::string_view s) { return std::string(text::trimWhitespaceAndNewlines(s)); }

// The argument after a slash command's word, when the line is that command.
std::optional<std::string> slashArgument(const std::string& line, std::string_view word) {
  // An empty string means the command without an argument, while nullopt means a different line;
  // callers show their usage text only for the first.
  if (line == word) return std::string();
  // The character after the word must be a space, so "/fixed" is not "/fix", while "/fix  ls "
  // gives "ls".
  if (!line.starts_with(word) || line.size() <= word.size() || line[word.size()] != ' ') return std::nullopt;
  std::string_view rest = std::string_view(line).substr(word.size());
  const auto b = rest.find_first_not_of(" \t");
  if (b == std::string_view::npos) return std::string();
  const auto e = rest.find_last_not_of(" \t");
  return std::string(rest.substr(b, e - b + 1));
}

}  // namespace

// Only spaces separate here: "  git status" gives "git", but a tab stays part of the token.
std::string InputModel::firstToken(std::string_view line) {
  const auto b = line.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  const auto e = line.find(' ', b);
  return std::string(line.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
}

// "save-last 5" gives 5, and further words after the number are ignored. Zero, a negative number,
// a missing number or any non-digit gives nullopt.
std::optional<std::int64_t> InputModel::parseSaveLast(std::string_view argument) {
  std::vector<std::string_view> pieces;
  for (const auto piece : text::split(argument, ' '))
    if (!piece.empty()) pieces.push_back(piece);
  if (pieces.size() < 2 || pieces[0] != "save-last") return std::nullopt;
  std::string_view number = pieces[1];
  bool negative = false;
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  // Eighteen digits stay below the limit of a signed 64-bit integer, so the sum below cannot
  // overflow. Leading zeros count towards the eighteen.
  if (number.empty() || number.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative || value <= 0) return std::nullopt;
  return value;
}

void InputModel::submit() {
  // The confirmed line goes to the shell when the backup ends; nothing may
  // get there before it.
  if (pendingBackupThenRun_) {
    setNotice(Notice(Notice::Kind::info,
                     "A backup is still running — wait for it to finish before running another command.", std::nullopt,
                     false));
    return;
  }
  // A line meant for a running program is sent before any slash command, classification or gate
  // gets to see it, and notices and offers are left in place.
  if (programInput_ != ProgramInput::none && phase_ == Phase::idle) {
    sendLineToProgram();
    return;
  }
  setNotice(std::nullopt);
  setOffer(std::nullopt);
  setProposalRisk(std::nullopt);
  historyCursor_.reset();
  ++proposalGeneration_;
  cancelAmbientPrecompute();

  // The thread may use up the line, so it is asked before the proposal and slash branches.
  if (handleThreadModeSubmit()) return;
  if (phase_ == Phase::proposal) {
    runProposal();
    return;
  }
  // Comes before the classifier, so a slash command is not taken for shell text or a question. In
  // the proposal phase this point is not reached, and the line is run as a command.
  if (dispatchSlashCommand(trimmedLine(input_))) return;

  const Classification c = classifier_.classify(input_);
  if (c.payload.empty()) {
    setInput("");
    return;
  }
  if (c.kind == InputKind::naturalLanguage) {
    startTranslateFlow(c.payload, true);
    return;
  }
  gateAndRun(c.payload, false, std::nullopt, true, c.readsLikeEnglish, false);
}

// The line is sent exactly as typed, untrimmed and even when empty. If it cannot be sent, it stays
// in the bar.
void InputModel::sendLineToProgram() {
  historyCursor_.reset();
  historyDraft_.clear();
  if (!providers_.sendToProgram || !providers_.sendToProgram(input_)) {
    setNotice(Notice(Notice::Kind::warning, programLineTooLongNotice, std::nullopt, false));
    return;
  }
  // Out of the bar once written: nothing holds it afterwards.
  setInput("");
  // The secret notice stays while the program is still asking; setProgramInput removes it when
  // that mode ends.
  if (notice_ && notice_->text != secretNotice) setNotice(std::nullopt);
}

void InputModel::setProgramInput(ProgramInput mode) {
  if (mode == programInput_) return;
  const ProgramInput was = programInput_;
  programInput_ = mode;
  // A secret typed and not sent never outlives its prompt: shown in clear,
  // it would become a command line.
  if (was == ProgramInput::secret && phase_ == Phase::idle && !input_.empty()) setInput("");
  historyCursor_.reset();
  // On leaving the secret mode the notice is removed only if it is still the one showing, so a
  // different notice survives.
  if (mode == ProgramInput::secret)
    setNotice(Notice(Notice::Kind::info, secretNotice, std::nullopt, true));
  else if (was == ProgramInput::secret && notice_ && notice_->text == secretNotice)
    setNotice(std::nullopt);
  refreshGhost();
  emit programInputChanged();
}

// True means the line was a slash command, even if only its usage text was shown; otherwise submit
// would go on to classify it. The agent and runbook commands clear the line only when they go
// ahead, so a mistyped one can be corrected.
bool InputModel::dispatchSlashCommand(const std::string& line) {
  const auto warn = [this](const char* text) { setNotice(Notice(Notice::Kind::warning, text, std::nullopt, false)); };
  if (const auto arg = slashArgument(line, "/fix")) {
    requestFix(arg->empty() ? std::nullopt : std::optional<std::string>(*arg));
    return true;
  }
  if (const auto arg = slashArgument(line, "/explain")) {
    requestExplain(arg->empty() ? std::nullopt : std::optional<std::string>(*arg));
    return true;
  }
  for (const auto& [word, usage] : {std::pair{"/agent", "Usage: /agent <task> — step-by-step"},
                                    std::pair{"/auto", "Usage: /auto <task> — autonomous mode"}}) {
    if (const auto arg = slashArgument(line, word)) {
      if (arg->empty()) {
        warn(usage);
      } else {
        setInput("");
        // "/agent fix the tests" starts "fix the tests" with stepThrough true; "/auto" with the
        // same task passes false.
        startAgentRun(*arg, std::string_view(word) == "/agent");
      }
      return true;
    }
  }
  if (const auto arg = slashArgument(line, "/runbook")) {
    const auto count = parseSaveLast(*arg);
    if (!count) {
      warn("Usage: /runbook save-last <N> — e.g. /runbook save-last 5");
    } else if (!onSaveLastAsRunbook) {
      setNotice(Notice(Notice::Kind::info, "Runbooks are not available yet.", std::nullopt, false));
    } else {
      setInput("");
      onSaveLastAsRunbook(*count);
    }
    return true;
  }
  return false;
}

void InputModel::runProposal() {
  const std::string cmd = trimmedLine(input_);
  if (cmd.empty()) {
    reset();
    return;
  }
  if (agentDriver_->runProposal(cmd)) return;
  // Both sides are trimmed, so spaces added around the proposal do not count as an edit.
  const bool pristine = proposalPristineCommand_ && trimmedLine(*proposalPristineCommand_) == cmd;
  // An agent undo runs enforced only as it was proposed; edited or not, its
  // entry is spent.
  const bool undo = agentDriver_->takeUndoProposal() && pristine;
  // After an edit the original request no longer describes the command, so it is not passed along.
  const std::optional<std::string> originalInput = pristine ? proposalOriginalInput_ : std::nullopt;
  // Edited or not, the text came from the model.
  const bool aiAuthored = proposalIsAIAuthored_;
  // A line that stays in the bar unrun stays the proposal it was.
  const std::optional<std::string> keptOriginal = std::move(proposalOriginalInput_);
  const std::optional<std::string> keptPristine = std::move(proposalPristineCommand_);
  // Copied before setActiveFix(std::nullopt) clears it, so it can be put back if the line does not
  // run.
  const std::optional<FixShare> keptFix = activeFix_;
  // Moving from an optional leaves it engaged, so these resets are needed to empty it.
  proposalOriginalInput_.reset();
  proposalIsAIAuthored_ = false;
  proposalPristineCommand_.reset();
  // The test after gateAndRun relies on this: a phase that is still idle shows that nothing else
  // has taken over the line.
  setPhase(Phase::idle);
  setActiveFix(std::nullopt);

  // A run paused on a failed step takes the line as that step's fix.
  if (runbookDriver_->takeLineAsFix(cmd, aiAuthored, originalInput)) return;

  bool typedLiterally = false;
  bool readsLikeEnglish = false;
  if (!pristine) {
    typedLiterally = true;
    readsLikeEnglish = classifier_.classify(cmd).readsLikeEnglish;
  }
  // Asked before gateAndRun, which may change the state the answer depends on.
  const bool attempt = isThreadAttempt(cmd);
  const GateRunResult result = gateAndRun(cmd, aiAuthored || undo, originalInput, typedLiterally, readsLikeEnglish,
                                          undo);
  // Restores the proposal only if nothing ran, the phase is still idle and text is left in the
  // bar. The kept pristine copy lets the next attempt tell an edit from the original.
  if (result == GateRunResult::notRun && phase_ == Phase::idle && !trimmedLine(input_).empty()) {
    proposalOriginalInput_ = keptOriginal;
    proposalIsAIAuthored_ = aiAuthored;
    proposalPristineCommand_ = keptPristine;
    setActiveFix(keptFix);
    setPhase(Phase::proposal);
    recomputeProposalRisk();
  }
  if (!attempt) return;
  if (didExecute(result)) {
    threadProposalPristine_.reset();
    noteThreadAttemptLaunched(cmd);
  } else if (result == GateRunResult::pendingConfirm) {
    // Kept with its pristine copy: declined, it is still the thread's
    // proposal when run again.
    threadAttemptCandidate_ = cmd;
  }
}

// An agent waiting for the user takes the key first: its run is stopped, and the line, notice and
// thread are not handled here.
void InputModel::cancel() {
  if (agentDriver_->waitsForTheUser()) {
    stopAgent();
    return;
  }
  // Esc on an empty line closes the fix conversation too.
  if (trimmedLine(input_).empty()) dismissThread();
  if (notice_ && notice_->kind != Notice::Kind::error) setNotice(std::nullopt);
  reset();
}

// Raising the generation marks a reply that still arrives as out of date. The request goes back
// into the line, so "list big files" can be edited and sent again.
void InputModel::stopTranslation() {
  if (phase_ != Phase::translating) return;
  proposalFlowStop_->stop();
  ++proposalGeneration_;
  setPhase(Phase::idle);
  setInput(inFlightOrigin_.value_or(""));
  inFlightOrigin_.reset();
  setNotice(Notice(Notice::Kind::info, "Stopped.", std::nullopt, true));
}

// Unlike stopTranslation, this drops the request without putting it back or showing a notice. A
// phase other than translating is kept.
void InputModel::cancelProposalFlow() {
  proposalFlowStop_->stop();
  ++proposalGeneration_;
  inFlightOrigin_.reset();
  if (phase_ == Phase::translating) setPhase(Phase::idle);
}

// Raising the counter outdates work still under way, and the reset drops a fix that is already
// there.
void InputModel::cancelAmbientPrecompute() {
  ++proactiveGeneration_;
  precomputedFix_.reset();
}

void InputModel::interrupt() { pipeline_.interrupt(); }

void InputModel::linkActivated(const std::string& raw, const LinkPolicy::Verdict& verdict) {
  auto outcome = LinkActivation::activate(raw, verdict, *linkOpener, securityLog_, sessionID_);
  if (outcome.notice) setNotice(Notice(outcome.notice->kind, outcome.notice->text, std::nullopt, false));
  // Replaced on each activation, so a link still waiting for confirmation gives way to the new
  // outcome, even when that is empty.
  pendingLinkOpen_ = std::move(outcome.pendingLinkOpen);
  emit pendingLinkOpenChanged();
}

void InputModel::confirmLinkOpen() {
  if (!pendingLinkOpen_) return;
  LinkActivation::confirm(pendingLinkOpen_, *linkOpener, securityLog_, sessionID_);
  emit pendingLinkOpenChanged();
}

// Does nothing when no handler has been set.
void InputModel::saveFixAsRunbook(const FixShare& share) {
  if (onSaveFixAsRunbook) onSaveFixAsRunbook(share);
}

void InputModel::saveFixAsRunbook() {
  if (!activeFix_) return;
  // The text now in the line takes precedence over the stored fix, so the user's edits are saved;
  // a blank line falls back to fixedCommand.
  const std::string typed = trimmedLine(input_);
  saveFixAsRunbook(
      FixShare{activeFix_->failingCommand, activeFix_->exitCode, typed.empty() ? activeFix_->fixedCommand : typed});
}


}  // namespace korvex
