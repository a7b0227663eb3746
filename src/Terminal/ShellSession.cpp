/*
 * Runs one shell pane: it starts the shell, keeps track of whether a prompt or a command has the
 * terminal, and decides whether keys go to the pane or to the application's input line. Marks from
 * the shell are queued by receiveMark while output is parsed and handled later on the main queue,
 * so this state can lag behind what the shell has printed. Input is recorded by noteInput before
 * it is sent, and the two meet in flags such as promptHasUnsentText_, commandRunning_ and
 * lineAwaitingShell_. promptReadiness and run read those flags to tell whether a line can be
 * written and in what form.
 */
#include "Terminal/ShellSession.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"
#include "Terminal/AlternateScroll.hpp"
#include "Terminal/GitHeadReader.hpp"
#include "Terminal/KeyRouting.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/OutputCapture.hpp"
#include "Terminal/TerminalBacklog.hpp"

namespace korvex {

namespace {

// A new command's output is what the user wants to see: a view scrolled
// back goes to the bottom, as xterm's scroll-on-output does.
void followOutput(KorvexTerminalView& view) {
  if (const int offset = view.terminal().grid().viewOffset(); offset > 0) view.scrollDown(offset);
}

constexpr int kOutputCaptureCharacters = 6000;
constexpr int kMaxSearchMatches = 2000;

bool isDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Redaction sees the whole text before the tail is cut off. A cut made first could split a secret
// and leave a part that no longer looks like one.
std::string cleanCapture(std::string text, int maxCharacters, bool redact) {
  if (redact) text = SecretRedactor::redact(text);
  return OutputCapture::capTail(OutputCapture::sanitize(text), maxCharacters);
}

// Rows by absolute line number, so a prompt that scrolled the screen after
// the finish mark does not shift the region.
std::string captureRegion(const Terminal& terminal, std::int64_t top, int startRow, int endRow, int maxCharacters,
                          bool redact) {
  // The two rows may come in either order and may lie outside the screen: rows 30 and -2 on a
  // 24-row terminal become 0 to 23. If nothing is left after clamping, the result is empty. The
  // row numbers count from top, an absolute line number, and not from where the screen is now.
  const int low = std::max(0, std::min(startRow, endRow));
  const int high = std::min(terminal.rows() - 1, std::max(startRow, endRow));
  if (high < low) return {};
  std::vector<const TerminalRow*> rows;
  for (int r = low; r <= high; ++r) rows.push_back(terminal.grid().line(top + r));
  return cleanCapture(OutputCapture::joinRows(rows, terminal.cols()), maxCharacters, redact);
}

}  // namespace

ShellSession::ShellSession(MainQueue& main, const TerminalConfiguration& config,
                           std::optional<std::string> initialDirectory, QObject* parent)
    : ShellSession(main, config, std::move(initialDirectory), makeShellSessionView(main, config), parent) {}

// Takes the view from the caller, wires its hooks and the OSC 133 handler to this session, and
// ends focused with the key monitor installed. No process is started here; that waits for
// startIfNeeded. The nonce is made once and stays the same for the life of the session.
ShellSession::ShellSession(MainQueue& main, TerminalConfiguration config, std::optional<std::string> initialDirectory,
                           std::unique_ptr<ShellSessionView> view, QObject* parent)
    : QObject(parent),
      main_(main),
      config_(std::move(config)),
      view_(std::move(view)),
      self_(std::make_shared<ShellSession*>(this)),
      initialDirectory_(std::move(initialDirectory)),
      integrationNonce_(ShellIntegration::makeNonce()),
      gitQueue_(std::make_unique<SerialQueue>("git-head")) {
  shellPath_ = ShellIntegration::resolveShellPath(config_.shell);
  // A first guess from the path. startIfNeeded replaces it with the shim that was really set up.
  shim_ = ShellIntegration::shim(shellPath_);
  view_->setProcessDelegate(this);
  // Callbacks hold a weak pointer to a small cell that contains this session's address. Two tests
  // are needed in each: lock fails once the cell is gone, and the address in it is null once the
  // destructor has begun while someone else, such as handleParsedMarks, still holds the cell.
  std::weak_ptr<ShellSession*> weak = self_;
  ShellSessionView::Hooks hooks;
  hooks.onPaste = [weak](const std::string& text) {
    auto s = weak.lock();
    return s && *s && (*s)->handlePaste(text);
  };
  hooks.onInsertText = [weak](const std::string& text) {
    auto s = weak.lock();
    return s && *s && (*s)->handleInsertText(text);
  };
  hooks.onClick = [weak] {
    if (auto s = weak.lock(); s && *s) (*s)->handleTerminalClick();
  };
  hooks.onScroll = [weak](double delta) {
    if (auto s = weak.lock(); s && *s) (*s)->handleScroll(delta);
  };
  hooks.isPaneFocused = [weak] {
    auto s = weak.lock();
    return s && *s && (*s)->isFocused_;
  };
  view_->setHooks(std::move(hooks));
  // Runs in the middle of parsing, so it only queues the mark. Handling it here would let a
  // callback change the session while the terminal is still working through the same read.
  terminal().terminal().registerOscHandler(133, [weak](std::string_view payload) {
    if (auto s = weak.lock(); s && *s) (*s)->receiveMark(payload);
  });
  reflowObserver_ = terminal().terminal().addReflowObserver([weak](const LineRemap& remap) {
    if (auto s = weak.lock(); s && *s) (*s)->linesReflowed(remap);
  });
  activate();
}

// The cell is cleared first, so that hooks, timers and posted blocks that fire during the teardown
// find no session. The process delegate is removed before the process is ended, because its exit
// report would otherwise call into an object that is half destroyed.
ShellSession::~ShellSession() {
  *self_ = nullptr;
  terminal().terminal().removeReflowObserver(reflowObserver_);
  if (reconcileTimer_) reconcileTimer_->stop();
  if (idleReturnTimer_) idleReturnTimer_->stop();
  view_->removeKeyMonitor();
  gitQueue_.reset();
  view_->setProcessDelegate(nullptr);
  view_->terminateProcess();
}

// A host that was set takes precedence; without one the view itself answers questions about window
// and focus.
ShellSessionHost& ShellSession::host() const { return host_ ? *host_ : *view_; }

void ShellSession::applyAppearance(const TerminalConfiguration& config) {
  // Kept, so that a shell started later comes up in the same style.
  config_.theme = config.theme;
  config_.fontSize = config.fontSize;
  view_->applyAppearance(config);
}

void ShellSession::setTerminalTitle(TerminalView&, const std::string& title) {
  if (host().hasWindow()) host().setWindowTitle(title.empty() ? "Korvex" : title);
}

void ShellSession::hostCurrentDirectoryUpdate(TerminalView&, const std::optional<std::string>& directory) {
  handleDirectory(directory);
}

void ShellSession::processTerminated(TerminalView&, std::optional<int> exitCode) { handleProcessExit(exitCode); }

// --- Lifecycle ---------------------------------------------------------------

void ShellSession::startIfNeeded() {
  // The flag is set before any work and is not cleared when the shell exits, so a session starts
  // at most one shell however often this is called.
  if (started_) return;
  started_ = true;
  ShellLaunchPlan plan = ShellIntegration::plan(shellPath_, integrationNonce_);
  // The plan has the last word on the shim. When the script could not be written this is none, and
  // run then sends a command as plain text instead of relying on a line editor set up by the
  // script.
  shim_ = plan.shim;
  integrationFailure_ = plan.integrationFailure;
  // A start directory that has been removed in the meantime, or is not a directory, is replaced by
  // the home directory.
  std::string directory = initialDirectory_ && isDirectory(*initialDirectory_) ? *initialDirectory_
                                                                               : paths::homeDirectory().string();
  currentDirectory_ = directory;
  Q_EMIT currentDirectoryChanged();
  applyAppearance(config_);
  if (integrationFailure_)
    view_->feed("\x1b[2m[shell integration unavailable: " + *integrationFailure_ + "]\x1b[0m\r\n");
  view_->startProcess(plan.executable, plan.arguments, plan.environment, directory);
  // Some changes come without a mark, such as a program turning echo off for a password or a shell
  // without integration entering the alternate screen. A look every 200 milliseconds finds them.
  reconcileTimer_ = new QTimer(this);
  reconcileTimer_->setInterval(200);
  std::weak_ptr<ShellSession*> weak = self_;
  connect(reconcileTimer_, &QTimer::timeout, this, [weak] {
    if (auto s = weak.lock(); s && *s) (*s)->reconcileTick();
  });
  reconcileTimer_->start();
}

// The focus flag is set even when the monitor is already installed; only the installation is
// skipped, so calling this twice does not add a second monitor.
void ShellSession::activate() {
  isFocused_ = true;
  if (view_->keyMonitorInstalled()) return;
  std::weak_ptr<ShellSession*> weak = self_;
  view_->installKeyMonitor([weak](const KeyPress& key) {
    auto s = weak.lock();
    return s && *s && (*s)->handleKeyDown(key);
  });
}

// The idle timer is cancelled before direct typing ends, so it cannot end it a second time.
// onDirectTypingEnded is called only when direct typing was on.
void ShellSession::deactivate() {
  isFocused_ = false;
  cancelIdleReturn();
  if (prefersTerminalInput_) {
    setPrefersTerminalInput(false);
    if (onDirectTypingEnded) onDirectTypingEnded();
  }
  view_->removeKeyMonitor();
}

void ShellSession::resignTerminalFocusIfOwned() {
  if (host().hasWindow() && host().terminalHasFocus()) host().resignTerminalFocus();
}

void ShellSession::focusTerminal() {
  if (host().hasWindow()) host().focusTerminal();
}

// The order matters. onWillShutdown runs while the other callbacks are still set, and deactivate
// may still report the end of direct typing. Only then are the callbacks cleared, and the process
// is ended last, so its exit no longer reaches the owner. Clearing onWillShutdown as well keeps a
// second call from announcing the shutdown again.
void ShellSession::shutdown() {
  if (onWillShutdown) onWillShutdown();
  deactivate();
  if (reconcileTimer_) {
    reconcileTimer_->stop();
    reconcileTimer_->deleteLater();
    reconcileTimer_ = nullptr;
  }
  onInterceptedText = nullptr;
  onFocusRequested = nullptr;
  onDirectoryChanged = nullptr;
  onCommandFinished = nullptr;
  onCommandStart = nullptr;
  onDirectTypingBegan = nullptr;
  onDirectTypingEnded = nullptr;
  onWrittenLineRefused = nullptr;
  onWillShutdown = nullptr;
  view_->terminateProcess();
}

void ShellSession::handleProcessExit(std::optional<int> code) {
  if (reconcileTimer_) {
    reconcileTimer_->stop();
    reconcileTimer_->deleteLater();
    reconcileTimer_ = nullptr;
  }
  // Set before anything else changes, because marks parsed earlier may still be queued. With it a
  // late command start is dropped, and promptReadiness answers busy for good.
  shellExited_ = true;
  // `exit` started as a command and never finished: the pane would stay in
  // pass-through with the keyboard on a terminal nothing reads. The input
  // line takes the keys again and says the shell has ended.
  commandRunning_ = false;
  lineAwaitingShell_ = false;
  cancelIdleReturn();
  if (prefersTerminalInput_) {
    setPrefersTerminalInput(false);
    if (onDirectTypingEnded) onDirectTypingEnded();
  }
  std::string line = "\r\n\x1b[2m[shell exited";
  if (code) line += " (exit " + std::to_string(*code) + ")";
  line += "]\x1b[0m\r\n";
  view_->feed(line);
  Q_EMIT shellExitedChanged();
  applyMode(TerminalForegroundMode::prompt);
  refreshProgramInput();
}

// A shell reports its directory at each prompt, often the same one. The branch is read again even
// then, since a command such as git checkout changes it without leaving the directory;
// onDirectoryChanged is called only for a real change.
void ShellSession::handleDirectory(const std::optional<std::string>& text) {
  const auto path = localPath(text);
  const bool unchanged = path == currentDirectory_;
  currentDirectory_ = path;
  Q_EMIT currentDirectoryChanged();
  updateGitBranch(path);
  if (!unchanged && onDirectoryChanged) onDirectoryChanged();
}

void ShellSession::updateGitBranch(const std::optional<std::string>& directory) {
  if (!directory || directory->empty()) {
    gitBranch_.reset();
    Q_EMIT gitBranchChanged();
    return;
  }
  std::weak_ptr<ShellSession*> weak = self_;
  // The block on the git queue does not touch the session. It carries the address of the main
  // queue and a copy of the path, and the result is stored only after going back to the main
  // queue, where the weak pointer is tested.
  MainQueue* main = &main_;
  const std::string& dir = *directory;
  gitQueue_->async([weak, main, dir] {
    auto branch = GitHeadReader::branch(dir);
    main->post([weak, branch] {
      auto s = weak.lock();
      if (!s || !*s) return;
      (*s)->gitBranch_ = branch;
      Q_EMIT(*s)->gitBranchChanged();
    });
  });
}

// --- Marks ---------------------------------------------------------------------

ShellSession::MarkPosition ShellSession::currentPosition() const {
  const Terminal& term = terminal().terminal();
  return {term.cursor().row, term.grid().screenTopLine(), term.cursor().col};
}

// The lines were laid out anew for a new width: what keeps a line number
// (command starts, where the running command's output began, marks parsed
// and not handled yet) moves with its text.
void ShellSession::linesReflowed(const LineRemap& remap) {
  // The marks are recorded again one by one into a fresh list with the same cap, since their line
  // numbers cannot be changed in place.
  CommandMarks marks(commandMarks_.cap());
  for (const std::int64_t row : commandMarks_.rows()) marks.record(remap.line(row));
  commandMarks_ = std::move(marks);
  const std::int64_t top = terminal().terminal().grid().screenTopLine();
  const auto move = [&](MarkPosition& at) {
    const LineRemap::Point p = remap.point({at.top + at.cursorRow, at.cursorColumn});
    at.top = top;
    at.cursorRow = static_cast<int>(p.line - top);
    at.cursorColumn = p.col;
  };
  for (ParsedMark& mark : marksParsedNotHandled_) move(mark.position);
  if (handlingPosition_) move(*handlingPosition_);
  if (outputStartRow_ && outputStartTop_) {
    // Output that began on a line now in the history is captured from the
    // top of the screen, as when the command's own output scrolled it.
    const std::int64_t line = remap.line(*outputStartTop_ + *outputStartRow_);
    outputStartTop_ = top;
    outputStartRow_ = std::max<std::int64_t>(0, line - top);
  }
  Q_EMIT linesReflowedChanged();
}

// Called while output is parsed. A payload that classifies as Ignored is stored without its text,
// as a placeholder that only clears terminalLineDirty_ when handled. Placeholders in a row are
// merged into one, so output full of unusable marks does not make the queue grow. An ordinary mark
// is stored with the cursor position of this moment, because the rest of the read will have moved
// the cursor by the time the mark is handled.
void ShellSession::receiveMark(std::string_view bytes) {
  std::string payload = text::repairUtf8(bytes);
  const bool forged = classifyMark(payload, integrationNonce_).is<MarkOutcome::Ignored>();
  if (forged) {
    if (!marksParsedNotHandled_.empty() && marksParsedNotHandled_.back().forged) return;
    payload.clear();
  }
  marksParsedNotHandled_.push_back({std::move(payload), currentPosition(), forged});
  if (markBatchPosted_) return;
  // One block for every mark of this parse step, handled oldest first.
  markBatchPosted_ = true;
  std::weak_ptr<ShellSession*> weak = self_;
  main_.post([weak] {
    if (auto s = weak.lock(); s && *s) (*s)->handleParsedMarks();
  });
}

void ShellSession::handleParsedMarks() {
  // Cleared before the loop, so a mark parsed while a callback runs can post a new batch. Should
  // this loop reach that mark first, the later batch finds an empty queue and does nothing.
  markBatchPosted_ = false;
  const auto alive = self_;  // a callback may end the session
  while (!marksParsedNotHandled_.empty()) {
    // The mark leaves the queue before it is handled, so printedMarksNotHandledNewestFirst does
    // not count it as pending when a callback sends input.
    ParsedMark mark = std::move(marksParsedNotHandled_.front());
    marksParsedNotHandled_.pop_front();
    if (mark.forged) {
      terminalLineDirty_ = false;
      continue;
    }
    handlingPosition_ = mark.position;
    handleSemanticMark(mark.payload);
    // The local copy keeps the cell alive, so this test works after a callback has destroyed the
    // session. No member may be touched before it.
    if (!*alive) return;
    handlingPosition_.reset();
  }
}

// Applies one mark to the session's state. The state is brought up to date before the owner's
// callbacks run, since a callback may write the next command at once and run will then read these
// flags.
void ShellSession::handleSemanticMark(const std::string& payload) {
  if (handledMarkObserver) handledMarkObserver(payload);
  // Each mark clears the flag at first; the two line reports below set it again when the new line
  // holds text.
  terminalLineDirty_ = false;
  const MarkOutcome outcome = classifyMark(payload, integrationNonce_);
  if (auto start = outcome.as<MarkOutcome::CommandStart>()) {
    // The start of `exit`, parsed before the shell ended and handled after:
    // nothing runs, and the pane stays with the input line.
    if (shellExited_) return;
    sawShellIntegration_ = true;
    // Only marks that carry the nonce set this. Until then promptReadiness goes by the foreground
    // mode alone, as the flags about typed text would have nothing to settle them.
    hasAuthenticatedIntegration_ = true;
    commandRunning_ = true;
    lineAwaitingShell_ = false;
    keysTypedWhileCommandRan_ = false;
    // A command the user typed in the pane also sends a start mark without a line of ours behind
    // it, so the count must be kept from falling below zero.
    if (linesWrittenNotStarted_ > 0) --linesWrittenNotStarted_;
    unsentOnlyFromWaitingKeys_ = false;
    waitingKeysReportedSincePromptInput_ = false;
    if (shim_ == ShellIntegration::Shim::fish) fishLineEditor_ = {FishLineEditor::Kind::elsewhere, 0};
    commandStartedAt_ = std::chrono::system_clock::now();
    commandStartedSteady_ = std::chrono::steady_clock::now();
    // The position saved when the mark was parsed, not the cursor now: the whole read is already
    // drawn, and a quick command may have printed its output by this time.
    const MarkPosition at = handlingPosition_.value_or(currentPosition());
    outputStartRow_ = at.cursorRow;
    outputStartTop_ = at.top;
    commandMarks_.record(at.top + at.cursorRow);
    followOutput(terminalView());
    if (onCommandStart) onCommandStart(start->token);
    applyMode(TerminalForegroundMode::passthrough);
    refreshProgramInput();
  } else if (auto finished = outcome.as<MarkOutcome::Finished>()) {
    hasAuthenticatedIntegration_ = true;
    commandRunning_ = false;
    lineAwaitingShell_ = false;
    // The second number is how many prompt drawings are still expected before fish reads keys. It
    // is two after the finish with sequence 0 that the script sends at start-up, and one after an
    // ordinary command.
    if (shim_ == ShellIntegration::Shim::fish)
      fishLineEditor_ = {FishLineEditor::Kind::beforeDraw, finished->seq == std::optional<std::int64_t>(0) ? 2 : 1};
    // Typed input is settled before onCommandFinished is called, so that a line written from there
    // is judged against the new prompt and not the old one.
    settleOnFinish();
    captureLastOutput();
    lastExitCode_ = finished->exit;
    Q_EMIT lastExitCodeChanged();
    // The steady clock is used because the wall clock may be set while a command runs. A finish
    // without a start, as at the first prompt, leaves the duration empty.
    if (commandStartedSteady_)
      lastCommandDuration_ =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - *commandStartedSteady_).count();
    else
      lastCommandDuration_.reset();
    // Before the hooks: a step or a held line they write now goes to the
    // shell, not to the program that ended.
    refreshProgramInput();
    if (onCommandFinished) onCommandFinished(finished->exit, finished->seq);
    commandStartedAt_.reset();
    commandStartedSteady_.reset();
    lastSubmittedCommand_.reset();
    applyMode(TerminalForegroundMode::prompt);
    view_->commandEnded();
  } else if (outcome.is<MarkOutcome::Prompt>()) {
    // A prompt mark has no nonce, so any program can print one. It therefore switches the mode,
    // but clears neither commandRunning_ nor lineAwaitingShell_ here and does not count as
    // authenticated integration.
    sawShellIntegration_ = true;
    if (shim_ == ShellIntegration::Shim::fish) notePromptMarkFromFish(payload);
    applyMode(TerminalForegroundMode::prompt);
  } else if (outcome.is<MarkOutcome::LineStartsWithInput>()) {
    if (commandRunning_) return;
    waitingKeysReportedSincePromptInput_ = true;
    // Keys typed while a command ran, or bytes a program pushed or left
    // unread: unless they are a line of ours queued behind the last one,
    // they land on this line.
    if (keysTypedWhileCommandRan_ || linesWrittenNotStarted_ == 0) {
      // Remembers that the line counts as unsent only because of this report. If the user typed as
      // well, a later report of an empty line must not clear the flag.
      if (!inputSinceAnswer_) unsentOnlyFromWaitingKeys_ = true;
      promptHasUnsentText_ = true;
      lineHoldsLoneEscape_ = false;
      terminalLineDirty_ = true;
    }
  } else if (auto settled = outcome.as<MarkOutcome::LineSettled>()) {
    // A report of text counts only after waiting keys were reported, and a report of an empty line
    // only while waiting keys are the sole reason for the flag. "L;nonce" followed by "L;nonce;0"
    // thus clears the line, but a key pressed between the two makes noteInput drop both
    // conditions, and the second report then changes nothing.
    const bool relevant = settled->hasText ? waitingKeysReportedSincePromptInput_ : unsentOnlyFromWaitingKeys_;
    if (relevant && !commandRunning_ && !lineAwaitingShell_) {
      promptHasUnsentText_ = settled->hasText;
      lineHoldsLoneEscape_ = false;
      terminalLineDirty_ = settled->hasText;
    }
    unsentOnlyFromWaitingKeys_ = false;
    waitingKeysReportedSincePromptInput_ = false;
  }
}

