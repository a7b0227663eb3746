/*
 * Runs the model providers against loopback servers that play scripted answers and faults. A test
 * sets the server's chat script, asks through a provider, then compares the returned text with the
 * request bodies the server received and with the conversation the provider kept. Error wording,
 * the conversation log, failure sorting and the Azure address helpers are checked directly,
 * without a server. Checks that must hold for several protocols go through
 * forEachConversationKind, which gives each run its own server and provider. Streams finish their
 * work in the background, so the tests that start a server end by waiting for that work.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <system_error>
#include <thread>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Providers/AnthropicProvider.hpp"
#include "LLM/Providers/AzureProvider.hpp"
#include "LLM/Providers/OllamaProvider.hpp"
#include "LLM/Providers/OpenAIProvider.hpp"
#include "LLM/Route/AIConnectionFailure.hpp"
#include "support/ModelServers.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::drain;
using testing::Fault;
using testing::joined;

// Looks only at the newest request the server has received, so call it before the next one is
// sent.
json sentMessages(const testing::LoopbackServer& server) { return json::parse(server.lastRequest().body)["messages"]; }

TEST(LLMClientErrorTest, SaysWhatWentWrongInFixedWords) {
  using E = LLMClientError;
  EXPECT_STREQ(E::missingKey("OpenAI").what(), "No API key set for OpenAI. Add it in Settings.");
  EXPECT_STREQ(E::missingBaseURL("Azure OpenAI").what(),
               "No valid server URL set for Azure OpenAI. Add a full https:// URL in Settings.");
  // 401 and 403 share one text, and neither shows the response body, which may repeat private
  // data. The 503 and 418 cases below drop the body too and keep only the status number.
  EXPECT_STREQ(E::badStatus(403, "secret body").what(), E::badStatus(401, std::nullopt).what());
  EXPECT_STREQ(E::badStatus(503, "body").what(), "The provider had a server error (HTTP 503) — try again shortly.");
  EXPECT_STREQ(E::badStatus(418, "body").what(), "The AI request failed (HTTP 418).");
  // An empty detail must not leave a bare "Codex: ", so a general sentence takes its place.
  EXPECT_STREQ(E::toolFailed("Codex", "").what(), "Codex failed to respond.");
  // Details are cut at 200 characters: 300 go in and 200 come out after the "Codex: " prefix.
  EXPECT_EQ(E::toolFailed("Codex", std::string(300, 'x')).errorDescription(), "Codex: " + std::string(200, 'x'));
  // Two different letters show which end survives the cut. Of 150 y and 100 z, the first 200
  // characters stay, which is 150 y and 50 z.
  EXPECT_EQ(E::httpFailed("Bedrock", 500, std::string(150, 'y') + std::string(100, 'z')).errorDescription(),
            "Bedrock: " + std::string(150, 'y') + std::string(50, 'z'));
  EXPECT_STREQ(E::engineNotRunning("MLX").what(),
               "The MLX engine isn’t running. Choose MLX in Settings ▸ AI to start it.");
  // Without a provider name the text speaks of "this connection"; with one, as in the Groq case
  // below, the name appears in both sentences.
  EXPECT_STREQ(E::keyUnreadable(std::nullopt).what(),
               "Korvex couldn’t read the key for this connection from your keyring. Unlock the keyring, then pick "
               "the connection again.");
  EXPECT_STREQ(E::keyUnreadable("Groq").what(),
               "Korvex couldn’t read the Groq key from your keyring. Unlock the keyring, then pick Groq again.");
  EXPECT_STREQ(E::toolUnavailable("Claude Code").what(),
               "Claude Code isn't installed or signed in. Install its CLI and run it once to log in.");
}

TEST(ConversationLogTest, CountsAndKeepsWhatItIsGiven) {
  // The estimate is the length divided by 4, rounded down, but never below 1: 7 characters give 1,
  // 8 give 2 and 400 give 100. Even an empty text counts as 1.
  EXPECT_EQ(conversationTokenEstimate(""), 1);
  EXPECT_EQ(conversationTokenEstimate("1234567"), 1);
  EXPECT_EQ(conversationTokenEstimate("12345678"), 2);
  EXPECT_EQ(conversationTokenEstimate(std::string(400, 'a')), 100);
  // Each e with its combining accent is one visible character but two code points and three UTF-8
  // bytes. Counting clusters gives 8 / 4 = 2, where code points would give 4 and bytes 6.
  EXPECT_EQ(conversationTokenEstimate("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), 2);  // 8 clusters

  ConversationLog<ChatMessage> log;
  // An assistant message of nothing but whitespace is dropped together with its token count, so
  // the 5 never reaches the total.
  log.append({"assistant", " \n\t"}, 5);
  EXPECT_EQ(log.currentTokenCount(), 0);
  // The blank rule doesn't apply to user messages. This call also changes the log besides
  // returning the list: the total checked below is 1 + 3 = 4, which includes the 1 given here.
  auto list = log.appending({"user", ""}, 1);
  EXPECT_EQ(list.size(), 1u);
  log.append({"assistant", "ok"}, 3);
  EXPECT_EQ(log.currentTokenCount(), 4);
  // A snapshot adds the pending message to a copy only: it holds 3 messages while the log still
  // holds 2.
  EXPECT_EQ(log.snapshot({"user", "next"}).size(), 3u);
  EXPECT_EQ(log.messages().size(), 2u);
  // The count passed to reset becomes the new total even with no messages, which lets a provider
  // start from the cost of its system prompt.
  log.reset({}, 7);
  EXPECT_EQ(log.currentTokenCount(), 7);
  EXPECT_TRUE(log.messages().empty());
}

// Gives each test its own OpenAI-style server. Providers are locals of the test body, so they are
// already gone when TearDown runs, though a stream's background work may still be finishing.
class OpenAIProviderTest : public ::testing::Test {
 protected:
  // The server stops first so that no connection keeps background work busy. The wait then proves
  // that a test left nothing running that could disturb the next one.
  void TearDown() override {
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  std::unique_ptr<OpenAIProvider> provider(std::string systemPrompt) {
    return std::make_unique<OpenAIProvider>("gpt-x", "sk-k", server.baseURL(), std::nullopt, std::move(systemPrompt));
  }
  testing::OpenAIServer server;
};

TEST_F(OpenAIProviderTest, KeepsTheConversationAsRequestsStartAndEnd) {
  auto p = provider("");
  // An empty system prompt costs nothing here, whereas AnthropicProvider counts 1 token for it.
  EXPECT_FLOAT_EQ(p->getContextUsage(), 0.0f);
  EXPECT_EQ(p->generateResponse("first question", 100, 0.7f), "Hello, world");
  EXPECT_EQ(sentMessages(server), json::parse(R"([{"role":"user","content":"first question"}])"));

  server.chat.pieces = {"  ", "\n"};  // a blank answer leaves no question without its answer
  EXPECT_EQ(p->generateResponse("second", 100, 0.7f), "  \n");
  server.chat.pieces = {"fine"};
  p->generateResponse("third", 100, 0.7f);
  // The blank exchange is gone as a pair. What goes out is "first question", its answer and
  // "third", so user and assistant turns still alternate.
  const auto sent = sentMessages(server);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["role"], "assistant");
  EXPECT_EQ(sent[2], json({{"role", "user"}, {"content", "third"}}));

  const auto before = p->conversationMessages();
  const auto count = p->conversationTokenCount();
  // Lengths divided by 4: "first question" has 14 characters and gives 3, "Hello, world" has 12
  // and gives 3, "third" and "fine" give 1 each. The dropped "second" exchange adds nothing.
  EXPECT_EQ(count, 3 + 3 + 1 + 1);
  // With the last argument true, the request still carries the history, 4 kept messages plus its
  // own, but neither the question nor its answer is kept afterwards.
  p->generateResponse("ephemeral", 100, 0.7f, true);
  EXPECT_EQ(sentMessages(server).size(), 5u);
  EXPECT_EQ(p->conversationMessages(), before);
  EXPECT_EQ(p->conversationTokenCount(), count);

  EXPECT_EQ(p->translateToCommand("list files"), "fine");
  // A translation goes out alone, as instructions plus the text, without the history. With an
  // empty configured prompt, the built-in translation prompt fills the system slot.
  EXPECT_EQ(sentMessages(server).size(), 2u);
  EXPECT_EQ(sentMessages(server)[0]["content"], ProviderPrompts::commandTranslation());
  EXPECT_EQ(json::parse(server.lastRequest().body)["max_tokens"], 256);
  EXPECT_EQ(p->conversationMessages(), before);

  p->clearContext();
  EXPECT_FLOAT_EQ(p->getContextUsage(), 0.0f);
  EXPECT_TRUE(p->conversationMessages().empty());
}

TEST_F(OpenAIProviderTest, CarriesTheSystemPromptFirstAndCountsIt) {
  auto p = provider(std::string(40, 's'));
  // 40 characters make 10 tokens, measured against a context of 8192.
  EXPECT_FLOAT_EQ(p->getContextUsage(), 10.0f / 8192.0f);
  p->generateResponse("q", 100, 0.7f);
  EXPECT_EQ(sentMessages(server)[0], json({{"role", "system"}, {"content", std::string(40, 's')}}));
  // Clearing drops the turns but not the system prompt, so the next request has 2 messages again:
  // system and question.
  p->clearContext();
  p->generateResponse("q", 100, 0.7f);
  EXPECT_EQ(sentMessages(server).size(), 2u);
  EXPECT_EQ(sentMessages(server)[0]["role"], "system");

  server.chat.pieces = {"  explanation \n"};
  // The surrounding whitespace of the answer is trimmed here, whereas generateResponse hands back
  // "  \n" untouched.
  EXPECT_EQ(p->analyzeError("ls /nope", "No such file"), "explanation");
  auto body = json::parse(server.lastRequest().body);
  // Error analysis brings its own system text, even though this provider was built with a
  // configured prompt.
  EXPECT_EQ(body["messages"][0]["content"], ProviderPrompts::failureAnalysis());
  EXPECT_EQ(body["messages"][1]["content"], ProviderPrompts::failureAnalysisMessage("ls /nope", "No such file"));
  EXPECT_EQ(body["max_tokens"], 512);
  // The float literal is deliberate: 0.4f widened to double is about 0.40000000596, which differs
  // from the double 0.4 by more than this comparison allows.
  EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.4f);

  // Only an empty prompt falls back to the built-in translation text. A prompt of spaces counts as
  // configured and is sent unchanged.
  auto spaces = provider("   ");
  spaces->translateToCommand("x");
  EXPECT_EQ(sentMessages(server)[0]["content"], "   ");
}

TEST_F(OpenAIProviderTest, AFailedStreamReportsOnceAndKeepsWhatArrived) {
  auto p = provider("");
  server.chat.fault = Fault::dropMidStream;
  // Atomic, so the count stays right whichever thread runs the callback.
  std::atomic<int> failures = 0;
  auto result = drain(p->generateStreamingResponse("q", 100, 0.7f, [&](std::exception_ptr e) {
    EXPECT_TRUE(AIConnectionFailure::isConnectionFailure(e));
    ++failures;
  }));
  // The failure reaches the caller through the callback alone. The stream itself ends normally
  // after the text that did arrive, and that partial answer is kept as the assistant's turn.
  EXPECT_FALSE(result.error);
  EXPECT_EQ(joined(result.values), "Hello");
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(p->conversationMessages().back(), (ChatMessage{"assistant", "Hello"}));

  EXPECT_FALSE(drain(p->generateStreamingResponse("q", 100, 0.7f)).error);  // silent
  server.chat.fault = Fault::serverError;
  const auto before = p->conversationMessages();
  // Unlike the stream, the blocking call throws. Nothing of the answer arrived this time, so the
  // question isn't kept either.
  EXPECT_THROW(p->generateResponse("q", 100, 0.7f), LLMClientError);
  EXPECT_EQ(p->conversationMessages(), before);  // no question is left without its answer
  // A streamed translation that fails looks like an empty one to its reader: no values and no
  // error.
  auto translation = drain(p->streamTranslateToCommand("x"));
  EXPECT_FALSE(translation.error);
  EXPECT_TRUE(translation.values.empty());
}

TEST_F(OpenAIProviderTest, ACancelledStreamStopsAtOnceAndRecordsWhatArrived) {
  server.chat.pieces.assign(50, "word ");
  server.chat.delivery.pauseBetweenWrites = 100ms;  // some 25 s in all
  auto p = provider("");
  const auto started = std::chrono::steady_clock::now();
  auto stream = p->generateStreamingResponse("q", 100, 0.7f);
  // Waiting for the first piece makes sure the answer has begun before it is cancelled. The loop
  // after the cancel collects pieces that were already queued.
  std::string seen = *stream.next();
  stream.cancel();
  while (auto piece = stream.next()) seen += *piece;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // The partial answer is recorded in the background, so the conversation can be read only after
  // this wait.
  EXPECT_TRUE(testing::waitForBackgroundTasks());
  const auto last = p->conversationMessages().back();
  EXPECT_EQ(last.role, "assistant");
  // What is kept must match what the reader saw, neither more nor less. The check below shows it
  // was really cut short: 50 pieces of 5 characters would make 250.
  EXPECT_EQ(last.content, seen);
  EXPECT_LT(seen.size(), 50u * 5u);
}

TEST_F(OpenAIProviderTest, AStreamThatOutlivesItsProviderRecordsNothing) {
  server.chat.delivery.pauseBetweenWrites = 20ms;
  auto p = provider("");
  auto stream = p->generateStreamingResponse("q", 100, 0.7f);
  // Destroys the provider while its answer is still arriving. The stream can't depend on the
  // provider's lifetime, so the whole text must still come through.
  p.reset();
  EXPECT_EQ(joined(drain(stream).values), "Hello, world");
}

TEST(AnthropicProviderTest, SendsTheSystemTextBesideTheConversation) {
  testing::AnthropicServer server;
  AnthropicProvider empty("claude-x", "sk-ant", server.baseURL(), "");
  // The estimate never goes below 1, and this provider counts the system text even when it is
  // empty.
  EXPECT_FLOAT_EQ(empty.getContextUsage(), 1.0f / 8192.0f);

  AnthropicProvider p("claude-x", "sk-ant", server.baseURL(), std::string(40, 's'));
  EXPECT_FLOAT_EQ(p.getContextUsage(), 10.0f / 8192.0f);
  p.generateResponse("first", 100, 0.7f);
  auto body = json::parse(server.lastRequest().body);
  // The system text travels in its own field, so the messages array holds only user and assistant
  // turns and has 1 entry on the first request.
  EXPECT_EQ(body["system"], std::string(40, 's'));
  EXPECT_EQ(body["messages"].size(), 1u);
  p.generateResponse("second", 100, 0.7f);
  body = json::parse(server.lastRequest().body);
  EXPECT_EQ(
      body["messages"],
      json::parse(
          R"([{"role":"user","content":"first"},{"role":"assistant","content":"Hello, world"},{"role":"user","content":"second"}])"));
  EXPECT_EQ(body["system"], std::string(40, 's'));

  p.translateToCommand("list files");
  body = json::parse(server.lastRequest().body);
  // A configured prompt also serves as the translation's instructions, and the two earlier
  // exchanges are left out.
  EXPECT_EQ(body["system"], std::string(40, 's'));
  EXPECT_EQ(body["messages"].size(), 1u);
  EXPECT_EQ(body["max_tokens"], 256);
  server.stop();
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

// Two requests at once: neither carries the other's unanswered question,
// and the conversation after them alternates user and assistant.
void keepsExchangesWhole(testing::LoopbackServer& server, testing::ChatScript& chat, LLMProvider& p) {
  chat.pieces = {"one ", "two ", "three"};
  chat.delivery.pauseBetweenWrites = 60ms;  // the first answer still streams when the second is asked
  chat.delivery.linePerWrite = true;
  auto first = p.generateStreamingResponse("A asks", 100, 0.7f);
  // Waits up to 500 × 2 ms, about one second, for the first request to reach the server. Without
  // it the second question could arrive first, and requests[0] below would be the wrong one.
  for (int i = 0; i < 500 && server.requestCount() == 0; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(p.generateResponse("B asks", 100, 0.7f), "one two three");
  // Draining the first stream before asking again lets its exchange be complete when the third
  // request is built.
  EXPECT_EQ(joined(drain(first).values), "one two three");
  chat.delivery.pauseBetweenWrites = 0ms;
  p.generateResponse("C asks", 100, 0.7f);

  const auto requests = server.requests();
  // The index accesses below need three requests. A failed ASSERT returns from this function only,
  // so forEachConversationKind goes on to the next provider.
  ASSERT_EQ(requests.size(), 3u);
  // Leaves system messages out, because some protocols put them in the array and others beside it.
  // The same expectations then fit each provider kind.
  auto turns = [](const testing::ReceivedRequest& r) {
    std::vector<std::pair<std::string, std::string>> out;
    const json body = json::parse(r.body);
    for (const auto& m : body["messages"])
      if (m["role"] != "system") out.emplace_back(m["role"], m["content"]);
    return out;
  };
  using Turns = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(turns(requests[0]), (Turns{{"user", "A asks"}}));
  EXPECT_EQ(turns(requests[1]), (Turns{{"user", "B asks"}}));
  const Turns last = turns(requests[2]);
  ASSERT_EQ(last.size(), 5u);
  for (std::size_t i = 0; i < last.size(); ++i) EXPECT_EQ(last[i].first, i % 2 == 0 ? "user" : "assistant") << i;
  // Each question is followed by its own answer, whichever ended first.
  EXPECT_TRUE((last[0].second == "B asks" && last[2].second == "A asks") ||
              (last[0].second == "A asks" && last[2].second == "B asks"));
  EXPECT_EQ(last[1].second, "one two three");
  EXPECT_EQ(last[4].second, "C asks");
}

// The three HTTP kinds that keep a conversation, each against its own
// loopback server.
void forEachConversationKind(
    const std::function<void(testing::LoopbackServer&, testing::ChatScript&, LLMProvider&)>& check) {
  {
    // Names the provider kind in any failure inside the shared check. The block's scope ends the
    // trace and destroys the provider before its server, since locals go in reverse order.
    SCOPED_TRACE("Anthropic");
    testing::AnthropicServer server;
    AnthropicProvider p("claude-x", "sk-ant", server.baseURL(), "Be brief.");
    check(server, server.chat, p);
  }
  {
    SCOPED_TRACE("OpenAI-compatible");
    testing::OpenAIServer server;
    OpenAIProvider p("gpt-x", "sk-k", server.baseURL(), std::nullopt, "Be brief.");
    check(server, server.chat, p);
  }
  {
    SCOPED_TRACE("Ollama");
    testing::OllamaServer server;
    OllamaProvider p("llama3.2", server.baseURL(), "Be brief.");
    check(server, server.chat, p);
  }
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

TEST(ConversationProvidersTest, RequestsAtOnceKeepTheirExchangesWhole) { forEachConversationKind(keepsExchangesWhole); }

// The system text a request carried, wherever its protocol puts it; none
// when it carried none.
std::optional<std::string> systemText(const testing::ReceivedRequest& request) {
  const json body = json::parse(request.body);
  // The key is tested first because reading a missing key from a const json is undefined. A system
  // field that isn't a string is dumped as JSON, so it still counts as present.
  if (body.contains("system")) {
    if (body["system"].is_string()) return body["system"].get<std::string>();
    return body["system"].dump();
  }
  for (const auto& m : body["messages"])
    if (m["role"] == "system") return m["content"].get<std::string>();
  return std::nullopt;
}

// A standalone request (a fix, an explanation) carries its own instructions
// and never the configured prompt, which is the command translator's; the
// translation and the conversation keep it.
void standaloneRequestsCarryNoSystemText(testing::LoopbackServer& server, testing::ChatScript&, LLMProvider& p) {
  p.generateStandaloneResponse("explain this", 10, 0.1f);
  // Drained at once so that this request is finished before the next starts; the checks below rely
  // on requests arriving in call order.
  drain(p.streamStandaloneResponse("fix this", 10, 0.1f, nullptr));
  p.generateStoppableStandaloneResponse("fix that", 10, 0.1f, {});
  p.translateToCommand("list files");
  p.generateResponse("in the conversation", 10, 0.1f);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(systemText(requests[i]), std::nullopt) << i;
    const json messages = json::parse(requests[i].body)["messages"];
    // One message means that neither a system text nor any history came along.
    ASSERT_EQ(messages.size(), 1u) << i;
    EXPECT_EQ(messages[0]["role"], "user");
  }
  EXPECT_EQ(systemText(requests[3]), "Be brief.");
  EXPECT_EQ(systemText(requests[4]), "Be brief.");
}

TEST(ConversationProvidersTest, StandaloneRequestsCarryOnlyTheirOwnPrompt) {
  forEachConversationKind(standaloneRequestsCarryNoSystemText);
}

// After a 429 nothing is sent again before the wait the server named: the
// translation's one-shot try fails at once with the time left, and so does
// any other request meanwhile.
void holdsBackAfterARateLimit(testing::LoopbackServer& server, testing::ChatScript& chat, LLMProvider& p) {
  chat.fault = Fault::rateLimited;  // "Retry-After: 7"
  // The streamed translation swallows the 429 and yields nothing, yet the provider must still
  // remember the wait.
  EXPECT_TRUE(drain(p.streamTranslateToCommand("list files")).values.empty());
  ASSERT_EQ(server.requestCount(), 1u);
  // The server would answer normally from here on, so a request that slipped through would succeed
  // and reach ADD_FAILURE. That failure isn't fatal, so the remaining calls are still tried.
  chat.fault = Fault::none;
  for (const auto& ask : std::vector<std::function<void()>>{[&] { p.translateToCommand("list files"); },
                                                            [&] { p.generateResponse("q", 10, 0.1f); },
                                                            [&] { p.generateStandaloneResponse("q", 10, 0.1f); }}) {
    try {
      ask();
      ADD_FAILURE() << "sent while the rate limit holds";
    } catch (const LLMClientError& e) {
      EXPECT_EQ(e.status(), 429);
      const std::string& text = e.errorDescription();
      // Whole seconds of the 7 that remain; 6 is accepted because a little time passes before each
      // try.
      EXPECT_TRUE(text == "Rate limited by the provider — try again in 7 seconds." ||
                  text == "Rate limited by the provider — try again in 6 seconds.")
          << text;
    }
  }
  // Still only the request that drew the 429: the later ones failed without reaching the server.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ConversationProvidersTest, NothingIsSentBeforeARateLimitsWaitIsOver) {
  forEachConversationKind(holdsBackAfterARateLimit);
}

TEST(OllamaProviderTest, TalksToTheLoopbackServerItIsGiven) {
  testing::OllamaServer server;
  OllamaProvider p("llama3.2", server.baseURL(), std::string(40, 's'));
  // The same 10 tokens as for the other providers, but measured against a context of 4096.
  EXPECT_FLOAT_EQ(p.getContextUsage(), 10.0f / 4096.0f);
  p.generateResponse("q", 512, 0.7f);
  auto body = json::parse(server.lastRequest().body);
  EXPECT_EQ(body["options"]["num_predict"], 512);
  EXPECT_EQ(body["messages"][0]["role"], "system");

  // No host: 127.0.0.1 on the port "OLLAMA_HOST" names.
  const char* saved = std::getenv("OLLAMA_HOST");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string previous = saved ? saved : "";
  ::setenv("OLLAMA_HOST", ("0.0.0.0:" + std::to_string(server.port())).c_str(), 1);
  OllamaProvider fromEnvironment("llama3.2", std::nullopt, "");
  if (saved)
    ::setenv("OLLAMA_HOST", previous.c_str(), 1);
  else
    ::unsetenv("OLLAMA_HOST");
  // The variable is already restored here, so this shows that the address was settled when the
  // provider was built.
  EXPECT_EQ(fromEnvironment.client().baseURL(), server.url());
  EXPECT_EQ(fromEnvironment.generateResponse("q", 10, 0.1f), "Hello, world");

  server.chat.pieces = {"unused"};
  // With the server stopped, the next request finds nobody listening on the port, which is how an
  // engine that isn't running looks.
  server.stop();
  try {
    fromEnvironment.generateResponse("q", 10, 0.1f);
    FAIL();
  } catch (...) {
    auto outcome = AIConnectionFailure::classify(LLMProviderFactory::ProviderType::ollama, std::current_exception());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text,
              "Local AI isn't running yet. Set up AI to get started, or start Ollama if it's installed.");
    EXPECT_TRUE(outcome->wantsSetupAction);
  }
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

TEST(AIConnectionFailureTest, SortsFailuresOfLocalEngines) {
  using T = LLMProviderFactory::ProviderType;
  // Takes the error by its concrete type, since make_exception_ptr keeps the static type of what
  // it is given.
  auto e = [](auto error) { return std::make_exception_ptr(error); };
  const auto refused = e(http::Error(http::Error::Code::cannotConnectToHost, "x"));
  EXPECT_TRUE(AIConnectionFailure::classify(T::ollama, refused));
  // The same refusal means "start your engine" only for a local engine, so a hosted provider gets
  // no outcome.
  EXPECT_FALSE(AIConnectionFailure::classify(T::openAI, refused));
  // A timeout is no sign that the engine is absent, so it isn't sorted as one; the system_error
  // pair below draws the same line.
  EXPECT_FALSE(AIConnectionFailure::classify(T::ollama, e(http::Error(http::Error::Code::timedOut, "x"))));
  EXPECT_TRUE(AIConnectionFailure::isConnectionFailure(e(http::Error(http::Error::Code::networkConnectionLost, "x"))));
  EXPECT_TRUE(AIConnectionFailure::isConnectionFailure(
      e(std::system_error(std::make_error_code(std::errc::connection_refused)))));
  EXPECT_FALSE(
      AIConnectionFailure::isConnectionFailure(e(std::system_error(std::make_error_code(std::errc::timed_out)))));
  EXPECT_TRUE(AIConnectionFailure::isConnectionFailure(e(OllamaError::notReachable())));
  EXPECT_EQ(AIConnectionFailure::classify(T::mlx, e(LLMClientError::engineNotRunning("MLX")))->text,
            "Local AI isn't running yet. Choose MLX (managed) in Settings ▸ AI to start it.");
  // A status code proves that the engine answered, so it isn't a connection failure.
  EXPECT_FALSE(AIConnectionFailure::classify(T::ollama, e(OllamaError::badStatus(500))));
  EXPECT_FALSE(AIConnectionFailure::classify(T::mlx, e(LLMClientError::badStatus(500, std::nullopt))));
  EXPECT_FALSE(AIConnectionFailure::classify(T::mlx, nullptr));
  EXPECT_FALSE(AIConnectionFailure::isLocalEngine(T::openAICompatible));
}

TEST(AzureTest, BuildsDeploymentAddressesAndVersions) {
  // The spaces around the resource name are trimmed before it becomes part of the host.
  EXPECT_EQ(AzureRequest::chatCompletionsURL(" res ", "dep", "2024-10-21"),
            "https://res.openai.azure.com/openai/deployments/dep/chat/completions?api-version=2024-10-21");
  EXPECT_EQ(AzureRequest::clientBaseURL("res", "dep", "v"),
            "https://res.openai.azure.com/openai/deployments/dep?api-version=v");
  // The base address already ends in a query, so endpoint must put the path before the "?":
  // ".../dep?api-version=v" becomes ".../dep/chat/completions?api-version=v".
  EXPECT_EQ(ModelHttp::endpoint(AzureRequest::clientBaseURL("res", "dep", "v"), "chat/completions"),
            AzureRequest::chatCompletionsURL("res", "dep", "v"));
  try {
    AzureRequest::chatCompletionsURL(" ", "dep", "v");
    FAIL();
  } catch (const AzureRequest::AzureRequestError& e) {
    EXPECT_EQ(e.error, AzureRequest::AzureError::missingResource);
  }
  EXPECT_THROW(AzureRequest::clientBaseURL("res", " ", "v"), AzureRequest::AzureRequestError);

  // The default version stands in when there is no address, no such parameter or an empty value.
  EXPECT_EQ(AzureRequest::apiVersion(std::nullopt), "2024-10-21");
  EXPECT_EQ(AzureRequest::apiVersion("https://r.openai.azure.com"), "2024-10-21");
  EXPECT_EQ(AzureRequest::apiVersion("https://r.openai.azure.com?api-version="), "2024-10-21");
  // The value is percent-decoded and then trimmed: "%202025-01-01%0A" turns into a space, the date
  // and a newline, and only the date remains.
  EXPECT_EQ(AzureRequest::apiVersion("https://r.openai.azure.com?x=1&api-version=%202025-01-01%0A"), "2025-01-01");

  EXPECT_EQ(AzureEntryFactory::resourceName("https://myres.openai.azure.com/openai?api-version=1"), "myres");
  // A bare name isn't an address, and a host with nothing before the Azure domain has no resource,
  // so both give no name.
  EXPECT_FALSE(AzureEntryFactory::resourceName("myres"));
  EXPECT_FALSE(AzureEntryFactory::resourceName(".openai.azure.com"));
  EXPECT_FALSE(AzureEntryFactory::canSaveWithKey("  ", "dep", "k"));
  EXPECT_FALSE(AzureEntryFactory::canSaveWithKey("res", "", "k"));
  EXPECT_FALSE(AzureEntryFactory::canSaveWithKey("res", "dep", "  "));
  EXPECT_TRUE(AzureEntryFactory::canSave("res", "dep", true));

  // A blank version falls back to the default, which is stored in the address as a query where
  // apiVersion can read it back.
  const auto server = AzureEntryFactory::makeServer("Work", "myres", "gpt4o", " ");
  EXPECT_EQ(server.baseURL, "https://myres.openai.azure.com?api-version=2024-10-21");
  EXPECT_EQ(server.adapter, ConnectionAdapter::azure);
  EXPECT_TRUE(server.requiresKey);
  EXPECT_EQ(server.defaultModel, "gpt4o");
  // The account is built from the server's id rather than its display name, so two servers with
  // the same name don't share a key.
  EXPECT_EQ(AzureEntryFactory::keychainAccount(server), "custom_server:" + server.id.toString());
  EXPECT_EQ(AzureEntryFactory::makeServer("W", " myres ", "d", "v").baseURL, "https:// myres .openai.azure.com");
}

TEST(AzureTest, AProviderIsAnOpenAIProviderWithTheKeyHeader) {
  AzureProvider p("https://myres.openai.azure.com?api-version=2025-01-01", "dep", "az-key", "");
  EXPECT_EQ(p.requestURL(),
            "https://myres.openai.azure.com/openai/deployments/dep/chat/completions?api-version=2025-01-01");
  // The key goes out in an "api-key" header through the inner client's override.
  EXPECT_EQ(p.inner().client().authHeaderOverride(), (OpenAIClient::HeaderMap{{"api-key", "az-key"}}));
  EXPECT_EQ(p.inner().modelName(), "dep");
  EXPECT_FLOAT_EQ(p.getContextUsage(), 0.0f);
  // Three ways to miss the expected host: another domain, no URL at all, and the right domain in
  // capitals, since the match is case-sensitive.
  for (const char* address : {"https://myres.example.com", "not a url", "https://myres.OPENAI.azure.com"}) {
    try {
      AzureProvider bad(std::string(address), "dep", "k", "");
      FAIL() << address;
    } catch (const LLMClientError& e) {
      EXPECT_EQ(e, LLMClientError::missingBaseURL("Azure OpenAI"));
    }
  }
  // The domain is right but the resource name is empty, which is reported as a different error
  // type from the addresses above; a caller that catches only LLMClientError would miss it.
  EXPECT_THROW(AzureProvider(std::string("https://.openai.azure.com"), "dep", "k", ""),
               AzureRequest::AzureRequestError);
}

}  // namespace
}  // namespace korvex
