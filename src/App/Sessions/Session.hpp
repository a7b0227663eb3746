#pragma once
// One pane: its shell, find model, command pipeline, host profile and
// context box, built in a fixed order and wired to each other here and
// nowhere else. The application model adds its own hooks afterwards. The
// hooks installed here live in the shell, which the session owns, so they
// may hold the session plainly; the shell drops them at shutdown.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Sessions/SessionContextBox.hpp"
#include "App/Sessions/SessionHostProfile.hpp"
#include "Configuration/Configuration.hpp"
#include "Input/InputModel.hpp"
#include "KorvexCore/CloudContextLevel.hpp"
#include "LLM/Route/EscalationLane.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Uuid.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/TerminalSearchModel.hpp"

namespace korvex {

class AIAssist;
class AITranslator;
class CommandHistory;
class MainQueue;
class SecurityGate;
class SecurityLog;
class ShellSessionHost;
class ThreadCoordinator;

class Session {
 public:
  // What every pane shares, handed over unchanged. The gate, history and
  // security log are shared objects that outlive every session.
  struct Shared {
    SecurityGate* gate = nullptr;
    CommandHistory* history = nullptr;
    AITranslator* translator = nullptr;
    AIAssist* assist = nullptr;
    SecurityLog* securityLog = nullptr;
    Configuration config = Configuration::defaultConfiguration();
    // Where the shells report and which window holds them.
    MainQueue* main = nullptr;
    ShellSessionHost* host = nullptr;
    // The cloud context level, read at each assistant request so that a
    // settings change applies at once; unset: the shared configuration's.
    std::function<CloudContextLevel()> cloudLevel;
    // The fix thread's hand-off, read when it is offered and taken: the
    // configured escalation target, the live connection's destination id
    // (the same model is never offered) and the cloud consent that the
    // escalation lane checks before each request. Unset: no hand-off.
    std::function<std::optional<EscalationTargetCandidate>()> escalationCandidate;
    std::function<std::optional<std::string>()> activeDestinationID;
    std::function<bool()> cloudConsentGiven;
    // Why the audit log cannot record a command now; while it answers,
    // nothing runs. Unset: commands are never held for it.
    std::function<std::optional<std::string>()> auditRecordingProblem;
  };

  Session(const Shared& shared, std::optional<std::string> initialDirectory);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Uuid& id() const { return id_; }
  ShellSession& shell() { return *shell_; }
  const ShellSession& shell() const { return *shell_; }
  TerminalSearchModel& searchModel() { return *searchModel_; }
  InputModel& inputModel() { return *inputModel_; }
  ThreadCoordinator& threadCoordinator() { return *threadCoordinator_; }
  const InputModel& inputModel() const { return *inputModel_; }
  CommandPipeline& pipeline() { return *pipeline_; }
  SessionHostProfile& hostProfile() { return *hostProfile_; }
  SessionContextBox& contextBox() { return contextBox_; }

  std::string title() const;
  // The fallback when the directory is unknown or empty, "~" for the home
  // folder, "/" for the root, else the last path component.
  static std::string title(const std::optional<std::string>& directory, const std::string& fallback);
  static constexpr const char* titleFallback = "zsh";

  // Closing or replacing the pane could lose work.
  bool isReplaceRisky() const;
  // A program other than the shell runs in the pane: closing it ends that.
  bool runsAProgram() const;

  // The contexts of an assistant request about this pane, over a copy of
  // `envelope`: the focal one for the active route, and when that route is
  // local the copy a model off this computer may see.
  static InputModel::AssistContexts assembleAssistContextPair(SessionContextEnvelope envelope,
                                                              const ShellSession& shell, const CommandHistory& history,
                                                              bool isLocal, CloudContextLevel cloudLevel);

 private:
  void commandStarted(const std::optional<CommandMarkToken>& token);
  void commandFinished(std::int32_t exit, std::optional<std::int64_t> seq);

  Uuid id_;
  std::unique_ptr<TerminalSearchModel> searchModel_;
  SessionContextBox contextBox_;
  std::unique_ptr<ShellSession> shell_;
  std::unique_ptr<SessionHostProfile> hostProfile_;
  std::unique_ptr<CommandPipeline> pipeline_;
  std::unique_ptr<ThreadCoordinator> threadCoordinator_;
  std::unique_ptr<InputModel> inputModel_;
};

}  // namespace korvex
