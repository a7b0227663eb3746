#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>

#include "AI/LLMClientError.hpp"
#include "LLM/BedrockEventStream.hpp"
#include "LLM/BedrockListing.hpp"
#include "LLM/BedrockProvider.hpp"
#include "LLM/BedrockRequest.hpp"
#include "LLM/ProviderFactory.hpp"
#include "LLM/SigV4.hpp"
#include "support/LoopbackServer.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using nlohmann::json;
using testing::drain;
using testing::errorAs;
using testing::joined;

const ResolvedCredentials creds{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "session-token",
                                "us-west-2"};
const std::string model = "anthropic.claude-3-haiku-20240307-v1:0";

std::string frame(const std::string& eventType, const json& payload) {
  return BedrockEventStream::encodeFrame({{":event-type", eventType}, {":content-type", "application/json"},
                                          {":message-type", "event"}},
                                         payload.dump());
}

std::string answerStream(const std::vector<std::string>& pieces, bool stop = true) {
  std::string out = frame("messageStart", {{"role", "assistant"}});
  for (const auto& p : pieces) out += frame("contentBlockDelta", {{"contentBlockIndex", 0}, {"delta", {{"text", p}}}});
  out += frame("contentBlockStop", {{"contentBlockIndex", 0}});
  if (stop) out += frame("messageStop", {{"stopReason", "end_turn"}});
  out += frame("metadata", {{"usage", {{"inputTokens", 3}, {"outputTokens", 2}}}, {"metrics", {{"latencyMs", 5}}}});
  return out;
}

// What the signature says against what arrived: a mismatch names the reason.
std::string signatureProblem(const httplib::Request& req, const std::string& service = "bedrock") {
  const std::string date = req.get_header_value("x-amz-date");
  std::tm tm{};
  if (!strptime(date.c_str(), "%Y%m%dT%H%M%SZ", &tm)) return "no x-amz-date";
  const std::string target = req.target;
  SigV4::Input in;
  in.method = req.method;
  in.url = "http://" + req.get_header_value("Host") + target;
  if (req.has_header("Content-Type")) in.headers["content-type"] = req.get_header_value("Content-Type");
  in.payload = req.body;
  in.accessKeyID = creds.accessKeyID;
  in.secretAccessKey = creds.secretAccessKey;
  if (req.has_header("x-amz-security-token")) in.sessionToken = req.get_header_value("x-amz-security-token");
  in.region = "us-west-2";
  in.service = service;
  in.timestamp = std::chrono::system_clock::from_time_t(timegm(&tm));
  const auto expected = SigV4::sign(in);
  if (req.get_header_value("Authorization") != expected.at("Authorization"))
    return "Authorization differs: " + req.get_header_value("Authorization");
  if (req.get_header_value("x-amz-content-sha256") != SigV4::hexSHA256(req.body)) return "payload hash differs";
  return "";
}

struct BedrockServer : testing::LoopbackServer {
  std::mutex lock;
  std::vector<std::string> answers;  // one per request, in turn; the last repeats
  std::vector<int> statuses;
  std::vector<std::string> problems;
  std::vector<std::string> targets;
  std::vector<json> bodies;
  std::atomic<int> calls{0};

  BedrockServer() {
    post(R"(/model/.*/converse-stream)", [this](const httplib::Request& req, httplib::Response& res) {
      std::string answer;
      int status = 200;
      {
        std::lock_guard guard(lock);
        const std::size_t i = static_cast<std::size_t>(calls++);
        problems.push_back(signatureProblem(req));
        targets.push_back(req.target);
        bodies.push_back(json::parse(req.body, nullptr, false));
        answer = answers.empty() ? "" : answers[std::min(i, answers.size() - 1)];
        status = statuses.empty() ? 200 : statuses[std::min(i, statuses.size() - 1)];
      }
      res.status = status;
      if (status != 200) {
        res.set_content(answer, "application/json");
        return;
      }
      auto bytes = std::make_shared<std::string>(answer);
      // A byte a write, as a slow network would deliver it.
      res.set_chunked_content_provider("application/vnd.amazon.eventstream",
                                       [bytes](std::size_t, httplib::DataSink& sink) {
                                         for (char c : *bytes)
                                           if (!sink.write(&c, 1)) return false;
                                         sink.done();
                                         return true;
                                       });
    });
  }

  BedrockProvider provider(std::string systemPrompt = "") {
    return BedrockProvider("us-west-2", creds, model, url(), std::move(systemPrompt));
  }
};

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
       200, LLMClientError::toolFailed("throttlingException", "Too many tokens")},
      {"no stop event", partial, 200, LLMClientError::answerCutOff()},
      {"ends inside a frame", answerStream({"ls"}).substr(0, 150), 200, LLMClientError::answerCutOff()},
      {"damaged frame", [] {
         std::string s = answerStream({"ls"});
         s[s.size() - 30] ^= 1;
         return s;
       }(),
       200, LLMClientError::toolFailed("crcMismatch", "message")},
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

TEST(BedrockProviderTest, AFailedTurnDoesNotBreakTheNextSend) {
  BedrockServer server;
  server.answers = {R"({"message":"busy"})", answerStream({"ok"})};
  server.statuses = {503, 200};
  auto provider = server.provider();
  EXPECT_THROW(provider.generateResponse("first", 10, 0.f), LLMClientError);
  EXPECT_EQ(provider.generateResponse("second", 10, 0.f), "ok");
  const json& messages = server.bodies[1]["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["content"][0]["text"], "first\n\nsecond");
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

struct ControlServer : testing::LoopbackServer {
  std::mutex lock;
  std::vector<std::string> problems;
  std::vector<std::string> tokens;
  bool endless = false;
  bool failFoundation = false;

  ControlServer() {
    get("/foundation-models", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      if (failFoundation) {
        res.status = 403;
        return;
      }
      res.set_content(R"({"modelSummaries":[{"modelId":"amazon.nova-pro-v1:0"},{"modelId":"shared"}]})",
                      "application/json");
    });
    get("/inference-profiles", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      const std::string token = req.get_param_value("nextToken");
      std::lock_guard guard(lock);
      tokens.push_back(token);
      json page = {{"inferenceProfileSummaries",
                    json::array({{{"inferenceProfileId", "p-" + std::to_string(tokens.size())}, {"status", "ACTIVE"}},
                                 {{"inferenceProfileId", "shared"}}})}};
      if (endless || tokens.size() < 3) page["nextToken"] = "t+" + std::to_string(tokens.size()) + "/=";
      res.set_content(page.dump(), "application/json");
    });
  }
  void record(const httplib::Request& req) {
    std::lock_guard guard(lock);
    problems.push_back(signatureProblem(req));
  }
};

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

KeySource keysFor(const Uuid& id, std::optional<std::string> stored) {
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

  auto provider = LLMProviderResolver::resolve(ProviderType::bedrock, "m", base, keysFor(id, blob), staticKeys,
                                               {}, seams);
  auto* bedrock = dynamic_cast<BedrockProvider*>(provider.get());
  ASSERT_TRUE(bedrock);
  EXPECT_EQ(bedrock->region(), "us-east-1");
  EXPECT_EQ(bedrock->runtimeBaseURL(), base);

  EXPECT_THROW(LLMProviderResolver::resolve(ProviderType::bedrock, "m", "https://bedrock-runtime.US-EAST-1.amazonaws.com",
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
