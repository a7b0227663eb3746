// Agent runs on real bash, zsh and fish, against a loopback model server
// scripted with a whole agent conversation: a run that lists, writes a file
// on approval (the card's contents exactly what lands on disk), runs a test
// and finishes; a declined step; Stop; and the undo of a run's change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "AI/CompatibleRoute.hpp"
#include "Command/Agent/AutopilotPanelModel.hpp"
#include "Input/ModelPane.hpp"
#include "KorvexCore/AgentPrompt.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using RunPhase = AgentRun::Phase;

class AgentOnEachShell : public ::testing::TestWithParam<const char*> {
 public:
  AgentOnEachShell() : scoped_(home_.path()) {
    const auto runtime = home_.path() / "run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    stdfs::create_directories(work());
    manager_ = testing::compatibleRoute(server, llm_, main_);
    assist_ = std::make_unique<AIAssist>(manager_);
  }
  ~AgentOnEachShell() override {
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
    ::unsetenv("XDG_RUNTIME_DIR");
  }

 protected:
  std::string shell() const { return std::string("/usr/bin/") + GetParam(); }
  stdfs::path work() const { return stdfs::canonical(home_.path()) / "work"; }

  std::unique_ptr<testing::ModelPane> startedPane() {
    auto pane = std::make_unique<testing::ModelPane>(work(), SafetyProfile::personal, shell(), nullptr, assist_.get());
    pane->start();
    EXPECT_TRUE(pane->ready());
    return pane;
  }

  static const AgentRun& run(testing::ModelPane& pane) { return *pane.model().agentRun(); }
  // Waits until the run waits on the user (or has ended).
  static bool waitsOnTheUser(testing::ModelPane& pane) {
    return pane.until(
        [&] {
          const auto& r = pane.model().agentRun();
          return r && (r->phase.is<RunPhase::AwaitingApproval>() || r->phase.hasEnded() ||
                       r->phase.is<RunPhase::PausedOnFailure>());
        },
        60s);
  }
  std::vector<std::string> sentPrompts() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.path.ends_with("/chat/completions"))
        out.push_back(nlohmann::json::parse(r.body)["messages"].back()["content"]);
    return out;
  }

  testing::TempDir home_;
  testing::ScopedHome scoped_;
  testing::OpenAIServer server;
  LLMConfiguration llm_;
  DrainableMainQueue main_;
  std::shared_ptr<LLMManager> manager_;
  std::unique_ptr<AIAssist> assist_;
};

