// The road of a vetted command through real bash, zsh and fish: gate,
// pipeline, shell, history and security log, wired as a pane wires them, with
// each exit checked against its own history entry and its own line of
// security-audit.jsonl as read back from the disk.
#include "Pipeline/CommandPipeline.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "App/Sessions/SessionContextBox.hpp"
#include "App/Sessions/SessionHostProfile.hpp"
#include "Command/History/CommandHistory.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Terminal/KeyWindow.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// One pane on a real shell, wired as the session bundle wires it: the start
// hook updates the host profile and binds the start; the finish hook clears
// the remote flag, attributes the exit (history and audit), records the
// context and returns the host profile to local.
class WiredPane {
 public:
  WiredPane(const std::string& shell, const stdfs::path& folder)
      : gate_(std::make_shared<const SecurityValidator>(),
              SecurityConfiguration(true, false, false, false, {HostSafetyProfile::recommendedProduction}),
              SafetyProfile::personal),
        history_(10'000),
        audit_(std::make_shared<AuditLogStore>(folder / "security-audit.jsonl", AuditLogStore::defaultMaxBytes,
                                               AuditLogStore::sha256Hash)),
        hostProfile_([this] { return gate_.hostRules(); },
                     [this](const std::string& line) { return gate_.sshTargetHosts(line); }) {
    testing::widgetApp();
    log_.setStore(audit_);
    history_.setAutosaveURL(folder / "history.json");
    TerminalConfiguration config;
    config.shell = shell;
    session_ = std::make_unique<ShellSession>(main_, config, folder.string());
    session_->setHost(&window_);
    pipeline_ = std::make_unique<CommandPipeline>(
        gate_, *session_, history_,
        [this]() -> std::optional<SafetyProfile> {
          if (const auto& active = hostProfile_.active()) return active->floor;
          return std::nullopt;
        },
        [this] { return hostProfile_.remoteSessionActive; });
    session_->onCommandStart = [this](const std::optional<CommandMarkToken>& token) {
      hostProfile_.commandStarted(session_->lastSubmittedCommand());
      starts.push_back(pipeline_->noteCommandStarted(token));
    };
    session_->onCommandFinished = [this](std::int32_t exit, std::optional<std::int64_t> seq) {
      hostProfile_.remoteSessionActive = false;
      const auto attributed = pipeline_->recordExit(exit, seq);
      if (attributed && attributed->auditID) log_.recordExit(*attributed->auditID, exit);
      finishes.push_back({exit, attributed});
      context.commandFinished(
          session_->commandStartedAt().has_value(),
          CommandRecord{session_->lastSubmittedCommand().value_or(""), exit, session_->lastCommandDuration(),
                        session_->currentDirectory(), session_->lastCommandOutput().value_or("")},
          session_->currentDirectory(), session_->gitBranch());
      hostProfile_.reset();
    };
    session_->startIfNeeded();
  }
  ~WiredPane() {
    session_->shutdown();
    pump(50ms);
    pipeline_.reset();
    session_.reset();
    main_.drain();
    history_.flushAutosave();
  }

  void pump(std::chrono::milliseconds d) { testing::MainLoopPump{main_}.pump(d); }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return testing::MainLoopPump{main_}.until(done, timeout);
  }
  bool ready() {
    return until([&] {
      return session_->hasAuthenticatedIntegration() && session_->promptReadiness() == PromptReadiness::ready;
    });
  }
  bool idle() {
    return until([&] { return session_->promptReadiness() == PromptReadiness::ready; });
  }

  // The input line's path for an allowed line: run, log, attach.
  std::optional<Uuid> submit(const std::string& line) {
    const GateDecision decision = pipeline_->evaluate(line);
    const auto* allow = std::get_if<GateDecision::Allow>(&decision.value);
    if (!allow) return std::nullopt;
    pipeline_->run(allow->command, line, false, std::nullopt, true, false);
    const Uuid id = log_.record(line, pipeline_->assess(line).tier, false, SecurityLog::Decision::ran, sessionID);
    if (pipeline_->willObserveExit()) pipeline_->attachAuditID(id);
    return id;
  }

