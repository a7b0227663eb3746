#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>

#include "LLM/Bedrock/BedrockEventStream.hpp"
#include "LLM/Bedrock/BedrockListing.hpp"
#include "LLM/Bedrock/BedrockProvider.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Bedrock/SigV4.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "support/BedrockServer.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using nlohmann::json;
using testing::drain;
using testing::errorAs;
using testing::joined;

using testing::answerStream;
using testing::BedrockControlServer;
using testing::BedrockServer;
using testing::creds;
using testing::frame;
using ControlServer = BedrockControlServer;

TEST(BedrockProviderTest, StreamsASignedConverseStreamAnswer) {
  BedrockServer server;
  server.answers = {answerStream({"ls ", "-la", " \xE2\x9C\x93"}), answerStream({"second"})};
  auto provider = server.provider("Be brief.");
  auto out = drain(provider.generateStreamingResponse("list files", 100, 0.7f));
  ASSERT_FALSE(out.error);
  EXPECT_EQ(joined(out.values), "ls -la \xE2\x9C\x93");
  EXPECT_EQ(provider.generateResponse("again", 50, 0.2f), "second");
  ASSERT_EQ(server.calls, 2);
  for (const auto& p : server.problems) EXPECT_EQ(p, "");
  EXPECT_EQ(server.targets[0], "/model/anthropic.claude-3-haiku-20240307-v1%3A0/converse-stream");
  EXPECT_EQ(server.bodies[1], json::parse(R"({"inferenceConfig":{"maxTokens":50},"system":[{"text":"Be brief."}],
      "messages":[{"role":"user","content":[{"text":"list files"}]},
                  {"role":"assistant","content":[{"text":"ls -la \u2713"}]},
                  {"role":"user","content":[{"text":"again"}]}]})"));
  // Translation is outside the conversation and carries no temperature.
  EXPECT_EQ(provider.translateToCommand("show disk use"), "second");
  EXPECT_EQ(server.bodies[2]["messages"].size(), 1u);
  EXPECT_EQ(server.bodies[2]["inferenceConfig"], json({{"maxTokens", 256}}));
  EXPECT_EQ(provider.conversationMessages().size(), 5u);
}

TEST(BedrockProviderTest, FailuresInTheStreamAreFailures) {
  struct Case {
    const char* name;
    std::string answer;
    int status;
    LLMClientError expected;
  };
  const std::string partial = answerStream({"rm -rf"}, false);
  const std::vector<Case> cases = {
      {"exception frame",
       frame("messageStart", {{"role", "assistant"}}) +
           BedrockEventStream::encodeFrame({{":message-type", "exception"}, {":exception-type", "throttlingException"}},
                                           R"({"message":"Too many tokens"})"),
       200,
       LLMClientError::toolFailed(
           "Bedrock", "The service is taking too many requests right now (throttlingException): Too many tokens")},
      {"no stop event", partial, 200, LLMClientError::answerCutOff()},
      {"ends inside a frame", answerStream({"ls"}).substr(0, 150), 200, LLMClientError::answerCutOff()},
      {"damaged frame",
       [] {
         std::string s = answerStream({"ls"});
         s[s.size() - 30] ^= 1;
         return s;
       }(),
       200, BedrockProvider::streamFailure({"crcMismatch", "message"})},
      {"validation", R"({"__type":"com.amazon.coral.validate#ValidationException","message":"bad model"})", 400,
       LLMClientError::httpFailed("Bedrock", 400, "ValidationException: bad model")},
  };
  for (const Case& c : cases) {
    BedrockServer server;
    server.answers = {c.answer};
    server.statuses = {c.status};
    auto provider = server.provider();
    std::exception_ptr reported;
    auto out = drain(provider.generateStreamingResponse("hi", 10, 0.f, [&](std::exception_ptr e) { reported = e; }));
    const auto error = errorAs<LLMClientError>(reported);
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(*error, c.expected) << c.name << ": " << error->what();
    EXPECT_THROW(provider.generateResponse("hi", 10, 0.f), LLMClientError) << c.name;
  }
}

