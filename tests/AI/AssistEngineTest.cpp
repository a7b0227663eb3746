#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>

#include "AI/AIAssist.hpp"
#include "AI/AITranslator.hpp"
#include "AI/AssistThread.hpp"
#include "AI/ContextPreview.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "KorvexCore/SessionContextEnvelope.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Providers/OpenAIProvider.hpp"
#include "Security/SecretRedactor.hpp"
#include "support/ModelServers.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::drain;
using testing::joined;

// A route to a compatible server, on this computer or (127.0.0.2) off it.
class AssistEngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    local.stop();
    remote.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }

  RouteEnvironment environment() {
    RouteEnvironment env;
    env.configuration = [this] { return llm; };
    env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("sk-test"); };
    env.cloudConsentGiven = [] { return true; };
    env.mainQueue = &main;
    return env;
  }
  std::shared_ptr<LLMManager> route(const testing::OpenAIServer& server, const std::string& model = "m",
                                    const std::string& systemPrompt = "") {
    llm.providerType = "openai_compatible";
    llm.modelIdentifier = model;
    llm.baseURL = server.baseURL();
    return LLMManager::create(
        llm.providerType, model, systemPrompt, [] { return std::vector<CustomServer>{}; }, [] { return false; },
        environment());
  }
  // The text of the last user message a server received.
  static std::string sentPrompt(const testing::OpenAIServer& server) {
    return json::parse(server.lastRequest().body)["messages"].back()["content"];
  }

  testing::OpenAIServer local;
  testing::OpenAIServer remote{"/v1", "127.0.0.2"};
  LLMConfiguration llm;
  DrainableMainQueue main;
};

TEST_F(AssistEngineTest, TranslationStreamsChunkByChunkIntoOneSanitisedProposal) {
  local.chat.pieces = {"```bash\n", "find . -name", " '*.log'", " -delete", "\n```\n", "rm -rf ~\n"};
  local.chat.delivery.pauseBetweenWrites = 5ms;
  AITranslator translator(route(local));
  auto stream = translator.streamTranslate("delete the log files");
  std::vector<std::string> chunks;
  while (auto chunk = stream.next()) chunks.push_back(*chunk);
  EXPECT_EQ(chunks, local.chat.pieces);
  EXPECT_EQ(AITranslator::sanitize(joined(chunks)), "find . -name '*.log' -delete");
  EXPECT_EQ(sentPrompt(local), "delete the log files");
}

TEST_F(AssistEngineTest, ACancelledTranslationStopsAndLeavesNothingInFlight) {
  local.chat.pieces = std::vector<std::string>(40, "x");
  local.chat.delivery.pauseBetweenWrites = 50ms;
  AITranslator translator(route(local));
  auto stream = translator.streamTranslate("anything");
  ASSERT_TRUE(stream.next());
  stream.cancel();
  std::size_t rest = 0;
  while (stream.next()) ++rest;
  EXPECT_LT(rest, 39u);
  EXPECT_TRUE(AIRequestGauge::shared().waitUntilIdle(5s));
}

TEST_F(AssistEngineTest, AnEmptyStreamFallsBackToOneTranslation) {
  local.scriptedChatAnswers = {{200, "data: {\"choices\":[{\"delta\":{\"content\":\"```\"}}]}\n\ndata: [DONE]\n\n"}};
  local.chat.pieces = {"$ ls", " -la"};
  AITranslator translator(route(local));
  EXPECT_EQ(AITranslator::sanitize(joined(drain(translator.streamTranslate("list")).values)), "");
  EXPECT_EQ(translator.translate("list"), AITranslator::Translation("ls -la"));
  EXPECT_EQ(local.requestCount(), 2u);
}

TEST_F(AssistEngineTest, TranslationFailuresAreValuesWithTheirTexts) {
  using E = AITranslator::TranslateError;
  AITranslator none;
  EXPECT_FALSE(none.isAvailable());
  const auto unavailable = std::get<E>(none.translate("x"));
  EXPECT_EQ(unavailable.description(), "AI is unavailable. Type a shell command, or start Ollama.");
  EXPECT_TRUE(drain(none.streamTranslate("x")).values.empty());
  EXPECT_TRUE(drain(none.explainCommand("ls")).values.empty());

  local.chat.pieces = {"```"};
  AITranslator empty(route(local), [] { return std::string("openai_compatible"); });
  EXPECT_EQ(std::get<E>(empty.translate("x")).description(), "The model didn't return a command.");

  local.chat.fault = testing::Fault::serverError;
  const auto backend = std::get<E>(empty.translate("x"));
  EXPECT_TRUE(std::holds_alternative<E::Backend>(backend.value));
  EXPECT_EQ(backend.description(), "The provider had a server error (HTTP 500) — try again shortly.");

  // Nothing answers at the address: with a local engine configured (or a
  // provider text that names no type) that is the local engine being down.
  const std::string gone = local.baseURL();
  local.stop();
  for (std::string configured : {"ollama", "no-such-type"}) {
    AITranslator down(route(local), [configured] { return configured; });
    const auto error = std::get<E>(down.translate("x"));
    ASSERT_TRUE(std::holds_alternative<E::LocalEngineDown>(error.value)) << configured;
    EXPECT_NE(error.description().find("Local AI isn't running yet."), std::string::npos);
  }
  AITranslator cloud(route(local), [] { return "openai"; });
  EXPECT_TRUE(std::holds_alternative<E::Backend>(std::get<E>(cloud.translate("x")).value));
}

