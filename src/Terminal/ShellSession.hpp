#pragma once
// The shell of one pane: started on a pty with its integration script,
// followed command by command through the script's nonce-authenticated marks
// (start, finish and exit status, captured output, directory and branch),
// and the rules that decide whether keys and lines go to the terminal or the
// input line, and whether a line may be written to the shell now.
//
// Confined to the main thread. Everything posted or run elsewhere (mark
// handling, git lookups, timers) holds the session weakly.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "KorvexCore/BufferSearch.hpp"
#include "KorvexCore/CommandMarks.hpp"
#include "KorvexSafety/Gate/VettedCommand.hpp"
#include "Platform/Concurrency.hpp"
#include "Terminal/CommandMarkToken.hpp"
#include "Terminal/KeyRouting.hpp"
#include "Terminal/LineDiscipline.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/PromptReadiness.hpp"
#include "Terminal/ShellIntegration.hpp"
#include "Terminal/ShellMarks.hpp"
#include "Terminal/ShellSessionView.hpp"
#include "Terminal/TerminalForegroundMode.hpp"
#include "Terminal/TerminalInput.hpp"
#include "Terminal/UnsentTextRemedy.hpp"

namespace korvex {

class ShellSession final : public QObject, private TerminalProcessDelegate {
  Q_OBJECT

 public:
  using KeyPress = korvex::KeyPress;

  // The settings at creation are kept; nothing starts before `startIfNeeded`.
  // Without a view, the program's terminal widget is made.
  ShellSession(MainQueue& main, const TerminalConfiguration& config, std::optional<std::string> initialDirectory,
               QObject* parent = nullptr);
  ShellSession(MainQueue& main, TerminalConfiguration config, std::optional<std::string> initialDirectory,
               std::unique_ptr<ShellSessionView> view, QObject* parent = nullptr);
  ~ShellSession() override;

  // --- Lifecycle ---
  void startIfNeeded();
  void activate();
  void deactivate();
  void resignTerminalFocusIfOwned();
  void focusTerminal();
  void shutdown();
  // Replaces the view's own window (tests).
  void setHost(ShellSessionHost* host) { host_ = host; }
  // Font size and theme; the stored settings do not change.
  void applyAppearance(const TerminalConfiguration& config);
  const TerminalConfiguration& config() const { return config_; }

  // --- Published state ---
  TerminalForegroundMode foreground() const { return foreground_; }
  const std::optional<std::string>& currentDirectory() const { return currentDirectory_; }
  const std::optional<std::string>& gitBranch() const { return gitBranch_; }
  std::optional<std::int32_t> lastExitCode() const { return lastExitCode_; }
  const std::optional<std::string>& lastCommandOutput() const { return lastCommandOutput_; }
  bool prefersTerminalInput() const { return prefersTerminalInput_; }

  KorvexTerminalView& terminalView() { return view_->widget(); }
  ShellSessionView& view() { return *view_; }
  ProcessTerminal& terminal() { return view_->processTerminal(); }
  const ProcessTerminal& terminal() const { return view_->processTerminal(); }
  const std::string& integrationNonce() const { return integrationNonce_; }
  bool isFocused() const { return isFocused_; }
  bool hasAuthenticatedIntegration() const { return hasAuthenticatedIntegration_; }
  bool keyMonitorInstalled() const { return view_->keyMonitorInstalled(); }
  bool shellExited() const { return shellExited_; }
  ShellIntegration::Shim shim() const { return shim_; }
  const std::optional<std::string>& lastSubmittedCommand() const { return lastSubmittedCommand_; }
  std::optional<double> lastCommandDuration() const { return lastCommandDuration_; }
  const std::string& lastCommandOutputRaw() const { return lastCommandOutputRaw_; }
  std::optional<std::chrono::system_clock::time_point> commandStartedAt() const { return commandStartedAt_; }
  const CommandMarks& commandMarks() const { return commandMarks_; }
  // Why the shell runs without integration, when it does.
  const std::optional<std::string>& integrationFailure() const { return integrationFailure_; }

  // --- Marks, commands and output ---
  static MarkOutcome classifyMark(std::string_view payload, std::string_view nonce) {
    return shell_marks::classifyMark(payload, nonce);
  }
  static bool constantTimeEquals(std::string_view a, std::string_view b) {
    return shell_marks::constantTimeEquals(a, b);
  }
  static std::optional<std::string> localPath(const std::optional<std::string>& osc7) {
    return shell_marks::localPathFromOsc7(osc7);
  }
  void handleSemanticMark(const std::string& payload);
  std::vector<std::string> printedMarksNotHandledNewestFirst() const;
  void run(const VettedCommand& command);
  void jumpToPreviousCommand();
  void jumpToNextCommand();
  std::vector<BufferSearch::Match> searchBuffer(const std::string& query) const;