// Decides at a new prompt what the line holds. Keys typed ahead are taken to be on it. Otherwise
// the last input since the previous prompt decides: text leaves the line unsent, while Return or
// an interrupt leaves it clean. With no input at all the flags stay as they are.
void ShellSession::settlePromptInput() {
  if (inputTypedAhead_) {
    promptHasUnsentText_ = true;
    lineHoldsLoneEscape_ = false;
  } else if (inputSinceAnswer_) {
    promptHasUnsentText_ = *inputSinceAnswer_ == TerminalInput::text;
    lineHoldsLoneEscape_ = false;
  }
  inputTypedAhead_ = false;
  typedAheadOnlyWhileCommandRan_ = false;
  inputSinceAnswer_.reset();
}

void ShellSession::settleOnFinish() {
  // Has to be read first, because settlePromptInput clears both flags.
  const bool maybeReadByTheCommand = inputTypedAhead_ && typedAheadOnlyWhileCommandRan_;
  settlePromptInput();
  // The shell's line report at its next line settles them: keys waiting
  // keep the line unsent, an empty line clears it.
  if (maybeReadByTheCommand && !inputSinceAnswer_) unsentOnlyFromWaitingKeys_ = true;
  // These keys were typed after the shell had printed its finish mark but before it was handled
  // here, so they belong to the new line. An interrupt alone adds no text. For text followed by an
  // interrupt the line still counts as unsent, and the interrupt is kept as the last input.
  if (!inputAfterUnhandledAnswer_.empty()) {
    if (std::any_of(inputAfterUnhandledAnswer_.begin(), inputAfterUnhandledAnswer_.end(),
                    [](TerminalInput i) { return i != TerminalInput::interrupt; }))
      promptHasUnsentText_ = true;
    inputSinceAnswer_ = inputAfterUnhandledAnswer_.back();
    waitingKeysReportedSincePromptInput_ = false;
    unsentOnlyFromWaitingKeys_ = false;
  }
  inputAfterUnhandledAnswer_.clear();
}