TEST_F(AssistEngineTest, ExplainingACommandStreamsWithTheFixedPrompt) {
  remote.chat.pieces = {"Lists ", "files."};
  AITranslator translator(route(remote));
  EXPECT_EQ(joined(drain(translator.explainCommand("ls -la")).values), "Lists files.");
  const auto body = json::parse(remote.lastRequest().body);
  EXPECT_EQ(body["messages"].back()["content"], AITranslator::explainPrompt("ls -la"));
  EXPECT_TRUE(AITranslator::explainPrompt("ls").ends_with("Reply with the explanation only.\n\nCommand: ls"));
}

// Under the built-in system prompt, which is the command translator's, a fix,
// an explanation and a thread turn each go out as their own prompt alone;
// only the translation carries the translator's prompt.
TEST_F(AssistEngineTest, EachRequestKindCarriesItsOwnPrompt) {
  const std::string translator = LLMConfiguration::defaultSystemPrompt();
  local.chat.pieces = {"COMMAND: ls"};
  const auto manager = route(local, "m", translator);
  AIAssist assist(manager);
  AITranslator proposals(manager);
  const AIAssist::Context context{"make", "no rule to make target", 2, "/srv", ""};
  const AssistThread thread(context, 8);
  struct Case {
    const char* kind;
    std::function<void()> ask;
    std::string prompt;
  };
  const Case cases[] = {
      {"fix", [&] { assist.run(context); }, AIAssist::buildPrompt(context)},
      {"output explanation", [&] { drain(assist.explain(context, false)); },
       AIAssist::buildExplainPrompt(context, false)},
      {"detailed explanation", [&] { drain(assist.explain(context, true)); },
       AIAssist::buildExplainPrompt(context, true)},
      {"fix thread turn", [&] { assist.runThread(thread, std::nullopt); }, AIAssist::buildPrompt(thread, false)},
      {"proposal explanation", [&] { drain(proposals.explainCommand("ls -la")); },
       AITranslator::explainPrompt("ls -la")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    local.clearRecord();
    c.ask();
    ASSERT_EQ(local.requestCount(), 1u);
    EXPECT_EQ(json::parse(local.lastRequest().body)["messages"],
              json::array({{{"role", "user"}, {"content", c.prompt}}}));
  }
  local.chat.pieces = {"ls"};
  local.clearRecord();
  proposals.translate("list files");
  const auto messages = json::parse(local.lastRequest().body)["messages"];
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], json({{"role", "system"}, {"content", translator}}));
}

// What the context preview shows is exactly what the server received: the
// block byte for byte when the route stays here, redacted when it leaves.
TEST_F(AssistEngineTest, ContextPreviewMatchesTheBytesSentAtEveryCloudLevel) {
  const std::string secret = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";
  SessionContextEnvelope envelope(20, "/home/u/proj", "main", "Rust (cargo)");
  envelope.append({"git push https://u:" + secret + "@github.com/u/r", 128, 1.5, "/home/u/proj",
                   "fatal: token " + secret + " rejected"});
  envelope.append({"cargo build", 101, 3.0, "/home/u/proj", "error[E0308]: mismatched types"});

  for (bool isLocal : {true, false}) {
    for (CloudContextLevel level : cloud_context_level::allCases) {
      SCOPED_TRACE(std::string(isLocal ? "local " : "cloud ") + cloud_context_level::toString(level));
      testing::OpenAIServer& server = isLocal ? local : remote;
      server.chat.pieces = {"COMMAND: cargo check"};
      AIAssist assist(route(server));
      const std::string block = envelope.situationalBlock(isLocal, level, 700, 3.5);
      AIAssist::Context context{"cargo build", "error[E0308]", 101, "/home/u/proj", block};
      ASSERT_EQ(assist.run(context), AIAssist::Outcome(AIAssist::ProposedCommand{"cargo check"}));

      const std::string sent = sentPrompt(server);
      const auto preview = ContextPreview::make(block, isLocal);
      if (!isLocal && level == CloudContextLevel::off) {
        EXPECT_EQ(preview, std::nullopt);
        EXPECT_EQ(sent.find("git push"), std::string::npos);
        EXPECT_NE(sent.find("Working directory: /home/u/proj\nCommand that ran: cargo build"), std::string::npos);
        continue;
      }
      ASSERT_TRUE(preview);
      EXPECT_EQ(preview->isCloud, !isLocal);
      EXPECT_NE(sent.find("\n\n" + preview->block + "\nCommand that ran: cargo build\n"), std::string::npos) << sent;
      const bool outputs = isLocal || level == CloudContextLevel::commandsAndOutput;
      EXPECT_EQ(preview->block.find("fatal: token") != std::string::npos, outputs);
      if (isLocal) {
        EXPECT_EQ(preview->block, block);
        EXPECT_NE(sent.find(secret), std::string::npos);
        EXPECT_EQ(preview->bannerTitle(), "Stayed on this computer");
      } else {
        EXPECT_EQ(server.lastRequest().body.find(secret), std::string::npos);
        EXPECT_NE(preview->block.find(SecretRedactor::placeholder), std::string::npos);
        EXPECT_EQ(preview->bannerTitle(), "Sent to the cloud \u2014 secrets redacted");
      }
    }
  }
}

