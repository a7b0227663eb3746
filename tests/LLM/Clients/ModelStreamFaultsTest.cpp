// The model clients against servers that misbehave the way real ones and
// hostile ones do: a body that ends before the vendor's end, redirects to
// another origin, headers that never finish, errors inside a 200 answer.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LLM/Clients/AnthropicClient.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Clients/OpenAIClient.hpp"
#include "LLM/Providers/OpenAIProvider.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "Platform/Http.hpp"
#include "support/HeaderTrickleServer.hpp"
#include "support/ModelServers.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Fault;
using testing::drain;
using testing::errorAs;
using testing::joined;
using Kind = LLMClientError::Kind;
using ProviderType = LLMProviderFactory::ProviderType;

const std::vector<ChatMessage> kMessages = {{"user", "hi"}};

// One chat of each wire format against its server.
struct Vendor {
  const char* name;
  std::function<testing::ChatScript&()> script;
  std::function<TextStream()> chat;
};

class ModelStreamFaultsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    anthropic.stop();
    openai.stop();
    ollama.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks(10s));
  }
  std::vector<Vendor> vendors() {
    return {
        {"Anthropic", [this]() -> testing::ChatScript& { return anthropic.chat; },
         [this] {
           return AnthropicClient("sk-ant-k", anthropic.baseURL()).chatStream("m", std::nullopt, kMessages, 0.2, 64);
         }},
        {"OpenAI", [this]() -> testing::ChatScript& { return openai.chat; },
         [this] { return OpenAIClient("sk-k", openai.baseURL(), std::nullopt).chatStream("m", kMessages, 0.2, 64); }},
        {"Ollama", [this]() -> testing::ChatScript& { return ollama.chat; },
         [this] {
           return OllamaClient(ollama.baseURL()).chatStream("llama3.2", {{"user", "hi"}}, 0.2, 64);
         }},
    };
  }
  testing::AnthropicServer anthropic;
  testing::OpenAIServer openai;
  testing::OllamaServer ollama;
};

// A body that ends without the vendor's end marker is no answer, however
// it is cut into writes; what arrived before is still read.
TEST_F(ModelStreamFaultsTest, ACutOffAnswerIsAFailureForEveryKind) {
  for (const auto& vendor : vendors()) {
    for (testing::Delivery delivery : {testing::Delivery{}, testing::Delivery{.splitEveryByte = true, .crlf = true}}) {
      auto& script = vendor.script();
      script = {};
      script.pieces = {"rm -rf /tmp/build", "-cache"};
      script.fault = Fault::truncated;
      script.delivery = delivery;
      auto result = drain(vendor.chat());
      const auto error = errorAs<LLMClientError>(result.error);
      ASSERT_TRUE(error) << vendor.name;
      EXPECT_EQ(error->kind(), Kind::answerCutOff) << vendor.name;
      EXPECT_EQ(error->errorDescription(),
                "The answer was cut off: the AI server closed the connection before it finished. Try again.");
      EXPECT_EQ(joined(result.values), "rm -rf /tmp/build") << vendor.name;

      script.fault = Fault::none;
      result = drain(vendor.chat());
      EXPECT_FALSE(result.error) << vendor.name;
      EXPECT_EQ(joined(result.values), "rm -rf /tmp/build-cache") << vendor.name;
    }
  }
}

// A finish reason says an OpenAI-style answer is whole even when the server
// leaves out "[DONE]" (as some compatible servers do); without either it is
// cut off.
TEST_F(ModelStreamFaultsTest, AFinishReasonEndsAnOpenAIAnswer) {
  const auto chunk = [](const json& delta, const json& finish) {
    return "data: " +
           json{{"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}}.dump() +
           "\n\n";
  };
  testing::LoopbackServer server;
  std::string body;
  server.post("/v1/chat/completions",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/event-stream"); });
  OpenAIClient client("k", server.url("/v1"), std::nullopt);
  body = chunk({{"content", "ls"}}, nullptr) + chunk(json::object(), "stop");
  EXPECT_EQ(client.chat("m", kMessages, 0.2, 64), "ls");
  body = chunk({{"content", "ls"}}, nullptr) + chunk(json::object(), "");
  EXPECT_THROW(client.chat("m", kMessages, 0.2, 64), LLMClientError);
  server.stop();
}

// The conversation records nothing of a cut-off answer (no question is left
// without its answer), and the readiness check does not call such a
// connection working.
TEST_F(ModelStreamFaultsTest, ACutOffAnswerIsNeverTheReply) {
  openai.chat.fault = Fault::truncated;
  OpenAIProvider provider("m", "k", openai.baseURL(), std::nullopt, std::string(""));
  try {
    provider.generateResponse("clean up", 64, 0.2f);
    ADD_FAILURE() << "a cut-off answer was returned";
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e.kind(), Kind::answerCutOff);
  }
  EXPECT_TRUE(provider.conversationMessages().empty());

  // A streamed translation that broke off after part of a command ends
  // with the error, so the part is never taken for a command.
  auto translation = drain(provider.streamTranslateToCommand("clean up"));
  const auto cut = errorAs<LLMClientError>(translation.error);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->kind(), Kind::answerCutOff);

  const auto failure = ReadinessFailure::classify(ProviderType::openAICompatible, true, "m", 90,
                                                  std::make_exception_ptr(LLMClientError::answerCutOff()));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, ReadinessFailure::Kind::other);
  EXPECT_FALSE(failure->settles());
}

