#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AI/AIAssist.hpp"
#include "AI/CompatibleRoute.hpp"
#include "KorvexCore/AgentPrompt.hpp"

namespace korvex {
namespace {

using nlohmann::json;
using O = AIAssist::AgentOutcome;

// The agent's plan and steps through a route to a compatible server.
class AssistAgentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  std::shared_ptr<LLMManager> route() { return testing::compatibleRoute(server, llm, main); }
  std::string sentPrompt() const { return json::parse(server.lastRequest().body)["messages"].back()["content"]; }

  testing::OpenAIServer server;
  LLMConfiguration llm;
  DrainableMainQueue main;
};

TEST_F(AssistAgentTest, PlansAndStepsGoThroughTheRoute) {
  AIAssist none;
  EXPECT_EQ(none.planFor("t", ""), std::nullopt);
  EXPECT_EQ(none.nextStep("t", {}, ""), std::nullopt);

  AIAssist assist(route());
  server.chat.pieces = {"Plan:\n1. Look around\n2. Build it\n"};
  const auto plan = assist.planFor("build", "Working directory: /p");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->items(), (std::vector<AgentPlan::Item>{{"Look around"}, {"Build it"}}));
  EXPECT_EQ(sentPrompt(), AgentPrompt::composePlanRequest("build", "Working directory: /p"));
  EXPECT_EQ(json::parse(server.lastRequest().body)["max_tokens"], 1024);
  server.chat.pieces = {"COMMAND: ls\n```\n```"};
  EXPECT_EQ(assist.planFor("build", ""), std::nullopt);

  const std::vector<AIAssist::AgentStep> history = {{"ls", 0, "a b"}, {"make", 2, "error"}};
  server.chat.pieces = {"COMMAND: make -k"};
  EXPECT_EQ(assist.nextStep("build", history, "Working directory: /p"), O{O::Command{"make -k"}});
  EXPECT_EQ(sentPrompt(), AgentPrompt::compose("build", {{"ls", 0, "a b"}, {"make", 2, "error"}},
                                               "Working directory: /p", 500, true));
  server.chat.pieces = {"WRITE_FILE: Makefile\n```\nall:\n```"};
  EXPECT_EQ(assist.nextStep("build", history, ""), (O{O::Write{{"Makefile", "all:\n"}}}));

  server.chat.fault = testing::Fault::serverError;
  EXPECT_EQ(assist.nextStep("build", history, ""),
            O{O::Done{"Agent stopped: The provider had a server error (HTTP 500) — try again shortly."}});
  EXPECT_EQ(assist.planFor("build", ""), std::nullopt);
  EXPECT_EQ(assist.nextStep("build", history, "", RouteRequirement::destination("other|x|default")),
            O{O::ProviderChanged{}});
}

TEST(AssistAgentReplies, ReadWithAndWithoutTools) {
  struct Case {
    std::string reply;
    bool tools;
    O expected;
  };
  const Case cases[] = {
      {"COMMAND: `ls -la`", true, O{O::Command{"ls -la"}}},
      {"COMMAND: ```", true, O{O::Reask{"Empty COMMAND.", "COMMAND: ```"}}},
      {"DONE: finished", true, O{O::Done{"finished"}}},
      {"I think we should list files.", true,
       O{O::Reask{"Reply with COMMAND:, DONE:, or WRITE_FILE: as the first line.", "I think we should list files."}}},
      {"**WRITE_FILE: x**", true,
       O{O::Reask{"Malformed WRITE_FILE header: the first line must be exactly `WRITE_FILE: <path>`.",
                  "**WRITE_FILE: x**"}}},
      {"WRITE_FILE: a.txt\n```\nhi\n```", true, O{O::Write{{"a.txt", "hi\n"}}}},
      {"COMMAND:\nDONE: nothing to do", false, O{O::Done{"nothing to do"}}},
      {"ls -la", false, O{O::Command{"ls -la"}}},
      {"", false, O{O::Done{""}}},
      {"COMMAND: ```\nCOMMAND: pwd", false, O{O::Command{"pwd"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(AIAssist::parseAgent(c.reply, c.tools), c.expected) << c.reply;
}

}  // namespace
}  // namespace korvex
