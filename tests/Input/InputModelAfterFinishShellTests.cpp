// What follows a finished command on real shells. Backup-then-run: the
// backup runs first and only its own exit releases the confirmed command; a
// failed, cancelled or dry-run backup leaves the original unrun and back in
// the bar. Proactive diagnosis: a failure's chip, and the fix prepared for it
// only on a route that stays on this computer (the loopback model servers).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

#include "AI/AIAssist.hpp"
#include "AI/AITranslator.hpp"
#include "AI/AssistThread.hpp"
#include "AI/CompatibleRoute.hpp"
#include "AI/ThreadCoordinator.hpp"
#include "Input/ModelPane.hpp"
#include "LLM/CLI/LoginShellPath.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// A home of its own with a private runtime folder, and a work folder in it.
class PaneHome {
 protected:
  PaneHome() : scoped_(home_.path()) {
    const auto runtime = home_.path() / "run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    stdfs::create_directories(work());
  }
  ~PaneHome() { ::unsetenv("XDG_RUNTIME_DIR"); }
  stdfs::path work() const { return home_.path() / "work"; }
  static std::string noticeText(testing::ModelPane& pane) {
    return pane.model().notice() ? pane.model().notice()->text : std::string();
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
};

class EachShellBackup : public PaneHome, public ::testing::TestWithParam<const char*> {
 protected:
  std::string shell() const { return std::string("/usr/bin/") + GetParam(); }