  // --- Typing, mode and readiness ---
  PromptReadiness promptReadiness() const;
  // Bytes the shell's line editor will read before a line written now: text
  // left on the prompt line, or keys typed ahead while the shell was busy.
  // A line written behind them would run joined to them.
  bool writtenLineWouldJoinOtherInput() const;
  // The shell's prompt line holds text typed into the pane and not sent.
  bool commandLineHoldsTypedText() const;
  UnsentTextRemedy unsentTextRemedy() const;
  // A command started and no prompt has come since: a line from the input
  // line is that program's input, not a command.
  bool programIsReading() const;
  // While a program reads, the pty collects lines without echoing them: a
  // password prompt.
  bool programHidesInput() const { return programHidesInput_; }
  // Writes `text` to the running program as typed, then Return; nothing is
  // kept of it. False, with nothing sent, when the pty collects lines and one
  // is longer than its line buffer holds (the kernel would cut it).
  bool sendToProgram(std::string_view text);
  static constexpr std::size_t collectedLineLimit = 4095;
  void noteInputSent(TerminalInput input);
  void interrupt();
  void enterDirectTyping();
  void exitDirectTyping();
  void cancelIdleReturn();
  // True when the key was consumed (handed to the input line).
  bool handleKeyDown(const KeyPress& key);
  bool handlePaste(const std::string& text);
  bool handleInsertText(const std::string& text);
  void handleTerminalClick();
  void handleScroll(double delta);

  // --- Callbacks (main thread) ---
  std::function<void(const std::string&)> onInterceptedText;
  std::function<void()> onFocusRequested;
  std::function<void()> onDirectoryChanged;
  std::function<void(std::int32_t, std::optional<std::int64_t>)> onCommandFinished;
  std::function<void(const std::optional<CommandMarkToken>&)> onCommandStart;
  std::function<void()> onDirectTypingBegan;
  std::function<void()> onDirectTypingEnded;
  std::function<void()> onWrittenLineRefused;
  std::function<void()> onWillShutdown;

  // --- Substitution points (tests) ---
  std::chrono::duration<double> printedOutputWait{0.05};
  std::chrono::duration<double> idleReturnInterval{KeyRouting::idleReturnSeconds};
  std::function<bool(std::chrono::duration<double>)> printedOutputSettler;
  std::function<void(const std::string&)> handledMarkObserver;
  std::function<std::optional<LineDiscipline>()> lineDisciplineProvider;
  std::function<std::vector<std::string>()> unhandledMarksProvider;
  std::function<std::optional<bool>()> inputHiddenProvider;

  // One reconcile step, as the 0.2 s timer runs it.
  void reconcileTick();

 signals:
  void foregroundChanged();
  void shellExitedChanged();
  void currentDirectoryChanged();
  void gitBranchChanged();
  void lastExitCodeChanged();
  void lastCommandOutputChanged();
  void prefersTerminalInputChanged();
  // A resize laid the buffer's lines out anew: line numbers kept from
  // before (search results) are stale.
  void linesReflowedChanged();
  // `programIsReading` or `programHidesInput` changed.
  void programInputChanged();

 private:
  enum class KeystrokeReader { runningCommand, unhandledAnswer, typeahead };
  struct FishLineEditor {
    enum class Kind { beforeDraw, inDraw, elsewhere, reading };
    Kind kind = Kind::elsewhere;
    int remaining = 0;
    friend bool operator==(const FishLineEditor&, const FishLineEditor&) = default;
  };

  // The view's process delegate.
  void sizeChanged(TerminalView&, int, int) override {}
  void setTerminalTitle(TerminalView& source, const std::string& title) override;
  void hostCurrentDirectoryUpdate(TerminalView& source, const std::optional<std::string>& directory) override;
  void processTerminated(TerminalView& source, std::optional<int> exitCode) override;

