/*
 * Exercises how the app decides whether its AI connection works. Errors are sorted into failure
 * kinds, a probe turns one short request into an outcome, AIReadiness::reduce folds that outcome
 * into the current state as an event, and a record keeps the last verdict for the next launch. The
 * fingerprint, an identity plus a revision, guards this path: results stamped with an older
 * revision are dropped, and a stored verdict counts just for the identity it was saved under.
 * Probe tests talk to test servers and wait for background tasks, so that a request does not spill
 * into the next test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <system_error>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/ReadinessProbe.hpp"
#include "LLM/Route/ReadinessRecord.hpp"
#include "Platform/Http.hpp"
#include "support/ModelServers.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using LLMProviderFactory::ProviderType;
using R = AIReadiness;
using E = ReadinessEvent;

// Fixed times keep comparisons exact. This one falls on a whole second, which the record test
// relies on when it saves t0 + 400ms and expects t0 back.
const ReadinessTime t0 = std::chrono::system_clock::from_time_t(1'700'000'000);
const ReadinessTime t1 = t0 + 10s;

// The openai type includes the model in its identity, so two different model names here give two
// different connections.
AIConnectionIdentity identity(std::string model) {
  LLMConfiguration llm;
  llm.providerType = "openai";
  llm.modelIdentifier = std::move(model);
  return AIConnectionIdentity::of(llm);
}

TEST(AIReadinessTest, EveryEventFromEveryStateAsTheTableSays) {
  const auto id = identity("gpt");
  // Revision 3 leaves room for a stale stamp of 2 and for the 4 that an invalidation produces.
  const ReadinessFingerprint fp{id, 3};
  const auto key = ReadinessFailure::keyRejected();
  // A time-out may pass, so a failed request of this kind merely lowers a working state to
  // unverified. A rejected key settles the matter and is recorded as a failure from whichever
  // state the request found.
  const auto passing = ReadinessFailure::timedOut(30);
  // The rows below list their results by position in this order, so a new state needs a matching
  // entry in each row.
  const std::vector<std::pair<const char*, AIReadiness>> states = {
      {"unverified", {R::Unverified{t0}}},
      {"checking", {R::Checking{t0}}},
      {"working(check)", {R::Working{t0, R::Source::check}}},
      {"working(request)", {R::Working{t0, R::Source::request}}},
      {"failed", {R::Failed{passing, t0}}},
      {"consentPending", {R::ConsentPending{}}},
  };
  struct Row {
    const char* name;
    E event;
    // the readiness after, per state above; none: unchanged
    std::vector<std::optional<AIReadiness>> after;
  };
  const AIReadiness checking{R::Checking{t1}}, workingCheck{R::Working{t1, R::Source::check}},
      workingRequest{R::Working{t1, R::Source::request}}, failedKey{R::Failed{key, t1}}, unverified{R::Unverified{t0}},
      consent{R::ConsentPending{}};
  // A cancelled check undoes Checking and leaves the other states alone. A failed check does not
  // overwrite working(request), since a real answer outranks it, whereas a failed preflight or a
  // settling request failure does overwrite it.
  const std::vector<Row> rows = {
      {"checkStarted", {E::CheckStarted{t1, fp}}, {checking, checking, checking, checking, checking, checking}},
      {"checkFinished working",
       {E::CheckFinished{ReadinessCheckOutcome::working(), t1, fp}},
       {workingCheck, workingCheck, workingCheck, workingCheck, workingCheck, workingCheck}},
      {"checkFinished cancelled",
       {E::CheckFinished{ReadinessCheckOutcome::cancelled(), t1, fp}},
       {std::nullopt, unverified, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"checkFinished failed",
       {E::CheckFinished{ReadinessCheckOutcome::failed(key), t1, fp}},
       {failedKey, failedKey, failedKey, std::nullopt, failedKey, failedKey}},
      {"preflightFailed",
       {E::PreflightFailed{key, t1, fp}},
       {failedKey, failedKey, failedKey, failedKey, failedKey, failedKey}},
      {"consentRequired", {E::ConsentRequired{fp}}, {consent, consent, consent, consent, consent, consent}},
      {"answered",
       {E::Answered{t1, fp}},
       {workingRequest, workingRequest, workingRequest, workingRequest, workingRequest, workingRequest}},
      {"requestFailed settling",
       {E::RequestFailed{key, t1, fp}},
       {failedKey, failedKey, failedKey, failedKey, failedKey, failedKey}},
      {"requestFailed passing",
       {E::RequestFailed{passing, t1, fp}},
       {std::nullopt, std::nullopt, unverified, unverified, std::nullopt, std::nullopt}},
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < states.size(); ++i) {
      // A fresh state for each pair keeps the 54 combinations, nine events from six states,
      // independent of one another.
      ReadinessState state{states[i].second, fp, t0};
      const auto next = AIReadiness::reduce(state, row.event);
      const AIReadiness expected = row.after[i].value_or(state.readiness);
      EXPECT_EQ(next.readiness, expected) << row.name << " from " << states[i].first;
      EXPECT_EQ(next.fingerprint, fp);
      // Reaching working at t1 is what advances lastWorked. An unchanged working state still
      // carries t0, so it does not equal either expected value here and lastWorked stays at t0.
      const bool setsLastWorked = expected == workingCheck || expected == workingRequest;
      EXPECT_EQ(next.lastWorked, setsLastWorked ? std::optional(t1) : std::optional(t0)) << row.name;

      // A stamp of the same identity but an older revision changes nothing.
      E stale = row.event;
      std::visit(
          [](auto& e) {
            // The requires test lets the visitor compile for event types that have no stamp.
            if constexpr (requires { e.stamp; }) e.stamp.revision = 2;
          },
          stale.value);
      EXPECT_EQ(AIReadiness::reduce(state, stale), state) << row.name;
    }
  }

  ReadinessState state{workingCheck, fp, t1};
  // The invalidation carries t0 while the state last worked at t1, so the checks below show that
  // lastWorked is replaced by the event's value. The revision goes from 3 to 4, which makes a
  // result stamped with fp too old.
  const auto invalidated = AIReadiness::reduce(state, {E::Invalidated{id, t0}});
  EXPECT_EQ(invalidated.fingerprint.revision, 4u);  // the same identity still raises it
  EXPECT_EQ(invalidated.readiness, (AIReadiness{R::Unverified{t0}}));
  EXPECT_EQ(invalidated.lastWorked, t0);
  EXPECT_EQ(AIReadiness::reduce(invalidated, {E::CheckFinished{ReadinessCheckOutcome::working(), t1, fp}}),
            invalidated);  // a check begun before it is dropped
}

TEST(ReadinessFailureTest, SortsErrorsIntoTheTwelveKinds) {
  // Taking the error by its own type matters: make_exception_ptr copies the static type, so a base
  // class parameter would slice the error before classify saw it. Model and limit are fixed to
  // make clear which parts of a result come from the arguments.
  auto classify = [](ProviderType type, bool local, auto error) {
    return ReadinessFailure::classify(type, local, "gpt-x", 30, std::make_exception_ptr(error));
  };
  using H = http::Error;
  // A cancelled transfer is not a failure, so there is no value to report.
  EXPECT_FALSE(classify(ProviderType::openAI, false, H(H::Code::cancelled, "")));
  EXPECT_FALSE(classify(ProviderType::ollama, true, H(H::Code::cancelled, "")));
  // The 90 comes from the exception and wins over the limit of 30 passed in.
  EXPECT_EQ(classify(ProviderType::openAI, false, ReadinessTimeout(90)), ReadinessFailure::timedOut(90));
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::missingKey("OpenAI")),
            ReadinessFailure::notConfigured("No API key set for OpenAI. Add it in Settings."));
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::badStatus(403, "x")),
            ReadinessFailure::keyRejected());
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::badStatus(429, "x")),
            ReadinessFailure::providerError(429));
  // A refused request keeps what the service said it refused.
  EXPECT_EQ(
      classify(ProviderType::bedrock, false, LLMClientError::httpFailed("Bedrock", 400, "ValidationException: M")),
      ReadinessFailure::providerError(400, "ValidationException: M"));
  EXPECT_EQ(classify(ProviderType::bedrock, false, LLMClientError::httpFailed("Bedrock", 503, "HTTP 503")),
            ReadinessFailure::providerError(503));
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::badStatus(404, "x")),
            ReadinessFailure::modelNotFound("gpt-x"));
  // Called directly because the lambda fixes the model name. An empty name is passed on as it is,
  // and an error without a message is still sorted by its status.
  EXPECT_EQ(ReadinessFailure::classify(ProviderType::openAI, false, "", 30,
                                       std::make_exception_ptr(LLMClientError::badStatus(404, std::nullopt))),
            ReadinessFailure::modelNotFound(""));
  // Long text is cut to 200 characters, so 300 go in and 200 come out. The next check shows that
  // other() does the cutting itself.
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::toolFailed("Codex", std::string(300, 'x'))),
            ReadinessFailure::other(std::string(200, 'x')));
  EXPECT_EQ(ReadinessFailure::other(std::string(300, 'x')).text.size(), 200u);
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::keyUnreadable("OpenAI")),
            ReadinessFailure::keyUnreadable("OpenAI"));
  EXPECT_EQ(classify(ProviderType::mlx, true, LLMClientError::engineNotRunning("MLX (managed)")),
            ReadinessFailure::engineNotRunning("MLX (managed)"));
  EXPECT_EQ(classify(ProviderType::ollama, true, OllamaError::badStatus(404)),
            ReadinessFailure::modelNotFound("gpt-x"));
  EXPECT_EQ(classify(ProviderType::ollama, true, OllamaError::badStatus(500)), ReadinessFailure::providerError(500));
  EXPECT_EQ(classify(ProviderType::openAICompatible, false, NamedServerRouteError::missing()).value().kind,
            ReadinessFailure::Kind::notConfigured);

  // One refused connection has three readings: for local Ollama the engine is not running, for a
  // local compatible server it is an ordinary other failure, and for a remote server it is
  // unreachable.
  const H refused(H::Code::cannotConnectToHost, "refused");
  EXPECT_EQ(classify(ProviderType::ollama, true, refused), ReadinessFailure::engineNotRunning("Local (Ollama)"));
  EXPECT_EQ(classify(ProviderType::openAICompatible, true, refused).value().kind, ReadinessFailure::Kind::other);
  EXPECT_EQ(classify(ProviderType::openAICompatible, false, refused), ReadinessFailure::unreachable());
  // A refusal can also arrive as a plain std::system_error and must end in the same kind.
  EXPECT_EQ(
      classify(ProviderType::ollama, true, std::system_error(std::make_error_code(std::errc::connection_refused))),
      ReadinessFailure::engineNotRunning("Local (Ollama)"));
  // The transfer's own clock keeps its words; only the probe's limit is
  // "didn't answer within".
  EXPECT_EQ(classify(ProviderType::openAI, false,
                     H(H::Code::timedOut, "The server stopped answering: nothing arrived for 60 s.")),
            ReadinessFailure::other("The server stopped answering: nothing arrived for 60 s."));
  // Status 200 tells nothing about what went wrong, so the message becomes the failure instead of
  // the code.
  EXPECT_EQ(classify(ProviderType::ollama, true, LLMClientError::httpFailed("Ollama", 200, "out of memory")),
            ReadinessFailure::other("out of memory"));
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::answerCutOff()).value().kind,
            ReadinessFailure::Kind::other);
  EXPECT_EQ(classify(ProviderType::openAI, false, LLMClientError::redirectRefused("evil.example")).value().kind,
            ReadinessFailure::Kind::other);
  EXPECT_EQ(ReadinessFailure::keyRejected().className(), "keyRejected");
  EXPECT_EQ(ReadinessFailure::unreachable().className(), "unreachable");
}

// Runs the probe against a test server. GoogleTest builds a new fixture for each test, so faults
// set on the server or a changed time limit do not reach the next one.
class ReadinessProbeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The server stops before the wait, because a request it still holds could keep a background
    // task alive.
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks(10s));
  }
  // Hands out a factory, since run does the building itself and a build that throws is one of the
  // cases. The lambdas capture this, so they must not outlive the fixture; the server address is
  // read when the configuration is asked for.
  std::function<std::shared_ptr<LLMManager>()> build() {
    return [this] {
      RouteEnvironment env;
      env.configuration = [this] {
        LLMConfiguration llm;
        llm.providerType = "openai_compatible";
        llm.baseURL = server.baseURL();
        return llm;
      };
      // Fixed answers for the key and the consent keep either from deciding the outcome.
      env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("sk"); };
      env.cloudConsentGiven = [] { return true; };
      return LLMManager::create("openai_compatible", "m", "", nullptr, nullptr, env);
    };
  }
  // The last value is the time limit in seconds, kept at 1 so that the stall cases end quickly.
  ReadinessProbe::Request request{ProviderType::openAICompatible, true, "m", 1};
  testing::OpenAIServer server;
};

TEST_F(ReadinessProbeTest, AnswersWorkingFailedOrCancelled) {
  server.chat.pieces = {};  // an empty answer still counts
  EXPECT_EQ(ReadinessProbe::run(request, build()), ReadinessCheckOutcome::working());
  const auto body = nlohmann::json::parse(server.lastRequest().body);
  // The prompt and the cap of 16 tokens are fixed expectations, so a change to what the probe
  // sends has to be made here too.
  EXPECT_EQ(body["messages"].back()["content"], "Reply with the single word OK.");
  EXPECT_EQ(body["max_tokens"], 16);
  // The gauge is shared across the process, so a finished probe must leave nothing counted on it.
  EXPECT_EQ(AIRequestGauge::shared().count(), 0);

  server.chat = {};
  server.chat.fault = testing::Fault::stall;
  // The stall of 2.5 s outlasts the 1 s limit, so it is the probe that ends the wait.
  server.chat.stallFor = 2500ms;
  EXPECT_EQ(ReadinessProbe::run(request, build()), ReadinessCheckOutcome::failed(ReadinessFailure::timedOut(1)));

  // Earlier requests are cleared so that the zero below proves nothing is sent when the manager
  // cannot be built.
  server.clearRecord();
  EXPECT_EQ(ReadinessProbe::run(request,
                                []() -> std::shared_ptr<LLMManager> {
                                  throw LLMClientError::missingKey("the OpenAI-compatible provider");
                                })
                .failure->kind,
            ReadinessFailure::Kind::notConfigured);
  EXPECT_EQ(server.requestCount(), 0u);

  std::stop_source stop;
  // The stop is requested before the run begins. The factory would throw a missing key as well, so
  // the result shows that cancellation takes precedence.
  stop.request_stop();
  EXPECT_EQ(
      ReadinessProbe::run(
          request, []() -> std::shared_ptr<LLMManager> { throw LLMClientError::missingKey("x"); }, stop.get_token()),
      ReadinessCheckOutcome::cancelled());

  std::stop_source later;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    later.request_stop();
  });
  // With the limit at 30 s and the server still stalling for 2.5 s, an end within 2 s can be
  // credited to the stop sent after 200 ms.
  request.timeoutSeconds = 30;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadinessProbe::run(request, build(), later.get_token()), ReadinessCheckOutcome::cancelled());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // Destroying a joinable std::thread terminates the program, and this one uses a local by
  // reference. The checks above are EXPECT, which carry on after a failure; an ASSERT could return
  // before the join.
  canceller.join();
}

// Giving up on a probe stops its request at once, instead of leaving it to
// run on to the request's own time-out.
TEST_F(ReadinessProbeTest, GivingUpStopsTheRequest) {
  server.chat.fault = testing::Fault::stall;
  // Ten minutes is far beyond the 60 s wait below, so that wait succeeds just when giving up
  // really ends the request.
  server.chat.stallFor = 600s;
  EXPECT_EQ(ReadinessProbe::run(request, build()), ReadinessCheckOutcome::failed(ReadinessFailure::timedOut(1)));
  EXPECT_TRUE(testing::waitForBackgroundTasks(60s)) << "the probe's request still runs";
}

TEST(ReadinessProbeServerTest, AServerThatGoesAwayAndComesBack) {
  // One state runs through three checks, working, failed and working again, so each verdict builds
  // on the one before.
  ReadinessState state = ReadinessState::initial(identity("llama3.2"), std::nullopt);
  // The factory captures this by reference and reads it on each build, so a new server on another
  // port is reached by assigning to it.
  std::uint16_t port = 0;
  auto build = [&] {
    RouteEnvironment env;
    env.configuration = [] { return LLMConfiguration{}; };
    env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); };
    env.cloudConsentGiven = [] { return false; };
    ::setenv("OLLAMA_HOST", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    // The environment variable is process-wide and is removed right after this call, so the
    // address has to be picked up while the manager is being created.
    auto m = LLMManager::create("ollama", "llama3.2", "", nullptr, nullptr, env);
    ::unsetenv("OLLAMA_HOST");
    return m;
  };
  const ReadinessProbe::Request request{ProviderType::ollama, true, "llama3.2", 5};
  auto check = [&](ReadinessTime at) {
    // Both events carry the fingerprint read before the run, because reduce drops a finish whose
    // revision is out of date.
    const auto stamp = state.fingerprint;
    state = AIReadiness::reduce(state, {E::CheckStarted{at, stamp}});
    state = AIReadiness::reduce(state, {E::CheckFinished{ReadinessProbe::run(request, build), at, stamp}});
    return state.readiness;
  };
  {
    auto server = std::make_unique<testing::OllamaServer>();
    port = static_cast<std::uint16_t>(server->port());
    EXPECT_EQ(check(t0), (AIReadiness{R::Working{t0, R::Source::check}}));
    server->stop();
  }
  // The port still names the stopped server, so the connection is refused and sorted as an engine
  // that is not running. The failure leaves the time of the last success at t0.
  EXPECT_EQ(check(t1), (AIReadiness{R::Failed{ReadinessFailure::engineNotRunning("Local (Ollama)"), t1}}));
  EXPECT_EQ(state.lastWorked, t0);
  {
    testing::OllamaServer again;
    port = static_cast<std::uint16_t>(again.port());
    EXPECT_EQ(check(t1 + 5s), (AIReadiness{R::Working{t1 + 5s, R::Source::check}}));
    again.stop();
  }
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

TEST(ReadinessRecordTest, RemembersOneVerdictAcrossLaunches) {
  AppDefaults defaults;
  const auto live = identity("gpt");
  EXPECT_FALSE(ReadinessRecord::load(defaults));
  ReadinessRecord record{live, "working", t0 + 400ms};
  record.save(defaults);
  auto loaded = ReadinessRecord::load(defaults);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->at, t0);  // whole seconds
  // A working verdict spares the launch probe for 86,400 s, which is 24 hours, with the limit
  // itself included: one second more and the probe is due again.
  EXPECT_TRUE(ReadinessRecord::launchProbeSkippable(defaults, live, t0 + 86'400s));
  EXPECT_FALSE(ReadinessRecord::launchProbeSkippable(defaults, live, t0 + 86'401s));
  EXPECT_FALSE(ReadinessRecord::launchProbeSkippable(defaults, live, t0 - 1s));  // the clock went back
  EXPECT_FALSE(ReadinessRecord::persistedLastWorked(defaults, live, t0 - 1s));
  EXPECT_EQ(ReadinessRecord::persistedLastWorked(defaults, live, t1), t0);
  EXPECT_FALSE(ReadinessRecord::launchProbeSkippable(defaults, identity("other"), t1));

  // Saving replaces the stored record, so the earlier success is gone and neither question can be
  // answered from it any more.
  ReadinessRecord{live, "failed:timedOut", t0}.save(defaults);
  EXPECT_FALSE(ReadinessRecord::launchProbeSkippable(defaults, live, t1));
  EXPECT_FALSE(ReadinessRecord::persistedLastWorked(defaults, live, t1));

  // Forgetting is tied to the identity: another connection leaves this record in place.
  ReadinessRecord::forget(identity("other"), defaults);
  EXPECT_TRUE(ReadinessRecord::load(defaults));
  ReadinessRecord::forget(live, defaults);
  EXPECT_FALSE(ReadinessRecord::load(defaults));

  const std::string junk = R"({"identity":{"providerType":"openai"},"outcome":"working","at":"2025-01-01T00:00:00Z"})";
  defaults.setData(DefaultsKeys::aiReadinessLast, AppDefaults::Bytes(junk.begin(), junk.end()));
  EXPECT_FALSE(ReadinessRecord::load(defaults));  // no "requiresKey"
  // Loading just reads: bytes it cannot use stay stored.
  EXPECT_TRUE(defaults.data(DefaultsKeys::aiReadinessLast));
}

// Sets the fields directly instead of going through of(), which lets a test tell an absent model
// from an empty one.
AIConnectionIdentity named(std::string type, std::optional<std::string> model) {
  AIConnectionIdentity id;
  id.providerType = std::move(type);
  id.model = std::move(model);
  return id;
}

TEST(AIConnectionIdentityTest, TellsApartWhatReadinessMustTellApart) {
  LLMConfiguration a;
  a.providerType = "claude_code_cli";
  a.modelIdentifier = "opus";
  LLMConfiguration b = a;
  b.modelIdentifier = "sonnet";
  // For claude_code_cli the model is left out of the identity, so switching from opus to sonnet
  // does not make a new connection.
  EXPECT_EQ(AIConnectionIdentity::of(a), AIConnectionIdentity::of(b));
  EXPECT_FALSE(AIConnectionIdentity::of(a).model);

  a.providerType = b.providerType = "ollama";
  a.baseURL = "http://x";
  EXPECT_NE(AIConnectionIdentity::of(a), AIConnectionIdentity::of(b));  // the model differs
  b.modelIdentifier = "opus";
  // Only a has a base URL, yet the two are equal once the models agree: for ollama the address is
  // not part of the identity.
  EXPECT_EQ(AIConnectionIdentity::of(a), AIConnectionIdentity::of(b));

  LLMConfiguration c;
  c.providerType = "openai_compatible";
  c.baseURL = "   ";
  EXPECT_FALSE(AIConnectionIdentity::of(c).baseURL);
  // Outer spaces and the user info go, while the case of host and path and the trailing slash stay
  // as written.
  c.baseURL = "  https://user:pw@Host.example/V1/  ";
  EXPECT_EQ(AIConnectionIdentity::of(c).baseURL, "https://Host.example/V1/");
  // With no user info to remove the text comes back unchanged; the escape %41 is not decoded.
  EXPECT_EQ(AIConnectionIdentity::withoutUserinfo("https://Host/%41/"), "https://Host/%41/");
  EXPECT_EQ(AIConnectionIdentity::withoutUserinfo("https://u:p w@host/x"), "https://host/x");  // not RFC 3986
  EXPECT_EQ(AIConnectionIdentity::withoutUserinfo("not a url@host"), "not a url@host");

  LLMConfiguration d;
  d.providerType = "something-new";
  d.modelIdentifier = "m";
  d.baseURL = "https://x";
  d.activeCustomServerRequiresKey = true;
  // An unknown type keeps its name and model, but its address and key flag are ignored. The same
  // flag then counts for azure_openai and not for bedrock.
  const auto unknown = AIConnectionIdentity::of(d);
  EXPECT_EQ(unknown.providerType, "something-new");
  EXPECT_EQ(unknown.model, "m");
  EXPECT_FALSE(unknown.baseURL);
  EXPECT_FALSE(unknown.requiresKey);
  d.providerType = "azure_openai";
  EXPECT_TRUE(AIConnectionIdentity::of(d).requiresKey);
  d.providerType = "bedrock";
  EXPECT_FALSE(AIConnectionIdentity::of(d).requiresKey);

  // An absent address is left out of the JSON rather than written as null. Reading is stricter
  // about requiresKey, which must be there, but skips unknown keys and takes a null model as
  // absent.
  EXPECT_EQ(unknown.toJson(),
            nlohmann::json::parse(R"({"providerType":"something-new","model":"m","requiresKey":false})"));
  EXPECT_THROW(AIConnectionIdentity::fromJson(nlohmann::json::parse(R"({"providerType":"x"})")), json::JsonError);
  EXPECT_EQ(AIConnectionIdentity::fromJson(
                nlohmann::json::parse(R"({"providerType":"x","requiresKey":false,"extra":1,"model":null})")),
            named("x", std::nullopt));
  EXPECT_NE(named("x", std::nullopt), named("x", ""));
  // The first spelling uses a single code point for the accented letter and the second a plain e
  // with a combining accent; canonically equivalent names must compare equal.
  EXPECT_EQ(named("x", "caf\u00e9"), named("x", "cafe\u0301"));
}

TEST(ReadinessInvalidationTest, KnowsWhichWritesMakeReadinessStale) {
  const auto catalog = ConnectionCatalog::entries(ConnectionPresets::all(), {});
  const Uuid server = Uuid::random();
  // A per-server key is filed under a prefix plus the server id, while a route without a key has
  // no account at all.
  EXPECT_EQ(ReadinessInvalidation::account({SettingsKeyRoute::PerServer{server}}),
            "custom_server:" + server.toString());
  EXPECT_FALSE(ReadinessInvalidation::account({SettingsKeyRoute::None{}}));

  LLMConfiguration live;
  live.providerType = "openai_compatible";
  live.baseURL = "https://api.groq.com/openai/v1";
  EXPECT_TRUE(ReadinessInvalidation::keyWriteAffects(live, catalog, "openai_compatible"));  // no preset recorded yet
  live.activePresetID = "groq";
  EXPECT_TRUE(ReadinessInvalidation::keyWriteAffects(live, catalog, "preset:groq"));
  // Once a preset is recorded, a key written for a different preset leaves readiness alone.
  EXPECT_FALSE(ReadinessInvalidation::keyWriteAffects(live, catalog, "preset:openrouter"));
  live.providerType = "bedrock";
  live.activeCustomServerID = server;
  // With a saved server active, a write to that server's own account counts, here even for
  // bedrock.
  EXPECT_TRUE(ReadinessInvalidation::keyWriteAffects(live, catalog, "custom_server:" + server.toString()));

  // The set of found command-line tools matters when the live provider's own entry changes:
  // codex_cli appearing makes readiness stale, while an equal set or a live openai connection does
  // not.
  EXPECT_TRUE(ReadinessInvalidation::cliSetChanged("codex_cli", {}, {ProviderType::codexCLI}));
  EXPECT_FALSE(ReadinessInvalidation::cliSetChanged("codex_cli", {ProviderType::codexCLI}, {ProviderType::codexCLI}));
  EXPECT_FALSE(ReadinessInvalidation::cliSetChanged("openai", {}, {ProviderType::codexCLI}));
}

}  // namespace
}  // namespace korvex
