#include "LLM/Clients/AnthropicClient.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LLM/Clients/LLMClientError.hpp"
#include "support/ModelServers.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using testing::AnthropicServer;
using testing::Fault;
using testing::drain;
using testing::errorAs;

class AnthropicClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  AnthropicClient client(std::chrono::milliseconds timeout = 60s) {
    return AnthropicClient("sk-ant-test-key", server.baseURL(), {timeout});
  }
  AnthropicServer server;
  const std::vector<ChatMessage> messages = {
      {"system", "be brief"}, {"user", "hi"}, {"assistant", "yo"}, {"user", "ls?"}};
};

TEST_F(AnthropicClientTest, StreamsTheAnswerHoweverTheEventsAreCut) {
  struct Case {
    const char* name;
    testing::Delivery delivery;
  };
  const Case cases[] = {{"whole", {}},
                        {"every byte", {.splitEveryByte = true}},
                        {"crlf", {.crlf = true}},
                        {"crlf, every byte", {.splitEveryByte = true, .crlf = true}}};
  for (const auto& c : cases) {
    server.chat.delivery = c.delivery;
    server.chat.pieces = {"Hel", "lo, wörld ", "✓"};
    auto result = drain(client().chatStream("claude-x", "Answer tersely.", messages, 0.2, 256));
    EXPECT_FALSE(result.error) << c.name;
    EXPECT_EQ(result.values, server.chat.pieces) << c.name;
  }

  const auto request = server.lastRequest();
  EXPECT_EQ(request.path, "/v1/messages");
  EXPECT_EQ(request.header("x-api-key"), "sk-ant-test-key");
  EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  const auto body = nlohmann::json::parse(request.body);
  EXPECT_EQ(body["model"], "claude-x");
  EXPECT_EQ(body["max_tokens"], 256);
  EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.2);
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["system"], "Answer tersely.");
  EXPECT_EQ(
      body["messages"],
      nlohmann::json::parse(
          R"([{"role":"user","content":"hi"},{"role":"assistant","content":"yo"},{"role":"user","content":"ls?"}])"));
}

TEST_F(AnthropicClientTest, LeavesOutAnEmptySystemAndStopsAtMessageStop) {
  for (const std::optional<std::string>& system : {std::optional<std::string>(""), std::optional<std::string>()}) {
    EXPECT_EQ(client().chat("m", system, messages, 0.7, 10), "Hello, world");
    EXPECT_FALSE(nlohmann::json::parse(server.lastRequest().body).contains("system"));
  }
}

TEST_F(AnthropicClientTest, ListsModelsSorted) {
  server.models = {"c", "a", "b"};
  EXPECT_EQ(client().listModels(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(server.lastRequest().path, "/v1/models");
  EXPECT_EQ(server.lastRequest().header("x-api-key"), "sk-ant-test-key");
  server.listFault = Fault::unauthorized;
  try {
    client().listModels();
    FAIL();
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e.kind(), LLMClientError::Kind::badStatus);
    EXPECT_EQ(e.status(), 401);
    EXPECT_NE(e.body().value_or("").find("authentication_error"), std::string::npos);
  }
  server.listFault = Fault::none;
  // Paged 20 at a time, followed to the end.
  server.models.clear();
  for (int i = 0; i < 45; ++i) server.models.push_back("m" + std::to_string(100 + i));
  server.clearRecord();
  EXPECT_EQ(client().listModels(), server.models);
  const auto pages = server.requests();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1].query, "limit=1000&after_id=m119");
  EXPECT_EQ(pages[2].query, "limit=1000&after_id=m139");
  // A list longer than the picker holds is cut to it, not refused.
  server.pageSize = 1000;
  server.models.clear();
  for (int i = 0; i < 12'000; ++i) server.models.push_back("m" + std::to_string(100'000 + i));
  const auto listed = client().modelList();
  ASSERT_EQ(listed.names.size(), 10'000u);
  EXPECT_EQ(listed.names.back(), "m109999");
  EXPECT_EQ(listed.listed, 12'000u);
}

TEST_F(AnthropicClientTest, EveryFailureEndsTheStreamWithItsClass) {
  struct Case {
    Fault fault;
    int status;                   // a bad status, or 0 for another error
    http::Error::Code transport;  // when status is 0
    const char* text;
  };
  const Case cases[] = {
      {Fault::unauthorized, 401, {}, "Invalid or unauthorized API key — check it in Settings."},
      {Fault::modelNotFound, 404, {}, "That model isn't available on this account — pick another in the switcher."},
      {Fault::rateLimited, 429, {}, "Rate limited by the provider — try again in 7 seconds."},
      {Fault::serverError, 500, {}, "The provider had a server error (HTTP 500) — try again shortly."},
      {Fault::inStreamError, 529, {}, "The provider had a server error (HTTP 529) — try again shortly."},
      {Fault::dropMidStream, 0, http::Error::Code::networkConnectionLost, nullptr},
      {Fault::stall, 0, http::Error::Code::timedOut, nullptr},
      {Fault::oversizedLine, 0, http::Error::Code::responseTooLarge, nullptr},
  };
  for (const auto& c : cases) {
    server.chat = {};
    server.chat.fault = c.fault;
    auto result = drain(client(400ms).chatStream("m", std::nullopt, messages, 0.5, 50));
    ASSERT_TRUE(result.error) << static_cast<int>(c.fault);
    if (c.status) {
      auto error = errorAs<LLMClientError>(result.error);
      ASSERT_TRUE(error) << static_cast<int>(c.fault);
      EXPECT_EQ(error->status(), c.status);
      EXPECT_EQ(error->errorDescription(), c.text);
    } else {
      auto error = errorAs<http::Error>(result.error);
      ASSERT_TRUE(error) << static_cast<int>(c.fault);
      EXPECT_EQ(error->code(), c.transport) << error->what();
    }
    if (c.fault == Fault::inStreamError || c.fault == Fault::stall || c.fault == Fault::dropMidStream) {
      EXPECT_EQ(result.values, std::vector<std::string>{"Hello"}) << static_cast<int>(c.fault);
    }
  }
  // The server's own words stay with an in-stream error.
  server.chat = {};
  server.chat.fault = Fault::inStreamError;
  server.chat.errorMessage = "Overloaded right now";
  auto error = errorAs<LLMClientError>(drain(client().chatStream("m", std::nullopt, messages, 0.5, 50)).error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->body(), "Overloaded right now");
}

TEST_F(AnthropicClientTest, ARedirectToAnotherHostIsRefusedAndNamed) {
  server.chat.fault = Fault::redirect;
  server.chat.redirectTo = "https://evil.example/v1/messages";
  auto result = drain(client().chatStream("m", std::nullopt, messages, 0.5, 50));
  EXPECT_EQ(errorAs<LLMClientError>(result.error), LLMClientError::redirectRefused("evil.example"));
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(AnthropicClientTest, NeverSendsAKeyInTheClearOffThisComputer) {
  AnthropicClient remote("sk-ant-secret", "http://192.0.2.10/v1");
  auto result = drain(remote.chatStream("m", std::nullopt, messages, 0.5, 50));
  auto error = errorAs<LLMClientError>(result.error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), LLMClientError::Kind::insecureTransport);
  EXPECT_NE(error->errorDescription().find("https://"), std::string::npos);
  EXPECT_THROW(remote.listModels(), LLMClientError);
}

}  // namespace
}  // namespace korvex