TEST_F(AssistEngineTest, FixAndExplainGoThroughTheRouteAndNeverThrow) {
  AIAssist none;
  EXPECT_EQ(none.providerIdentity(), (AIAssist::ProviderIdentity{"none", true}));
  EXPECT_EQ(none.run({}), std::nullopt);
  EXPECT_TRUE(drain(none.explain({}, true)).values.empty());
  EXPECT_EQ(none.runThread(AssistThread({}, 8), std::nullopt),
            AIAssist::ThreadResult(AIAssist::AssistError{AIAssist::AssistError::Unavailable{}}));

  local.chat.pieces = {"It ", "failed."};
  AIAssist assist(route(local));
  EXPECT_EQ(assist.providerIdentity(), (AIAssist::ProviderIdentity{"openai_compatible|m|" + local.baseURL(), true}));
  EXPECT_EQ(joined(drain(assist.explain({"make", "", 2, std::nullopt, ""}, true)).values), "It failed.");
  EXPECT_EQ(json::parse(local.lastRequest().body)["max_tokens"], 1200);

  local.chat.fault = testing::Fault::serverError;
  EXPECT_EQ(assist.run({}), AIAssist::Outcome(AIAssist::Explanation{
                                "AI assist failed: The provider had a server error (HTTP 500) — try again shortly."}));
  local.clearRecord();
  EXPECT_EQ(assist.run({}, std::nullopt, RouteRequirement::destination("other|x|default")),
            AIAssist::Outcome(AIAssist::Explanation{"AI assist failed: The AI connection changed before this request "
                                                    "was sent, so nothing was sent. Try again."}));
  EXPECT_EQ(local.requestCount(), 0u);
}

TEST_F(AssistEngineTest, ThreadTurnsGoThroughTheLaneOrTheRouteTheyWereMadeFor) {
  AIAssist::Context focal{"deploy", "Authorization: Bearer abcdefghijklmnop", 1, "/srv", ""};
  AssistThread thread(focal, 8);

  remote.chat.pieces = {"NOTE: check the token"};
  EscalationLane lane{std::make_shared<OpenAIProvider>("big", "sk-k", remote.baseURL(), std::nullopt, ""), false,
                      "openai_compatible|big|x", "Big"};
  AIAssist assist(route(local));
  EXPECT_EQ(assist.runThread(thread, lane), AIAssist::ThreadResult(AIAssist::Explanation{"check the token"}));
  EXPECT_EQ(remote.lastRequest().body.find("abcdefghijklmnop"), std::string::npos);
  EXPECT_EQ(local.requestCount(), 0u);
  EXPECT_EQ(AIRequestGauge::shared().count(), 0);

  remote.chat.fault = testing::Fault::unauthorized;
  const auto failed = assist.runThread(thread, lane);
  ASSERT_TRUE(std::holds_alternative<AIAssist::AssistError>(failed));
  EXPECT_EQ(AIRequestGauge::shared().count(), 0);

  local.chat.pieces = {"COMMAND: ./deploy --retry"};
  EXPECT_EQ(assist.runThread(thread, std::nullopt),
            AIAssist::ThreadResult(AIAssist::ProposedCommand{"./deploy --retry"}));
  EXPECT_NE(sentPrompt(local).find("abcdefghijklmnop"), std::string::npos);  // stays here: not redacted

  // Nothing answers where the local engine should: readiness's sentence,
  // not the transport's words.
  local.stop();
  if (ConfigurationManager::shared().getConfiguration().llm.providerType == "ollama") {
    const auto down = assist.runThread(thread, std::nullopt);
    EXPECT_EQ(down,
              AIAssist::ThreadResult(AIAssist::AssistError{AIAssist::AssistError::Connection{
                  "Local AI isn't running yet. Set up AI to get started, or start Ollama if it's installed.", true}}));
  }
}

}  // namespace
}  // namespace korvex
