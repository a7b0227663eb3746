/*
 * Builds the whole input stack of one pane inside a test and lets the test drive it by hand.
 * Submitted text goes from the model through the pipeline, which holds the gate, to the session;
 * the shell's start and finish reports come back through the session's hooks to the model. Because
 * the shell is a separate process, a test submits, then waits with pump, until or a helper built
 * on them before it looks at results. The audit helpers read the same store the log writes to.
 */
#pragma once
// One pane's input model wired as the session wires it: gate (under a chosen
// safety profile), shell, pipeline, shared history, security log with its
// audit file, and the shell's start and finish hooks into the model. The
// shell starts only when asked, so the model's own rules run without one.

#include <filesystem>
#include <memory>
#include <string>

#include "Command/History/CommandHistory.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Input/InputModel.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Terminal/KeyWindow.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/ViewTestSupport.hpp"

namespace korvex::testing {

// The callbacks capture this, so a pane has to stay at one address. The unique_ptr members rule
// out copying and the declared destructor means no implicit move, so a pane is handed around
// inside a unique_ptr.
class ModelPane {
 public:
  // The translator and assist are passed on as plain pointers and not deleted here; both default
  // to null.
  ModelPane(const std::filesystem::path& folder, SafetyProfile profile, const std::string& shell = "/usr/bin/bash",
            AITranslator* translator = nullptr, AIAssist* assist = nullptr)
      : gate_(std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, true, false, {}),
              profile),
        history_(10'000),
        audit_(std::make_shared<AuditLogStore>(folder / "security-audit.jsonl", AuditLogStore::defaultMaxBytes,
                                               AuditLogStore::sha256Hash)) {
    widgetApp();
    log_.setStore(audit_);
    TerminalConfiguration config;
    config.shell = shell;
    session_ = std::make_unique<ShellSession>(main_, config, folder.string());
    session_->setHost(&window_);
    // hostFloor is looked up at each call, so a test can set or change it after construction.
    // While it is unset the pipeline gets nullopt.
    pipeline_ = std::make_unique<CommandPipeline>(
        gate_, *session_, history_, [this] { return hostFloor ? hostFloor() : std::nullopt; }, [] { return false; });
    InputModel::Providers providers;
    // Walks the entries from back to front: a history holding a, b, c is handed out as c, b, a.
    providers.recentCommands = [this] {
      std::vector<std::string> out;
      const auto& entries = history_.entries();
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) out.push_back(it->command);
      return out;
    };
    providers.cwd = [this] { return session_->currentDirectory(); };
    providers.historyEntries = [this] { return history_.entries(); };
    providers.integrationAuthenticated = [this] { return session_->hasAuthenticatedIntegration(); };
    providers.agentRawOutput = [this] { return session_->lastCommandOutputRaw(); };
    providers.terminalReadiness = [this] { return session_->promptReadiness(); };
    providers.terminalLineHoldsOtherInput = [this] { return session_->writtenLineWouldJoinOtherInput(); };
    providers.sendToProgram = [this](const std::string& line) { return session_->sendToProgram(line); };
    // focalOutput wins over the shell's capture even when it holds an empty string. There is no
    // context only if both the output and the last submitted command are missing; a command
    // without output still gives one, with empty output.
    providers.assistContext = [this]() -> std::optional<InputModel::AssistContexts> {
      const auto output = focalOutput ? focalOutput : session_->lastCommandOutput();
      if (!output && !session_->lastSubmittedCommand()) return std::nullopt;
      AIAssist::Context focal;
      focal.command = session_->lastSubmittedCommand();
      focal.output = output.value_or("");
      focal.exitCode = session_->lastExitCode();
      focal.cwd = session_->currentDirectory();
      focal.sessionBlock = sessionBlock;
      return InputModel::AssistContexts{focal, std::nullopt};
    };
    // The model gets a reference to the pipeline and a pointer to the log, so both have to outlive
    // it.
    model_ = std::make_unique<InputModel>(*pipeline_, CommandClassifier{}, translator, assist, std::move(providers),
                                          &log_, sessionID);
    model_->useAgentDiskWork(main_);
    model_->unsentTextRemedyProvider = [this] { return session_->unsentTextRemedy(); };
    model_->suggestionDefaults = &defaults;
    model_->chipExplainerDefaults = &defaults;
    // The count rises for each start the session reports, whether or not the model takes it as its
    // own. It rises before the model is told.
    session_->onCommandStart = [this](const std::optional<CommandMarkToken>& token) {
      ++starts;
      model_->noteCommandStarted(token);
    };
    session_->onCommandFinished = [this](std::int32_t exit, std::optional<std::int64_t> seq) {
      ++finishes;
      model_->noteCommandFinished(exit, seq);
    };
    // The model is the connection's context object, so Qt drops the connection when the model is
    // destroyed, which happens before the session goes.
    QObject::connect(session_.get(), &ShellSession::programInputChanged, model_.get(), [this] {
      model_->setProgramInput(InputModel::programInputFor(session_->programIsReading(), session_->programHidesInput()));
    });
  }
  // The order matters. The session's hooks use model_ without a null check, so the shell is shut
  // down and late events are pumped while the model still exists. Then each object goes before the
  // one it refers to: model, pipeline, session. Work left in the queue is drained while the
  // history and audit store are still alive.
  ~ModelPane() {
    session_->shutdown();
    pump(std::chrono::milliseconds(50));
    model_.reset();
    pipeline_.reset();
    session_.reset();
    main_.drain();
    history_.flushAutosave();
  }