TEST_P(AgentOnEachShell, ARunListsWritesOnApprovalTestsAndFinishes) {
  const std::string contents = "hello agent\n\tindented line\n";
  server.scriptedReplies = {"Plan:\n1. Look around\n2. Write the notes\n3. Check them\n", "COMMAND: ls",
                            "WRITE_FILE: notes.txt\n```\nhello agent\n\tindented line\n```",
                            "COMMAND: test -f notes.txt", "DONE: The notes are written and checked."};
  auto pane = startedPane();
  pane->type("/auto write the notes");
  EXPECT_EQ(pane->model().input(), "");
  ASSERT_TRUE(pane->model().agentRun());
  EXPECT_FALSE(run(*pane).stepThrough);
  EXPECT_EQ(run(*pane).runRoot, work().string());

  // The listing runs on its own; the write waits on its card.
  ASSERT_TRUE(waitsOnTheUser(*pane));
  ASSERT_TRUE(run(*pane).phase.is<RunPhase::AwaitingApproval>()) << run(*pane).steps.size();
  ASSERT_EQ(run(*pane).steps.size(), 1u);
  EXPECT_EQ(run(*pane).steps[0].command, "ls");
  EXPECT_EQ(run(*pane).steps[0].exitCode, 0);
  ASSERT_TRUE(run(*pane).plan);
  EXPECT_EQ(run(*pane).plan->count(), 3u);
  ASSERT_TRUE(run(*pane).currentWrite);
  const AgentPendingWrite card = *run(*pane).currentWrite;
  EXPECT_EQ(card.absolutePath, (work() / "notes.txt").string());
  EXPECT_EQ(card.write.contents, contents);
  EXPECT_EQ(card.offer.contents.text, AgentFileWrite::escapeForDisplay(contents));
  EXPECT_EQ(run(*pane).currentCommand, "WRITE_FILE: " + card.absolutePath);
  EXPECT_FALSE(stdfs::exists(work() / "notes.txt")) << "nothing is written before approval";

  pane->model().approveAgentStep();
  // The test is no auto-run verb: it waits for approval too.
  ASSERT_TRUE(pane->until(
      [&] { return run(*pane).steps.size() == 2 && run(*pane).phase.is<RunPhase::AwaitingApproval>(); }, 60s));
  EXPECT_EQ(testing::readFile(work() / "notes.txt"), contents);
  EXPECT_EQ(run(*pane).steps[1].status, AgentRun::StepStatus::succeeded);
  EXPECT_EQ(run(*pane).currentCommand, "test -f notes.txt");
  pane->model().approveAgentStep();
  ASSERT_TRUE(pane->until([&] { return run(*pane).phase.hasEnded(); }, 60s));
  EXPECT_EQ(run(*pane).phase, RunPhase{RunPhase::Finished{"The notes are written and checked."}});
  ASSERT_EQ(run(*pane).steps.size(), 3u);
  EXPECT_EQ(run(*pane).steps[2].exitCode, 0);

  // Every step the model saw came back with its own result.
  const auto prompts = sentPrompts();
  ASSERT_EQ(prompts.size(), 5u);
  EXPECT_NE(prompts[4].find("test -f notes.txt"), std::string::npos);
  // Each decision left its audit record.
  EXPECT_EQ(pane->auditDecisions("ls").size(), 1u);
  EXPECT_EQ(pane->auditDecisions("test -f notes.txt").size(), 1u);
  EXPECT_EQ(
      pane->auditDecisions("WRITE_FILE: " + card.absolutePath + " (" + std::to_string(contents.size()) + " bytes)")
          .size(),
      1u);
  // The write is a barrier: nothing before it can be undone.
  EXPECT_FALSE(run(*pane).undo.lastUndo());
}

// A link planted at the target between the card and the approval: nothing
// is written through it, and the blocked step keeps the refusal for its row
// and for the model.
TEST_P(AgentOnEachShell, AWriteBlockedByAPlantedLinkSaysWhyOnItsStep) {
  if (std::string_view(GetParam()) != "bash") GTEST_SKIP() << "the write never reaches the shell";
  server.scriptedReplies = {"Plan:\n1. Write the notes\n", "WRITE_FILE: notes.txt\n```\nhello agent\n```",
                            "DONE: Gave up.", "DONE: Gave up."};
  auto pane = startedPane();
  pane->type("/auto write the notes");
  ASSERT_TRUE(waitsOnTheUser(*pane));
  ASSERT_TRUE(run(*pane).currentWrite);
  const auto outside = home_.path() / "outside.txt";
  stdfs::create_symlink(outside, work() / "notes.txt");

  pane->model().approveAgentStep();
  ASSERT_TRUE(pane->until([&] { return !run(*pane).steps.empty(); }, 60s));
  const AgentRun::Step step = run(*pane).steps[0];
  EXPECT_EQ(step.status, AgentRun::StepStatus::blocked);
  EXPECT_NE(step.output.find("symbolic link"), std::string::npos) << step.output;
  EXPECT_FALSE(stdfs::exists(outside)) << "nothing written through the link";
  EXPECT_TRUE(stdfs::is_symlink(work() / "notes.txt"));
  const AutopilotPanelModel shown(run(*pane), false, false, UnsentTextRemedy::interrupt);
  ASSERT_EQ(shown.rows.size(), 1u);
  EXPECT_EQ(shown.rows[0].statusIcon, AutopilotPanelModel::StatusIcon::blocked);
  EXPECT_EQ(shown.rows[0].reason, step.output);
}

