#pragma once
// The controller behind one pane's input line. It takes what is typed or
// accepted, dispatches the slash commands, sends shell commands through the
// gate to the pane's shell (a confirmation waits for the user's answer, bound
// to its id), and reports through one notice slot and the offer chips. Every
// observable field announces its change through a signal; the bar, the
// chrome and the badges only read and call back. Main thread only.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AI/AIAssist.hpp"
#include "AI/ContextPreview.hpp"
#include "AI/FixShare.hpp"
#include "AI/RollbackPlanner.hpp"
#include "Command/Agent/AgentPendingWrite.hpp"
#include "Command/History/HistoryEntry.hpp"
#include "Input/CommandClassifier.hpp"
#include "Input/CommandCompleter.hpp"
#include "Input/HistorySuggester.hpp"
#include "Input/NoticeHistory.hpp"
#include "Input/RequestStop.hpp"
#include "KorvexCore/AgentFileWriteCommit.hpp"
#include "KorvexCore/POSIXFileWriteIO.hpp"
#include "KorvexCore/ProactiveDiagnosis.hpp"
#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "KorvexSafety/Gate/DryRunPreview.hpp"
#include "KorvexSafety/Gate/GateDecision.hpp"
#include "Platform/Clipboard.hpp"
#include "Platform/Uuid.hpp"
#include "Security/LinkPolicy.hpp"
#include "Security/NoticeKind.hpp"
#include "Terminal/CommandMarkToken.hpp"
#include "Terminal/PromptReadiness.hpp"
#include "Terminal/UnsentTextRemedy.hpp"

namespace korvex {

class AITranslator;
class AgentDiskWork;
class AgentRunDriver;
class AppDefaults;
class CommandPipeline;
class LinkOpening;
class MainQueue;
class RunbookDriver;
class ThreadCoordinator;
struct AgentEffect;
struct AgentEvent;
struct AgentRun;
struct AgentStepSidecar;
struct AssistThread;
struct RunbookEvent;
struct RunbookRun;

class InputModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* suggestionsEnabledKey = "korvex.autosuggest.enabled";
  static constexpr const char* chipExplainerShownKey = "korvex.chipExplainerShown";

  enum class Phase { idle, translating, proposal };

  struct Notice {
    using Kind = NoticeKind;
    enum class Action { setUpAI };
    static std::string label(Action) { return "Set Up AI…"; }

    Uuid id = Uuid::random();
    Kind kind = Kind::info;
    std::string text;
    std::optional<Action> action;
    bool transient = false;

    Notice(Kind kind, std::string text, std::optional<Action> action, bool transient)
        : kind(kind), text(std::move(text)), action(action), transient(transient) {}
    friend bool operator==(const Notice&, const Notice&) = default;
  };

  enum class TranslateReason { notACommand, ranButNotFound, cannotTell };
  static std::string claim(TranslateReason reason);
  static std::string actionTitle(TranslateReason reason);

  struct CommandOffer {
    struct ProactiveFix {
      std::int32_t exitCode = 0;
      std::optional<std::string> label;
      std::optional<std::string> readyCommand;
      friend bool operator==(const ProactiveFix&, const ProactiveFix&) = default;
    };
    struct Translate {
      std::string original;
      TranslateReason reason = TranslateReason::notACommand;
      // The command a translation nobody asked for came back with; it waits
      // here until the user takes it on an empty line.
      std::optional<std::string> proposed;
      friend bool operator==(const Translate&, const Translate&) = default;
    };
    struct SaveRunbook {
      std::vector<std::string> commands;
      friend bool operator==(const SaveRunbook&, const SaveRunbook&) = default;
    };
    struct ThreadContinue {
      std::string copy;
      std::optional<std::string> escalateCopy;
      friend bool operator==(const ThreadContinue&, const ThreadContinue&) = default;
    };
    struct ThreadEscalate {
      std::string copy;
      friend bool operator==(const ThreadEscalate&, const ThreadEscalate&) = default;
    };
    struct Fix {
      friend bool operator==(const Fix&, const Fix&) = default;
    };
    struct ExplainOutput {
      friend bool operator==(const ExplainOutput&, const ExplainOutput&) = default;
    };
    std::variant<ProactiveFix, Translate, SaveRunbook, ThreadContinue, ThreadEscalate, Fix, ExplainOutput> value;
    friend bool operator==(const CommandOffer&, const CommandOffer&) = default;
  };