  void start() { session_->startIfNeeded(); }
  void pump(std::chrono::milliseconds d) { MainLoopPump{main_}.pump(d); }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return MainLoopPump{main_}.until(done, timeout);
  }
  // For use after start: it wants the authenticated integration as well as a ready prompt, where
  // idle asks for the prompt alone.
  bool ready() {
    return until([&] {
      return session_->hasAuthenticatedIntegration() && session_->promptReadiness() == PromptReadiness::ready;
    });
  }
  bool idle() {
    return until([&] { return session_->promptReadiness() == PromptReadiness::ready; });
  }
  // Types a line and presses Return.
  void type(const std::string& line) {
    // Submitting is not running: the gate may hold the line for confirmation, and the shell
    // reports later. Wait on starts or finishes before checking effects.
    model_->setInput(line);
    model_->submit();
  }

  // Flushes first, so lines still waiting to be written are in what is read back.
  std::vector<AuditLine> auditLines() {
    audit_->flush();
    return audit_->readLines();
  }
  // Matches the whole command text exactly, so the argument must be spelled as the audit recorded
  // it.
  std::vector<AuditLine> auditDecisions(const std::string& command) {
    std::vector<AuditLine> out;
    for (auto& l : auditLines())
      if (l.kind == AuditLine::Kind::decision && l.command == command) out.push_back(l);
    return out;
  }
  // Gives the exit of the first exit line with this id, or nullopt when no line matches.
  std::optional<std::int32_t> auditExit(const std::string& id) {
    for (const auto& l : auditLines())
      if (l.kind == AuditLine::Kind::exit && l.id == id) return l.exit;
    return std::nullopt;
  }

  InputModel& model() { return *model_; }
  CommandPipeline& pipeline() { return *pipeline_; }
  CommandHistory& history() { return history_; }
  ShellSession& session() { return *session_; }
  SecurityLog& log() { return log_; }
  KeyWindow& window() { return window_; }

  Uuid sessionID = Uuid::random();
  AppDefaults defaults;
  int finishes = 0;
  // The floor of the host the pane is on now (none: this computer's own).
  std::function<std::optional<SafetyProfile>()> hostFloor;
  int starts = 0;
  std::optional<std::string> focalOutput;  // in place of the shell's capture
  std::string sessionBlock;                // the recent commands that go with a request

 private:
  // Declared ahead of the session, pipeline and model that refer to them: members are destroyed in
  // reverse order, so these go last.
  DrainableMainQueue main_;
  KeyWindow window_;
  SecurityGate gate_;
  CommandHistory history_;
  std::shared_ptr<AuditLogStore> audit_;
  SecurityLog log_;
  std::unique_ptr<ShellSession> session_;
  std::unique_ptr<CommandPipeline> pipeline_;
  std::unique_ptr<InputModel> model_;
};

}  // namespace korvex::testing
