// The pipeline's queue of pending exits, driven by marks given by hand: a
// session that never starts stands in for the shell (what it is sent goes
// nowhere).
#include "Pipeline/CommandPipeline.hpp"

#include <gtest/gtest.h>

#include "Command/History/CommandHistory.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Pipeline/SaferAlternativeLine.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

using Binding = CommandPipeline::StartBinding;

class Queue : public ::testing::Test {
 public:
  Queue()
      : gate_(std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, false, false, {}),
              SafetyProfile::personal),
        history_(1000) {
    testing::widgetApp();
    session_ = std::make_unique<ShellSession>(main_, TerminalConfiguration{}, std::nullopt);
    pipeline_ = std::make_unique<CommandPipeline>(
        gate_, *session_, history_, [this] { return floor; }, [this] { return remote; });
  }
  ~Queue() override {
    pipeline_.reset();
    session_.reset();
    main_.drain();
  }

 protected:
  std::optional<std::int64_t> send(const std::string& line, const std::string& display) {
    const auto decision = pipeline_->evaluate(line);
    return pipeline_->run(std::get<GateDecision::Allow>(decision.value).command, display, false, std::nullopt, true,
                          false);
  }
  std::optional<std::int64_t> send(const std::string& line) { return send(line, line); }
  CommandMarkToken token(const std::string& line, std::int64_t seq) {
    return *CommandMarkToken::make(std::to_string(seq), CommandMarkToken::hash(line));
  }
  std::optional<std::int32_t> exitOf(std::int64_t id) {
    for (std::size_t i = 0; i < history_.entries().size(); ++i)
      if (static_cast<std::int64_t>(i) == id) return history_.entries()[i].exitCode;
    return std::nullopt;
  }

  std::optional<SafetyProfile> floor;
  bool remote = false;
  DrainableMainQueue main_;
  SecurityGate gate_;
  CommandHistory history_;
  std::unique_ptr<ShellSession> session_;
  std::unique_ptr<CommandPipeline> pipeline_;
};

TEST_F(Queue, BlankDisplayLeavesNoEntryAndRemoteAwaitsNoExit) {
  EXPECT_FALSE(send("true", " \t\n"));
  EXPECT_TRUE(history_.entries().empty());
  EXPECT_EQ(pipeline_->pendingExitCount(), 0u);
  EXPECT_EQ(send("ls", "  ls \n"), 0);
  EXPECT_EQ(history_.entries().back().command, "ls");
  remote = true;
  EXPECT_FALSE(pipeline_->willObserveExit());
  EXPECT_FALSE(send("make"));
  EXPECT_EQ(history_.entries().back().command, "make");
  EXPECT_EQ(pipeline_->pendingExitCount(), 1u);
  // The end without a sequence number goes to the older, local command.
  const auto exit = pipeline_->recordExit(4, std::nullopt);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->command(), "ls");
  EXPECT_EQ(exitOf(0), 4);
  EXPECT_FALSE(pipeline_->recordExit(5, std::nullopt));  // empty queue
}

TEST_F(Queue, StartsBindTheOldestUnstartedWithTheSameIdentity) {
  const auto a = *send("make");
  const auto b = *send("make");
  EXPECT_EQ(pipeline_->noteCommandStarted(std::nullopt), Binding{Binding::NoIdentity{}});
  EXPECT_EQ(pipeline_->noteCommandStarted(token("make", 7)), Binding{Binding::Bound{a}});
  EXPECT_EQ(pipeline_->noteCommandStarted(token("make", 8)), Binding{Binding::Bound{b}});
  // Both are bound now: a third start of the same line binds nothing.
  EXPECT_EQ(pipeline_->noteCommandStarted(token("make", 9)), Binding{Binding::Unmatched{9}});
  EXPECT_FALSE(pipeline_->recordExit(1, 99));  // no entry bound to 99: the queue stays
  EXPECT_EQ(pipeline_->pendingExitCount(), 2u);
  EXPECT_EQ(pipeline_->recordExit(2, 8)->entryID, b);  // takes the older one with it
  EXPECT_EQ(pipeline_->pendingExitCount(), 0u);
  EXPECT_EQ(exitOf(a), std::nullopt);
  EXPECT_EQ(exitOf(b), 2);
}