void ShellSession::captureLastOutput() {
  const Terminal& term = terminal().terminal();
  const MarkPosition at = handlingPosition_.value_or(currentPosition());
  const std::int64_t top = at.top;
  // Marks are handled after the whole read is drawn: at the start of a row,
  // what the row holds now is the next prompt, not the command's output.
  const bool atRowStart = at.cursorColumn == 0 && at.cursorRow > 0;
  // With output that began on row 3 and filled rows 3 and 4, the cursor is at row 5, column 0, and
  // rows 3 to 4 are captured. A command that printed nothing leaves the cursor at row 3, so this
  // becomes 2, which lies before the start, and the text is empty.
  const int cursorRow = atRowStart ? at.cursorRow - 1 : at.cursorRow;
  int startRow = 0;
  // If the screen's top line has changed since the command started, its output has scrolled the
  // screen, and the capture begins at row 0.
  if (outputStartTop_ && *outputStartTop_ == top) startRow = static_cast<int>(outputStartRow_.value_or(0));
  // Still on the row where the output began: the command printed nothing.
  const bool printedNothing = atRowStart && cursorRow < startRow;
  const std::string text = printedNothing
                               ? std::string()
                               : captureRegion(term, top, startRow, cursorRow, kOutputCaptureCharacters, true);
  lastCommandOutput_ = text.empty() ? std::nullopt : std::optional<std::string>(text);
  Q_EMIT lastCommandOutputChanged();
  // The same region without redaction. No signal is sent for this copy, and it can hold the
  // secrets that lastCommandOutput_ had removed.
  lastCommandOutputRaw_ = printedNothing
                              ? std::string()
                              : captureRegion(term, top, startRow, cursorRow, kOutputCaptureCharacters, false);
  outputStartRow_.reset();
  outputStartTop_.reset();
}