  // The exit each decision got in the audit file, by decision id.
  std::map<std::string, std::int32_t> auditExits() {
    audit_->flush();
    std::map<std::string, std::int32_t> out;
    for (const auto& line : audit_->readLines())
      if (line.kind == AuditLine::Kind::exit && line.exit) out[line.id] = *line.exit;
    return out;
  }
  std::vector<AuditLine> auditLines() {
    audit_->flush();
    return audit_->readLines();
  }

  CommandPipeline& pipeline() { return *pipeline_; }
  CommandHistory& history() { return history_; }
  ShellSession& session() { return *session_; }
  SessionHostProfile& hostProfile() { return hostProfile_; }

  struct Finish {
    std::int32_t exit;
    std::optional<CommandPipeline::AttributedExit> attributed;
  };
  std::vector<Finish> finishes;
  std::vector<CommandPipeline::StartBinding> starts;
  SessionContextBox context;
  Uuid sessionID = Uuid::random();

 private:
  DrainableMainQueue main_;
  testing::KeyWindow window_;
  SecurityGate gate_;
  CommandHistory history_;
  std::shared_ptr<AuditLogStore> audit_;
  SecurityLog log_;
  SessionHostProfile hostProfile_;
  std::unique_ptr<ShellSession> session_;
  std::unique_ptr<CommandPipeline> pipeline_;
};

class EachShellPipeline : public ::testing::TestWithParam<const char*> {
 public:
  EachShellPipeline() : scoped_(home_.path()) {
    runtime_ = home_.path() / "run";
    ::mkdir(runtime_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    stdfs::create_directories(work());
  }
  ~EachShellPipeline() override { ::unsetenv("XDG_RUNTIME_DIR"); }

 protected:
  std::string shell() const { return std::string("/usr/bin/") + GetParam(); }
  stdfs::path work() const { return home_.path() / "work"; }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  stdfs::path runtime_;
};

// The same line sent twice before either starts: "mkdir d" succeeds the
// first time and fails the second, so each exit shows whose it is.
TEST_P(EachShellPipeline, TheSameCommandTwiceGetsTwoEntriesAndTwoExits) {
  WiredPane pane(shell(), work());
  ASSERT_TRUE(pane.ready());
  const auto first = pane.submit("mkdir d");
  const auto second = pane.submit("mkdir d");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(pane.pipeline().pendingExitCount(), 2u);
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane.idle());

  const auto& entries = pane.history().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].command, "mkdir d");
  EXPECT_EQ(entries[0].exitCode, 0);
  EXPECT_NE(entries[1].exitCode, std::nullopt);
  EXPECT_NE(entries[1].exitCode, 0);
  EXPECT_EQ(entries[0].cwd, work().string());

  // zsh names each started line: the first start binds the older entry, the
  // second the newer; bash and fish starts carry no identity.
  using Binding = CommandPipeline::StartBinding;
  const std::vector<Binding> bound = {{Binding::Bound{0}}, {Binding::Bound{1}}};
  const std::vector<Binding> anonymous = {{Binding::NoIdentity{}}, {Binding::NoIdentity{}}};
  EXPECT_EQ(pane.starts, std::string(GetParam()) == "zsh" ? bound : anonymous);

  const auto exits = pane.auditExits();
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits.at(first->toString()), 0);
  EXPECT_EQ(exits.at(second->toString()), *entries[1].exitCode);
  EXPECT_TRUE(AuditLogStore::verify(pane.auditLines(), AuditLogStore::sha256Hash));

  // The history file holds both, exit codes included.
  pane.history().flushAutosave();
  CommandHistory reread(10);
  ASSERT_FALSE(reread.loadFromFile(work() / "history.json"));
  EXPECT_EQ(reread.entries(), entries);
}