// A pull ends with "success"; an "error" line inside its 200 answer is a
// failure with the server's own words, and an answer that stops early is
// one too.
TEST_F(ModelStreamFaultsTest, APullSucceedsOnlyWithItsSuccess) {
  OllamaClient client(ollama.baseURL());
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<std::string> error;  // the failure's text; none: success
    std::size_t values;
  };
  const std::vector<Case> cases = {
      {"whole", {R"({"status":"pulling manifest"})", R"({"status":"success"})"}, std::nullopt, 2},
      {"server error",
       {R"({"status":"pulling manifest"})", R"({"error":"pull model manifest: file does not exist"})"},
       "Ollama couldn\u2019t pull the model: pull model manifest: file does not exist",
       1},
      {"a key in the error is not repeated",
       {R"({"error":"bad token=sk-abcdefghijklmnopqrstuvwxyz"})"},
       "Ollama couldn\u2019t pull the model: bad \u2039redacted\u203A",
       0},
      {"cut off",
       {R"({"status":"pulling manifest"})",
        R"({"status":"downloading","digest":"sha256:abc","total":200,"completed":50})"},
       "Ollama couldn\u2019t pull the model: the connection closed before the download finished. Try again.",
       2},
  };
  for (const auto& c : cases) {
    ollama.pullLines = c.lines;
    auto result = drain(client.pullModel("qwen2.5-coder:7b"));
    EXPECT_EQ(result.values.size(), c.values) << c.name;
    const auto error = errorAs<OllamaError>(result.error);
    EXPECT_EQ(error.has_value(), c.error.has_value()) << c.name;
    if (error && c.error) {
      EXPECT_EQ(error->kind(), OllamaError::Kind::pullFailed) << c.name;
      EXPECT_EQ(error->errorDescription(), *c.error) << c.name;
    }
  }
}