TEST_P(AgentOnEachShell, ADeclinedStepIsToldToTheModelAndStopEndsTheRun) {
  server.scriptedReplies = {"Plan:\n1. Clean up\n", "COMMAND: rm -rf src", "COMMAND: ls -la"};
  stdfs::create_directories(work() / "src");
  auto pane = startedPane();
  pane->type("/agent clean up");
  ASSERT_TRUE(waitsOnTheUser(*pane));
  EXPECT_TRUE(run(*pane).stepThrough);
  EXPECT_EQ(run(*pane).currentCommand, "rm -rf src");
  // A step-by-step run puts the step into the bar as well.
  EXPECT_EQ(pane->model().input(), "rm -rf src");
  EXPECT_TRUE(pane->model().proposalIsAgentStep());
  pane->model().skipAgentStep();
  ASSERT_TRUE(pane->until([&] { return run(*pane).currentCommand == std::optional<std::string>("ls -la"); }, 60s));
  EXPECT_TRUE(stdfs::exists(work() / "src"));
  ASSERT_EQ(run(*pane).steps.size(), 1u);
  EXPECT_EQ(run(*pane).steps[0].status, AgentRun::StepStatus::skipped);
  EXPECT_EQ(run(*pane).steps[0].output, AgentPrompt::skippedCommandNote());
  const auto declined = pane->auditDecisions("rm -rf src");
  ASSERT_EQ(declined.size(), 1u);
  EXPECT_EQ(declined[0].decision, "Declined by user");
  EXPECT_NE(sentPrompts().back().find(AgentPrompt::skippedCommandNote()), std::string::npos);

  // Esc while a step waits stops the run; the waiting step is declined.
  pane->model().cancel();
  EXPECT_TRUE(run(*pane).phase.is<RunPhase::Stopped>());
  EXPECT_EQ(pane->model().input(), "");
  EXPECT_EQ(pane->auditDecisions("ls -la").size(), 1u);
  pane->model().approveAgentStep();
  pane->pump(300ms);
  EXPECT_EQ(pane->history().entries().size(), 0u) << "a stopped run runs nothing";
  pane->model().dismissAgent();
  EXPECT_FALSE(pane->model().agentRun());
}

TEST_P(AgentOnEachShell, AnEndedRunUndoesItsLastChange) {
  server.scriptedReplies = {"Plan:\n1. Make the build folder\n", "COMMAND: mkdir build", "DONE: Made it."};
  auto pane = startedPane();
  pane->type("/auto make a build folder");
  ASSERT_TRUE(pane->until([&] { return pane->model().agentRun() && run(*pane).phase.hasEnded(); }, 60s));
  ASSERT_EQ(run(*pane).steps.size(), 1u);
  EXPECT_EQ(run(*pane).steps[0].command, "mkdir build") << "a folder inside the root is made unasked";
  ASSERT_TRUE(stdfs::is_directory(work() / "build"));
  EXPECT_EQ(run(*pane).undo.lastUndo(), "rmdir build");

  pane->model().undoLastAgentStep();
  EXPECT_EQ(pane->model().input(), "rmdir build");
  pane->model().submit();
  ASSERT_TRUE(pane->until([&] { return !stdfs::exists(work() / "build"); }));
  EXPECT_FALSE(run(*pane).undo.lastUndo()) << "the undo is spent";
}

TEST_P(AgentOnEachShell, StopWhileAStepRunsInterruptsItAndTheLateAnswerIsDropped) {
  server.scriptedReplies = {"Plan:\n1. Wait\n", "COMMAND: sleep 30", "COMMAND: ls"};
  auto pane = startedPane();
  pane->type("/agent wait a while");
  ASSERT_TRUE(waitsOnTheUser(*pane));
  const int started = pane->starts;
  const int finishedBefore = pane->finishes;
  pane->model().submit();  // Return on the step in the bar runs it
  ASSERT_TRUE(pane->until([&] { return pane->starts > started; }));
  EXPECT_TRUE(run(*pane).phase.is<RunPhase::Running>());
  pane->model().stopAgent();
  EXPECT_TRUE(run(*pane).phase.is<RunPhase::Stopped>());
  EXPECT_TRUE(pane->model().interruptSentStillBusy());
  // A finish still arriving for the interrupted line is not taken.
  pane->until([&] { return pane->finishes > finishedBefore; }, 5s);
  pane->pump(300ms);
  EXPECT_TRUE(run(*pane).phase.is<RunPhase::Stopped>());
  EXPECT_TRUE(run(*pane).steps.empty());
}