// 65 lines written before the shell reports anything: the oldest pending
// exit is pushed out and gets no exit code; each of the other 64 exits lands
// on its own entry and its own audit record.
TEST_P(EachShellPipeline, SixtyFiveQueuedCommandsKeepTheNewestSixtyFour) {
  WiredPane pane(shell(), work());
  ASSERT_TRUE(pane.ready());
  std::vector<Uuid> ids;
  for (int i = 1; i <= 65; ++i) {
    const auto id = pane.submit("sh -c 'exit " + std::to_string(i) + "'");
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  EXPECT_EQ(pane.pipeline().pendingExitCount(), 64u);
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }, 60s))
      << pane.pipeline().pendingExitCount();
  ASSERT_TRUE(pane.idle());

  const auto& entries = pane.history().entries();
  ASSERT_EQ(entries.size(), 65u);
  EXPECT_EQ(entries[0].exitCode, std::nullopt);
  const auto exits = pane.auditExits();
  EXPECT_EQ(exits.count(ids[0].toString()), 0u);
  for (int i = 2; i <= 65; ++i) {
    EXPECT_EQ(entries[static_cast<std::size_t>(i - 1)].exitCode, i) << i;
    const auto it = exits.find(ids[static_cast<std::size_t>(i - 1)].toString());
    ASSERT_NE(it, exits.end()) << i;
    EXPECT_EQ(it->second, i);
  }
}

// While a line that reaches a production host runs, the pane is remote and
// every decision takes that host's floor; the remote line's exit is not
// awaited, and local again after it.
TEST_P(EachShellPipeline, ARemoteSessionAppliesTheHostFloor) {
  WiredPane pane(shell(), work());
  ASSERT_TRUE(pane.ready());
  EXPECT_TRUE(std::holds_alternative<GateDecision::Allow>(pane.pipeline().evaluate("rm -rf build").value));

  ASSERT_TRUE(pane.submit("sleep 3 || ssh deploy@prod-db1 uptime"));
  ASSERT_TRUE(pane.until([&] { return pane.hostProfile().remoteSessionActive; }));
  ASSERT_TRUE(pane.hostProfile().active());
  EXPECT_EQ(pane.hostProfile().active()->label, "PROD");
  EXPECT_FALSE(pane.pipeline().willObserveExit());
  const auto during = pane.pipeline().evaluate("rm -rf build");
  const auto* confirm = std::get_if<GateDecision::Confirm>(&during.value);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->warning, "The Production safety profile requires confirmation for destructive commands.");

  ASSERT_TRUE(pane.until([&] { return !pane.hostProfile().remoteSessionActive; }));
  EXPECT_FALSE(pane.hostProfile().active());
  EXPECT_TRUE(pane.pipeline().willObserveExit());
  EXPECT_TRUE(std::holds_alternative<GateDecision::Allow>(pane.pipeline().evaluate("rm -rf build").value));
  ASSERT_TRUE(pane.idle());

  // A line sent while remote is in the history but awaits no exit.
  ASSERT_TRUE(pane.submit("sleep 2 || ssh prod-web2"));
  ASSERT_TRUE(pane.until([&] { return pane.hostProfile().remoteSessionActive; }));
  pane.submit("true");
  EXPECT_EQ(pane.history().entries().back().command, "true");
  ASSERT_TRUE(pane.until([&] { return pane.finishes.size() >= 3; }));
  ASSERT_TRUE(pane.idle());
}

// Finishes after which nothing ran (the first prompt, an empty Return,
// Ctrl-C at the prompt) add no context record.
TEST_P(EachShellPipeline, FinishesWithoutACommandAddNoContextRecord) {
  WiredPane pane(shell(), work());
  ASSERT_TRUE(pane.ready());
  pane.pump(300ms);
  const std::size_t before = pane.finishes.size();
  pane.session().view().send("\r");
  pane.pump(500ms);
  pane.session().interrupt();
  pane.pump(500ms);
  ASSERT_TRUE(pane.idle());
  EXPECT_TRUE(pane.context.envelope.records().empty());
  // Each shell reported its first prompt; bash and zsh also the Return and
  // the Ctrl-C (fish reports neither).
  EXPECT_GE(before, 1u);
  if (std::string(GetParam()) != "fish") {
    EXPECT_EQ(pane.finishes.size() - before, 2u);
  }

  ASSERT_TRUE(pane.submit("printf 'hello\\n'"));
  ASSERT_TRUE(pane.until([&] { return !pane.context.envelope.records().empty(); }));
  ASSERT_EQ(pane.context.envelope.records().size(), 1u);
  EXPECT_EQ(pane.context.envelope.focal()->command, "printf 'hello\\n'");
  EXPECT_EQ(pane.context.envelope.focal()->exitCode, 0);
  EXPECT_EQ(pane.context.envelope.cwd, work().string());
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShellPipeline, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace korvex