// Texts say what happened: the local server's own error message, a stall
// after part of an answer, a 200 list that is no list, and when a rate
// limit ends.
TEST_F(ModelStreamFaultsTest, TextsSayWhatHappened) {
  ollama.chat.fault = Fault::inStreamError;
  ollama.chat.errorMessage = "model requires more system memory (9.1 GiB) than is available (4.0 GiB)";
  auto result = drain(OllamaClient(ollama.baseURL()).chatStream("llama3.2", {{"user", "hi"}}, 0.2, 64));
  ASSERT_TRUE(result.error);
  const auto inStream = errorAs<LLMClientError>(result.error);
  ASSERT_TRUE(inStream);
  EXPECT_NE(inStream->errorDescription().find("model requires more system memory"), std::string::npos);
  const auto failure = ReadinessFailure::classify(ProviderType::ollama, true, "llama3.2", 90, result.error);
  EXPECT_EQ(failure, ReadinessFailure::other(ollama.chat.errorMessage));

  openai.chat = {};
  openai.chat.fault = Fault::stall;
  openai.chat.stallFor = 600s;
  result = drain(OpenAIClient("k", openai.baseURL(), std::nullopt, {1s}).chatStream("m", kMessages, 0.2, 64));
  const auto stall = errorAs<http::Error>(result.error);
  ASSERT_TRUE(stall);
  EXPECT_EQ(stall->code(), http::Error::Code::timedOut);
  EXPECT_STREQ(stall->what(), "The server stopped answering: nothing arrived for 1 s.");
  EXPECT_EQ(ReadinessFailure::classify(ProviderType::openAICompatible, true, "m", 90, result.error),
            ReadinessFailure::other("The server stopped answering: nothing arrived for 1 s."));
  openai.stop();  // ends the stalled handler

  // A stream dropped after the server answered: reached, not offline.
  anthropic.chat.fault = Fault::dropMidStream;
  result = drain(AnthropicClient("k", anthropic.baseURL()).chatStream("m", std::nullopt, kMessages, 0.2, 64));
  const auto dropped = errorAs<http::Error>(result.error);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(ReadinessFailure::classify(ProviderType::anthropic, false, "m", 90, result.error),
            ReadinessFailure::other(dropped->what()));
  anthropic.chat.fault = Fault::none;

  testing::LoopbackServer html;
  html.get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>Welcome to nginx!</body></html>", "text/html");
  });
  html.get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>captive portal</html>", "text/html");
  });
  for (const auto& list :
       std::vector<std::function<void()>>{[&] { OpenAIClient("k", html.url("/v1"), std::nullopt).listModels(); },
                                          [&] { AnthropicClient("k", html.url("/v1")).listModels(); },
                                          [&] { OllamaClient(html.url()).listModels(); }}) {
    try {
      list();
      ADD_FAILURE() << "a page was taken for a model list";
    } catch (const LLMClientError& e) {
      EXPECT_EQ(e.kind(), Kind::notModelList);
      EXPECT_EQ(e.errorDescription(),
                "The server's answer was not a model list \u2014 check the server address in Settings \u25B8 AI.");
    }
  }
  // A list cut short is said to be cut off, not blamed on the address.
  html.get("/cut/v1/models", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data":[{"id":"a"},{"id":)", "application/json");
  });
  html.get("/cut/api/tags", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"models":[{"name":"llama3.2:latest"},{"na)", "application/json");
  });
  for (const auto& list :
       std::vector<std::function<void()>>{[&] { OpenAIClient("k", html.url("/cut/v1"), std::nullopt).listModels(); },
                                          [&] { AnthropicClient("k", html.url("/cut/v1")).listModels(); },
                                          [&] { OllamaClient(html.url("/cut")).listModels(); }}) {
    try {
      list();
      ADD_FAILURE() << "a cut list was taken whole";
    } catch (const LLMClientError& e) {
      EXPECT_EQ(e.kind(), Kind::answerCutOff) << e.errorDescription();
    }
  }
  html.stop();

  anthropic.chat.fault = Fault::rateLimited;  // "Retry-After: 7"
  result = drain(AnthropicClient("k", anthropic.baseURL()).chatStream("m", std::nullopt, kMessages, 0.2, 64));
  const auto limited = errorAs<LLMClientError>(result.error);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status(), 429);
  EXPECT_EQ(limited->errorDescription(), "Rate limited by the provider \u2014 try again in 7 seconds.");
}

TEST(RetryAfterTest, ReadsSecondsAndDatesWithinAWeek) {
  const auto now = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* value;
    std::optional<long long> seconds;
  };
  for (const Case& c : std::vector<Case>{{"7", 7},
                                         {" 120 ", 120},
                                         {"0", 0},
                                         {"604800", 604800},
                                         {"604801", std::nullopt},
                                         {"99999999999999999999", std::nullopt},
                                         {"-5", std::nullopt},
                                         {"1.5", std::nullopt},
                                         {"Sun, 06 Nov 1994 08:50:37 GMT", 60},
                                         {"Sun, 06 Nov 1994 08:49:00 GMT", std::nullopt},
                                         {"Mon, 07 Nov 1994 08:49:37 GMT", 86400},
                                         {"tomorrow", std::nullopt},
                                         {"", std::nullopt}})
    EXPECT_EQ(ModelHttp::retryAfterSeconds(c.value, now), c.seconds) << c.value;
  for (auto [seconds, text] : std::vector<std::pair<long long, const char*>>{{0, "1 second"},
                                                                             {1, "1 second"},
                                                                             {45, "45 seconds"},
                                                                             {119, "119 seconds"},
                                                                             {120, "2 minutes"},
                                                                             {121, "3 minutes"},
                                                                             {7200, "2 hours"},
                                                                             {3 * 86400, "3 days"}})
    EXPECT_EQ(LLMClientError::rateLimited("", seconds).errorDescription(),
              std::string("Rate limited by the provider \u2014 try again in ") + text + ".");
}

// Keys go only to the origin they were configured for, and a request body
// never follows a redirect except a 307 or 308 on the same origin.
class ModelRedirectTest : public ::testing::Test {
 protected:
  ModelRedirectTest() {
    for (const char* path :
         {"/v1/models", "/v1/messages", "/v1/chat/completions", "/api/chat", "/api/pull", "/api/tags"}) {
      elsewhere.get(path, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"data":[],"models":[]})", "application/json");
      });
      elsewhere.post(path, [](const httplib::Request&, httplib::Response& res) {
        res.set_content("data: [DONE]\n\n", "text/event-stream");
      });
    }
  }
  void TearDown() override {
    anthropic.stop();
    openai.stop();
    ollama.stop();
    elsewhere.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks(10s));
  }
  testing::AnthropicServer anthropic;
  testing::OpenAIServer openai;
  testing::OllamaServer ollama;
  testing::LoopbackServer elsewhere{"127.0.0.2"};
};