TEST_F(Queue, AnEndWithoutSequenceTakesTheOldestWhateverItsState) {
  const auto a = *send("one");
  const auto b = *send("two");
  EXPECT_EQ(pipeline_->noteCommandStarted(token("two", 3)), Binding{Binding::Bound{b}});
  EXPECT_EQ(pipeline_->recordExit(0, std::nullopt)->entryID, a);
  EXPECT_EQ(pipeline_->recordExit(1, std::nullopt)->entryID, b);
}

TEST_F(Queue, AuditIdsGoOnlyToTheNewestOnce) {
  pipeline_->attachAuditID(Uuid::random());  // empty queue: nothing happens
  send("one");
  const Uuid first = Uuid::random();
  pipeline_->attachAuditID(first);
  pipeline_->attachAuditID(Uuid::random());
  EXPECT_EQ(pipeline_->recordExit(0, std::nullopt)->auditID, first);
}

TEST_F(Queue, BindingDiscardingAndAgentEntries) {
  const auto a = *send("one");
  const auto b = *send("two");
  const auto c = *send("three");
  EXPECT_TRUE(pipeline_->pendingExitIsUnstarted(b));
  EXPECT_TRUE(pipeline_->bindPendingExit(b, 11));
  EXPECT_FALSE(pipeline_->bindPendingExit(b, 12));  // set at most once
  EXPECT_FALSE(pipeline_->pendingExitIsUnstarted(b));
  pipeline_->discardPendingExit(a);
  pipeline_->discardPendingExit(999);
  EXPECT_EQ(pipeline_->pendingExitCount(), 2u);
  EXPECT_EQ(pipeline_->recordExit(3, 11)->entryID, b);
  EXPECT_EQ(pipeline_->recordExit(4, std::nullopt)->entryID, c);
  send("four");
  pipeline_->discardPendingExits();
  EXPECT_EQ(pipeline_->pendingExitCount(), 0u);
}

// Three queued and the end carries the third's number: all leave, only the
// third is recorded.
TEST_F(Queue, AnEndForTheThirdDropsTheTwoBeforeIt) {
  const auto a = *send("one");
  const auto b = *send("two");
  const auto c = *send("three");
  pipeline_->noteCommandStarted(token("three", 5));
  EXPECT_EQ(pipeline_->recordExit(6, 5)->entryID, c);
  EXPECT_EQ(pipeline_->pendingExitCount(), 0u);
  EXPECT_EQ(exitOf(a), std::nullopt);
  EXPECT_EQ(exitOf(b), std::nullopt);
  EXPECT_EQ(exitOf(c), 6);
}

// A 65th command pushes out the oldest. A shell without sequence numbers
// still reports that command's end first: it is passed over, so each later
// end lands on its own command.
TEST_F(Queue, SixtyFiveSentKeepSixtyFourAndTheirOrder) {
  for (int i = 0; i < 65; ++i) send("c" + std::to_string(i));
  EXPECT_EQ(pipeline_->pendingExitCount(), 64u);
  EXPECT_FALSE(pipeline_->recordExit(0, std::nullopt));
  EXPECT_EQ(exitOf(0), std::nullopt);
  EXPECT_EQ(pipeline_->recordExit(1, std::nullopt)->command(), "c1");
  EXPECT_EQ(exitOf(1), 1);
}

TEST_F(Queue, TheFloorIsAskedAtEveryDecision) {
  EXPECT_TRUE(std::holds_alternative<GateDecision::Allow>(pipeline_->evaluate("rm -rf build").value));
  floor = SafetyProfile::production;
  EXPECT_TRUE(std::holds_alternative<GateDecision::Confirm>(pipeline_->evaluate("rm -rf build").value));
  EXPECT_EQ(pipeline_->assess("rm -rf build").tier, RiskAssessment::Tier::destructive);
  floor.reset();
  // Enforcement off: the user's line passes, the agent's still meets the rules.
  gate_.updateConfig(SecurityConfiguration(false, false, false, false, {}));
  EXPECT_TRUE(std::holds_alternative<GateDecision::Allow>(pipeline_->evaluate("rm -rf /").value));
  EXPECT_FALSE(std::holds_alternative<GateDecision::Allow>(pipeline_->evaluateForAgent("rm -rf /").value));
}