  struct ConfirmationOrigin {
    struct AgentStep {
      Uuid runID;
      std::int64_t stepIndex = 0;
      friend bool operator==(const AgentStep&, const AgentStep&) = default;
    };
    struct RunbookStep {
      Uuid runID;
      std::int64_t stepIndex = 0;
      friend bool operator==(const RunbookStep&, const RunbookStep&) = default;
    };
    struct User {
      friend bool operator==(const User&, const User&) = default;
    };
    std::variant<AgentStep, RunbookStep, User> value;
    friend bool operator==(const ConfirmationOrigin&, const ConfirmationOrigin&) = default;
  };

  struct PendingConfirmation {
    Uuid id = Uuid::random();
    VettedCommand vetted;
    std::string displayCommand;
    std::string warning;
    std::optional<std::string> suggestion;
    bool translated = false;
    std::optional<std::string> originalInput;
    bool typedLiterally = false;
    bool readsLikeEnglish = false;
    ConfirmationOrigin origin;
    friend bool operator==(const PendingConfirmation&, const PendingConfirmation&) = default;
  };

  struct PendingFileWriteConfirmation {
    Uuid id = Uuid::random();
    std::string warning;
    std::string displayPath;
    ConfirmationOrigin origin;
    std::string absolutePath;
    friend bool operator==(const PendingFileWriteConfirmation&, const PendingFileWriteConfirmation&) = default;
  };

  enum class GateForecast { runs, confirms, blocked };
  enum class GateRunResult { ran, pendingConfirm, notRun };
  static bool didExecute(GateRunResult r) { return r == GateRunResult::ran; }

  using FixShare = korvex::FixShare;

  struct AssistContexts {
    AIAssist::Context focal;
    std::optional<AIAssist::Context> cloudCapped;
  };

  // What the session hands in: read whenever the model needs them, so that a
  // shell that went away answers through them (unauthenticated, no output,
  // busy).
  struct Providers {
    std::function<std::vector<std::string>()> recentCommands;  // newest first
    std::function<std::optional<std::string>()> cwd;
    std::function<std::vector<HistoryEntry>()> historyEntries;  // oldest first
    std::function<bool()> integrationAuthenticated;
    std::function<std::string()> agentRawOutput;
    std::function<PromptReadiness()> terminalReadiness;
    // Text on the shell's line, or keys typed ahead, that a line written now
    // would run joined to.
    std::function<bool()> terminalLineHoldsOtherInput;
    // The session's focal context and its cloud-capped copy, once a command
    // has finished.
    std::function<std::optional<AssistContexts>()> assistContext;
    // Writes a line to the program running in the pane, as typed, then
    // Return; false when it cannot go whole (nothing was sent).
    std::function<bool(const std::string&)> sendToProgram;
  };

