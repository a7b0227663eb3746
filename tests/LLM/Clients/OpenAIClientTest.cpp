/*
 * Checks OpenAIClient against a test server that records requests and can be told to fail, to cut
 * its stream into bytes or to give scripted answers. Most tests set the server up, drain a stream
 * or call chat, then compare the outcome with the recorded requests. Between them they cover
 * request fields, retries, headers, model lists, error classes and the handling of keys. The last
 * test calls ModelHttp::streamLines directly, with a server of its own, to check the limit on a
 * stream's size.
 */
#include "LLM/Clients/OpenAIClient.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LLM/Clients/LLMClientError.hpp"
#include "support/ModelServers.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Fault;
using testing::OpenAIServer;
using testing::drain;
using testing::errorAs;

class OpenAIClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  // The nullopt is the place of the header override, so these clients send the key as a bearer
  // token.
  OpenAIClient client(std::chrono::milliseconds timeout = 60s) {
    return OpenAIClient("sk-test-key", server.baseURL(), std::nullopt, {timeout});
  }
  // Parsing throws on an empty body, so call this only after a request that carried JSON.
  json lastBody() { return json::parse(server.lastRequest().body); }
  OpenAIServer server;
  const std::vector<ChatMessage> messages = {{"system", "be brief"}, {"user", "hi"}};
};

TEST_F(OpenAIClientTest, StreamsTheAnswerHoweverTheEventsAreCut) {
  for (testing::Delivery delivery : {testing::Delivery{}, testing::Delivery{.splitEveryByte = true},
                                     testing::Delivery{.splitEveryByte = true, .crlf = true}}) {
    server.chat.delivery = delivery;
    // Two pieces begin with a space, so trimming the text anywhere on the way would break the
    // comparison.
    server.chat.pieces = {"ls", " -la", " ~"};
    auto result = drain(client().chatStream("gpt-x", messages, 0.2, 256));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.values, server.chat.pieces);
  }
  const auto request = server.lastRequest();
  EXPECT_EQ(request.path, "/v1/chat/completions");
  EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-key");
  const auto body = lastBody();
  EXPECT_EQ(body["model"], "gpt-x");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["max_tokens"], 256);  // not the vendor's own address
  EXPECT_FALSE(body.contains("max_completion_tokens"));
  EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.2);
  EXPECT_EQ(body["messages"],
            json::parse(R"([{"role":"system","content":"be brief"},{"role":"user","content":"hi"}])"));
}

TEST_F(OpenAIClientTest, RetriesOnlyWhatTheServerNamedAtMostTwice) {
  // max_tokens refused: the same request with the other name.
  server.scriptedChatAnswers = {{400, R"({"error":{"message":"Unsupported parameter: 'max_tokens'"}})"}};
  // One answer is scripted, so the repeated request gets the server's usual reply and chat returns
  // as if nothing had been refused.
  EXPECT_EQ(client().chat("m", messages, 0.5, 99), "Hello, world");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  auto first = json::parse(requests[0].body), second = json::parse(requests[1].body);
  EXPECT_EQ(first["max_tokens"], 99);
  EXPECT_EQ(second["max_completion_tokens"], 99);
  EXPECT_FALSE(second.contains("max_tokens"));
  EXPECT_EQ(second["temperature"], first["temperature"]);

  // temperature refused: dropped, the token field kept.
  server.clearRecord();
  // The capital T shows that the parameter's name is found in the message whatever its case.
  server.scriptedChatAnswers = {{400, R"({"error":{"message":"'Temperature' is not supported"}})"}};
  EXPECT_EQ(client().chat("m", messages, 0.5, 99), "Hello, world");
  requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(json::parse(requests[1].body).contains("temperature"));
  EXPECT_EQ(json::parse(requests[1].body)["max_tokens"], 99);

  // Something else: at once.
  server.clearRecord();
  // The message names neither parameter, so there is nothing to change and the first 400 is final.
  server.scriptedChatAnswers = {{400, R"({"error":{"message":"bad messages"}})"}};
  auto other = errorAs<LLMClientError>(drain(client().chatStream("m", messages, 0.5, 9)).error);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status(), 400);
  EXPECT_EQ(server.requestCount(), 1u);

  // Three refusals: three requests, then the third body.
  server.clearRecord();
  // These bodies are plain text, so the name is found without JSON around it. One request and two
  // retries make three, which leaves the 200 unused.
  server.scriptedChatAnswers = {{400, "max_completion_tokens 1"},
                                {400, "max_completion_tokens 2"},
                                {400, "max_completion_tokens 3"},
                                {200, "unused"}};
  auto third = errorAs<LLMClientError>(drain(client().chatStream("m", messages, 0.5, 9)).error);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->body(), "max_completion_tokens 3");
  EXPECT_EQ(server.requestCount(), 3u);

  for (auto [status, text] : {std::pair{401, "Invalid or unauthorized API key — check it in Settings."},
                              std::pair{429, "Rate limited by the provider — wait a moment and try again."}}) {
    server.clearRecord();
    // The message names both parameters, yet one request is sent: with 401 and 429 the status
    // decides, and the text shown comes from it too.
    server.scriptedChatAnswers = {{status, R"({"error":{"message":"max_tokens temperature"}})"}};
    auto error = errorAs<LLMClientError>(drain(client().chatStream("m", messages, 0.5, 9)).error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), text);
    EXPECT_EQ(server.requestCount(), 1u);
  }
}