void ShellSession::notePromptMarkFromFish(const std::string& payload) {
  using Kind = FishLineEditor::Kind;
  // The state from before this mark is kept, because the question of whether fish was reading is
  // answered from it after fishLineEditor_ has moved on.
  const FishLineEditor entry = fishLineEditor_;
  const bool endsWithB = fishEndsItsDrawsWithB_;
  // Three kinds of prompt mark arrive here. The script sends a bare "A"; "A;" with further fields
  // comes from a drawing of the prompt, and "B" ends such a drawing.
  const bool drawMark = payload.rfind("A;", 0) == 0;
  const bool scriptMark = payload == "A";
  const bool endMark = !payload.empty() && payload[0] == 'B';

  bool notReading = true;
  // Before a drawing, or while a command runs, fish is not reading keys. In the middle of the last
  // expected drawing it is treated as reading; in an earlier one, that depends on whether its
  // drawings are known to end with "B".
  if (entry.kind == Kind::beforeDraw || entry.kind == Kind::elsewhere)
    notReading = true;
  else if (entry.kind == Kind::reading || (entry.kind == Kind::inDraw && entry.remaining == 0))
    notReading = false;
  else
    notReading = endsWithB;

  // Where no "B" has been seen, nothing marks the end of a drawing, so the next "A" of either form
  // is taken as proof that the previous drawing is over.
  if (entry.kind == Kind::inDraw && !endsWithB && (drawMark || scriptMark)) fishLineEditor_ = {Kind::reading, 0};
  if (endMark && fishLineEditor_.kind != Kind::elsewhere) fishEndsItsDrawsWithB_ = true;
  const bool redrawWhileReading = drawMark && fishLineEditor_.kind == Kind::reading;
  const bool duringDraw = scriptMark && fishLineEditor_.kind == Kind::inDraw && fishEndsItsDrawsWithB_;

  const FishLineEditor from = fishLineEditor_;
  // After an ordinary command the state goes from beforeDraw 1 by "A;" to inDraw 0 and by "B" to
  // reading. After the first finish it starts at beforeDraw 2, so the first "B" leads back to
  // beforeDraw 1 and a second drawing must follow.
  if (from.kind == Kind::beforeDraw && drawMark) {
    fishLineEditor_ = {Kind::inDraw, from.remaining - 1};
  } else if (from.kind == Kind::inDraw && endMark) {
    fishLineEditor_ = from.remaining > 0 ? FishLineEditor{Kind::beforeDraw, from.remaining}
                                         : FishLineEditor{Kind::reading, 0};
  } else if (from.kind == Kind::reading && drawMark) {
    fishLineEditor_ = {Kind::inDraw, 0};
  } else if (from.kind == Kind::reading && scriptMark) {
    fishLineEditor_ = {Kind::beforeDraw, 1};
    fishRedrawsOfWrittenLine_ = 0;
  }

  // A written line that fish accepts leads to a start mark, which clears lineAwaitingShell_. If
  // the script's prompt mark comes instead while fish was reading, the line ended without running,
  // and the owner is told through onWrittenLineRefused.
  if (lineAwaitingShell_) {
    if (scriptMark && !duringDraw && !notReading && fishWrittenLineAtCleanPrompt_ &&
        (fishWrittenLineInterrupted_ || fishEndsItsDrawsWithB_)) {
      lineAwaitingShell_ = false;
      // run has stored lineEnd for its own Return. If that is still the last input, nobody typed
      // after the line and the new prompt is clean.
      promptHasUnsentText_ = inputSinceAnswer_ != TerminalInput::lineEnd;
      lineHoldsLoneEscape_ = false;
      inputTypedAhead_ = false;
      inputSinceAnswer_.reset();
      if (linesWrittenNotStarted_ > 0) --linesWrittenNotStarted_;
      if (onWrittenLineRefused) onWrittenLineRefused();
    } else if (redrawWhileReading) {
      // A single redraw can happen for other reasons, so only the second one counts as a refusal.
      // The text is then still in fish's line editor, which is why the line is marked as unsent.
      if (++fishRedrawsOfWrittenLine_ >= 2) {
        lineAwaitingShell_ = false;
        promptHasUnsentText_ = true;
        lineHoldsLoneEscape_ = false;
        inputTypedAhead_ = false;
        inputSinceAnswer_.reset();
        if (linesWrittenNotStarted_ > 0) --linesWrittenNotStarted_;
        if (onWrittenLineRefused) onWrittenLineRefused();
      }
    }
  } else if (scriptMark && !duringDraw) {
    settlePromptInput();
  }
}