  ShellSessionHost& host() const;
  void receiveMark(std::string_view bytes);
  void linesReflowed(const LineRemap& remap);
  int reflowObserver_ = 0;
  void handleDirectory(const std::optional<std::string>& text);
  void updateGitBranch(const std::optional<std::string>& directory);
  void handleProcessExit(std::optional<int> code);
  void captureLastOutput();
  void notePromptMarkFromFish(const std::string& payload);
  void settleOnFinish();
  void settlePromptInput();
  void applyMode(TerminalForegroundMode mode);
  void refreshProgramInput();
  void armIdleReturnIfAppropriate();
  void setPrefersTerminalInput(bool on);
  KeystrokeReader keystrokeReader(const LineDiscipline& discipline);
  void noteInput(TerminalInput input, bool loneEscape);
  bool waitForPrintedOutput();
  bool terminalFocused() const;
  bool windowIsKey() const;
  void writeToPty(std::string_view bytes);
  void jumpToLine(std::optional<std::int64_t> line);

  MainQueue& main_;
  TerminalConfiguration config_;
  std::string shellPath_;  // the configured shell, or what stands in for a missing default
  std::unique_ptr<ShellSessionView> view_;
  ShellSessionHost* host_ = nullptr;
  std::shared_ptr<ShellSession*> self_;

  TerminalForegroundMode foreground_ = TerminalForegroundMode::prompt;
  std::optional<std::string> currentDirectory_;
  std::optional<std::string> gitBranch_;
  std::optional<std::int32_t> lastExitCode_;
  std::optional<std::chrono::system_clock::time_point> commandStartedAt_;
  std::optional<std::chrono::steady_clock::time_point> commandStartedSteady_;
  std::optional<double> lastCommandDuration_;
  std::optional<std::string> lastSubmittedCommand_;
  CommandMarks commandMarks_{500};
  std::optional<std::string> lastCommandOutput_;
  std::string lastCommandOutputRaw_;
  std::optional<std::int64_t> outputStartRow_;
  std::optional<std::int64_t> outputStartTop_;
  std::optional<std::string> initialDirectory_;
  bool started_ = false;
  bool sawShellIntegration_ = false;
  std::string integrationNonce_;
  bool hasAuthenticatedIntegration_ = false;
  QTimer* reconcileTimer_ = nullptr;
  QTimer* idleReturnTimer_ = nullptr;
  std::uint64_t idleReturnGeneration_ = 0;
  bool isFocused_ = true;
  bool prefersTerminalInput_ = false;
  bool terminalLineDirty_ = false;
  ShellIntegration::Shim shim_ = ShellIntegration::Shim::none;
  bool commandRunning_ = false;
  bool lineAwaitingShell_ = false;
  bool promptHasUnsentText_ = false;
  // The one key the pane was sent since the line was clean is an Escape.
  bool lineHoldsLoneEscape_ = false;
  std::optional<TerminalInput> inputSinceAnswer_;
  bool inputTypedAhead_ = false;
  bool shellExited_ = false;
  bool programWasReading_ = false;
  bool programHidesInput_ = false;
  std::vector<TerminalInput> inputAfterUnhandledAnswer_;
  FishLineEditor fishLineEditor_;
  bool fishEndsItsDrawsWithB_ = false;
  int fishRedrawsOfWrittenLine_ = 0;
  bool fishWrittenLineAtCleanPrompt_ = false;
  bool keysTypedWhileCommandRan_ = false;
  // Every key counted as typed ahead was sent while a command ran: that
  // command may have read them (read, rm -i), so the shell's report of its
  // new line decides whether they wait there.
  bool typedAheadOnlyWhileCommandRan_ = false;
  // Lines written by `run` that the shell has not started: bytes waiting at
  // a new line are the application's own while any is queued.
  int linesWrittenNotStarted_ = 0;
  bool unsentOnlyFromWaitingKeys_ = false;
  bool waitingKeysReportedSincePromptInput_ = false;
  bool fishWrittenLineInterrupted_ = false;
  // Where the cursor was when a mark was parsed: handling runs after the
  // whole read was parsed, when a fast command's output, its finish and the
  // next prompt may all be on the screen already.
  struct MarkPosition {
    int cursorRow = 0;
    std::int64_t top = 0;
    int cursorColumn = 0;
  };
  // A mark parsed and not handled yet. Marks without the nonce are not kept:
  // one entry stands for a run of them, for the one thing they do (clear
  // `terminalLineDirty_`), so that a flood of forged marks costs nothing.
  struct ParsedMark {
    std::string payload;
    MarkPosition position;
    bool forged = false;
  };
  std::deque<ParsedMark> marksParsedNotHandled_;
  bool markBatchPosted_ = false;
  void handleParsedMarks();
  std::optional<MarkPosition> handlingPosition_;
  MarkPosition currentPosition() const;
  std::optional<std::string> integrationFailure_;
  // Last: its destructor finishes queued lookups, which post to `main_`.
  std::unique_ptr<SerialQueue> gitQueue_;
};

}  // namespace korvex
