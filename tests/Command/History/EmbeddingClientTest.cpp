#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Command/History/OllamaEmbeddingVectorizer.hpp"
#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "Command/History/SemanticReadiness.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Http.hpp"
#include "Security/SecretRedactor.hpp"
#include "support/EmbeddingServer.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Failure = OllamaHTTPEmbeddingTransport::Failure;
using testing::EmbeddingServer;

std::exception_ptr thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

template <class E>
std::optional<E> as(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

class EmbeddingClientTest : public ::testing::Test {
 protected:
  OllamaHTTPEmbeddingTransport transport(std::chrono::milliseconds timeout = 10s) {
    return OllamaHTTPEmbeddingTransport(server.baseURL(), "all-minilm", timeout);
  }
  std::exception_ptr failureOf(OllamaHTTPEmbeddingTransport t) {
    return thrown([&] { t.embed({"ls"}); });
  }
  EmbeddingServer server;
};

TEST_F(EmbeddingClientTest, SendsTheDocumentedRequestAndReadsTheVectors) {
  auto t = transport();
  const auto vectors = t.embed({"git status", "ls -la"});
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors[0], EmbeddingServer::trigramVector("git status"));
  const auto request = server.lastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/embed");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(nlohmann::json::parse(request.body),
            (nlohmann::json{{"model", "all-minilm"}, {"input", {"git status", "ls -la"}}}));
  EXPECT_EQ(OllamaHTTPEmbeddingTransport::embedURL("http://127.0.0.1:11434/"), "http://127.0.0.1:11434/api/embed");
}

TEST_F(EmbeddingClientTest, RepliesAndTheirFailures) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<Failure> failure;  // none: vectors
    SemanticReadiness readiness;
  };
  const std::vector<Case> cases = {
      {"404 with an error text", 404, R"({"error":"whatever it says"})", Failure::server(404, "whatever it says"),
       SemanticReadiness::modelMissing},
      {"200 with an error text", 200, R"({"error":"Model Not Found"})",
       Failure::server(std::nullopt, "Model Not Found"), SemanticReadiness::modelMissing},
      {"cannot embed", 400, R"({"error":"\"llama3\" does not support embeddings"})",
       Failure::server(400, "\"llama3\" does not support embeddings"), SemanticReadiness::modelCannotEmbed},
      {"both phrases", 200, R"({"error":"not found; does not support embeddings"})",
       Failure::server(std::nullopt, "not found; does not support embeddings"), SemanticReadiness::modelMissing},
      {"501 with a text", 501, R"({"error":"no"})", Failure::server(501, "no"), SemanticReadiness::modelCannotEmbed},
      {"500 not JSON", 500, "<html>oops</html>", Failure::http(500), SemanticReadiness::unknown},
      {"404 not JSON", 404, "gone", Failure::http(404), SemanticReadiness::modelMissing},
      {"200 not JSON", 200, "<html>", Failure::badResponse(), SemanticReadiness::unknown},
      {"no embeddings", 200, R"({"model":"all-minilm"})", Failure::badResponse(), SemanticReadiness::unknown},
      {"inner not an array", 200, R"({"embeddings":[1,2]})", Failure::badResponse(), SemanticReadiness::unknown},
      {"inner not numbers", 200, R"({"embeddings":[["1"]]})", Failure::badResponse(), SemanticReadiness::unknown},
      {"empty body", 200, "", Failure::badResponse(), SemanticReadiness::unknown},
      {"404 without a body", 404, "", Failure::http(404), SemanticReadiness::modelMissing},
      {"503 without a body", 503, "", Failure::http(503), SemanticReadiness::unknown},
      {"vectors despite 500", 500, R"({"embeddings":[[0.5]]})", std::nullopt, SemanticReadiness::ready},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(c.status, c.body);
    const auto error = failureOf(transport());
    if (!c.failure) {
      EXPECT_FALSE(error);
      continue;
    }
    const auto failure = as<Failure>(error);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, *c.failure);
    EXPECT_EQ(SemanticReadinessRules::classify(error), c.readiness);
  }
}

TEST_F(EmbeddingClientTest, AnUnreachableOrSilentServerIsUnreachable) {
  const int port = server.port();
  server.stop();
  auto refused = OllamaHTTPEmbeddingTransport("http://127.0.0.1:" + std::to_string(port), "all-minilm", 10s);
  const auto error = failureOf(refused);
  EXPECT_TRUE(as<http::Error>(error));
  EXPECT_EQ(SemanticReadinessRules::classify(error), SemanticReadiness::engineUnreachable);
  EXPECT_EQ(SemanticReadinessRules::offer(SemanticReadiness::engineUnreachable),
            SemanticReadinessRules::Offer::setUpLocalAI);
}