std::vector<std::string> ShellSession::printedMarksNotHandledNewestFirst() const {
  std::vector<std::string> out;
  if (unhandledMarksProvider) {
    out = unhandledMarksProvider();
    std::reverse(out.begin(), out.end());
    return out;
  }
  // Output that has not been parsed yet is newer than any mark in the queue, so its marks come
  // first in the list. The queued marks follow from the back, without the placeholders for
  // unusable ones.
  if (auto chunks = TerminalBacklog::unparsedChunks(&terminal()); chunks && !chunks->empty())
    out = TerminalBacklog::semanticMarkPayloadsNewestFirst(view_->parsedTail(), std::move(*chunks)).all();
  for (auto mark = marksParsedNotHandled_.rbegin(); mark != marksParsedNotHandled_.rend(); ++mark)
    if (!mark->forged) out.push_back(mark->payload);
  return out;
}

void ShellSession::writeToPty(std::string_view bytes) { view_->send(bytes); }

// Writes a command and its Return to the shell and notes that an answer is due. The form depends
// on who will read it: at a ready prompt the text is wrapped for that shell's line editor,
// otherwise it goes out as plain text for whoever reads the terminal next. The bookkeeping comes
// before the write, so the flags are in place when the shell's answer arrives.
void ShellSession::run(const VettedCommand& vetted) {
  followOutput(terminalView());
  const std::string& command = vetted.command();
  const bool ready = promptReadiness() == PromptReadiness::ready && !commandRunning_ && !lineAwaitingShell_;
  std::string text;
  // A lone Escape still held by the line editor would join with the first character of the
  // command. The reset keys use it up, after which the line counts as clean.
  if (ready && lineHoldsLoneEscape_) {
    text = ShellIntegration::lineEditorResetKeys;
    promptHasUnsentText_ = false;
    lineHoldsLoneEscape_ = false;
    inputSinceAnswer_.reset();
  }
  // Bracketed paste makes the line editor take the text as it is, so a tab does not complete and a
  // line break inside it does not submit. Only the newline written after the closing sequence runs
  // it.
  if (ready && (shim_ == ShellIntegration::Shim::zsh || shim_ == ShellIntegration::Shim::fish)) {
    text += "\x1b[200~" + command + "\x1b[201~";
  } else if (ready && shim_ == ShellIntegration::Shim::bash) {
    // For bash each character is preceded by Ctrl-V, which makes readline insert the next one
    // literally. "a", tab, "b" is sent as 16 61 16 09 16 62 in hex. Going by whole characters
    // keeps the bytes of a UTF-8 sequence together.
    text::forEachScalar(command, [&](char32_t, std::size_t offset, std::size_t length) {
      text.push_back('\x16');
      text.append(command, offset, length);
    });
  } else {
    text += command;
  }
  lastSubmittedCommand_ = command;
  // What is recorded here describes the prompt the first outstanding line was written to. A second
  // line queued behind it must not overwrite that, because the refusal test for fish reads it.
  if (!lineAwaitingShell_) {
    fishRedrawsOfWrittenLine_ = 0;
    fishWrittenLineAtCleanPrompt_ = !commandRunning_ && !promptHasUnsentText_ &&
                                    (!inputSinceAnswer_ || *inputSinceAnswer_ == TerminalInput::interrupt);
    fishWrittenLineInterrupted_ = false;
    if (!commandRunning_) inputSinceAnswer_ = TerminalInput::lineEnd;
  }
  lineAwaitingShell_ = true;
  ++linesWrittenNotStarted_;
  writeToPty(text + "\n");
}