  // The alert's presentation switch: dismissing it cancels exactly the
  // confirmation it showed, and nothing once that one was answered.
  struct AlertBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
  };

  InputModel(CommandPipeline& pipeline, CommandClassifier classifier, AITranslator* translator, AIAssist* assist,
             Providers providers, SecurityLog* securityLog, std::optional<Uuid> sessionID, QObject* parent = nullptr);
  ~InputModel() override;

  // --- Observable state ---
  const std::string& input() const { return input_; }
  // A command handed back to the bar as an editable proposal, never run;
  // one the model wrote stays its.
  void loadCommand(const std::string& command, bool aiAuthored = false);
  void setInput(std::string text);
  // The user's own edit of the bar's text (typing, pasting, deleting). An
  // answer still streaming stops writing; text a model wrote stays the
  // model's through every edit until the line is emptied.
  void editInput(std::string text);
  const std::optional<HistorySuggester::Suggestion>& ghost() const { return ghost_; }
  bool ghostAsksTheAI() const { return ghostAsksTheAI_; }
  bool inputFocusRequest() const { return inputFocusRequest_; }
  void setInputFocusRequest(bool on);
  Phase phase() const { return phase_; }
  void setPhase(Phase phase);
  const std::optional<RiskAssessment>& proposalRisk() const { return proposalRisk_; }
  const std::optional<FixShare>& activeFix() const { return activeFix_; }
  const std::optional<Notice>& notice() const { return notice_; }
  void setNotice(std::optional<Notice> notice);
  const NoticeHistory& noticeHistory() const { return noticeHistory_; }
  const std::optional<PendingConfirmation>& pendingConfirmation() const { return pendingConfirmation_; }
  const std::optional<PendingFileWriteConfirmation>& pendingFileWriteConfirmation() const {
    return pendingFileWriteConfirmation_;
  }
  const std::optional<CommandOffer>& offer() const { return offer_; }
  void setOffer(std::optional<CommandOffer> offer);
  const std::optional<std::string>& reinterpretOffer() const { return reinterpretOffer_; }
  void setReinterpretOffer(std::optional<std::string> line);
  bool isDryRun() const { return isDryRun_; }
  void setDryRun(bool on);
  const std::optional<LinkPolicy::OpenPlan>& pendingLinkOpen() const { return pendingLinkOpen_; }
  bool chipExplainerVisible() const { return chipExplainerVisible_; }
  bool hasSuggestion() const { return offer_.has_value() || reinterpretOffer_.has_value(); }
  std::int64_t proposalGeneration() const { return proposalGeneration_; }
  std::int64_t proactiveGeneration() const { return proactiveGeneration_; }
  bool isRecalling() const { return isRecalling_; }
  bool editedSinceRecall() const { return editedSinceRecall_; }
  std::optional<std::int64_t> historyCursor() const { return historyCursor_; }
  // Who reads what the line sends: the shell at its prompt, or a program the
  // shell runs (a command started and no prompt since), maybe with echo off.
  enum class ProgramInput { none, reading, secret };
  ProgramInput programInput() const { return programInput_; }
  void setProgramInput(ProgramInput mode);
  static ProgramInput programInputFor(bool programReads, bool echoOff) {
    return !programReads ? ProgramInput::none : echoOff ? ProgramInput::secret : ProgramInput::reading;
  }
  static constexpr const char* secretPlaceholder =
      "The program may be asking for a secret \u2014 typing is hidden, Return sends it, nothing is kept";
  static constexpr const char* programInputPlaceholder = "Input for the running program \u2014 Return sends it";
  static constexpr const char* secretNotice =
      "The program in this pane turned its echo off: it may be asking for a secret. What you type here is "
      "hidden, goes only to that program, and is kept nowhere.";
  static constexpr const char* programLineTooLongNotice =
      "Not sent \u2014 the program reads whole lines, and this one is longer than its terminal takes at once "
      "(4,095 bytes). Nothing was cut or sent.";
  static constexpr const char* commandKeptFromProgramNotice =
      "Not sent \u2014 a program is running in this pane, and a command is never typed into it. Press Return "
      "again once the prompt is back.";
  UnsentTextRemedy unsentTextRemedy() const {
    return unsentTextRemedyProvider ? unsentTextRemedyProvider() : UnsentTextRemedy::interrupt;
  }

  // --- Wired after construction ---
  std::function<UnsentTextRemedy()> unsentTextRemedyProvider;
  std::function<void(std::int64_t)> onSaveLastAsRunbook;
  std::function<void(const FixShare&)> onSaveFixAsRunbook;
  std::function<void(const std::vector<std::string>&)> onSaveCommandsAsRunbook;
  std::function<bool()> providerIsCLI;
  std::function<void()> onSetUpAI;
  // Where the suggestion switch and the explainer's shown-once flag live; the
  // shared store unless replaced.
  AppDefaults* suggestionDefaults = nullptr;
  AppDefaults* chipExplainerDefaults = nullptr;
  AppDefaults* dismissedSuggestionsDefaults = nullptr;
  CommandCompleter completer;
  LinkOpening* linkOpener = nullptr;

  // --- Submit and slash commands ---
  void submit();
  void cancel();
  void stopTranslation();
  void cancelProposalFlow();
  void cancelAmbientPrecompute();
  void interrupt();
  void requestInputFocus() { setInputFocusRequest(true); }
  void linkActivated(const std::string& raw, const LinkPolicy::Verdict& verdict);
  // Direct typing into the terminal began, or the user came back to the input
  // line: they steer an agent run, and there is none to steer without one.
  void agentDirectTypingBegan();
  void agentDirectTypingEnded() { agentFocusReturned(); }
  void agentFocusReturned();
  void requestFix(const std::optional<std::string>& followUp);
  void requestExplain(std::optional<std::string> text);
  void requestFixFromAffordance() { requestFix(std::nullopt); }
  void requestExplainFromAffordance() { requestExplain(std::nullopt); }
  void saveFixAsRunbook(const FixShare& share);
  void saveFixAsRunbook();
  static std::string firstToken(std::string_view line);
  static std::optional<std::int64_t> parseSaveLast(std::string_view argument);

  // --- Input editing ---
  bool recallPrevious();
  bool recallNext();
  bool complete();
  void refreshGhost();
  void workingDirectoryChanged() { refreshGhost(); }
  void suggestionsSettingChanged() { refreshGhost(); }
  void recomputeGhostAsksTheAI();
  bool acceptGhost(const std::optional<std::string>& displaying);
  void dismissGhost();
  void historyCleared() { dismissGhost(); }

  // --- Notices and the chip explainer ---
  void performNoticeAction();
  void dismissNotice() { setNotice(std::nullopt); }
  void acknowledgeChipExplainer();

  // --- Gate and run ---
  GateRunResult gateAndRun(const std::string& command, bool translated, std::optional<std::string> originalInput,
                           bool typedLiterally, bool readsLikeEnglish, bool enforced);
  void logDecision(const std::string& command, SecurityLog::Decision decision, bool translated);
  // The lines of a text that hold something to run (a pasted text may hold several).
  static std::int64_t commandLineCount(std::string_view text);
  // The warning shown when a line was kept from a shell whose line holds
  // other text.
  static std::string unsentTextNotice(UnsentTextRemedy remedy);
  // "⛔️ Blocked: " with the gate's reason and its safer form.
  static std::string gateBlockedText(const GateDecision::Block& block);
  void clearBarAfterUsersCommand();
  void reset();
  void recomputeProposalRisk();
  std::optional<GateForecast> proposalGateForecast() const;
  RiskAssessment assess(const std::string& command) const;
  RiskAssessment::Tier assessTier(const std::string& command) const { return assess(command).tier; }

  // --- Confirmations ---
  AlertBinding confirmationAlertIsPresented();
  AlertBinding fileWriteConfirmationAlertIsPresented();
  void confirmPending(const Uuid& id);
  void cancelPending(const Uuid& id);
  void useSaferAlternative(const Uuid& id);
  void confirmPendingFileWrite(const Uuid& id);
  void cancelPendingFileWrite(const Uuid& id);
  void confirmLinkOpen();
  void clearPendingLinkOpen() {
    if (!pendingLinkOpen_) return;
    pendingLinkOpen_.reset();
    emit pendingLinkOpenChanged();
  }

  // --- Agent file writes ---
  // The write a run holds on its card, with what the commit needs of the run.
  struct AgentWriteUnderReview {
    AgentPendingWrite pending;
    std::string runRoot;
    std::optional<RiskAssessment::Tier> tier;  // the run's current tier
  };
  // What the agent driver answers and is told. Unset: no run holds a write.
  struct AgentWriteHooks {
    std::function<std::optional<AgentWriteUnderReview>(const ConfirmationOrigin&)> underReview;
    // The commit's answer for the run holding the write.
    std::function<void(const AgentFileWriteCommit::Outcome&, const AgentPendingWrite&)> settled;
    // A fresh offer after the file changed under its card (possibly a refusal).
    std::function<void(const AgentPendingWrite&)> reoffered;
    // The step goes back on its card: a declined confirmation, or one that
    // must wait for another dialog.
    std::function<void()> returnedToCard;
  };
  AgentWriteHooks agentWrites;
  // Every file access of agent writes goes through it; the disk worker takes
  // the one set when it starts.
  std::shared_ptr<const AgentFileWriteIO> fileWriteIO = std::make_shared<POSIXFileWriteIO>();
  // Starts the worker that agent disk work runs on; answers return through
  // `main`. Without it nothing is written.
  void useAgentDiskWork(MainQueue& main);
  AgentDiskWork* agentDiskWork() const;
  // Commits an approved write on the worker; the outcome lands on the main
  // thread as a notice, a security-log record and the run's hook.
  void applyApprovedFileWrite(const AgentWriteUnderReview& held, const ConfirmationOrigin& origin,
                              std::optional<std::string> confirmedWarning);

  // --- Rollback advice and backup-then-run ---
  // A user's confirmation answered with "back up first": the backup's history
  // entry is the only exit that may release the original command.
  struct PendingBackupThenRun {
    PendingConfirmation original;
    std::string backupCommand;
    std::int64_t backupEntryID = 0;
  };
  // For a destructive or irreversible proposal, advice that carries a command.
  std::optional<RollbackPlan> proposalRollback() const;
  std::optional<std::string> backupThenRunCommand() const;
  std::optional<std::string> backupThenRunCommand(const PendingConfirmation& pending) const;
  void backupThenRunPending(const Uuid& id);
  // Gives up waiting for the backup's exit; the original returns to the bar.
  void cancelBackupThenRun();
  bool backupThenRunInFlight() const { return pendingBackupThenRun_.has_value(); }
  const std::optional<PendingBackupThenRun>& pendingBackupThenRun() const { return pendingBackupThenRun_; }
  // Whether an agent or runbook run is under way; none unless wired.
  std::function<bool()> agentRunActive;
  std::function<bool()> runbookRunActive;

  // --- Dry-run preview ---
  // What the proposal would do: its own dry-run form, or the paths it would
  // touch. A listing is read on a worker; a result whose proposal has since
  // changed is dropped.
  struct ProposalPreview {
    struct DryRunCommand {
      std::string command;
      friend bool operator==(const DryRunCommand&, const DryRunCommand&) = default;
    };
    std::variant<DryRunCommand, DryRunPreview::BlastRadius> value;
    friend bool operator==(const ProposalPreview&, const ProposalPreview&) = default;
  };
  static constexpr std::size_t previewPathLimit = 1000;
  bool canPreviewProposal() const;
  void previewProposal();
  void dismissProposalPreview();
  void loadDryRunVariant();
  const std::optional<ProposalPreview>& proposalPreview() const { return proposalPreview_; }
  // A listing is being read for the proposal.
  bool isPreviewing() const { return previewInFlight_ != nullptr; }
  // The session's view of the file system (a substitute in tests).
  std::shared_ptr<const PreviewFileSystem> previewFileSystem = std::make_shared<DefaultPreviewFileSystem>();
  // Puts the rollback advice's command on the clipboard; nothing without one.
  void copyProposalRollback();
  Clipboard* clipboard = nullptr;

  // --- Help with a proposal ---
  void applyProposalSaferAlternative();
  // Streams a plain-language explanation of the proposal. The text belongs to
  // the proposal it explains: once the bar says something else it is gone,
  // and chunks still arriving for the old text are dropped.
  void explainProposal();
  std::optional<std::string> proposalExplanation() const;
  bool isExplaining() const { return isExplaining_; }

  // --- Output explanation ---
  struct OutputExplanation {
    std::string title;
    std::string text;
    bool isStreaming = false;
    bool detailed = false;
    friend bool operator==(const OutputExplanation&, const OutputExplanation&) = default;
  };
  const std::optional<OutputExplanation>& outputExplanation() const { return outputExplanation_; }
  void closeOutputExplanation();
  void requestExplainMore();
  bool canExplainMore() const {
    return lastExplainBuilder_ && (!outputExplanation_ || !outputExplanation_->isStreaming);
  }
  const std::optional<ContextPreview>& contextPreview() const { return contextPreview_; }

  // --- Proactive diagnosis ---
  // A failure no driver took gets a chip naming its kind; on a route that
  // stays on this computer a fix is prepared in the background.
  void offerProactiveDiagnosis(std::int32_t exitCode, const std::optional<std::string>& attributedCommand);
  const std::optional<FixShare>& precomputedFix() const { return precomputedFix_; }
  bool precomputeInFlight() const { return precomputeInFlight_ && *precomputeInFlight_; }
  // Replacements of the locality check and of the model call (tests).
  std::function<bool()> precomputeProviderIsLocal;
  std::function<std::optional<AIAssist::Outcome>(const AIAssist::Context&)> precomputeFixRunner;

  // --- Command lifecycle hooks ---
  void noteCommandFinished(std::int32_t exitCode, std::optional<std::int64_t> seq);
  void noteCommandStarted(const std::optional<CommandMarkToken>& token);
  void noteWrittenLineRefused();

  // --- Translation to a proposal ---
  static constexpr const char* proposalLabel = "Proposed — Enter to run, edit to change, Esc to discard.";
  static constexpr const char* fixProposalLabel = "Proposed fix — Enter to run, edit to change, Esc to discard.";
  // Starts turning a plain-language request into a proposal; a new start
  // supersedes a run still in flight.
  void startTranslateFlow(const std::string& request, bool remembersRequest);
  void appendIntercepted(const std::string& text);
  void loadSampleAndRun(const std::string& line);
  // --- Fix threads and escalation ---
  static constexpr const char* cloudConsentGivenKey = "korvex.cloudConsentGiven";
  // The session's coordinator; setting it installs the model's callbacks.
  void setThreadCoordinator(ThreadCoordinator* coordinator);
  ThreadCoordinator* threadCoordinator() const { return threadCoordinator_; }
  // True when the typed line went to the open thread.
  bool handleThreadModeSubmit();
  void submitThreadReply(const std::string& text);
  void dismissThread();
  bool escalationNeedsCloudConsent() const;
  void runEscalateAccept();
  const std::optional<FixShare>& lastFix() const { return lastFix_; }
  // Asks the user for cloud consent, then calls its argument on a yes.
  std::function<void(std::function<void()>)> presentEscalationConsent;
  AppDefaults* cloudConsentDefaults = nullptr;

  // --- Offers ---
  void dismissOffer();
  void dropProactiveChip();
  void acceptProactiveFix();
  void acceptTranslateOffer();
  void acceptReinterpretOffer();
  void acceptThreadContinue();
  void acceptThreadEscalate();
  void acceptSaveRunbook();
  void dismissSaveRunbook();

  // --- Agent runs ---
  // At most one run per pane; the reducer decides every change, the model's
  // agent driver carries out its effects and feeds back the answers.
  const std::optional<AgentRun>& agentRun() const;
  void startAgentRun(const std::string& task, bool stepThrough);
  // Prefix of the audit record of a step whose line the shell reported
  // differently from the approved one.
  static constexpr const char* lineDivergedAuditPrefix =
      "LINE DIVERGED (the shell's identity for the line differs; approved line): ";
  void applyAgent(const AgentEvent& event);
  void performAgentEffect(const AgentEffect& effect);
  // Stops a live run (recording the decline of a step under review); an
  // ended run stays visible until dismissed.
  void stopAgent();
  void dismissAgent();
  void approveAgentStep();
  void editAgentStep();
  void skipAgentStep();
  void setAgentTrust(bool on);
  void undoLastAgentStep();
  bool providerChangedNotice() const;
  bool interruptSentStillBusy() const;
  bool proposalIsAgentStep() const { return proposalIsAgentStep_; }
  const std::optional<AgentStepSidecar>& runningAgentStep() const;
  // Replacements of the model calls (tests); none in the application.
  std::function<std::optional<AgentPlan>(const std::string& task)> agentPlanRunner;
  std::function<std::optional<AIAssist::AgentOutcome>(const std::string& task,
                                                      const std::vector<AIAssist::AgentStep>& steps)>
      agentNextStepRunner;

  // --- Runbook runs ---
  // At most one run per pane, moved on only by its reducer; the model's
  // runbook driver feeds it the bar's buttons and the step's own exit, and
  // runs its effects.
  const std::optional<RunbookRun>& runbook() const;
  void startRunbook(const std::string& name, const std::vector<std::string>& commands, bool stepThrough,
                    bool autoRunDestructive);
  void confirmRunbookStep();
  void skipRunbookStep();
  void retryRunbookStep();
  void abortRunbook();
  void dismissRunbook();
  void applyRunbook(const RunbookEvent& event);

  // A replacement of the translation stream (tests); none in the application.
  std::function<TextStream(const std::string&)> translateStreamRunner;

 signals:
  void inputChanged();
  void ghostChanged();
  void inputFocusRequestChanged();
  void phaseChanged();
  void proposalRiskChanged();
  void noticeChanged();
  void noticeHistoryChanged();
  void pendingConfirmationChanged();
  void pendingFileWriteConfirmationChanged();
  void offerChanged();
  void reinterpretOfferChanged();
  void isDryRunChanged();
  void pendingLinkOpenChanged();
  void chipExplainerVisibleChanged();
  void pendingBackupThenRunChanged();
  void proposalExplanationChanged();
  void outputExplanationChanged();
  void contextPreviewChanged();
  void threadChanged();
  void activeFixChanged();
  void proposalPreviewChanged();
  void agentRunChanged();
  void runbookChanged();
  void programInputChanged();

 private:
  // The drivers carry out the runs' effects through the model's own state.
  friend class AgentRunDriver;
  friend class RunbookDriver;

  bool aConfirmationIsOpen() const {
    return pendingConfirmation_.has_value() || pendingFileWriteConfirmation_.has_value();
  }
  bool suggestionsEnabled() const;
  void showRecalled(const std::string& line);
  void setProposalRisk(std::optional<RiskAssessment> risk);
  void setActiveFix(std::optional<FixShare> fix);
  void setPendingConfirmation(std::optional<PendingConfirmation> pending);
  void setPendingFileWriteConfirmation(std::optional<PendingFileWriteConfirmation> pending);
  void setGhost(std::optional<HistorySuggester::Suggestion> ghost);
  void showChipExplainerUnlessAcknowledged();
  // Takes the confirmation with this id, or says that it is no longer open.
  std::optional<PendingConfirmation> takePending(const Uuid& id);
  std::optional<PendingFileWriteConfirmation> takePendingFileWrite(const Uuid& id);
  void runProposal();
  // True, with the notice said, when a line written now would join text
  // already waiting for the shell's line editor.
  bool refuseLineJoiningOtherInput();
  // True, with the notice said, when a program the shell runs would read a
  // line the user meant for the shell.
  bool refuseLineForRunningProgram();
  bool dispatchSlashCommand(const std::string& line);
  // A line for a program that reads: sent as typed, never classified, gated,
  // remembered or logged.
  void sendLineToProgram();

  // The bar's proposal is the agent's current step, or its undo.
  bool proposalIsAgentStep_ = false;
  bool proposalIsAgentUndo_ = false;
  AppDefaults& defaults(AppDefaults* chosen) const;

  CommandPipeline& pipeline_;
  CommandClassifier classifier_;
  AITranslator* translator_;
  AIAssist* assist_;
  Providers providers_;
  SecurityLog* securityLog_;
  std::optional<Uuid> sessionID_;

  std::string input_;
  ProgramInput programInput_ = ProgramInput::none;
  // The notice shown when the running command started: a passing one goes
  // when that command ends.
  std::optional<Uuid> noticeAtCommandStart_;
  bool isRecalling_ = false;
  bool editedSinceRecall_ = false;
  std::optional<HistorySuggester::Suggestion> ghost_;
  bool ghostAsksTheAI_ = false;
  bool inputFocusRequest_ = false;
  Phase phase_ = Phase::idle;
  std::optional<RiskAssessment> proposalRisk_;
  std::optional<FixShare> activeFix_;
  std::optional<Notice> notice_;
  NoticeHistory noticeHistory_;
  std::optional<PendingConfirmation> pendingConfirmation_;
  std::optional<PendingFileWriteConfirmation> pendingFileWriteConfirmation_;
  std::optional<CommandOffer> offer_;
  std::optional<std::string> reinterpretOffer_;
  bool isDryRun_ = false;
  std::optional<LinkPolicy::OpenPlan> pendingLinkOpen_;
  std::optional<std::int64_t> historyCursor_;
  std::string historyDraft_;
  std::optional<std::string> proposalOriginalInput_;
  bool proposalIsAIAuthored_ = false;
  std::optional<std::string> proposalPristineCommand_;
  std::optional<std::string> inFlightOrigin_;
  std::int64_t proactiveGeneration_ = 0;
  std::int64_t proposalGeneration_ = 0;
  // The translation, fix request or thread turn in flight.
  std::shared_ptr<RequestStop> proposalFlowStop_ = std::make_shared<RequestStop>();
  bool chipExplainerVisible_ = false;

  // Backup-then-run: true when this exit was the backup's own.
  bool advanceBackupThenRunIfRunning(std::int32_t exitCode, std::optional<std::int64_t> entryID);
  void setPendingBackupThenRun(std::optional<PendingBackupThenRun> pending);
  std::optional<PendingBackupThenRun> pendingBackupThenRun_;

  void clearProposalPreview();
  void setProposalPreview(std::optional<ProposalPreview> preview);
  std::optional<ProposalPreview> proposalPreview_;
  // The listing in flight: set to stop it when its proposal changes.
  std::shared_ptr<std::atomic<bool>> previewInFlight_;

  struct PendingThreadAttempt {
    std::string command;
    std::int64_t generation = 0;
  };
  void wireThreadCoordinator();
  void requestSingleFix(const AIAssist::Context& focal, const std::optional<std::string>& followUp);
  bool isThreadAttempt(const std::string& command) const;
  void noteThreadAttemptLaunched(const std::string& command);
  // A confirmed (or backed-up) command that ran: the thread's attempt when
  // it is the thread proposal that waited in the confirmation.
  void takeThreadAttemptCandidate(const std::string& ran);
  // True when the finish was the thread's attempt (the thread owns it).
  bool handFinishToThread(std::int32_t exitCode);
  void captureThreadContextPreview(const AssistThread& thread, const std::optional<EscalationLane>& lane);
  ThreadCoordinator* threadCoordinator_ = nullptr;
  std::optional<std::string> threadProposalPristine_;
  std::optional<PendingThreadAttempt> pendingThreadAttempt_;
  std::optional<std::string> threadAttemptCandidate_;
  std::optional<std::uint64_t> threadPhaseOwner_;
  std::optional<FixShare> lastFix_;

  void finishProposal(const std::string& command, const std::string& label,
                      const std::optional<std::string>& originalRequest);
  // Translates a line that exited 127 without writing to the bar: the answer
  // goes to the translate offer, if that offer still stands.
  void translateIntoOffer(const std::string& request);
  // The request as sent to the model: the text, then the pane's context.
  std::string translationRequest(const std::string& request, bool showsPreview);
  void translateFallback(std::int64_t generation, const std::string& request,
                         const std::optional<std::string>& original);

  void applyExplanationChunk(std::int64_t generation, std::optional<std::string> chunk);
  // Reads `stream` on a worker and hands each chunk, then none at its end,
  // to `apply` on the main thread while this model lives; with `failed`, a
  // stream that ends with an error calls it instead of that end. `stop`
  // cancels the stream, which closes its request.
  void streamToMain(std::shared_ptr<TextStream> stream, const std::stop_token& stop,
                    std::function<void(std::optional<std::string>)> apply, std::function<void()> failed = nullptr);
  void runExplain(const std::function<std::optional<AIAssist::Context>()>& builder, const std::string& title,
                  bool detailed);
  void captureContextPreview(const AIAssist::Context& context);
  void setOutputExplanation(std::optional<OutputExplanation> explanation);
  std::optional<OutputExplanation> outputExplanation_;
  std::int64_t outputExplanationGeneration_ = 0;
  RequestStop outputExplanationStop_;
  std::function<std::optional<AIAssist::Context>()> lastExplainBuilder_;
  std::optional<std::string> lastExplainTitle_;
  std::optional<ContextPreview> contextPreview_;
  std::optional<std::string> explainedText_;
  std::string proposalExplanation_;
  bool isExplaining_ = false;
  std::int64_t explanationGeneration_ = 0;
  RequestStop proposalExplanationStop_;

  bool precomputeRouteIsLocal() const;
  void applyPrecomputedFix(std::int64_t generation, std::optional<std::string> attributedCommand, std::int32_t exitCode,
                           std::optional<AIAssist::Outcome> outcome);
  ProactiveDiagnosis::PrecomputeBudget precomputeBudget_{2};
  std::optional<FixShare> precomputedFix_;
  // Set by the one background request while it runs, cleared by it.
  std::shared_ptr<std::atomic<bool>> precomputeInFlight_ = std::make_shared<std::atomic<bool>>(false);

  // Declared last, so destroyed first: the model state they act on is
  // still whole while they stop.
  std::unique_ptr<AgentRunDriver> agentDriver_;
  std::unique_ptr<RunbookDriver> runbookDriver_;
};

}  // namespace korvex