// An agent's file write is vetted with the gate and the floor of the moment
// the copy was taken: a floor that comes later reaches only the next copy.
TEST_F(Queue, FileWritesAreVettedWithTheFloorWhenTheCopyIsTaken) {
  const AgentToolCall::WriteFile write{"/home/user/.ssh/config", "Host *\n"};
  const auto offerUnder = [&](const CommandPipeline::FileWriteVetting& vetting) {
    return vetting.decideFileWrite(write, FileSnapshot::absent(), "/home/user/project", "/home/user").outcome;
  };
  const auto before = pipeline_->fileWriteVetting();
  floor = SafetyProfile::lockedDown;
  const auto after = pipeline_->fileWriteVetting();
  EXPECT_EQ(offerUnder(before), AgentToolPlan::decide(write, FileSnapshot::absent(), "/home/user/project", gate_,
                                                      std::nullopt, "/home/user")
                                    .outcome);
  EXPECT_EQ(offerUnder(after), AgentToolPlan::decide(write, FileSnapshot::absent(), "/home/user/project", gate_,
                                                     SafetyProfile::lockedDown, "/home/user")
                                   .outcome);
  EXPECT_NE(offerUnder(before), offerUnder(after));
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// The safer form of one stage goes back into its place in the line, or is
// not offered when its stage cannot be told.
TEST(SaferAlternativeLine, ReplacesOnlyItsOwnStage) {
  // Stands in for the gate: only rm stages have a safer form.
  const auto stageAlternative = [](const std::string& stage) -> std::optional<std::string> {
    if (stage.rfind("rm -rf ", 0) == 0) return "rm -i -r " + stage.substr(7);
    return std::nullopt;
  };
  struct Case {
    std::string line;
    std::string alternative;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"rm -rf x", "rm -i -r x", "rm -i -r x"},
      {"cd ~/agentwork && rm -rf ./scratch2", "rm -i -r ./scratch2", "cd ~/agentwork && rm -i -r ./scratch2"},
      {"rm -rf a; ls | wc -l", "rm -i -r a", "rm -i -r a; ls | wc -l"},
      {"cd 'a && b' || rm -rf c 2>&1 &", "rm -i -r c 2>&1", "cd 'a && b' || rm -i -r c 2>&1 &"},
      {"echo \"x; y\" |& rm -rf z", "rm -i -r z", "echo \"x; y\" |& rm -i -r z"},
      {"cd a\nrm -rf b", "rm -i -r b", "cd a\nrm -i -r b"},
      // Two stages with the same safer form: which one is meant is unknown.
      {"rm -rf a && rm -rf a", "rm -i -r a", std::nullopt},
      // No stage has it, or the line groups commands.
      {"cd a && ls", "rm -i -r a", std::nullopt},
      {"(cd a && rm -rf b)", "rm -i -r b", std::nullopt},
      {"cd a && rm -rf $(pwd)/b", "rm -i -r $(pwd)/b", std::nullopt},
      {"cd a && rm -rf \"`pwd`\"", "rm -i -r \"`pwd`\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(safer_alternative_line::place(c.line, c.alternative, stageAlternative), c.expected);
  }
}

TEST_F(Queue, ASaferAlternativeKeepsTheRestOfTheLine) {
  floor = SafetyProfile::production;
  const std::string line = "mkdir -p scratch2 && rm -rf ./scratch2 | tee gone.txt";
  const auto decision = pipeline_->evaluate(line);
  std::optional<std::string> suggestion;
  if (const auto* confirm = std::get_if<GateDecision::Confirm>(&decision.value)) suggestion = confirm->suggestion;
  if (const auto* block = std::get_if<GateDecision::Block>(&decision.value)) suggestion = block->suggestion;
  ASSERT_TRUE(suggestion);
  EXPECT_EQ(*suggestion, "mkdir -p scratch2 && rm -i -r ./scratch2 | tee gone.txt");
  EXPECT_EQ(pipeline_->assess(line).saferAlternative, suggestion);
}

}  // namespace
}  // namespace korvex