void ShellSession::jumpToPreviousCommand() {
  const auto& grid = terminal().terminal().grid();
  jumpToLine(commandMarks_.previous(grid.viewTopLine()));
}

void ShellSession::jumpToNextCommand() {
  const auto& grid = terminal().terminal().grid();
  jumpToLine(commandMarks_.next(grid.viewTopLine()));
}

void ShellSession::jumpToLine(std::optional<std::int64_t> line) {
  if (!line) return;
  // The view offset is bounded by the scroll-back; a mark that fell off it
  // takes the view to the oldest line held.
  const auto& grid = terminal().terminal().grid();
  const std::int64_t offset = std::clamp<std::int64_t>(grid.screenTopLine() - *line, 0, grid.buffer().historySize());
  // Through the view, as find scrolls: the pane repaints and its scroll bar follows.
  terminalView().scrollUp(static_cast<int>(offset - grid.viewOffset()));
}

std::vector<BufferSearch::Match> ShellSession::searchBuffer(const std::string& query) const {
  // The grid numbers its rows absolutely, so the held range is known.
  const auto& grid = terminal().terminal().grid();
  const std::int64_t first = grid.oldestLine();
  const std::int64_t last = grid.screenTopLine() + grid.rows() - 1;
  if (last < first) return {};
  auto lines = [&](int i) -> std::optional<std::string> {
    auto text = grid.lineText(first + i);
    if (!text) return std::nullopt;
    // Trailing blanks are removed, so a query that ends in a space does not match the empty rest
    // of a row.
    return std::string(text::trimEnd(*text, text::TrimSet::whitespace));
  };
  return BufferSearch::search(query, false, lines, static_cast<int>(last - first + 1), kMaxSearchMatches);
}

// --- Typing, mode and readiness ---------------------------------------------

PromptReadiness ShellSession::promptReadiness() const {
  if (shellExited_) return PromptReadiness::busy;
  const bool alternate = terminal().terminal().alternateScreen();
  // Without an authenticated mark nothing has confirmed what the shell is doing, so only the
  // screen and the foreground mode are used, and unsentText is not answered.
  if (!hasAuthenticatedIntegration_) {
    if (alternate) return PromptReadiness::busy;
    return foreground_ == TerminalForegroundMode::passthrough ? PromptReadiness::busy : PromptReadiness::ready;
  }
  if (commandRunning_ || alternate || lineAwaitingShell_) return PromptReadiness::busy;
  // A lone Escape still counts as ready, because run writes the reset keys before the command.
  return promptHasUnsentText_ && !lineHoldsLoneEscape_ ? PromptReadiness::unsentText : PromptReadiness::ready;
}

// Tells whether text that is already typed would run together with a line written now. It looks at
// the line on the prompt, then at keys typed ahead, then at keys typed after a finish that is not
// handled yet. Interrupts are left out, since they add no text.
bool ShellSession::writtenLineWouldJoinOtherInput() const {
  // Without the marks nothing settles what was typed: no answer is known.
  if (shellExited_ || !hasAuthenticatedIntegration_) return false;
  // While a command runs, the prompt's flag still speaks of the line before it.
  if (!commandRunning_ && !lineAwaitingShell_ && promptHasUnsentText_ && !lineHoldsLoneEscape_) return true;
  if (inputTypedAhead_) return true;
  return std::any_of(inputAfterUnhandledAnswer_.begin(), inputAfterUnhandledAnswer_.end(),
                     [](TerminalInput i) { return i != TerminalInput::interrupt; });
}

bool ShellSession::programIsReading() const { return !shellExited_ && hasAuthenticatedIntegration_ && commandRunning_; }

void ShellSession::refreshProgramInput() {
  const bool reading = programIsReading();
  bool hides = false;
  if (reading) {
    std::optional<bool> hidden;
    if (inputHiddenProvider)
      hidden = inputHiddenProvider();
    else if (terminal().process().running())
      hidden = LineDiscipline::readsHiddenLines(terminal().process().fd());
    // When the terminal cannot be asked, input is treated as visible.
    hides = hidden.value_or(false);
  }
  // The timer calls this several times a second, so the signal is sent only when one of the two
  // values has changed.
  if (reading == programWasReading_ && hides == programHidesInput_) return;
  programWasReading_ = reading;
  programHidesInput_ = hides;
  Q_EMIT programInputChanged();
}

// Sends a line to the running program and adds the closing Return itself. On false nothing has
// been written or noted, so the caller still has the whole text to deal with.
bool ShellSession::sendToProgram(std::string_view text) {
  // Return is a carriage return, as the key sends it; a pasted line break
  // becomes one too.
  std::string bytes;
  bytes.reserve(text.size() + 1);
  std::size_t longest = 0;
  std::size_t current = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The newline of a CR LF pair is skipped, because its carriage return has already been sent:
    // "a\r\nb" becomes "a\rb\r" and not three line ends.
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') continue;
    const bool lineEnd = text[i] == '\n' || text[i] == '\r';
    current = lineEnd ? 0 : current + 1;
    longest = std::max(longest, current);
    bytes.push_back(lineEnd ? '\r' : text[i]);
  }
  bytes.push_back('\r');
  // A terminal that collects whole lines holds only a limited number of bytes per line, so a
  // longer one would arrive cut. The limit applies to the longest single line and not to the whole
  // text. If the terminal's state is unknown, the text is refused as well.
  if (longest > collectedLineLimit) {
    std::optional<LineDiscipline> discipline;
    if (lineDisciplineProvider)
      discipline = lineDisciplineProvider();
    else if (terminal().process().running())
      discipline = LineDiscipline::ofTerminal(terminal().process().fd(), terminal().process().pid());
    if (!discipline || discipline->collectsLines) return false;
  }
  noteInputSent(TerminalInput::lineEnd);
  writeToPty(bytes);
  refreshProgramInput();
  return true;
}

bool ShellSession::commandLineHoldsTypedText() const {
  if (shellExited_ || commandRunning_ || lineAwaitingShell_) return false;
  return terminalLineDirty_ || (hasAuthenticatedIntegration_ && promptHasUnsentText_);
}

UnsentTextRemedy ShellSession::unsentTextRemedy() const {
  return shim_ == ShellIntegration::Shim::fish ? UnsentTextRemedy::interruptThenReturn : UnsentTextRemedy::interrupt;
}

void ShellSession::noteInputSent(TerminalInput input) { noteInput(input, false); }

