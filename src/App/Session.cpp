/*
 * Wires one shell to its find bar, host profile and command pipeline, then relays the shell's
 * start and finish events to them. A start reaches the host profile and then the pipeline. A
 * finish goes into the context box, then to the pipeline's exit record and the security log, and
 * last resets the host profile.
 */
#include "App/Session.hpp"

#include "App/ReplaceRisk.hpp"
#include "Command/CommandHistory.hpp"
#include "KorvexSafety/SecurityGate.hpp"
#include "KorvexSafety/SecurityLog.hpp"
#include "Platform/Paths.hpp"

namespace korvex {

Session::Session(const Shared& shared, std::optional<std::string> initialDirectory)
    : id_(Uuid::random()), securityLog_(shared.securityLog) {
  searchModel_ = std::make_unique<TerminalSearchModel>();
  shell_ = std::make_unique<ShellSession>(*shared.main, shared.config.terminal, std::move(initialDirectory));
  if (shared.host) shell_->setHost(shared.host);
  // The lambdas below copy this pointer, so they do not depend on the `shared` argument, which may
  // be gone when they run.
  SecurityGate* gate = shared.gate;
  hostProfile_ = std::make_unique<SessionHostProfile>(
      [gate] { return gate->hostRules(); }, [gate](const std::string& line) { return gate->sshTargetHosts(line); });
  // Floor and remote state are passed as functions, so the pipeline can ask for the current values
  // instead of holding those from construction.
  pipeline_ = std::make_unique<CommandPipeline>(
      *gate, *shell_, *shared.history,
      [this]() -> std::optional<SafetyProfile> {
        if (const auto& active = hostProfile_->active()) return active->floor;
        return std::nullopt;
      },
      [this] { return hostProfile_->remoteSessionActive; });

  searchModel_->setShell(shell_.get());
  // Closing the find bar hands the keys back to the pane.
  searchModel_->onDismiss = [this] { shell_->focusTerminal(); };
  shell_->onCommandFinished = [this](std::int32_t exit, std::optional<std::int64_t> seq) { commandFinished(exit, seq); };
  shell_->onCommandStart = [this](const std::optional<CommandMarkToken>& token) { commandStarted(token); };
}

Session::~Session() {
  // The pipeline and the host profile refer to the shell; they go first.
  pipeline_.reset();
}

void Session::commandStarted(const std::optional<CommandMarkToken>& token) {
  hostProfile_->commandStarted(shell_->lastSubmittedCommand());
  pipeline_->noteCommandStarted(token);
}

void Session::commandFinished(std::int32_t exit, std::optional<std::int64_t> seq) {
  const ShellSession& shell = *shell_;
  contextBox_.commandFinished(shell.commandStartedAt().has_value(),
                              CommandRecord{shell.lastSubmittedCommand().value_or(""), exit,
                                            shell.lastCommandDuration(), shell.currentDirectory(),
                                            CommandRecord::storedOutput(shell.lastCommandOutput().value_or(""))},
                              shell.currentDirectory(), shell.gitBranch());
  hostProfile_->remoteSessionActive = false;
  // The exit goes to its history entry and its audit line.
  const auto attributed = pipeline_->recordExit(exit, seq);
  // The audit line gets its exit only when the exit was matched to an entry, that entry has an
  // audit ID and a log was given.
  if (attributed && attributed->auditID && securityLog_) securityLog_->recordExit(*attributed->auditID, exit);
  hostProfile_->reset();
}

std::string Session::title() const { return title(shell_->currentDirectory(), titleFallback); }

// For example, /srv/app/ ends in a separator and so has no filename; its parent path /srv/app
// gives the title app. The home directory shows as ~, and a missing or empty directory gives the
// fallback.
std::string Session::title(const std::optional<std::string>& directory, const std::string& fallback) {
  if (!directory || directory->empty()) return fallback;
  if (*directory == paths::homeDirectory().string()) return "~";
  if (*directory == "/") return "/";
  std::filesystem::path path(*directory);
  if (!path.has_filename()) path = path.parent_path();
  const std::string last = path.filename().string();
  return last.empty() ? *directory : last;
}

bool Session::isReplaceRisky() const {
  // The input line's phase, draft and pending runs join these once the pane
  // has an input model.
  return ReplaceRisk::isRisky(shell_->foreground() == TerminalForegroundMode::passthrough, true, false, false, false,
                              true);
}

}  // namespace korvex
