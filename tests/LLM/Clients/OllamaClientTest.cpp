/*
 * Runs OllamaClient against a test server owned by the fixture. A test sets fields such as
 * chat.fault or pullLines, makes a call, then checks the result and the request the server
 * recorded. Streamed answers go through drain, which hands back the values received and the error
 * that ended them, so both can be checked after a failure. The last two tests need no server: they
 * check how the host is derived and how model names are sorted into embedding and chat models.
 */
#include "LLM/Clients/OllamaClient.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "support/ModelServers.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Fault;
using testing::OllamaServer;
using testing::drain;
using testing::errorAs;

class OllamaClientTest : public ::testing::Test {
 protected:
  // The server stops before the wait, and the test fails here if the wait for background tasks
  // reports false.
  void TearDown() override {
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  // Builds a new client on each call, so nothing carries over between calls except the server's
  // state.
  OllamaClient client(std::chrono::milliseconds timeout = 60s) { return OllamaClient(server.baseURL(), {timeout}); }
  OllamaServer server;
  const std::vector<OllamaMessage> messages = {{"system", "be brief"}, {"user", "hi"}};
};

TEST_F(OllamaClientTest, ProbesTheServer) {
  EXPECT_TRUE(client().isReachable());
  EXPECT_EQ(client().version(), "0.5.7");
  EXPECT_EQ(server.lastRequest().path, "/api/version");
  // The client's own timeout is 60 s, so a negative answer to a 3 s delay means the probes give up
  // on a shorter limit.
  server.versionDelay = 3000ms;
  EXPECT_FALSE(client().isReachable());
  EXPECT_FALSE(client().version());
  server.stop();
  EXPECT_FALSE(client().isReachable());
}

TEST_F(OllamaClientTest, ListsDeletesAndPulls) {
  EXPECT_EQ(client().listModels(),
            (std::vector<std::string>{"llama3.2:latest", "nomic-embed-text:latest", "qwen2.5-coder:7b"}));
  {
    // A list longer than the picker holds is cut to it, with the count.
    const auto kept = server.models;
    server.models.clear();
    // Starting at 100000 keeps the numbers six digits wide, so the names are distinct and sort
    // alike as text and as numbers.
    for (int i = 0; i < 10'001; ++i) server.models.push_back("m" + std::to_string(100'000 + i) + ":latest");
    const auto cut = client().modelList();
    EXPECT_EQ(cut.names.size(), 10'000u);
    EXPECT_EQ(cut.listed, 10'001u);
    EXPECT_EQ(client().listModels().size(), 10'000u);
    // The calls below name models from the original list, so it is put back first.
    server.models = kept;
  }
  EXPECT_NO_THROW(client().deleteModel("llama3.2:latest"));
  EXPECT_EQ(server.lastRequest().method, "DELETE");
  EXPECT_EQ(json::parse(server.lastRequest().body), json::parse(R"({"model":"llama3.2:latest"})"));
  try {
    client().deleteModel("gone");
    FAIL();
  } catch (const OllamaError& e) {
    EXPECT_EQ(e, OllamaError::badStatus(404));
    EXPECT_STREQ(e.what(), "Ollama returned HTTP 404.");
  }

  // Six lines give five values, since the one that is not JSON is skipped without ending the
  // stream.
  server.pullLines = {R"({"status":"pulling manifest"})",
                      "not json",
                      R"({"status":"downloading","total":200,"completed":50})",
                      R"({"status":"downloading","total":200,"completed":250.7})",
                      R"({"total":0,"completed":0})",
                      R"({"status":"success"})"};
  auto pulled = drain(client().pullModel("llama3.2"));
  EXPECT_FALSE(pulled.error);
  ASSERT_EQ(pulled.values.size(), 5u);
  EXPECT_EQ(pulled.values[0].status, "pulling manifest");
  EXPECT_FALSE(pulled.values[0].fraction());
  EXPECT_DOUBLE_EQ(pulled.values[1].fraction().value_or(-1), 0.25);
  // 250.7 is cut to 250, and 250 of 200 would be 1.25, so the fraction is capped at 1.0. A total
  // of 0 gives no fraction, and a missing status reads as empty.
  EXPECT_EQ(pulled.values[2].completed, 250);
  EXPECT_DOUBLE_EQ(pulled.values[2].fraction().value_or(-1), 1.0);
  EXPECT_FALSE(pulled.values[3].fraction());
  EXPECT_EQ(pulled.values[3].status, "");
  EXPECT_EQ(pulled.values[4].status, "success");
  EXPECT_EQ(json::parse(server.lastRequest().body), json::parse(R"({"model":"llama3.2","stream":true})"));

  server.listFault = Fault::serverError;
  EXPECT_THROW(client().listModels(), OllamaError);
}

TEST_F(OllamaClientTest, StreamsAChatAsNDJSON) {
  // The second round sends single bytes and CRLF endings, so lines must be joined across reads and
  // lose their carriage return.
  for (testing::Delivery delivery : {testing::Delivery{}, testing::Delivery{.splitEveryByte = true, .crlf = true}}) {
    server.chat.delivery = delivery;
    auto result = drain(client().chatStream("llama3.2", messages, 0.3, 512));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.values, (std::vector<std::string>{"Hello", ", world"}));
  }
  const auto body = json::parse(server.lastRequest().body);
  EXPECT_EQ(body["think"], false);
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["options"]["num_predict"], 512);
  EXPECT_DOUBLE_EQ(body["options"]["temperature"].get<double>(), 0.3);
  EXPECT_EQ(body["messages"][0], json::parse(R"({"role":"system","content":"be brief"})"));
}

TEST_F(OllamaClientTest, EveryFailureEndsTheStreamWithItsClass) {
  // No fault is set yet: the model's name alone leads to this error.
  auto error = drain(client().chatStream("nomic-embed-text", messages, 0.3, 9)).error;
  EXPECT_EQ(errorAs<OllamaError>(error), OllamaError::embeddingOnlyModel("nomic-embed-text"));

  server.chat.fault = Fault::modelNotFound;
  EXPECT_EQ(errorAs<OllamaError>(drain(client().chatStream("m", messages, 0.3, 9)).error), OllamaError::badStatus(404));

  server.chat.fault = Fault::inStreamError;
  server.chat.errorMessage = "model runner has unexpectedly stopped";
  auto inStream = drain(client().chatStream("m", messages, 0.3, 9));
  // Text that came before the error is still delivered.
  EXPECT_EQ(inStream.values, std::vector<std::string>{"Hello"});
  auto failure = errorAs<LLMClientError>(inStream.error);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorDescription(), "Ollama: model runner has unexpectedly stopped");