TEST_P(AgentOnEachShell, AStepTheShellRewroteTakesItsOwnFinishAndIsRecorded) {
  // Only zsh reports each line's identity; a widget of the user's rewrites
  // the approved line as it is accepted, as an input-rewriting plugin would.
  if (std::string_view(GetParam()) != "zsh") GTEST_SKIP() << "only zsh reports the identity of each line";
  testing::writeFile(home_.path() / ".zshrc",
                     "__rewrite() { [[ $BUFFER == 'echo approved' ]] && BUFFER='echo rewritten'; zle .accept-line }\n"
                     "zle -N accept-line __rewrite\n");
  server.scriptedReplies = {"Plan:\n1. Say it\n", "COMMAND: echo approved", "DONE: Said it."};
  auto pane = startedPane();
  pane->type("/agent say it");
  ASSERT_TRUE(waitsOnTheUser(*pane));
  EXPECT_EQ(pane->model().input(), "echo approved");
  pane->model().submit();  // Return on the step in the bar runs it
  ASSERT_TRUE(pane->until(
      [&] { return !pane->auditDecisions(std::string(InputModel::lineDivergedAuditPrefix) + "echo approved").empty(); },
      60s))
      << "the rewritten line leaves its record";
  EXPECT_EQ(pane->model().notice() ? pane->model().notice()->text : "",
            std::string(AutopilotPanelModel::lineDivergedNotice));
  ASSERT_TRUE(pane->until([&] { return run(*pane).phase.hasEnded(); }, 60s)) << "the step took its own finish";
  ASSERT_EQ(run(*pane).steps.size(), 1u);
  EXPECT_EQ(run(*pane).steps[0].exitCode, 0);
  EXPECT_EQ(run(*pane).phase, RunPhase{RunPhase::Finished{"Said it."}});
  EXPECT_EQ(pane->auditDecisions(std::string(InputModel::lineDivergedAuditPrefix) + "echo approved").size(), 1u)
      << "once";
}

TEST_P(AgentOnEachShell, EachStepIsJudgedWithTheFloorOfTheHostItRunsOn) {
  // After the first step the pane is on a production host, as after an ssh.
  // The second step is judged with that host's floor at its own time, not
  // with the floor the run started under. (No form the policy runs unasked
  // is above safe, and a floor escalates only caution and above, so both
  // still run; what matters is which floor was asked.)
  testing::writeFile(work() / "Makefile", "one:\n\ttouch one\ntwo:\n\ttouch two\n");
  server.scriptedReplies = {"Plan:\n1. Build both\n", "COMMAND: make one", "COMMAND: make two", "DONE: Built."};
  auto pane = startedPane();
  std::vector<std::string> judgedOnProduction;
  pane->hostFloor = [&]() -> std::optional<SafetyProfile> {
    const auto& r = pane->model().agentRun();
    if (!r || r->steps.empty()) return std::nullopt;
    judgedOnProduction.push_back(r->currentCommand.value_or(""));
    return SafetyProfile::production;
  };
  pane->type("/auto build both");
  ASSERT_TRUE(pane->model().agentRun());
  pane->model().setAgentTrust(true);  // build steps run unasked
  ASSERT_TRUE(pane->until([&] { return run(*pane).phase.hasEnded(); }, 60s));
  ASSERT_EQ(run(*pane).steps.size(), 2u);
  EXPECT_TRUE(stdfs::exists(work() / "two"));
  EXPECT_NE(std::find(judgedOnProduction.begin(), judgedOnProduction.end(), "make two"), judgedOnProduction.end())
      << "the second step was judged with the production host's floor";
  EXPECT_EQ(std::find(judgedOnProduction.begin(), judgedOnProduction.end(), "make one"), judgedOnProduction.end())
      << "the first with this computer's";
}

INSTANTIATE_TEST_SUITE_P(Shells, AgentOnEachShell, ::testing::Values("bash", "zsh", "fish"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace korvex