// Every fault the service or the network can show, as the user meets it: the
// chat's one piece of text (the failure's, when nothing came) and the model
// list's failure, which words the same answer the same way.
TEST(BedrockProviderTest, FaultsEndAsTheUserShouldSeeThem) {
  struct Case {
    const char* fault;
    int status;
    std::string answer;
    std::string sees;  // what the chat shows
    bool listingToo;   // the same answer to the model list fails it alike
  };
  const std::string expired = R"({"message":"The security token included in the request is expired"})";
  const std::string badPrelude = [] {
    std::string s = answerStream({"ls"});
    s[5] ^= 1;
    return s;
  }();
  const std::string tooLarge = std::string("\x01\x00\x00\x01", 4) + std::string(12, '\0');
  const std::string bigText(6'000'000, 'b');
  const std::vector<Case> cases = {
      {"expired token", 403, expired, "Bedrock: HTTP 403: The security token included in the request is expired", true},
      {"bad signature", 403,
       R"({"message":"The request signature we calculated does not match the signature you provided."})",
       "Bedrock: HTTP 403: The request signature we calculated does not match the signature you provided.", true},
      {"throttled", 429, R"({"__type":"ThrottlingException","message":"Too many requests, please wait."})",
       "Bedrock: ThrottlingException: Too many requests, please wait.", true},
      {"server error", 500, "", "Bedrock: HTTP 500", true},
      {"refused request", 400,
       R"({"__type":"ns#ValidationException","message":"The provided model identifier is invalid."})",
       "Bedrock: ValidationException: The provided model identifier is invalid.", true},
      {"redirect away", 307, "", "The AI server tried to redirect this request to evil.example.", true},
      {"damaged prelude", 200, badPrelude,
       "Bedrock: Its answer arrived damaged (a frame failed its check), so Korvex dropped it. Try again.", false},
      {"frame past the cap", 200, tooLarge,
       "Bedrock: Its answer held a frame larger than 16 MiB, so Korvex dropped it.", false},
      {"service exception", 200,
       frame("messageStart", {{"role", "assistant"}}) +
           BedrockEventStream::encodeFrame(
               {{":message-type", "exception"}, {":exception-type", "modelStreamErrorException"}},
               R"({"message":"The model stopped."})"),
       "Bedrock: The model failed while it was answering (modelStreamErrorException): The model stopped.", false},
      {"cut inside a frame", 200, answerStream({"ls"}).substr(0, 150),
       LLMClientError::answerCutOff().errorDescription(), false},
      {"one 6 MB delta", 200, answerStream({bigText}), bigText, false},
  };
  for (const Case& c : cases) {
    BedrockServer server;
    server.answers = {c.answer};
    server.statuses = {c.status};
    server.writeSize = 4096;
    if (c.status == 307) server.location = "https://evil.example/steal";
    auto provider = server.provider();
    std::exception_ptr reported;
    auto out = drain(provider.generateStreamingResponse("hi", 10, 0.f, [&](std::exception_ptr e) { reported = e; }));
    ASSERT_EQ(out.values.size() == 1 ? out.values[0].substr(0, c.sees.size()) : joined(out.values),
              c.sees.substr(0, c.sees.size()))
        << c.fault;
    if (c.sees != bigText) {
      ASSERT_TRUE(reported) << c.fault;
      EXPECT_EQ(out.values.size(), 1u) << c.fault;
    }
    if (!c.listingToo) continue;
    BedrockControlServer control;
    control.failStatus = c.status;
    control.failBody = c.answer;
    if (c.status == 307) control.failLocation = "https://evil.example/steal";
    const BedrockStaticBlob keys{creds.accessKeyID, creds.secretAccessKey, creds.sessionToken};
    try {
      BedrockListing::listModels("us-west-2", keys, {}, control.url());
      ADD_FAILURE() << c.fault << ": the list failed as a success";
    } catch (const LLMClientError& e) {
      EXPECT_EQ(e.errorDescription().substr(0, c.sees.size()), c.sees) << c.fault;
    }
  }
}