TEST_F(ModelRedirectTest, ABodyNeverFollowsARedirectToAnotherOrigin) {
  for (int status : {301, 302, 303, 307, 308}) {
    struct Chat {
      const char* name;
      testing::ChatScript& script;
      std::function<TextStream()> open;
    };
    const std::vector<Chat> chats = {
        {"Anthropic", anthropic.chat,
         [&] {
           return AnthropicClient("sk-ant-key", anthropic.baseURL()).chatStream("m", std::nullopt, kMessages, 0.2, 64);
         }},
        {"OpenAI", openai.chat,
         [&] { return OpenAIClient("sk-key", openai.baseURL(), std::nullopt).chatStream("m", kMessages, 0.2, 64); }},
        {"Azure", openai.chat,
         [&] {
           return OpenAIClient("", openai.baseURL(), OpenAIClient::HeaderMap{{"api-key", "azure-key"}})
               .chatStream("m", kMessages, 0.2, 64);
         }},
        {"Ollama", ollama.chat,
         [&] {
           return OllamaClient(ollama.baseURL()).chatStream("llama3.2", {{"user", "hi"}}, 0.2, 64);
         }},
    };
    for (const auto& chat : chats) {
      chat.script = {};
      chat.script.fault = Fault::redirect;
      chat.script.redirectStatus = status;
      chat.script.redirectTo = elsewhere.url(std::string(chat.name) == "Ollama" ? "/api/chat" : "/v1/messages");
      elsewhere.clearRecord();
      auto result = drain(chat.open());
      const auto error = errorAs<LLMClientError>(result.error);
      ASSERT_TRUE(error) << chat.name << " " << status;
      EXPECT_EQ(error->kind(), Kind::redirectRefused) << chat.name << " " << status;
      EXPECT_EQ(error->name(), "127.0.0.2:" + std::to_string(elsewhere.port()));
      EXPECT_EQ(elsewhere.requestCount(), 0u) << chat.name << " " << status;
    }
  }
  // A pull and a delete carry a body too.
  int status = 302;
  ollama.server().Post("/moved/api/pull", [&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Location", elsewhere.url("/api/pull"));
  });
  ollama.server().Delete("/moved/api/delete", [&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Location", elsewhere.url("/api/pull"));
  });
  for (int s : {301, 302, 303, 307, 308}) {
    status = s;
    elsewhere.clearRecord();
    auto pull = drain(OllamaClient(ollama.url("/moved")).pullModel("llama3.2"));
    const auto refused = errorAs<LLMClientError>(pull.error);
    ASSERT_TRUE(refused) << s;
    EXPECT_EQ(refused->kind(), Kind::redirectRefused) << s;
    EXPECT_THROW(OllamaClient(ollama.url("/moved")).deleteModel("llama3.2"), LLMClientError) << s;
    EXPECT_EQ(elsewhere.requestCount(), 0u) << s;
  }
}

TEST_F(ModelRedirectTest, ABodyFollowsA307OnTheSameOriginAsAPost) {
  openai.server().Post("/moved/chat/completions", [](const httplib::Request& req, httplib::Response& res) {
    const bool keyed = req.get_header_value("Authorization") == "Bearer sk-key";
    res.set_content(std::string("data: {\"choices\":[{\"delta\":{\"content\":\"") + (keyed ? "keyed " : "") +
                        req.method + " " + std::to_string(req.body.size() > 0) + "\"}}]}\n\ndata: [DONE]\n\n",
                    "text/event-stream");
  });
  for (int status : {307, 308}) {
    openai.chat.fault = Fault::redirect;
    openai.chat.redirectStatus = status;
    openai.chat.redirectTo = "/moved/chat/completions";
    EXPECT_EQ(OpenAIClient("sk-key", openai.baseURL(), std::nullopt).chat("m", kMessages, 0.2, 64), "keyed POST 1");
  }
  // Any other status, on the same origin too: a POST never becomes a GET.
  openai.chat.redirectStatus = 302;
  EXPECT_THROW(OpenAIClient("sk-key", openai.baseURL(), std::nullopt).chat("m", kMessages, 0.2, 64), LLMClientError);
}

