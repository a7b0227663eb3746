/*
 * Builds a pane's session from the shared services and joins its parts by callbacks, with the
 * input model as the hub. Providers let that model read the shell and the history, and shell
 * events such as a command's start, its finish or a refused line are handed on to it. At a finish
 * the context box is filled first, then the input model and the notifier are told, and the host
 * profile is reset last. The assist contexts are assembled from that box each time the model asks
 * for them.
 */
#include "App/Sessions/Session.hpp"

#include "App/System/CommandNotifier.hpp"

#include "AI/AIAssist.hpp"
#include "AI/ProjectContext.hpp"
#include "AI/ThreadCoordinator.hpp"
#include "App/Panes/ReplaceRisk.hpp"
#include "App/System/QtClipboard.hpp"
#include "Command/History/CommandHistory.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Platform/Paths.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/OutputCapture.hpp"

namespace korvex {

Session::Session(const Shared& shared, std::optional<std::string> initialDirectory) : id_(Uuid::random()) {
  searchModel_ = std::make_unique<TerminalSearchModel>();
  shell_ = std::make_unique<ShellSession>(*shared.main, shared.config.terminal, std::move(initialDirectory));
  if (shared.host) shell_->setHost(shared.host);
  SecurityGate* gate = shared.gate;
  hostProfile_ = std::make_unique<SessionHostProfile>(
      [gate] { return gate->hostRules(); }, [gate](const std::string& line) { return gate->sshTargetHosts(line); });
  pipeline_ = std::make_unique<CommandPipeline>(
      *gate, *shell_, *shared.history,
      [this]() -> std::optional<SafetyProfile> {
        if (const auto& active = hostProfile_->active()) return active->floor;
        return std::nullopt;
      },
      [this] { return hostProfile_->remoteSessionActive; });
  pipeline_->setRecordingCheck(shared.auditRecordingProblem);

  // These raw pointers go into the provider lambdas. The shell outlasts the input model that holds
  // them, because the destructor drops the model first.
  ShellSession* shell = shell_.get();
  CommandHistory* history = shared.history;
  InputModel::Providers providers;
  // The history is kept oldest first; recall walks it newest first.
  providers.recentCommands = [history] {
    const auto items = history->getHistory();
    std::vector<std::string> commands;
    commands.reserve(items.size());
    // A history of ls, cd, make is returned as make, cd, ls.
    for (auto it = items.rbegin(); it != items.rend(); ++it) commands.push_back(it->command);
    return commands;
  };
  providers.cwd = [shell] { return shell->currentDirectory(); };
  providers.historyEntries = [history] { return history->entries(); };
  providers.integrationAuthenticated = [shell] { return shell->hasAuthenticatedIntegration(); };
  providers.agentRawOutput = [shell] { return shell->lastCommandOutputRaw(); };
  providers.terminalReadiness = [shell] { return shell->promptReadiness(); };
  providers.terminalLineHoldsOtherInput = [shell] { return shell->writtenLineWouldJoinOtherInput(); };
  providers.sendToProgram = [shell](const std::string& line) { return shell->sendToProgram(line); };
  std::function<CloudContextLevel()> cloudLevel = shared.cloudLevel;
  // Without a supplied level the shared configuration is read on each call, so a changed setting
  // counts for the next context; an unset level means commandsOnly.
  if (!cloudLevel) {
    cloudLevel = [] {
      return ConfigurationManager::shared().getConfiguration().llm.cloudContextLevel.value_or(
          CloudContextLevel::commandsOnly);
    };
  }
  AIAssist* assist = shared.assist;
  providers.assistContext = [this, shell, history, assist, cloudLevel]() -> std::optional<InputModel::AssistContexts> {
    // No route wired counts as local.
    const bool isLocal = assist == nullptr || assist->providerIdentity().isLocal;
    return assembleAssistContextPair(contextBox_.envelope, *shell, *history, isLocal, cloudLevel());
  };
  inputModel_ = std::make_unique<InputModel>(*pipeline_, CommandClassifier(), shared.translator, shared.assist,
                                             std::move(providers), shared.securityLog, id_);
  inputModel_->setDryRun(shared.config.security.startInDryRunMode);
  inputModel_->useAgentDiskWork(*shared.main);
  // The pane's fix threads; the model installs its callbacks on it.
  threadCoordinator_ = std::make_unique<ThreadCoordinator>(*shared.main);
  threadCoordinator_->escalationCandidateResolver = shared.escalationCandidate;
  // Assigned only when supplied, so an empty function does not replace what the coordinator
  // already has.
  if (shared.activeDestinationID) threadCoordinator_->activeDestinationIDProvider = shared.activeDestinationID;
  threadCoordinator_->cloudConsentGiven = shared.cloudConsentGiven;
  inputModel_->setThreadCoordinator(threadCoordinator_.get());
  inputModel_->clipboard = &QtClipboard::shared();

  searchModel_->setShell(shell);
  // Closing the find bar hands the keys back to the input line.
  searchModel_->onDismiss = [this] { inputModel_->requestInputFocus(); };
  shell_->onCommandFinished = [this](std::int32_t exit, std::optional<std::int64_t> seq) {
    commandFinished(exit, seq);
  };
  shell_->onCommandStart = [this](const std::optional<CommandMarkToken>& token) { commandStarted(token); };
  shell_->onWrittenLineRefused = [this] { inputModel_->noteWrittenLineRefused(); };
  // With the input model as context object, Qt drops this connection when the model is destroyed,
  // so the lambda cannot run after the destructor's first reset.
  QObject::connect(shell, &ShellSession::programInputChanged, inputModel_.get(), [this, shell] {
    // A remote shell reached through ssh reads commands: the gate keeps
    // judging them under the host's floor, unless ssh itself asks a secret.
    const bool hidden = shell->programHidesInput();
    // Outside a remote session a reading program counts whether or not it hides its input. In a
    // remote session it counts only while input is hidden: a password prompt from ssh gives true,
    // a remote shell prompt with visible input gives false.
    const bool reads = shell->programIsReading() && (hidden || !hostProfile_->remoteSessionActive);
    inputModel_->setProgramInput(InputModel::programInputFor(reads, hidden));
  });
  // fish keeps an interrupted line on screen until Return.
  inputModel_->unsentTextRemedyProvider = [shell] {
    return shell->shim() == ShellIntegration::Shim::fish ? UnsentTextRemedy::interruptThenReturn
                                                         : UnsentTextRemedy::interrupt;
  };
  shell_->terminalView().onLinkActivated = [this](const std::string& raw, const LinkPolicy::Verdict& verdict) {
    inputModel_->linkActivated(raw, verdict);
  };
  shell_->onDirectTypingBegan = [this] { inputModel_->agentDirectTypingBegan(); };
  shell_->onDirectTypingEnded = [this] { inputModel_->agentFocusReturned(); };
  shell_->onWillShutdown = [this] {
    inputModel_->stopAgent();
    inputModel_->cancelAmbientPrecompute();
    inputModel_->cancelProposalFlow();
  };
}

Session::~Session() {
  // The input model holds the pipeline and the coordinator, and the
  // pipeline the shell.
  inputModel_.reset();
  threadCoordinator_.reset();
  pipeline_.reset();
}

void Session::commandStarted(const std::optional<CommandMarkToken>& token) {
  hostProfile_->commandStarted(shell_->lastSubmittedCommand());
  inputModel_->noteCommandStarted(token);
}

void Session::commandFinished(std::int32_t exit, std::optional<std::int64_t> seq) {
  const ShellSession& shell = *shell_;
  // The finished command enters the context box before the input model hears of it, so an assist
  // context assembled in response already draws on it. The first argument tells whether the shell
  // has a start time for the command.
  contextBox_.commandFinished(
      shell.commandStartedAt().has_value(),
      CommandRecord{shell.lastSubmittedCommand().value_or(""), exit, shell.lastCommandDuration(),
                    shell.currentDirectory(), CommandRecord::storedOutput(shell.lastCommandOutput().value_or(""))},
      shell.currentDirectory(), shell.gitBranch());
  hostProfile_->remoteSessionActive = false;
  inputModel_->noteCommandFinished(exit, seq);
  CommandNotifier::shared().commandFinished(shell, id_, exit);
  // Reset last: until then the input model and the pipeline can still ask the host profile for its
  // active floor.
  hostProfile_->reset();
}

std::string Session::title() const { return title(shell_->currentDirectory(), titleFallback); }

// A path ending in a separator has no filename, so its parent is used: /var/log/ becomes /var/log
// and gives log. If no name can be found, the whole directory is returned.
std::string Session::title(const std::optional<std::string>& directory, const std::string& fallback) {
  if (!directory || directory->empty()) return fallback;
  if (*directory == paths::homeDirectory().string()) return "~";
  if (*directory == "/") return "/";
  std::filesystem::path path(*directory);
  if (!path.has_filename()) path = path.parent_path();
  const std::string last = path.filename().string();
  return last.empty() ? *directory : last;
}

// Builds the focal context for the active route and, for a local one, a second copy whose session
// block is made as for the cloud. For a cloud route cloudCapped is left unset, as the focal block
// was already built with isLocal false.
InputModel::AssistContexts Session::assembleAssistContextPair(SessionContextEnvelope envelope,
                                                              const ShellSession& shell, const CommandHistory& history,
                                                              bool isLocal, CloudContextLevel cloudLevel) {
  // At 3.5 characters a token, 700 tokens come to 2450 characters.
  constexpr int tokenBudget = 700;
  constexpr double charsPerToken = 3.5;
  // The envelope is this call's own copy, so refreshing it leaves the session's envelope as it
  // was.
  envelope.cwd = shell.currentDirectory();
  envelope.gitBranch = shell.gitBranch();
  if (const auto project = ProjectContext::detect(envelope.cwd)) {
    envelope.projectSummary = project->summary();
  } else {
    // Without this, a summary from an earlier directory would stay in the context.
    envelope.projectSummary.reset();
  }
  // A captured output counts even when it is empty; the terminal snapshot is taken only when none
  // was captured.
  const std::string shellOutput = shell.lastCommandOutput().has_value()
                                      ? *shell.lastCommandOutput()
                                      : OutputCapture::snapshot(&shell.terminal().terminal(), 40, 6000);
  std::optional<std::string> fallbackCommand;
  if (const auto last = history.getLastCommands(1); !last.empty()) fallbackCommand = last.front().command;
  const auto focal = envelope.resolveFocal(shellOutput, shell.lastExitCode(), std::move(fallbackCommand));

  InputModel::AssistContexts pair;
  pair.focal = AIAssist::Context{focal.command, focal.output, focal.exitCode, shell.currentDirectory(),
                                 envelope.situationalBlock(isLocal, cloudLevel, tokenBudget, charsPerToken)};
  if (isLocal) {
    pair.cloudCapped = pair.focal;
    // Only the session block is replaced; command, output, exit code and directory are the same in
    // both contexts.
    pair.cloudCapped->sessionBlock = envelope.situationalBlock(false, cloudLevel, tokenBudget, charsPerToken);
  }
  return pair;
}

bool Session::runsAProgram() const {
  // The exit is checked too, so a foreground mode left over from an ended shell does not count as
  // a running program.
  return !shell_->shellExited() && shell_->foreground() == TerminalForegroundMode::passthrough;
}

bool Session::isReplaceRisky() const {
  const InputModel& input = *inputModel_;
  // The two run checks are optional functions: each is tested before it is called, and an unset
  // one counts as no run.
  return ReplaceRisk::isRisky(shell_->foreground() == TerminalForegroundMode::passthrough,
                              input.phase() == InputModel::Phase::idle, input.pendingConfirmation().has_value(),
                              input.agentRunActive && input.agentRunActive(),
                              input.runbookRunActive && input.runbookRunActive(), input.input().empty());
}

}  // namespace korvex