  for (auto [fault, code] : {std::pair{Fault::dropMidStream, http::Error::Code::networkConnectionLost},
                             std::pair{Fault::stall, http::Error::Code::timedOut},
                             std::pair{Fault::oversizedLine, http::Error::Code::responseTooLarge}}) {
    // The 400 ms timeout lets the stalled case end quickly.
    server.chat.fault = fault;
    auto e = errorAs<http::Error>(drain(client(400ms).chatStream("m", messages, 0.3, 9)).error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), code);
  }
  server.stop();
  auto refused = errorAs<http::Error>(drain(client().chatStream("m", messages, 0.3, 9)).error);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), http::Error::Code::cannotConnectToHost);
}

// The host is dropped whatever it says, and a missing or unreadable port falls back to 11434.
TEST(OllamaLifecycleTest, TakesOnlyThePortFromTheEnvironment) {
  EXPECT_EQ(OllamaLifecycle::ownedHost({}), "http://127.0.0.1:11434");
  EXPECT_EQ(OllamaLifecycle::ownedHost({{"OLLAMA_HOST", " 0.0.0.0:9999 "}}), "http://127.0.0.1:9999");
  EXPECT_EQ(OllamaLifecycle::ownedHost({{"OLLAMA_HOST", "https://example.com:8443"}}), "http://127.0.0.1:8443");
  EXPECT_EQ(OllamaLifecycle::ownedHost({{"OLLAMA_HOST", "example.com"}}), "http://127.0.0.1:11434");
  EXPECT_EQ(OllamaLifecycle::ownedHost({{"OLLAMA_HOST", "::bad::"}}), "http://127.0.0.1:11434");
}

TEST(OllamaModelCatalogTest, TellsEmbeddingModelsFromChatModels) {
  for (const char* name :
       {"nomic-embed-text", "All-MiniLM:l6-v2", "library/bge-m3:latest", "gte-large", "embeddinggemma"})
    EXPECT_TRUE(OllamaModelCatalog::isEmbeddingOnly(name)) << name;
  // A marker inside a name is not enough: my-bge-chat stays a chat model, while
  // library/bge-m3:latest counts as embedding despite its prefix and tag.
  for (const char* name : {"llama3.2", "qwen2.5-coder:7b", "my-bge-chat", "gemma3"})
    EXPECT_FALSE(OllamaModelCatalog::isEmbeddingOnly(name)) << name;
}

}  // namespace
}  // namespace korvex