TEST_F(EmbeddingClientTest, ASilentOrTricklingServerTimesOut) {
  server.delayMilliseconds = 20'000;
  const auto silent = failureOf(transport(100ms));
  EXPECT_TRUE(as<http::Error>(silent));
  EXPECT_EQ(SemanticReadinessRules::classify(silent), SemanticReadiness::engineUnreachable);
  server.delayMilliseconds = 0;

  // Bytes keep coming, so the idle time-out never fires: the deadline of the
  // time-out plus 2 s ends the request.
  OllamaHTTPEmbeddingTransport slow(server.url("/slow"), "all-minilm", 200ms);
  const auto trickled = thrown([&] { slow.embed({"ls"}); });
  ASSERT_TRUE(as<Failure>(trickled));
  EXPECT_EQ(*as<Failure>(trickled), Failure::timedOut());
  EXPECT_EQ(SemanticReadinessRules::classify(trickled), SemanticReadiness::engineUnreachable);
}

TEST_F(EmbeddingClientTest, NothingIsSentOffThisComputer) {
  for (const char* base : {"http://192.168.1.20:11434", "http://example.com", "ftp://127.0.0.1:11434",
                           "http://user:pw@127.0.0.1:11434", "127.0.0.1:11434", "http://127.0.0.1.example.com"}) {
    SCOPED_TRACE(base);
    OllamaHTTPEmbeddingTransport t(base, "all-minilm", 10s);
    const auto error = thrown([&] { t.embed({"ls"}); });
    ASSERT_TRUE(as<Failure>(error));
    EXPECT_EQ(as<Failure>(error)->kind(), Failure::Kind::notOnThisComputer);
  }
  for (const char* base : {"http://127.0.0.1:1", "http://localhost:11434", "http://[::1]:11434", "https://127.0.0.2"})
    EXPECT_TRUE(OllamaHTTPEmbeddingTransport::isOnThisComputer(base)) << base;

  // A redirect that leaves loopback is refused before anything goes there.
  OllamaHTTPEmbeddingTransport redirected(server.url("/moved"), "all-minilm", 10s);
  const auto error = thrown([&] { redirected.embed({"ls"}); });
  ASSERT_TRUE(as<LLMClientError>(error));
  EXPECT_EQ(as<LLMClientError>(error)->kind(), LLMClientError::Kind::redirectRefused);
}

// A transport that answers from a script, for the batching and cooldown
// rules, which need counts and failures a live server gives only by chance.
class ScriptedTransport final : public EmbeddingTransport {
 public:
  std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) override {
    batches.push_back(texts);
    if (!answers.empty()) {
      auto answer = std::move(answers.front());
      answers.erase(answers.begin());
      if (answer) return answer();
    }
    std::vector<EmbeddingVector> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(EmbeddingServer::trigramVector(t));
    return out;
  }
  std::vector<std::function<std::vector<EmbeddingVector>()>> answers;  // null: the default answer
  std::vector<std::vector<std::string>> batches;
};

struct Clock {
  std::chrono::steady_clock::time_point now{};
  OllamaEmbeddingVectorizer::Clock function() {
    return [this] { return now; };
  }
};

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back("text " + std::to_string(i));
  return out;
}

TEST(VectorizerTest, BatchesSkipsBlanksAndKeepsWhatCameBackBeforeAFailure) {
  auto transport = std::make_shared<ScriptedTransport>();
  Clock clock;
  OllamaEmbeddingVectorizer vectorizer(transport, 64, 30s, clock.function());
  EXPECT_TRUE(vectorizer.vectors({}).empty());
  const auto blanks = vectorizer.vectors({" ", "\n\t", ""});
  EXPECT_EQ(blanks.size(), 3u);
  EXPECT_TRUE(transport->batches.empty());
  EXPECT_EQ(vectorizer.readiness(), SemanticReadiness::untried);

  const auto all = vectorizer.vectors(numbered(130));
  ASSERT_EQ(transport->batches.size(), 3u);
  EXPECT_EQ(transport->batches[0].size(), 64u);
  EXPECT_EQ(transport->batches[1].size(), 64u);
  EXPECT_EQ(transport->batches[2].size(), 2u);
  EXPECT_EQ(transport->batches[2][1], "text 129");
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const auto& v) { return v.has_value(); }));
  EXPECT_EQ(vectorizer.readiness(), SemanticReadiness::ready);

  transport->batches.clear();
  transport->answers = {nullptr, []() -> std::vector<EmbeddingVector> { throw Failure::http(404); }};
  const auto partial = vectorizer.vectors(numbered(130));
  EXPECT_EQ(transport->batches.size(), 2u);
  EXPECT_EQ(std::count_if(partial.begin(), partial.end(), [](const auto& v) { return v.has_value(); }), 64);
  EXPECT_FALSE(partial[64]);
  EXPECT_EQ(vectorizer.readiness(), SemanticReadiness::modelMissing);
  EXPECT_FALSE(vectorizer.isAvailable());
}