// Records one input before it reaches the terminal and works out who will read it. At an idle
// prompt it belongs to the line there. While a command runs or a written line awaits its answer,
// the terminal's settings and the marks still pending decide between the program, the next prompt
// and keys typed ahead.
void ShellSession::noteInput(TerminalInput input, bool loneEscape) {
  if (commandRunning_) {
    keysTypedWhileCommandRan_ = true;
  } else {
    if (!lineAwaitingShell_) {
      // From now on the line holds the user's own keys, so a late report about waiting keys must
      // not clear or set the flag.
      unsentOnlyFromWaitingKeys_ = false;
      waitingKeysReportedSincePromptInput_ = false;
      if (input != TerminalInput::interrupt) {
        // One Escape on a clean line adds no text: the line editor may hold
        // it, and the reset keys written before our next line undo that. A
        // second one is an editing command (Escape Escape completes in bash).
        lineHoldsLoneEscape_ = loneEscape && !promptHasUnsentText_ && hasAuthenticatedIntegration_ &&
                               shim_ != ShellIntegration::Shim::none;
        promptHasUnsentText_ = true;
      }
      inputSinceAnswer_ = input;
      return;
    }
    if (input == TerminalInput::interrupt) fishWrittenLineInterrupted_ = true;
  }
  std::optional<LineDiscipline> discipline;
  // False only when no shell process is running and no provider is set. Then there is no terminal
  // to ask, and the input is recorded as typed ahead.
  bool haveChild = true;
  if (lineDisciplineProvider) {
    discipline = lineDisciplineProvider();
  } else if (terminal().process().running()) {
    discipline = LineDiscipline::ofTerminal(terminal().process().fd(), terminal().process().pid());
  } else {
    haveChild = false;
  }
  if (haveChild) {
    // A written line that awaits its answer skips this question: whatever follows it is read after
    // that line and counts as typed ahead.
    if (!lineAwaitingShell_ && discipline) {
      switch (keystrokeReader(*discipline)) {
        case KeystrokeReader::runningCommand: return;
        case KeystrokeReader::unhandledAnswer: inputAfterUnhandledAnswer_.push_back(input); return;
        case KeystrokeReader::typeahead: break;
      }
    }
    // With this setting the terminal throws away unread input at an interrupt, so keys typed
    // ahead, and with them the unsent text, are gone.
    if (input == TerminalInput::interrupt && discipline && discipline->interruptDiscardsTypeahead) {
      promptHasUnsentText_ = false;
      lineHoldsLoneEscape_ = false;
      inputTypedAhead_ = false;
      inputSinceAnswer_ = TerminalInput::interrupt;
      return;
    }
  }
  // Stays true only while each key typed ahead since the last prompt came during a running
  // command. One key typed while a written line was awaited makes it false, and settleOnFinish
  // then no longer assumes that the command may have read the keys.
  typedAheadOnlyWhileCommandRan_ = (!inputTypedAhead_ || typedAheadOnlyWhileCommandRan_) && commandRunning_;
  promptHasUnsentText_ = true;
  lineHoldsLoneEscape_ = false;
  inputTypedAhead_ = true;
  // An interrupt that arrives here did not discard anything, so the text before it may still be
  // waiting. It is stored as text to keep settlePromptInput from calling the line clean.
  inputSinceAnswer_ = input == TerminalInput::interrupt ? TerminalInput::text : input;
}

// Finds out who will read a key pressed while commandRunning_ is set, a flag that may be out of
// date because marks are handled late. If the shell does not hold the terminal, or lines are being
// collected, the settings alone decide. Otherwise the shell's line editor may already be back, and
// the pending marks tell whether the command has finished.
ShellSession::KeystrokeReader ShellSession::keystrokeReader(const LineDiscipline& discipline) {
  if (!(discipline.shellHoldsTerminal && !discipline.collectsLines))
    return discipline.collectsLines ? KeystrokeReader::typeahead : KeystrokeReader::runningCommand;
  if (shim_ == ShellIntegration::Shim::fish) return KeystrokeReader::typeahead;
  for (const auto& payload : printedMarksNotHandledNewestFirst()) {
    const auto outcome = classifyMark(payload, integrationNonce_);
    if (outcome.is<MarkOutcome::Finished>()) return KeystrokeReader::unhandledAnswer;
    // The list runs from new to old, so a start found first means that any finish behind it
    // belongs to an earlier command.
    if (outcome.is<MarkOutcome::CommandStart>()) break;
  }
  // The finish mark may have been printed but not read yet, so the output is given a short time to
  // arrive and the marks are searched again. If the wait does not succeed, the key is assumed to
  // belong to the next prompt, which at worst reports text on an empty line.
  if (!waitForPrintedOutput()) return KeystrokeReader::unhandledAnswer;
  for (const auto& payload : printedMarksNotHandledNewestFirst()) {
    const auto outcome = classifyMark(payload, integrationNonce_);
    if (outcome.is<MarkOutcome::CommandStart>()) return KeystrokeReader::runningCommand;
    if (outcome.is<MarkOutcome::Finished>()) return KeystrokeReader::unhandledAnswer;
  }
  return KeystrokeReader::runningCommand;
}

bool ShellSession::waitForPrintedOutput() {
  if (printedOutputSettler) return printedOutputSettler(printedOutputWait);
  return view_->waitUntilPrintedOutputIsInTheBacklog(printedOutputWait.count());
}

// The interrupt is noted before it is sent, because noteInput asks for the terminal's state and
// the byte may change it at once.
void ShellSession::interrupt() {
  noteInputSent(TerminalInput::interrupt);
  writeToPty("\x03");
}

void ShellSession::setPrefersTerminalInput(bool on) {
  if (prefersTerminalInput_ == on) return;
  prefersTerminalInput_ = on;
  Q_EMIT prefersTerminalInputChanged();
}

// Does nothing for a pane without focus, so that a pane in the background cannot take the
// keyboard.
void ShellSession::enterDirectTyping() {
  if (!isFocused_) return;
  setPrefersTerminalInput(true);
  if (onDirectTypingBegan) onDirectTypingBegan();
  focusTerminal();
  armIdleReturnIfAppropriate();
}

void ShellSession::exitDirectTyping() {
  cancelIdleReturn();
  if (prefersTerminalInput_) {
    setPrefersTerminalInput(false);
    if (onDirectTypingEnded) onDirectTypingEnded();
  }
}

void ShellSession::cancelIdleReturn() {
  // A timeout that has already fired may have its block waiting on the main queue, where stopping
  // the timer no longer reaches it. The new number makes that block return without effect.
  ++idleReturnGeneration_;
  if (idleReturnTimer_) {
    idleReturnTimer_->stop();
    idleReturnTimer_->deleteLater();
    idleReturnTimer_ = nullptr;
  }
}