TEST_F(OpenAIClientTest, SendsTheOverrideHeaderInsteadOfTheBearerToken) {
  OpenAIClient azure("key-1", server.baseURL(), OpenAIClient::HeaderMap{{"api-key", "key-1"}});
  EXPECT_EQ(azure.chat("m", messages, 0.5, 9), "Hello, world");
  EXPECT_EQ(server.lastRequest().header("api-key"), "key-1");
  EXPECT_FALSE(server.lastRequest().header("Authorization"));

  OpenAIClient keyless("", server.baseURL());
  EXPECT_EQ(keyless.chat("m", messages, 0.5, 9), "Hello, world");
  // A missing header turns into an empty string and fails the comparison. Six characters are
  // compared, so what follows the word does not matter.
  EXPECT_EQ(server.lastRequest().header("Authorization").value_or("").substr(0, 6), "Bearer");
}

TEST_F(OpenAIClientTest, ListsModelsAndOwners) {
  EXPECT_EQ(client().listModels(), (std::vector<std::string>{"gpt-4o", "gpt-4o-mini", "text-embedding-3-small"}));
  EXPECT_EQ(client().listModelOwners(), (std::vector<std::string>{"openai", "system", "openai-internal"}));
  EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer sk-test-key");
  EXPECT_FALSE(server.lastRequest().header("Content-Type"));
  // All entries are alike, and 10,000 names still come back, so duplicates are not merged.
  server.models.assign(50'000, {"m", "o"});  // cut to what the picker holds, not refused
  const auto cut = client().modelList();
  EXPECT_EQ(cut.names.size(), 10'000u);
  EXPECT_EQ(cut.listed, 50'000u);  // the count travels with the list
}

TEST_F(OpenAIClientTest, EveryFailureEndsTheStreamWithItsClass) {
  // A status of 0 marks a failure of the transport, and only then is the transport code read.
  struct Case {
    Fault fault;
    int status;
    http::Error::Code transport;
  };
  const Case cases[] = {
      {Fault::unauthorized, 401, {}},
      {Fault::modelNotFound, 404, {}},
      {Fault::rateLimited, 429, {}},
      {Fault::serverError, 500, {}},
      {Fault::inStreamError, 500, {}},
      {Fault::dropMidStream, 0, http::Error::Code::networkConnectionLost},
      {Fault::stall, 0, http::Error::Code::timedOut},
      {Fault::oversizedLine, 0, http::Error::Code::responseTooLarge},
  };
  for (const auto& c : cases) {
    // Resetting first keeps one case's settings out of the next.
    server.chat = {};
    server.chat.fault = c.fault;
    server.chat.errorMessage = "The server had an error while processing your request.";
    auto result = drain(client(400ms).chatStream("m", messages, 0.5, 50));
    ASSERT_TRUE(result.error) << static_cast<int>(c.fault);
    if (c.status) {
      auto error = errorAs<LLMClientError>(result.error);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->status(), c.status) << static_cast<int>(c.fault);
      // This error arrives inside the stream but is reported as a 500 with the server's message as
      // its body.
      if (c.fault == Fault::inStreamError) {
        EXPECT_EQ(error->body(), "The server had an error while processing your request.");
      }
    } else {
      auto error = errorAs<http::Error>(result.error);
      ASSERT_TRUE(error) << static_cast<int>(c.fault);
      EXPECT_EQ(error->code(), c.transport);
    }
  }
  server.chat = {};
  // The redirect ends the stream with an error that names the target's host alone, without its
  // scheme or path.
  server.chat.fault = Fault::redirect;
  server.chat.redirectTo = "https://attacker.example/steal";
  EXPECT_EQ(errorAs<LLMClientError>(drain(client().chatStream("m", messages, 0.5, 50)).error),
            LLMClientError::redirectRefused("attacker.example"));
}

TEST_F(OpenAIClientTest, AKeyTheServerEchoesReachesNoLogAndNoText) {
  const std::string key = "sk-proj-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcd";
  server.scriptedChatAnswers = {
      {401, R"({"error":{"message":"Incorrect API key provided: )" + key + R"(.","code":"invalid_api_key"}})"}};
  ::testing::internal::CaptureStderr();
  auto error = errorAs<LLMClientError>(
      drain(OpenAIClient(key, server.baseURL()).chatStream("m", messages, 0.5, 9)).error);
  // The capture is closed before the first ASSERT, which would leave the test and keep stderr
  // redirected.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->status(), 401);
  EXPECT_EQ(error->body().value_or("").find(key), std::string::npos);
  EXPECT_EQ(std::string(error->what()).find(key), std::string::npos);
  // Proves that the message was logged; with an empty log the two checks after it would pass for
  // nothing.
  EXPECT_NE(log.find("Incorrect API key"), std::string::npos);
  EXPECT_EQ(log.find(key), std::string::npos);
  // Part of the key counts as well, so masking just its ends would not pass.
  EXPECT_EQ(log.find("AbCdEfGhIjKl"), std::string::npos);
}

TEST_F(OpenAIClientTest, KeylessPlainHttpStillWorksAndAKeyedOneOffThisComputerIsRefused) {
  EXPECT_NO_THROW(ModelHttp::requireSafeTransport("http://192.168.1.20:8080/v1/models", false));
  EXPECT_NO_THROW(ModelHttp::requireSafeTransport("http://localhost:1234/v1/models", true));
  EXPECT_NO_THROW(ModelHttp::requireSafeTransport("https://api.example.com/v1/models", true));
  // The flag says whether a key is sent. The scheme is matched whatever its case, so capitals do
  // not get a keyed request past the check.
  EXPECT_THROW(ModelHttp::requireSafeTransport("HTTP://192.168.1.20:8080/v1/models", true), LLMClientError);
  OpenAIClient lan("sk-key", "http://192.0.2.10:8080/v1");
  auto error = errorAs<LLMClientError>(drain(lan.chatStream("m", messages, 0.5, 9)).error);
  ASSERT_TRUE(error);
  // The kind shows that the address was turned down by rule, not by a failed connection.
  EXPECT_EQ(error->kind(), LLMClientError::Kind::insecureTransport);
  EXPECT_EQ(error->name(), "192.0.2.10");
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST(ModelHttpTest, AStreamKeptAliveWithPingsAloneEndsAtItsBound) {
  testing::LoopbackServer server;
  server.get("/events", [&](const httplib::Request&, httplib::Response& res) {
    std::string pings;
    while (pings.size() < 200'000) pings += ": ping\n\n";
    // Each ping is 8 bytes, so 25,000 of them make 200,000, twice the bound given below. They form
    // 50,000 lines, fewer than 100,000, so the bound must count bytes.
    server.stream(res, "text/event-stream", pings, {});
  });
  http::Request request;
  request.url = server.url("/events");
  std::size_t lines = 0;
  try {
    // The callback returns true each time, so it never asks for the stream to end.
    ModelHttp::streamLines(
        request, {}, [&](std::string_view) { return ++lines, true; }, 100'000);
    FAIL();
  } catch (const http::Error& e) {
    EXPECT_EQ(e.code(), http::Error::Code::responseTooLarge);
  }
  // Lines were handed over before the bound was reached, so the stream is read as it arrives.
  EXPECT_GT(lines, 0u);
  server.stop();
}

}  // namespace
}  // namespace korvex