  // A started pane under the work profile, where rm -rf asks first, with
  // rm -rf build waiting for its confirmation.
  std::unique_ptr<testing::ModelPane> paneConfirming() {
    auto pane = std::make_unique<testing::ModelPane>(work(), SafetyProfile::work, shell());
    pane->start();
    if (!pane->ready()) return nullptr;
    pane->type("rm -rf build");
    if (!pane->model().pendingConfirmation()) return nullptr;
    return pane;
  }
  // The same with its backup sent and not yet finished.
  std::unique_ptr<testing::ModelPane> paneBackingUp() {
    auto pane = paneConfirming();
    if (!pane) return nullptr;
    pane->model().backupThenRunPending(pane->model().pendingConfirmation()->id);
    if (!pane->model().backupThenRunInFlight()) return nullptr;
    return pane;
  }
  void makeBuild() {
    stdfs::create_directories(work() / "build" / "obj");
    testing::writeFile(work() / "build" / "obj" / "a.o", "object");
  }
};

TEST_P(EachShellBackup, BacksUpThenRunsTheConfirmedCommand) {
  makeBuild();
  stdfs::create_directories(work() / "build.bak");  // an earlier backup is never written over
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  ASSERT_EQ(model.backupThenRunCommand(), "cp -a -- build build.bak.1");

  model.backupThenRunPending(model.pendingConfirmation()->id);
  EXPECT_TRUE(model.backupThenRunInFlight());
  ASSERT_TRUE(pane->until([&] { return !stdfs::exists(work() / "build"); }));
  EXPECT_EQ(testing::readFile(work() / "build.bak.1" / "obj" / "a.o"), "object");
  EXPECT_TRUE(stdfs::is_empty(work() / "build.bak"));
  EXPECT_FALSE(model.backupThenRunInFlight());
  EXPECT_EQ(noticeText(*pane), "Backed up — running rm -rf build");
  ASSERT_TRUE(pane->until([&] { return pane->pipeline().pendingExitCount() == 0; }));
  const auto backup = pane->auditDecisions("cp -a -- build build.bak.1");
  const auto original = pane->auditDecisions("rm -rf build");
  ASSERT_EQ(backup.size(), 1u);
  ASSERT_EQ(original.size(), 1u);
  EXPECT_EQ(backup[0].decision, "Ran");
  EXPECT_EQ(original[0].decision, "Confirmed & ran");
  EXPECT_EQ(pane->auditExit(backup[0].id), 0);
  EXPECT_EQ(pane->auditExit(original[0].id), 0);
  ASSERT_TRUE(pane->idle());
}

TEST_P(EachShellBackup, AFailedBackupStopsTheCommand) {
  // Nothing called build: cp fails, so rm must not run.
  testing::writeFile(work() / "keep", "x");
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  model.backupThenRunPending(model.pendingConfirmation()->id);
  ASSERT_TRUE(pane->until([&] { return !model.backupThenRunInFlight(); }));
  EXPECT_TRUE(noticeText(*pane).starts_with("Backup failed (exit 1) — rm -rf build was NOT run.")) << noticeText(*pane);
  EXPECT_EQ(model.input(), "rm -rf build");
  EXPECT_EQ(model.phase(), InputModel::Phase::proposal);
  pane->pump(300ms);
  EXPECT_TRUE(pane->auditDecisions("rm -rf build").empty());
  ASSERT_TRUE(pane->idle());
}

TEST_P(EachShellBackup, ACancelledWaitNeverRunsTheCommand) {
  makeBuild();
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  model.backupThenRunPending(model.pendingConfirmation()->id);
  model.cancelBackupThenRun();
  EXPECT_EQ(noticeText(*pane), "Stopped waiting for the backup — rm -rf build was NOT run.");
  ASSERT_TRUE(pane->until([&] { return pane->pipeline().pendingExitCount() == 0; }));
  ASSERT_TRUE(pane->idle());
  EXPECT_TRUE(stdfs::exists(work() / "build.bak" / "obj" / "a.o"));
  EXPECT_TRUE(stdfs::exists(work() / "build" / "obj" / "a.o"));
  EXPECT_EQ(model.input(), "rm -rf build");
}

// The backup holds the line: nothing typed meanwhile reaches the shell
// before the confirmed command, and that command is written only at an
// empty prompt.
TEST_P(EachShellBackup, ALineSubmittedDuringTheBackupWaits) {
  makeBuild();
  auto pane = paneBackingUp();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  model.editInput("touch typed-during-backup");
  model.submit();
  EXPECT_EQ(noticeText(*pane), "A backup is still running — wait for it to finish before running another command.");
  EXPECT_EQ(model.input(), "touch typed-during-backup");
  ASSERT_TRUE(pane->until([&] { return !stdfs::exists(work() / "build"); }));
  ASSERT_TRUE(pane->idle());
  EXPECT_FALSE(stdfs::exists(work() / "typed-during-backup"));
  EXPECT_EQ(model.input(), "touch typed-during-backup");
  // Over, the line runs as typed.
  model.submit();
  ASSERT_TRUE(pane->until([&] { return stdfs::exists(work() / "typed-during-backup"); }));
  ASSERT_TRUE(pane->idle());
}

TEST_P(EachShellBackup, ADryRunSendsNothing) {
  makeBuild();
  auto pane = paneConfirming();
  ASSERT_TRUE(pane);
  auto& model = pane->model();
  model.setDryRun(true);
  model.backupThenRunPending(model.pendingConfirmation()->id);
  EXPECT_EQ(noticeText(*pane), "🔎 Dry run — not executed: cp -a -- build build.bak, then rm -rf build");
  EXPECT_FALSE(model.backupThenRunInFlight());
  pane->pump(500ms);
  EXPECT_FALSE(stdfs::exists(work() / "build.bak"));
  EXPECT_TRUE(stdfs::exists(work() / "build"));
  EXPECT_TRUE(pane->history().entries().empty());
  EXPECT_EQ(pane->auditDecisions("rm -rf build").at(0).decision, "Dry run — not executed");
}

INSTANTIATE_TEST_SUITE_P(Shells, EachShellBackup, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

// A pane whose shell never started knows no folder and sees no exits: no
// backup is offered, and choosing one anyway leaves the confirmation open.
TEST(BackupThenRunTest, NotOfferedWhereTheShellIsUnknown) {
  testing::TempDir dir;
  stdfs::create_directories(dir.path() / "build");
  testing::ModelPane pane(dir.path(), SafetyProfile::work);
  auto& model = pane.model();
  model.setInput("rm -rf build");
  model.submit();
  ASSERT_TRUE(model.pendingConfirmation());
  EXPECT_EQ(model.backupThenRunCommand(), std::nullopt);
  model.backupThenRunPending(model.pendingConfirmation()->id);
  EXPECT_FALSE(model.backupThenRunInFlight());
  EXPECT_TRUE(model.pendingConfirmation());
  EXPECT_TRUE(pane.history().entries().empty());
}

// A pane on bash with loopback model servers on this computer and off it.
class ModelRouteShell : public PaneHome, public ::testing::Test {
 protected:
  void TearDown() override {
    local.stop();
    remote.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  std::shared_ptr<LLMManager> route(const testing::OpenAIServer& server) {
    return testing::compatibleRoute(server, llm, main);
  }
  // Types a line and waits until the shell reported its end.
  static void runToEnd(testing::ModelPane& pane, const std::string& line) {
    const int before = pane.finishes;
    pane.type(line);
    ASSERT_TRUE(pane.until([&] { return pane.finishes > before; }));
    ASSERT_TRUE(pane.idle());
  }
  static const InputModel::CommandOffer::ProactiveFix* chip(testing::ModelPane& pane) {
    const auto& offer = pane.model().offer();
    return offer ? std::get_if<InputModel::CommandOffer::ProactiveFix>(&offer->value) : nullptr;
  }

  testing::OpenAIServer local;
  testing::OpenAIServer remote{"/v1", "127.0.0.2"};
  LLMConfiguration llm;
  DrainableMainQueue main;
};

TEST_F(ModelRouteShell, AFailureIsPreparedAtMostTwiceOnALocalRoute) {
  testing::ModelPane pane(work(), SafetyProfile::personal);
  int asked = 0;
  pane.model().precomputeProviderIsLocal = [] { return true; };
  pane.model().precomputeFixRunner = [&](const AIAssist::Context& focal) -> std::optional<AIAssist::Outcome> {
    ++asked;
    EXPECT_EQ(focal.exitCode, 2);
    return AIAssist::ProposedCommand{"ls /"};
  };
  pane.start();
  ASSERT_TRUE(pane.ready());
  testing::writeFile(work() / "words", "alpha\n");

  runToEnd(pane, "grep zzz words");  // finds nothing: no chip
  EXPECT_EQ(chip(pane), nullptr);
  for (int i = 1; i <= 3; ++i) {
    runToEnd(pane, "ls /no-such-folder");
    ASSERT_NE(chip(pane), nullptr) << i;
    EXPECT_EQ(chip(pane)->exitCode, 2);
    EXPECT_EQ(chip(pane)->label, "missing command or file");
    EXPECT_EQ(chip(pane)->readyCommand, i <= 2 ? std::optional<std::string>("ls /") : std::nullopt) << i;
  }
  EXPECT_EQ(asked, 2);
  // A blank answer leaves the chip without a command.
  pane.model().precomputeFixRunner = [](const AIAssist::Context&) -> std::optional<AIAssist::Outcome> {
    return AIAssist::ProposedCommand{"  "};
  };
  runToEnd(pane, "ls /another-missing-one");
  ASSERT_NE(chip(pane), nullptr);
  EXPECT_EQ(chip(pane)->readyCommand, std::nullopt);
  EXPECT_EQ(pane.model().precomputedFix(), std::nullopt);
}

// The same failures on a route to this computer and on one that leaves it:
// only the first is asked, and only until the budget is spent.
TEST_F(ModelRouteShell, OnlyALocalModelPreparesTheFix) {
  for (const bool onThisComputer : {true, false}) {
    testing::OpenAIServer& server = onThisComputer ? local : remote;
    server.chat.pieces = {"COMMAND: ls -la /"};
    const auto manager = route(server);
    AIAssist assist(manager);
    ASSERT_EQ(assist.providerIdentity().isLocal, onThisComputer);
    testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", nullptr, &assist);
    pane.start();
    ASSERT_TRUE(pane.ready());
    for (int i = 0; i < 3; ++i) {
      runToEnd(pane, "ls /no-such-folder");
      pane.until([&] {
        main.drain();
        return !pane.model().precomputeInFlight() && chip(pane) &&
               (!onThisComputer || i == 2 || chip(pane)->readyCommand);
      });
      pane.pump(100ms);
      ASSERT_NE(chip(pane), nullptr);
      const bool ready = onThisComputer && i < 2;
      EXPECT_EQ(chip(pane)->readyCommand, ready ? std::optional<std::string>("ls -la /") : std::nullopt)
          << onThisComputer << i;
      EXPECT_EQ(pane.model().precomputedFix(),
                ready ? std::optional(InputModel::FixShare{"ls /no-such-folder", 2, "ls -la /"}) : std::nullopt);
    }
    EXPECT_EQ(server.requestCount(), onThisComputer ? 2u : 0u);
  }
}

// A typed line that is no command is translated unasked only on a route
// that stays on this computer; one that leaves it gets the chip, and the
// server hears nothing until the user asks.
TEST_F(ModelRouteShell, AMissingCommandGoesToACloudRouteOnlyWhenAsked) {
  CommandLookupPath::resetForTesting();
  CommandLookupPath::applyProbeOutput(std::string("__KORVEX_PATH__/usr/bin:/bin__KORVEX_PATH__\n"));
  AITranslator translator(route(remote));
  ASSERT_TRUE(translator.isAvailable());
  ASSERT_TRUE(translator.routeLeavesThisComputer());
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", &translator);
  pane.start();
  ASSERT_TRUE(pane.ready());
  pane.type("frobnicate-the-thing now");
  ASSERT_TRUE(pane.until([&] { return pane.model().offer().has_value(); }));
  const auto* translate = std::get_if<InputModel::CommandOffer::Translate>(&pane.model().offer()->value);
  ASSERT_TRUE(translate);
  EXPECT_EQ(translate->original, "frobnicate-the-thing now");
  EXPECT_EQ(pane.model().phase(), InputModel::Phase::idle);
  pane.pump(300ms);
  EXPECT_EQ(remote.requestCount(), 0u);
  ASSERT_TRUE(pane.idle());
  CommandLookupPath::resetForTesting();
}

// Panes share one route, never one conversation: each fix, explanation and
// thread turn goes out with its own pane's context and nothing of another's.
TEST_F(ModelRouteShell, EachPanesRequestCarriesOnlyItsOwnContext) {
  local.chat.pieces = {"COMMAND: ls"};
  const auto manager = route(local);
  AIAssist assist(manager);
  AITranslator translator(manager);
  const AIAssist::Context paneA{"make pane-a-target", "pane-a-output", 2, "/srv/pane-a", "pane-a-block"};
  const AIAssist::Context paneB{"ls pane-b", "pane-b-output", 1, "/srv/pane-b", "pane-b-block"};
  const auto drain = [](TextStream stream) {
    while (stream.next()) {
    }
  };
  ASSERT_TRUE(assist.run(paneA, std::nullopt, std::nullopt));
  drain(assist.explain(paneA, false));
  const auto before = local.requests().size();
  ASSERT_TRUE(assist.run(paneB, std::nullopt, std::nullopt));
  drain(assist.explain(paneB, true));
  drain(translator.explainCommand("ls pane-b"));
  const AssistThread thread(paneB, 3);
  EXPECT_TRUE(std::holds_alternative<AIAssist::Outcome>(assist.runThread(thread, std::nullopt)));
  const auto requests = local.requests();
  ASSERT_EQ(requests.size(), before + 4);
  for (std::size_t i = before; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].body.find("pane-a"), std::string::npos) << requests[i].body;
    EXPECT_NE(requests[i].body.find("pane-b"), std::string::npos) << requests[i].body;
  }
}

// "Here" means the pane's folder: a translation carries the pane's context
// block, and the context chip shows what went.
TEST_F(ModelRouteShell, ATranslationCarriesThePanesFolder) {
  AITranslator translator(route(local));
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", &translator);
  auto& model = pane.model();
  pane.start();
  ASSERT_TRUE(pane.ready());
  pane.focalOutput = "";
  pane.sessionBlock = "Working directory: " + work().string();
  local.chat.pieces = {"ls -la"};
  pane.type("list everything in this folder please");
  ASSERT_TRUE(pane.until([&] { return model.phase() == InputModel::Phase::proposal; }));
  const auto sent = local.lastRequest().body;
  EXPECT_NE(sent.find("list everything in this folder please"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Working directory: " + work().string()), std::string::npos) << sent;
  ASSERT_TRUE(model.contextPreview());
  EXPECT_EQ(model.contextPreview()->block, pane.sessionBlock);
  // The history keeps the request as typed.
  model.submit();
  ASSERT_TRUE(pane.until([&] { return !pane.history().entries().empty(); }));
  EXPECT_EQ(pane.history().entries().back().originalInput, "list everything in this folder please");
  ASSERT_TRUE(pane.idle());
}

// The explanation of a proposal streams in, says so when the model answered
// nothing, and belongs to the text it explains.
TEST_F(ModelRouteShell, AProposalIsExplainedFromTheStream) {
  AITranslator translator(route(local));
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", &translator);
  auto& model = pane.model();
  model.setPhase(InputModel::Phase::proposal);
  model.setInput("ls -la");
  local.chat.pieces = {"Lists every file", ", hidden ones too."};
  model.explainProposal();
  EXPECT_TRUE(model.isExplaining());
  ASSERT_TRUE(pane.until([&] { return !model.isExplaining(); }));
  EXPECT_EQ(model.proposalExplanation(), "Lists every file, hidden ones too.");
  model.setInput("ls -l");
  EXPECT_EQ(model.proposalExplanation(), std::nullopt);

  local.chat.pieces = {" ", "\n"};
  model.explainProposal();
  ASSERT_TRUE(pane.until([&] { return !model.isExplaining(); }));
  EXPECT_EQ(model.proposalExplanation(), "Couldn't get an explanation (the model returned nothing).");

  testing::ModelPane offline(work(), SafetyProfile::personal);
  offline.model().setInput("ls");
  offline.model().explainProposal();
  EXPECT_FALSE(offline.model().isExplaining());
  EXPECT_EQ(offline.model().proposalExplanation(),
            "AI is unavailable — start Ollama or add a provider key in Settings to get an explanation.");
}

// The last command's output explained in brief, then in detail under the
// same title; a given text is explained under its own title.
TEST_F(ModelRouteShell, OutputIsExplainedInBriefAndInDetail) {
  const auto manager = route(local);
  AIAssist assist(manager);
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", nullptr, &assist);
  auto& model = pane.model();
  model.requestExplain(std::nullopt);  // nothing has run
  ASSERT_TRUE(model.notice());
  EXPECT_EQ(model.notice()->text, "Nothing to explain yet — run a command first.");
  EXPECT_FALSE(model.outputExplanation());

  pane.start();
  ASSERT_TRUE(pane.ready());
  runToEnd(pane, "ls /no-such-folder");
  const auto finished = [&] {
    main.drain();
    return model.outputExplanation() && !model.outputExplanation()->isStreaming;
  };
  local.chat.pieces = {"The folder", " does not exist."};
  model.requestExplain(std::nullopt);
  ASSERT_TRUE(model.outputExplanation());
  EXPECT_TRUE(model.outputExplanation()->isStreaming);
  EXPECT_FALSE(model.canExplainMore());
  ASSERT_TRUE(pane.until(finished));
  // Titled by the context's command, "Last command" where it has none.
  const std::string title = model.outputExplanation()->title;
  EXPECT_TRUE(title == "ls /no-such-folder" || title == "Last command") << title;
  EXPECT_EQ(*model.outputExplanation(),
            (InputModel::OutputExplanation{title, "The folder does not exist.", false, false}));
  EXPECT_TRUE(model.canExplainMore());
  EXPECT_NE(local.lastRequest().body.find("no-such-folder"), std::string::npos);

  local.chat.pieces = {"In detail: ", "ls was asked for a folder that is not there."};
  model.requestExplainMore();
  ASSERT_TRUE(pane.until(finished));
  EXPECT_EQ(
      *model.outputExplanation(),
      (InputModel::OutputExplanation{title, "In detail: ls was asked for a folder that is not there.", false, true}));

  local.chat.pieces = {"  "};
  model.requestExplain("tar -xzf a.tgz");
  ASSERT_TRUE(pane.until(finished));
  EXPECT_EQ(*model.outputExplanation(),
            (InputModel::OutputExplanation{"tar -xzf a.tgz",
                                           "Couldn't get an explanation (the model returned nothing).", false, false}));
}


// A plain-language line streams into the bar as a proposal that runs only
// when accepted; a discarded one never reaches the shell.
TEST_F(ModelRouteShell, APlainLanguageLineBecomesAProposalThatRunsOnlyWhenAccepted) {
  AITranslator translator(route(local));
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", &translator);
  auto& model = pane.model();
  pane.start();
  ASSERT_TRUE(pane.ready());
  local.chat.pieces = {"echo ", "korvex", "-accepted"};
  std::vector<std::string> seen;
  QObject::connect(&model, &InputModel::inputChanged, [&] { seen.push_back(model.input()); });
  const std::string request = "please show me the words korvex accepted";
  pane.type(request);
  ASSERT_TRUE(pane.until([&] { return model.phase() == InputModel::Phase::proposal; }));
  EXPECT_EQ(model.input(), "echo korvex-accepted");
  ASSERT_TRUE(model.notice());
  EXPECT_EQ(model.notice()->text, "Proposed — Enter to run, edit to change, Esc to discard.");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "echo korvex"), seen.end());  // it grew in the bar
  pane.pump(300ms);
  EXPECT_TRUE(pane.auditDecisions("echo korvex-accepted").empty());  // nothing ran yet

  const int before = pane.finishes;
  model.submit();  // Return accepts
  ASSERT_TRUE(pane.until([&] { return pane.finishes > before; }));
  ASSERT_TRUE(pane.idle());
  EXPECT_EQ(pane.auditDecisions("echo korvex-accepted").size(), 1u);

  local.chat.pieces = {"echo korvex-discarded"};
  pane.type("please show me the words korvex discarded");
  ASSERT_TRUE(pane.until([&] { return model.phase() == InputModel::Phase::proposal; }));
  model.cancel();  // Esc discards
  EXPECT_EQ(model.phase(), InputModel::Phase::idle);
  EXPECT_EQ(model.input(), "");
  pane.pump(500ms);
  EXPECT_TRUE(pane.auditDecisions("echo korvex-discarded").empty());
}

// A stopped run puts the request back and writes nothing more; a newer run
// supersedes an older one; an answer with no command gets one plain try.
TEST_F(ModelRouteShell, ATranslationIsStoppedSupersededOrRetriedOnce) {
  AITranslator translator(route(local));
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", &translator);
  auto& model = pane.model();
  // The replacement stream holds its second chunk until released.
  auto release = std::make_shared<std::atomic<bool>>(false);
  model.translateStreamRunner = [release](const std::string& request) {
    return TextStream::start([release, request](TextStream::Continuation& c) {
      c.yield("echo ");
      while (!*release && !c.isCancelled()) std::this_thread::sleep_for(5ms);
      c.yield(request);
      c.finish();
    });
  };
  model.setInput("say slow one");
  model.startTranslateFlow("slow", true);
  ASSERT_TRUE(pane.until([&] { return model.input() == "echo "; }));
  model.stopTranslation();
  EXPECT_EQ(model.input(), "say slow one");
  *release = true;
  pane.pump(300ms);
  EXPECT_EQ(model.phase(), InputModel::Phase::idle);
  EXPECT_EQ(model.input(), "say slow one");

  // Superseded: the first run's late chunks never reach the bar.
  *release = false;
  model.startTranslateFlow("first", false);
  ASSERT_TRUE(pane.until([&] { return model.input() == "echo "; }));
  model.startTranslateFlow("second", false);
  ASSERT_TRUE(pane.until([&] { return model.input() == "echo "; }));
  *release = true;
  ASSERT_TRUE(pane.until([&] { return model.phase() == InputModel::Phase::proposal; }));
  pane.pump(300ms);
  EXPECT_EQ(model.input(), "echo second");

  // A stream with no command: one non-streamed request decides.
  model.reset();
  model.translateStreamRunner = [](const std::string&) {
    return TextStream::start([](TextStream::Continuation& c) {
      c.yield("   ");
      c.finish();
    });
  };
  local.chat.delivery.pauseBetweenWrites = 0ms;
  local.chat.pieces = {"ls -1"};
  const auto asked = local.requestCount();
  model.startTranslateFlow("list one per line", false);
  ASSERT_TRUE(pane.until([&] { return model.phase() == InputModel::Phase::proposal; }));
  EXPECT_EQ(model.input(), "ls -1");
  EXPECT_EQ(local.requestCount(), asked + 1);

  // No route: the notice, and the typed text stays.
  testing::ModelPane offline(work(), SafetyProfile::personal);
  offline.model().setInput("list files");
  offline.model().startTranslateFlow("list files", true);
  EXPECT_EQ(offline.model().phase(), InputModel::Phase::idle);
  EXPECT_EQ(offline.model().input(), "list files");
  ASSERT_TRUE(offline.model().notice());
  EXPECT_EQ(offline.model().notice()->text, "AI is unavailable. Type a shell command, or start Ollama.");
}

// Stop closes the request in flight at once: the server sees its stream
// closed long before the answer would have ended.
TEST_F(ModelRouteShell, StopClosesTheRequestInFlight) {
  const auto manager = route(local);
  AITranslator translator(manager);
  AIAssist assist(manager);
  ThreadCoordinator coordinator(main);
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", &translator, &assist);
  auto& model = pane.model();
  model.setThreadCoordinator(&coordinator);
  pane.start();
  ASSERT_TRUE(pane.ready());
  runToEnd(pane, "echo ready");

  local.chat.pieces.assign(200, "word ");
  local.chat.delivery.pauseBetweenWrites = 50ms;  // some 10 s in all
  local.chat.delivery.linePerWrite = true;
  struct Case {
    const char* flow;
    int requests;  // the one to stop is the last of these
    std::function<void()> start, stop;
  };
  const std::vector<Case> cases = {
      {"translation", 1, [&] { model.startTranslateFlow("list the files here", true); },
       [&] { model.stopTranslation(); }},
      {"fix thread", 1, [&] { pane.type("/fix"); }, [&] { model.stopTranslation(); }},
      {"output explanation", 1, [&] { model.requestExplain(std::nullopt); }, [&] { model.closeOutputExplanation(); }},
      {"agent step", 2,
       [&] {
         local.scriptedReplies = {"1. Look at the files"};  // the plan, at once
         model.startAgentRun("look at the files", true);
       },
       [&] { model.stopAgent(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flow);
    const auto asked = local.requestCount();
    const auto closed = local.streamsClosedByClient();
    c.start();
    ASSERT_TRUE(pane.until([&] {
      main.drain();
      return local.requestCount() >= asked + c.requests;
    }));
    pane.pump(150ms);  // the answer is streaming
    const auto stoppedAt = std::chrono::steady_clock::now();
    c.stop();
    ASSERT_TRUE(pane.until([&] { return local.streamsClosedByClient() > closed; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 3s);
    main.drain();
    EXPECT_NE(model.phase(), InputModel::Phase::translating);
  }
}

// A translation that breaks off after part of a command never becomes a
// proposal: one whole answer is asked for, and when that breaks off too the
// notice says the answer was cut off.
TEST_F(ModelRouteShell, ACutOffTranslationIsNeverProposed) {
  local.chat.pieces = {"rm -rf /tmp/build", "-cache"};
  local.chat.fault = testing::Fault::truncated;
  AITranslator translator(route(local));
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", &translator);
  auto& model = pane.model();
  const auto asked = local.requestCount();
  model.startTranslateFlow("clean the build cache", false);
  ASSERT_TRUE(pane.until([&] { return model.phase() == InputModel::Phase::idle && model.notice(); }));
  EXPECT_EQ(model.notice()->text, LLMClientError::answerCutOff().errorDescription());
  // The request is not lost: it waits in the line to be sent again.
  EXPECT_EQ(model.input(), "clean the build cache");
  EXPECT_EQ(model.phase(), InputModel::Phase::idle);
  EXPECT_EQ(local.requestCount(), asked + 2);
}

// A failure gets a fix offer; accepting it opens a fix thread whose fix runs
// through the gate and, exiting 0, ends the thread; "/fix" asks the model on
// the loopback server for the thread's first turn.
TEST_F(ModelRouteShell, AFailedCommandGetsAFixThreadWhoseFixRunsThroughTheGate) {
  local.chat.pieces = {"COMMAND: ls /"};
  const auto manager = route(local);
  AIAssist assist(manager);
  ThreadCoordinator coordinator(main);
  testing::ModelPane pane(work(), SafetyProfile::personal, "/usr/bin/bash", nullptr, &assist);
  auto& model = pane.model();
  model.setThreadCoordinator(&coordinator);
  pane.start();
  ASSERT_TRUE(pane.ready());
  runToEnd(pane, "ls /no-such-folder");
  ASSERT_TRUE(pane.until([&] {
    main.drain();
    return chip(pane) && chip(pane)->readyCommand;
  }));
  model.acceptProactiveFix();
  ASSERT_TRUE(coordinator.thread());
  EXPECT_EQ(model.phase(), InputModel::Phase::proposal);
  EXPECT_EQ(model.input(), "ls /");
  EXPECT_EQ(model.notice()->text, "Proposed fix — Enter to run, edit to change, Esc to discard.");
  EXPECT_EQ(model.activeFix(), (InputModel::FixShare{"ls /no-such-folder", 2, "ls /"}));
  runToEnd(pane, "ls /");  // Return on the proposal: through the gate
  EXPECT_EQ(pane.auditDecisions("ls /").size(), 1u);
  main.drain();
  EXPECT_FALSE(coordinator.thread());  // fixed

  runToEnd(pane, "ls /another-missing-one");
  const auto asked = local.requestCount();
  pane.type("/fix");
  EXPECT_TRUE(coordinator.thread());
  ASSERT_TRUE(pane.until([&] {
    main.drain();
    return model.phase() == InputModel::Phase::proposal;
  }));
  EXPECT_EQ(model.input(), "ls /");
  EXPECT_GT(local.requestCount(), asked);
  // A different line while the proposal shows is the user's reply.
  pane.type("it is in my home folder");
  EXPECT_EQ(model.input(), "");
  ASSERT_TRUE(pane.until([&] {
    main.drain();
    return model.phase() == InputModel::Phase::proposal;
  }));
  ASSERT_TRUE(coordinator.thread());
  EXPECT_TRUE(std::any_of(coordinator.thread()->turns.begin(), coordinator.thread()->turns.end(), [](const auto& t) {
    const auto* user = std::get_if<AssistThread::UserTurn>(&t);
    return user && user->text == "it is in my home folder";
  }));
  model.cancel();
}

// The hand-off to a model that leaves this computer asks for consent first,
// until consent was given; one on this computer never asks.
TEST_F(ModelRouteShell, EscalationAsksForCloudConsentFirst) {
  struct Case {
    const char* name;
    const char* baseURL;
    bool consentGiven;
    bool asks;
  };
  const Case cases[] = {{"this computer", "http://127.0.0.1:11434", false, false},
                        {"cloud without consent", "https://api.example.com/v1", false, true},
                        {"cloud with consent", "https://api.example.com/v1", true, false}};
  for (const auto& c : cases) {
    ThreadCoordinator coordinator(main);
    testing::ModelPane pane(work(), SafetyProfile::personal);
    auto& model = pane.model();
    model.setThreadCoordinator(&coordinator);
    model.cloudConsentDefaults = &pane.defaults;
    pane.defaults.set(InputModel::cloudConsentGivenKey, c.consentGiven);
    coordinator.escalationCandidateResolver = [&c] {
      EscalationTargetCandidate candidate;
      candidate.providerType = LLMProviderFactory::ProviderType::openAICompatible;
      candidate.baseURL = c.baseURL;
      return std::optional(candidate);
    };
    std::function<void()> consented;
    model.presentEscalationConsent = [&](std::function<void()> yes) { consented = std::move(yes); };
    model.setOffer(InputModel::CommandOffer{InputModel::CommandOffer::ThreadEscalate{"Hand off"}});
    EXPECT_EQ(model.escalationNeedsCloudConsent(), c.asks) << c.name;
    model.acceptThreadEscalate();
    EXPECT_EQ(static_cast<bool>(consented), c.asks) << c.name;
    EXPECT_EQ(model.offer().has_value(), c.asks) << c.name;  // handed off at once, or waiting for the yes
    if (consented) {
      consented();
      EXPECT_FALSE(model.offer()) << c.name;
    }
  }
}

// Who owns a finished command: a backup's exit is the backup's, then the fix
// thread's attempt (run from the bar, from its confirmation or behind its
// backup), else the offers; a command unrelated to an open thread ends it
// and gets its offers. Under the work profile, where rm -rf asks first.
TEST_F(ModelRouteShell, OneOwnerOfAFinishedCommand) {
  enum class Run { typed, proposal, confirmed, backedUp, outside };
  enum class Thread { none, open, fixed, movedOn };  // after the last finish
  struct Case {
    const char* name;
    bool threadOpen;
    Run run;
    const char* line;  // typed, or proposed by the thread
    bool makeBuild;
    Thread threadAfter;
    bool offerAfter;
  };
  const Case cases[] = {
      {"no thread: the offers", false, Run::typed, "ls /no-such-folder", false, Thread::none, true},
      {"the thread's failed attempt: the thread", true, Run::proposal, "ls /no-such-folder", false, Thread::open, true},
      {"the thread's attempt exits 0: fixed", true, Run::proposal, "ls /", false, Thread::fixed, false},
      {"an unrelated command: thread ends, offers follow", true, Run::outside, "ls /", false, Thread::movedOn, true},
      {"the attempt from its confirmation: fixed", true, Run::confirmed, "rm -rf build", true, Thread::fixed, false},
      {"the backup's exit is the backup's, then the attempt: fixed", true, Run::backedUp, "rm -rf build", true,
       Thread::fixed, false},
      {"a failed backup: neither the thread's nor an offer", true, Run::backedUp, "rm -rf build", false, Thread::open,
       false},
      {"no thread, a backup: no offer after either exit", false, Run::backedUp, "rm -rf build", true, Thread::none,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(work() / "build");
    for (const auto& entry : stdfs::directory_iterator(work()))
      if (entry.path().filename().string().starts_with("build.bak")) stdfs::remove_all(entry.path());
    if (c.makeBuild) stdfs::create_directories(work() / "build");
    stdfs::remove(work() / "security-audit.jsonl");
    ThreadCoordinator coordinator(main);
    coordinator.threadTurnRunner = [&](const AssistThread&, const std::optional<EscalationLane>&) {
      return std::optional<AIAssist::Outcome>(AIAssist::ProposedCommand{c.line});
    };
    testing::ModelPane pane(work(), SafetyProfile::work);
    auto& model = pane.model();
    model.setThreadCoordinator(&coordinator);
    model.precomputeProviderIsLocal = [] { return false; };
    pane.start();
    ASSERT_TRUE(pane.ready());
    runToEnd(pane, "ls /missing-first");
    if (c.threadOpen) {
      model.requestFix(std::nullopt);
      ASSERT_TRUE(pane.until([&] {
        main.drain();
        return model.phase() == InputModel::Phase::proposal;
      }));
    } else if (c.run == Run::backedUp) {
      model.setInput(c.line);  // a line of the user's own
    }
    const int before = pane.finishes;
    switch (c.run) {
      case Run::typed: runToEnd(pane, c.line); break;
      case Run::proposal:
        model.submit();
        ASSERT_TRUE(pane.until([&] { return pane.finishes > before; }));
        break;
      case Run::outside:  // typed in the terminal: the input line sent nothing
        model.reset();
        model.noteCommandFinished(2, std::nullopt);
        break;
      case Run::confirmed:
      case Run::backedUp:
        model.submit();
        ASSERT_TRUE(model.pendingConfirmation());
        if (c.run == Run::confirmed) {
          model.confirmPending(model.pendingConfirmation()->id);
          ASSERT_TRUE(pane.until([&] { return pane.finishes > before; }));
          break;
        }
        model.backupThenRunPending(model.pendingConfirmation()->id);
        ASSERT_TRUE(model.backupThenRunInFlight());
        ASSERT_TRUE(pane.until([&] { return pane.finishes > before; }));
        main.drain();
        // The backup's own exit: the thread waits, no offer follows.
        EXPECT_EQ(coordinator.thread().has_value(), c.threadOpen);
        EXPECT_FALSE(model.offer());
        if (c.makeBuild) {
          ASSERT_TRUE(pane.until([&] { return pane.finishes > before + 1; }));
        }
        break;
    }
    ASSERT_TRUE(pane.idle());
    main.drain();
    const bool open = c.threadAfter == Thread::open;
    EXPECT_EQ(coordinator.thread().has_value(), open);
    if (!open) {
      EXPECT_EQ(noticeText(pane) == "Fixed — exit 0", c.threadAfter == Thread::fixed) << noticeText(pane);
    }
    const auto& offer = model.offer();
    EXPECT_EQ(offer.has_value(), c.offerAfter);
    if (open && offer) {  // the thread's own offer, not a diagnosis chip
      EXPECT_TRUE(std::holds_alternative<InputModel::CommandOffer::ThreadContinue>(offer->value) ||
                  std::holds_alternative<InputModel::CommandOffer::ThreadEscalate>(offer->value));
    }
    if (c.run == Run::backedUp && !c.makeBuild) {
      EXPECT_TRUE(pane.auditDecisions("rm -rf build").empty());
    }
  }
}

}  // namespace
}  // namespace korvex