// Starts the wait again from zero, which is how each key pressed in direct typing postpones the
// return to the input line.
void ShellSession::armIdleReturnIfAppropriate() {
  cancelIdleReturn();
  if (!KeyRouting::shouldArmIdleReturn(prefersTerminalInput_, foreground_ == TerminalForegroundMode::prompt)) return;
  idleReturnTimer_ = new QTimer(this);
  idleReturnTimer_->setSingleShot(true);
  idleReturnTimer_->setInterval(static_cast<int>(idleReturnInterval.count() * 1000));
  const std::uint64_t generation = idleReturnGeneration_;
  std::weak_ptr<ShellSession*> weak = self_;
  MainQueue* main = &main_;
  connect(idleReturnTimer_, &QTimer::timeout, this, [weak, main, generation] {
    main->post([weak, generation] {
      auto s = weak.lock();
      if (!s || !*s) return;
      ShellSession* self = *s;
      if (self->idleReturnGeneration_ != generation) return;
      // Half a command typed into the pane stays the pane's: handing the
      // keyboard back would split it between the shell and the input line.
      if (self->commandLineHoldsTypedText()) {
        self->armIdleReturnIfAppropriate();
        return;
      }
      self->cancelIdleReturn();
      if (self->prefersTerminalInput_) {
        self->setPrefersTerminalInput(false);
        if (self->onDirectTypingEnded) self->onDirectTypingEnded();
      }
    });
  });
  idleReturnTimer_->start();
}

// Answers true when the key was taken for the input line and must not reach the terminal. A false
// answer lets the view send it, and in that case it has been noted first if it will produce input
// for the shell.
bool ShellSession::handleKeyDown(const KeyPress& key) {
  if (prefersTerminalInput_) armIdleReturnIfAppropriate();
  if (!host().hasWindow()) return false;
  const bool focusedTerminal = host().terminalHasFocus();
  const bool key_window = host().windowIsKey();
  const bool atPrompt = foreground_ == TerminalForegroundMode::prompt;
  const bool hasModifier = key.command || key.control || key.function;
  // An intercepted key is passed on as text, so only printable characters without a command,
  // control or function modifier qualify. A dirty terminal line keeps its keys, because the word
  // being typed there would otherwise be split between the two places.
  if (KeyRouting::shouldIntercept(isFocused_, atPrompt, key_window, focusedTerminal, !terminalLineDirty_,
                                  prefersTerminalInput_) &&
      KeyRouting::isPrintableKeystroke(hasModifier, key.characters)) {
    if (onInterceptedText) onInterceptedText(*key.characters);
    return true;
  }
  // A modifier pressed alone sends no byte: nothing to note.
  if (!key.modifierOnly && KeyRouting::keystrokeReachesTerminal(isFocused_, key_window, focusedTerminal, key.command)) {
    const bool controlOnly = key.control && !key.shift && !key.option;
    // The last argument marks a plain Escape with no modifier, which noteInput treats apart from
    // other keys on a clean line.
    noteInput(KeyRouting::terminalInput(controlOnly, key.charactersIgnoringModifiers, key.characters),
              key.characters == "\x1b" && !hasModifier && !key.option);
  }
  return false;
}

bool ShellSession::handlePaste(const std::string& text) {
  const bool multiline = text.find_first_of("\n\r") != std::string::npos;
  const bool atPrompt = foreground_ == TerminalForegroundMode::prompt;
  if (KeyRouting::shouldRedirectPaste(isFocused_, atPrompt, windowIsKey(), multiline, prefersTerminalInput_)) {
    if (onInterceptedText) onInterceptedText(text);
    return true;
  }
  if (isFocused_) {
    // A paste of several lines that was not redirected stays in the pane. Marking the line as
    // dirty sends the keys that follow to the same place.
    if (windowIsKey() && atPrompt && multiline) terminalLineDirty_ = true;
    noteInputSent(terminal_input::sending(text));
  }
  return false;
}

// Text that arrives without a key press, for example from an input method, follows the same choice
// as handleKeyDown: it is either handed to the input line or noted and left to the terminal.
bool ShellSession::handleInsertText(const std::string& text) {
  if (prefersTerminalInput_) armIdleReturnIfAppropriate();
  if (text.empty() || !host().hasWindow()) return false;
  const bool atPrompt = foreground_ == TerminalForegroundMode::prompt;
  if (!KeyRouting::shouldIntercept(isFocused_, atPrompt, windowIsKey(), terminalFocused(), !terminalLineDirty_,
                                   prefersTerminalInput_)) {
    noteInputSent(terminal_input::sending(text));
    return false;
  }
  if (onInterceptedText) onInterceptedText(text);
  return true;
}

void ShellSession::handleTerminalClick() {
  // Called before the focus test, because the owner may activate this session in response, and the
  // same click then also starts direct typing.
  if (onFocusRequested) onFocusRequested();
  if (!isFocused_) return;
  setPrefersTerminalInput(true);
  if (onDirectTypingBegan) onDirectTypingBegan();
  focusTerminal();
  armIdleReturnIfAppropriate();
}

void ShellSession::handleScroll(double delta) {
  if (!isFocused_ || delta == 0) return;
  Terminal& term = terminal().terminal();
  // A program that asked for mouse events gets a wheel button at a cell clamped to the screen,
  // with the pointer moved there first so that the press is reported at that place. On the
  // alternate screen without mouse events the wheel becomes arrow keys. In the remaining case this
  // method sends nothing.
  if (term.mouseMode() != Terminal::MouseMode::off) {
    // Where the pointer is when the view knows it (tmux scrolls the pane
    // under it), else at the cursor.
    const auto at = view_->wheelCell().value_or(std::pair{term.cursor().row, term.cursor().col});
    const int row = std::clamp(at.first, 0, term.rows() - 1);
    const int col = std::clamp(at.second, 0, term.cols() - 1);
    term.mouseMove(row, col, VTERM_MOD_NONE);
    term.mouseButton(AlternateScroll::wheelButton(delta), true, VTERM_MOD_NONE);
  } else if (term.alternateScreen()) {
    const std::string bytes = AlternateScroll::arrowBytes(delta, term.applicationCursor());
    if (!bytes.empty()) writeToPty(bytes);
  }
}

bool ShellSession::terminalFocused() const { return host().hasWindow() && host().terminalHasFocus(); }
bool ShellSession::windowIsKey() const { return host().hasWindow() && host().windowIsKey(); }

// Entering pass-through gives a focused pane the keyboard, so that the program can be used at
// once. In direct typing the idle return is stopped while a program runs and started again at the
// prompt; an unchanged mode leaves the timer alone.
void ShellSession::applyMode(TerminalForegroundMode mode) {
  if (foreground_ == mode) return;
  foreground_ = mode;
  Q_EMIT foregroundChanged();
  if (mode == TerminalForegroundMode::passthrough && isFocused_) focusTerminal();
  if (!prefersTerminalInput_) return;
  if (mode == TerminalForegroundMode::passthrough)
    cancelIdleReturn();
  else
    armIdleReturnIfAppropriate();
}

void ShellSession::reconcileTick() {
  refreshProgramInput();
  // A full-screen program means pass-through whether or not marks arrive. The way back to the
  // prompt is taken here only for a shell that has sent none; with marks, the next prompt or
  // finish mark does it, and forcing it here would end pass-through while an ordinary command is
  // still running.
  if (terminal().terminal().alternateScreen())
    applyMode(TerminalForegroundMode::passthrough);
  else if (!sawShellIntegration_)
    applyMode(TerminalForegroundMode::prompt);
}

}  // namespace korvex