TEST(VectorizerTest, WrongCountsAndLengthsAreSkippedSilently) {
  auto transport = std::make_shared<ScriptedTransport>();
  OllamaEmbeddingVectorizer vectorizer(transport, 64, 30s);
  transport->answers = {[] { return std::vector<EmbeddingVector>(63, EmbeddingVector(384, 0.5f)); }};
  const auto short_ = vectorizer.vectors(numbered(65));
  EXPECT_EQ(std::count_if(short_.begin(), short_.end(), [](const auto& v) { return v.has_value(); }), 1);
  EXPECT_TRUE(short_[64]);
  transport->answers = {[] {
    return std::vector<EmbeddingVector>{EmbeddingVector(383, 0.5f), EmbeddingVector(384, 0.5f)};
  }};
  const auto two = vectorizer.vectors({"a", "b"});
  EXPECT_FALSE(two[0]);
  EXPECT_TRUE(two[1]);
}

TEST(VectorizerTest, CoolsDownAfterAFailureAndResets) {
  auto transport = std::make_shared<ScriptedTransport>();
  Clock clock;
  OllamaEmbeddingVectorizer vectorizer(transport, 64, 30s, clock.function());
  transport->answers = {[]() -> std::vector<EmbeddingVector> { throw Failure::timedOut(); }};
  EXPECT_FALSE(vectorizer.vector("ls"));
  EXPECT_EQ(vectorizer.readiness(), SemanticReadiness::engineUnreachable);
  clock.now += 29'900ms;
  EXPECT_FALSE(vectorizer.isAvailable());
  EXPECT_FALSE(vectorizer.vector("ls"));
  EXPECT_EQ(transport->batches.size(), 1u);
  clock.now += 100ms;
  EXPECT_TRUE(vectorizer.isAvailable());
  EXPECT_EQ(vectorizer.readiness(), SemanticReadiness::engineUnreachable);

  transport->answers = {[]() -> std::vector<EmbeddingVector> { throw Failure::badResponse(); }};
  vectorizer.vector("ls");
  EXPECT_FALSE(vectorizer.isAvailable());
  vectorizer.resetAvailability();
  EXPECT_TRUE(vectorizer.isAvailable());
  EXPECT_EQ(vectorizer.readiness(), SemanticReadiness::untried);
  EXPECT_TRUE(vectorizer.vector("ls"));
  EXPECT_EQ(vectorizer.readiness(), SemanticReadiness::ready);
}

TEST(VectorizerTest, SecretsAreTakenOutBeforeATextLeaves) {
  auto transport = std::make_shared<ScriptedTransport>();
  OllamaEmbeddingVectorizer vectorizer(transport, 64, 30s);
  const std::string line =
      "curl -H 'Authorization: Bearer sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789' https://x";
  vectorizer.vectors({line, "export OPENAI_API_KEY=sk-proj-abcdefghijklmnopqrstuvwxyz012345"});
  ASSERT_EQ(transport->batches.size(), 1u);
  for (const auto& sent : transport->batches[0]) {
    EXPECT_EQ(sent.find("sk-"), std::string::npos) << sent;
    EXPECT_NE(sent.find(SecretRedactor::placeholder), std::string::npos) << sent;
  }
}

TEST(SemanticReadinessTest, MessagesAndOffers) {
  using R = SemanticReadiness;
  EXPECT_EQ(SemanticReadinessRules::messageReadiness("Model Not Found"), R::modelMissing);
  EXPECT_EQ(SemanticReadinessRules::messageReadiness("please TRY PULLING it"), R::modelMissing);
  EXPECT_EQ(SemanticReadinessRules::messageReadiness("x does not support embeddings"), R::modelCannotEmbed);
  EXPECT_EQ(SemanticReadinessRules::messageReadiness("busy"), R::unknown);
  EXPECT_EQ(SemanticReadinessRules::classify(std::make_exception_ptr(std::runtime_error("x"))), R::unknown);
  EXPECT_EQ(SemanticReadinessRules::offer(R::modelMissing), SemanticReadinessRules::Offer::pullModel);
  for (R r : {R::untried, R::ready, R::modelCannotEmbed, R::unknown}) EXPECT_FALSE(SemanticReadinessRules::offer(r));
}

}  // namespace
}  // namespace korvex