TEST_F(ModelRedirectTest, AListFollowedToAnotherOriginCarriesNoKey) {
  int status = 302;
  for (testing::LoopbackServer* server : std::vector<testing::LoopbackServer*>{&anthropic, &openai})
    server->server().Get("/moved/models", [&](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", elsewhere.url("/v1/models"));
    });
  const std::vector<std::pair<std::string, std::function<void()>>> lists = {
      {"Anthropic", [&] { AnthropicClient("sk-ant-key", anthropic.url("/moved")).listModels(); }},
      {"OpenAI", [&] { OpenAIClient("sk-key", openai.url("/moved"), std::nullopt).listModels(); }},
      {"Azure",
       [&] {
         OpenAIClient("", openai.url("/moved"), OpenAIClient::HeaderMap{{"api-key", "azure-key"}}).listModels();
       }},
  };
  for (int s : {301, 302, 303, 307, 308}) {
    status = s;
    for (const auto& [name, list] : lists) {
      elsewhere.clearRecord();
      EXPECT_NO_THROW(list()) << name << " " << s;
      ASSERT_EQ(elsewhere.requests().size(), 1u) << name << " " << s;
      const auto arrived = elsewhere.lastRequest();
      for (const char* header : {"x-api-key", "Authorization", "api-key"})
        EXPECT_FALSE(arrived.header(header)) << name << " " << s << " sent " << header;
      EXPECT_EQ(arrived.header("anthropic-version").has_value(), name == "Anthropic");
    }
  }
}

TEST_F(ModelRedirectTest, AHopThatFailsAfterARedirectNamesIt) {
  const int closedPort = [] {
    testing::LoopbackServer gone("127.0.0.2");
    const int port = gone.port();
    gone.stop();
    return port;
  }();
  anthropic.server().Get("/moved/models", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://127.0.0.2:" + std::to_string(closedPort) + "/v1/models");
  });
  try {
    AnthropicClient("sk-ant-key", anthropic.url("/moved")).listModels();
    ADD_FAILURE() << "no failure";
  } catch (const http::Error& e) {
    EXPECT_EQ(e.code(), http::Error::Code::cannotConnectToHost);
    EXPECT_EQ(std::string(e.what()).rfind("The server redirected the request to 127.0.0.2, where it failed: ", 0), 0u)
        << e.what();
  }
}

// Headers that trickle in a byte at a time end the request once the
// header block has taken longer than the request's time-out, although
// bytes keep arriving; the connection is closed, not left running.
TEST(ModelHeaderDeadlineTest, TrickledHeadersEndTheRequest) {
  testing::HeaderTrickleServer server(50ms);
  const ModelHttp::SessionConfiguration oneSecond{1s};
  const std::string expected = "The server didn\u2019t finish sending its reply headers within 1 s.";
  auto expectDeadline = [&](const std::function<void()>& call, const char* name) {
    try {
      call();
      ADD_FAILURE() << name << ": no failure";
    } catch (const http::Error& e) {
      EXPECT_EQ(e.code(), http::Error::Code::timedOut) << name;
      EXPECT_EQ(e.what(), expected) << name;
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
    }
  };
  expectDeadline([&] { OpenAIClient("k", server.url("/v1"), std::nullopt, oneSecond).listModels(); }, "OpenAI list");
  expectDeadline([&] { OpenAIClient("k", server.url("/v1"), std::nullopt, oneSecond).chat("m", kMessages, 0.2, 8); },
                 "OpenAI chat");
  expectDeadline([&] { AnthropicClient("k", server.url("/v1"), oneSecond).chat("m", std::nullopt, kMessages, 0.2, 8); },
                 "Anthropic chat");
  expectDeadline([&] { OllamaClient(server.url(), oneSecond).listModels(); }, "Ollama list");
  EXPECT_EQ(server.accepted(), 4);
  for (int i = 0; i < 600 && server.closedByClient() < 4; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.closedByClient(), 4);
  EXPECT_TRUE(testing::waitForBackgroundTasks(10s));
}

// The deadline counts from the request, as its message says: a server that
// waits before its first header line does not get the time-out again.
TEST(ModelHeaderDeadlineTest, TheDeadlineCountsFromTheRequest) {
  testing::HeaderTrickleServer server(50ms, 700ms);
  const auto started = std::chrono::steady_clock::now();
  try {
    OpenAIClient("k", server.url("/v1"), std::nullopt, ModelHttp::SessionConfiguration{1s}).listModels();
    ADD_FAILURE() << "no failure";
  } catch (const http::Error& e) {
    EXPECT_EQ(std::string(e.what()), "The server didn\u2019t finish sending its reply headers within 1 s.");
  }
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1500ms) << "the deadline was counted from the first header line";
}

}  // namespace
}  // namespace korvex