TEST(BedrockProviderTest, AFailedTurnDoesNotBreakTheNextSend) {
  BedrockServer server;
  server.answers = {R"({"message":"busy"})", answerStream({"ok"})};
  server.statuses = {503, 200};
  auto provider = server.provider();
  EXPECT_THROW(provider.generateResponse("first", 10, 0.f), LLMClientError);
  EXPECT_EQ(provider.generateResponse("second", 10, 0.f), "ok");
  // The failed question is not carried on: the roles still alternate.
  const json& messages = server.bodies[1]["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["content"][0]["text"], "second");
}

// A refused signature while the clocks are far apart blames the clock, not
// the credentials; within the tolerance it is the credentials.
TEST(BedrockProviderTest, ARefusedSignatureWithTheClockOffSaysSo) {
  const auto httpDate = [](std::chrono::minutes ahead) {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return std::string(text);
  };
  struct Case {
    std::chrono::minutes ahead;
    std::string said;
  };
  for (const Case& c : {Case{std::chrono::minutes(10), "clock is 10 minutes behind the service\u2019s"},
                        Case{std::chrono::minutes(-10), "clock is 10 minutes ahead of the service\u2019s"},
                        Case{std::chrono::minutes(1), "InvalidSignatureException"}}) {
    BedrockServer server;
    server.statuses = {403};
    server.answers = {R"({"__type":"InvalidSignatureException","message":"Signature expired"})"};
    server.date = httpDate(c.ahead);
    auto provider = server.provider();
    try {
      provider.generateResponse("q", 10, 0.f);
      ADD_FAILURE() << "no failure";
    } catch (const LLMClientError& e) {
      EXPECT_NE(e.errorDescription().find(c.said), std::string::npos) << e.errorDescription();
    }
  }
}

TEST(BedrockProviderTest, ErrorDetailsComeFromTheBody) {
  struct Case {
    int status;
    std::optional<std::string> body;
    std::string detail;
  };
  for (const Case& c : std::vector<Case>{
           {400, R"({"__type":"ns#ValidationException","message":"M"})", "ValidationException: M"},
           {403, R"({"Message":"M"})", "HTTP 403: M"},
           {429, R"({"__type":"ThrottlingException"})", "ThrottlingException (HTTP 429)"},
           {500, "", "HTTP 500"},
           {500, std::nullopt, "HTTP 500"},
           {502, "  <html>Bad gateway</html>\n", "HTTP 502: <html>Bad gateway</html>"},
       })
    EXPECT_EQ(BedrockProvider::httpError(c.status, c.body).detail(), c.detail) << c.detail;
}

TEST(BedrockListingTest, ListsFoundationModelsThenEveryProfilePage) {
  ControlServer server;
  const BedrockStaticBlob keys{creds.accessKeyID, creds.secretAccessKey, creds.sessionToken};
  EXPECT_EQ(BedrockListing::listModels("us-west-2", keys, {}, server.url()),
            (std::vector<std::string>{"amazon.nova-pro-v1:0", "shared", "p-1", "p-2", "p-3"}));
  EXPECT_EQ(server.tokens, (std::vector<std::string>{"", "t+1/=", "t+2/="}));
  for (const auto& p : server.problems) EXPECT_EQ(p, "");

  ControlServer endless;
  endless.endless = true;
  endless.failFoundation = true;
  const auto ids = BedrockListing::listModels("us-west-2", keys, {}, endless.url());
  EXPECT_EQ(endless.tokens.size(), 50u);
  EXPECT_EQ(ids.size(), 51u);  // p-1 … p-50 and "shared" once
  EXPECT_EQ(ids.front(), "p-1");
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

KeySource keysFor(const Uuid& id, const std::optional<std::string>& stored) {
  return KeySource::recording(id, true, std::nullopt, [stored](const std::string&) {
    return stored ? APIKeyStore::KeyReadOutcome::found(*stored) : APIKeyStore::KeyReadOutcome::notFound();
  });
}

TEST(BedrockResolverTest, ASavedConnectionResolvesItsCredentials) {
  using LLMProviderFactory::ProviderType;
  const Uuid id = Uuid::random();
  BedrockCredentialSeams seams;
  seams.home = "/nowhere";
  seams.readFile = [](const std::string&) { return std::nullopt; };
  const BedrockServerConfig staticKeys{"us-east-1", BedrockCredentialMode::staticKeys, std::nullopt};
  const std::string base = "https://bedrock-runtime.us-east-1.amazonaws.com";
  const std::string blob = BedrockCredentials::encodeStaticBlob({"AK", "SK", std::nullopt});

  auto provider = LLMProviderResolver::resolve(ProviderType::bedrock, "m", base, keysFor(id, blob), staticKeys, {},
                                               seams);
  auto* bedrock = dynamic_cast<BedrockProvider*>(provider.get());
  ASSERT_TRUE(bedrock);
  EXPECT_EQ(bedrock->region(), "us-east-1");
  EXPECT_EQ(bedrock->runtimeBaseURL(), base);

  EXPECT_THROW(
      LLMProviderResolver::resolve(ProviderType::bedrock, "m", "https://bedrock-runtime.US-EAST-1.amazonaws.com",
                                   keysFor(id, blob), staticKeys, {}, seams),
      BedrockRegionError);
  EXPECT_THROW(LLMProviderFactory::createProvider(ProviderType::bedrock, "m", blob,
                                                  "https://bedrock-runtime.US-EAST-1.amazonaws.com"),
               LLMClientError);
  try {
    LLMProviderResolver::resolve(ProviderType::bedrock, "m", base, keysFor(id, std::nullopt), staticKeys, {}, seams);
    FAIL() << "resolved without keys";
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e, LLMClientError::missingKey("Amazon Bedrock (no AWS credentials found)"));
  }
  // A profile whose keys sit in the environment.
  seams.environment = {{"AWS_ACCESS_KEY_ID", "EA"}, {"AWS_SECRET_ACCESS_KEY", "ES"}};
  provider = LLMProviderResolver::resolve(ProviderType::bedrock, "m", base, keysFor(id, std::nullopt),
                                          BedrockServerConfig{"us-east-1", BedrockCredentialMode::profile, "dev"}, {},
                                          seams);
  EXPECT_TRUE(dynamic_cast<BedrockProvider*>(provider.get()));
}

}  // namespace
}  // namespace korvex
