/*
 * Drives the route that carries AI requests against two test servers, one counted as on this
 * computer and one as off it. The fixture owns the settings, keys, consent and main queue, and the
 * route reaches them through callbacks; a test edits the fixture, then builds a manager or calls
 * changeProvider. Hooks run only when the test drains that queue, so hook counts are meaningful
 * only after a drain. The tests check what was sent, which keys were read and what the caller is
 * told. The last two cover the provider factory and the request gauge by themselves.
 */
#include "LLM/Route/LLMManager.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>

#include "Connections/CustomServerKeychain.hpp"
#include "LLM/CLI/CLITool.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Providers/UnavailableProvider.hpp"
#include "LLM/Route/EscalationLane.hpp"
#include "LLM/Route/ModelListing.hpp"
#include "support/ModelServers.hpp"
#include "support/StreamDrain.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using LLMProviderFactory::ProviderType;
using nlohmann::json;
using testing::drain;
using testing::errorAs;

// The route's view of the program: settings, keys and consent of the test's own.
struct Fixture {
  LLMConfiguration llm;
  std::map<std::string, std::optional<std::string>> keys;  // none: the read fails
  std::vector<std::string> reads;
  std::atomic<bool> consent{true};
  DrainableMainQueue main;

  // The callbacks hold a pointer to the fixture and read its fields when called, so later edits
  // are seen without a new environment. The fixture must outlive the routes made from it and must
  // not be moved.
  RouteEnvironment environment() {
    RouteEnvironment env;
    env.configuration = [this] { return llm; };
    env.readKey = [this](const std::string& account) {
      // Recorded before the lookup, so reads that fail or find nothing are counted too. Tests use
      // this list to prove that a key was never asked for.
      reads.push_back(account);
      auto it = keys.find(account);
      if (it == keys.end()) return APIKeyStore::KeyReadOutcome::notFound();
      if (!it->second) return APIKeyStore::KeyReadOutcome::failed();
      return APIKeyStore::KeyReadOutcome::found(*it->second);
    };
    env.cloudConsentGiven = [this] { return consent.load(); };
    env.mainQueue = &main;
    return env;
  }
  // The server list and the unreadable flag are copied into the callbacks, so they stay fixed for
  // this manager, unlike the settings, which are read live.
  std::shared_ptr<LLMManager> manager(const std::vector<CustomServer>& servers = {}, bool unreadable = false) {
    return LLMManager::create(
        llm.providerType, llm.modelIdentifier, "", [servers] { return servers; }, [unreadable] { return unreadable; },
        environment());
  }
};

class LLMManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Both servers stop before the wait. TearDown runs while the members still exist, so
    // background tasks finish before the fixture they may refer to is destroyed.
    local.stop();
    remote.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  // A compatible server on this computer, and one the route counts as off it.
  testing::OpenAIServer local;
  testing::OpenAIServer remote{"/v1", "127.0.0.2"};
  Fixture f;
};

TEST_F(LLMManagerTest, ARequirementHoldsOnlyForTheRouteItWasMadeFor) {
  f.llm.providerType = "openai_compatible";
  f.llm.modelIdentifier = "m1";
  f.llm.baseURL = local.baseURL();
  f.keys["openai_compatible"] = "sk-legacy";
  auto route = f.manager();
  // The id joins kind, model and address, so a change to any of the three makes a different
  // destination.
  const std::string id = route->destinationID();
  EXPECT_EQ(id, "openai_compatible|m1|" + local.baseURL());
  EXPECT_TRUE(route->isLocal());
  EXPECT_EQ(route->generateResponse("hi", RouteRequirement::destination(id)), "Hello, world");
  EXPECT_EQ(route->generateResponse("hi", RouteRequirement::local()), "Hello, world");

  int failures = 0;
  route->armOnRequestFailed([&](std::exception_ptr) { ++failures; });
  // Only the model changes, from m1 to m2, but that is enough for the old id to stop matching. A
  // request bound to it must be refused, not sent to the new model.
  route->changeProvider("openai_compatible", "m2", "");
  // Clears the two successful requests above, so the zero count below speaks only for the refused
  // one.
  local.clearRecord();
  try {
    route->generateResponse("hi", RouteRequirement::destination(id));
    FAIL();
  } catch (const RouteChangedBeforeSend& e) {
    EXPECT_EQ(e.destinationID(), "openai_compatible|m2|" + local.baseURL());
    EXPECT_STREQ(e.what(), "The AI connection changed before this request was sent, so nothing was sent. Try again.");
  }
  EXPECT_EQ(local.requestCount(), 0u);
  // A refused requirement leaves no count in the gauge and isn't reported as a failed request. The
  // queue is drained first, since a wrongly queued hook call would otherwise go unnoticed.
  EXPECT_EQ(route->gauge().count(), 0);
  f.main.drain();
  EXPECT_EQ(failures, 0);

  // Editing the settings alone doesn't move the route; changeProvider makes it take up the new
  // address.
  f.llm.baseURL = remote.baseURL();
  route->changeProvider("openai_compatible", "m2", "");
  EXPECT_FALSE(route->isLocal());
  EXPECT_THROW(route->generateResponse("hi", RouteRequirement::local()), RouteChangedBeforeSend);
  // This requirement has two parts. The id matches the current route, but the server isn't local,
  // so the request is still refused.
  EXPECT_THROW(route->generateResponse("hi", RouteRequirement::localDestination(route->destinationID())),
               RouteChangedBeforeSend);
  EXPECT_EQ(remote.requestCount(), 0u);
}

TEST_F(LLMManagerTest, RedactsOnlyWhatLeavesThisComputer) {
  const std::string secret = "export OPENAI_API_KEY=sk-proj-abcdefghijklmnopqrstuvwxyz0123456789";
  f.llm.providerType = "openai_compatible";
  f.llm.modelIdentifier = "m";
  f.keys["openai_compatible"] = "sk-legacy";
  f.llm.baseURL = local.baseURL();
  f.manager()->generateResponse(secret);
  // The local server gets the text exactly as given, key included. Redaction depends on where the
  // request goes, not on what it contains.
  EXPECT_EQ(json::parse(local.lastRequest().body)["messages"].back()["content"], secret);

  f.llm.baseURL = remote.baseURL();
  f.manager()->analyzeError(secret, secret);
  const std::string sent = json::parse(remote.lastRequest().body)["messages"].back()["content"];
  // Searches for only the start of the key, so a mask that left the first characters visible would
  // fail too. The next check makes sure that the text was replaced by the marker and not just
  // dropped.
  EXPECT_EQ(sent.find("sk-proj-abcdef"), std::string::npos);
  EXPECT_NE(sent.find("\u2039redacted\u203A"), std::string::npos);
}

TEST_F(LLMManagerTest, WithoutCloudConsentNothingLeavesThisComputer) {
  f.llm.providerType = "openai_compatible";
  f.llm.modelIdentifier = "m";
  f.llm.baseURL = remote.baseURL();
  f.keys["openai_compatible"] = "sk-legacy";
  f.consent = false;
  auto route = f.manager();
  // True only for the consent error: another client error returns false, and so does a call that
  // goes through.
  auto refused = [](auto&& call) {
    try {
      call();
    } catch (const LLMClientError& e) {
      return e.kind() == LLMClientError::Kind::cloudConsentRequired;
    }
    return false;
  };
  EXPECT_TRUE(refused([&] { route->generateResponse("translate this"); }));
  EXPECT_TRUE(refused([&] { route->generateResponse("probe", true, 16); }));
  EXPECT_TRUE(refused([&] { route->translateToCommand("list files"); }));
  EXPECT_TRUE(refused([&] { route->analyzeError("ls", "nope"); }));
  // A streamed answer delivers the reason as its only text, where the user can read it. A streamed
  // translation yields nothing, so the message can't be taken for a command.
  auto answer = drain(route->streamResponse("explain", 100, 0.5f));
  ASSERT_EQ(answer.values.size(), 1u);
  EXPECT_EQ(answer.values[0], LLMClientError::cloudConsentRequired().errorDescription());
  EXPECT_TRUE(drain(route->streamTranslation("x")).values.empty());
  EXPECT_EQ(route->gauge().count(), 0);

  // Listing models takes a consent callback of its own and fails as well, so it can't be used to
  // reach the server without consent.
  auto listing = ModelListing::listAvailableModelsResult(ProviderType::openAICompatible, "sk-legacy", remote.baseURL(),
                                                         {}, [] { return false; });
  EXPECT_FALSE(listing.succeeded());

  f.llm.escalationConnectionID = "ollama";
  f.llm.escalationModel = "llama3.2";
  // The second model's lane gets a readable key and a valid address, so the refusing consent
  // callback is the only thing left to stop it. Building the lane still works; the refusal comes
  // with each request.
  auto lane = EscalationTargetCandidate{ProviderType::openAICompatible,
                                        "m",
                                        remote.baseURL(),
                                        "Remote",
                                        KeySource::recording(
                                            std::nullopt, false, std::nullopt,
                                            [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("k"); }),
                                        std::nullopt}
                  .buildLane([] { return false; });
  EXPECT_FALSE(lane.isLocal);
  EXPECT_THROW(lane.provider->generateResponse("q", 10, 0.1f), LLMClientError);
  EXPECT_TRUE(drain(lane.provider->streamTranslateToCommand("x")).values.empty());

  EXPECT_EQ(remote.requestCount(), 0u);  // nothing reached the server

  // The same route object works as soon as consent is given, so consent is asked for at each
  // request and not stored when the route is built.
  f.consent = true;
  EXPECT_EQ(route->generateResponse("now"), "Hello, world");
  EXPECT_EQ(remote.requestCount(), 1u);
}

TEST_F(LLMManagerTest, HooksHearOnlyTheInstalledProvider) {
  f.llm.providerType = "openai_compatible";
  f.llm.modelIdentifier = "m";
  f.llm.baseURL = local.baseURL();
  f.keys["openai_compatible"] = "sk";
  auto route = f.manager();
  int answered = 0;
  std::vector<std::exception_ptr> failures;
  route->armOnAnswered([&] { ++answered; });
  route->armOnRequestFailed([&](std::exception_ptr e) { failures.push_back(e); });

  route->generateResponse("q");
  // The hook is queued, not called inside generateResponse; drain returns how many entries it ran,
  // here one.
  EXPECT_EQ(f.main.drain(), 1u);
  EXPECT_EQ(answered, 1);

  local.chat.pieces = {" \n "};
  route->generateResponse("q");
  f.main.drain();
  EXPECT_EQ(answered, 1);  // a blank answer is no answer

  local.chat.pieces = {"late"};
  route->generateResponse("q");
  // The answer belongs to a provider that is gone by the time the queue runs, so it must not be
  // credited to its replacement. The count stays at 1.
  route->changeProvider("openai_compatible", "other", "");  // replaced before the hook runs
  f.main.drain();
  EXPECT_EQ(answered, 1);

  local.chat.fault = testing::Fault::serverError;
  // A server error goes two ways: it is thrown to the caller and also queued for the failure hook,
  // with its status intact.
  EXPECT_THROW(route->generateResponse("q"), LLMClientError);
  f.main.drain();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(errorAs<LLMClientError>(failures[0])->status(), 500);

  local.chat.fault = testing::Fault::dropMidStream;
  // A stream that breaks off partway counts as a failed request too, which brings the total to
  // two.
  drain(route->streamResponse("q", 50, 0.5f));
  f.main.drain();
  EXPECT_EQ(failures.size(), 2u);

  // Resets the fault as well as the text; without this the next stream would break off again.
  local.chat = {};
  local.chat.pieces = {"ls", " -la"};
  EXPECT_EQ(testing::joined(drain(route->streamTranslation("list")).values), "ls -la");
  f.main.drain();
  // Two pieces of one stream count as a single answer: the total goes from 1 to 2, not 3.
  EXPECT_EQ(answered, 2);
}

TEST_F(LLMManagerTest, AnUnavailableRouteSaysWhyAndNeverReachesTheHooks) {
  f.llm.providerType = "openai";
  f.llm.modelIdentifier = "gpt";
  // Creating a route without a key throws and yields no manager. The unavailable route below is
  // the other way in: it exists, keeps the reason and gives it to whoever uses it.
  try {
    f.manager();
    FAIL();
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e, LLMClientError::missingKey("OpenAI"));
  }
  auto route = LLMManager::unavailable("openai", "gpt", "",
                                       std::make_exception_ptr(LLMClientError::missingKey("OpenAI")), nullptr, nullptr,
                                       f.environment());
  EXPECT_EQ(route->routeStatus(),
            (AIRouteStatus{AIRouteStatus::Unavailable{"No API key set for OpenAI. Add it in Settings."}}));
  EXPECT_EQ(route->destinationID(), "openai|gpt|default");
  int failures = 0;
  route->armOnRequestFailed([&](std::exception_ptr) { ++failures; });
  // Streaming shows the reason as text and the plain call throws it. Neither reaches the failure
  // hook, as no provider was ever asked.
  auto stream = drain(route->streamResponse("q", 10, 0.5f));
  EXPECT_EQ(stream.values, std::vector<std::string>{"No API key set for OpenAI. Add it in Settings."});
  EXPECT_THROW(route->generateResponse("q"), LLMClientError);
  f.main.drain();
  EXPECT_EQ(failures, 0);
  EXPECT_FLOAT_EQ(route->getContextUsage(), 0.0f);

  // Bedrock without a saved connection's address has no credentials to use.
  EXPECT_THROW(route->changeProvider("bedrock", "m", ""), LLMClientError);
  // The failed change still replaces the status: the route now gives the Bedrock reason and no
  // longer the OpenAI one.
  EXPECT_EQ(route->routeStatus(),
            (AIRouteStatus{AIRouteStatus::Unavailable{LLMClientError::missingKey("Amazon Bedrock").what()}}));
  // The managed engine with neither a running engine nor a saved address.
  {
    EXPECT_THROW(route->changeProvider("mlx", "m", ""), LLMClientError);
    // Kept in a named variable because get_if returns a pointer into it, which would dangle with a
    // temporary.
    auto status = route->routeStatus();
    auto* unavailable = std::get_if<AIRouteStatus::Unavailable>(&status.value);
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->reason, LLMClientError::missingBaseURL("managed MLX").what());
    EXPECT_FALSE(route->managedMLXPort());
  }
  f.llm.providerType = "no-such-kind";
  route->changeProvider("no-such-kind", "llama3.2", "");  // read as the local model server
  EXPECT_TRUE(route->isLocal());
  // The id keeps the unknown name as stored, although the route behaves like the local model
  // server. Code that compares ids must not expect "ollama" here.
  EXPECT_EQ(route->destinationID(), "no-such-kind|llama3.2|default");
}

TEST_F(LLMManagerTest, ASavedServerKeepsItsKeyToItsOwnAddress) {
  CustomServer server;
  server.id = Uuid::random();
  server.name = "Lab";
  server.baseURL = local.baseURL();
  server.requiresKey = true;
  f.llm.providerType = "openai_compatible";
  f.llm.modelIdentifier = "m";
  // Selecting a saved server ties the route to its record: the key comes from the server's own
  // account, and the address in the settings has to agree with the saved one.
  f.llm.activeCustomServerID = server.id;
  f.llm.activeCustomServerRequiresKey = true;
  f.keys[CustomServerKeychain::account(server.id)] = "sk-lab";

  f.llm.baseURL = local.baseURL();
  f.manager({server})->generateResponse("q");
  EXPECT_EQ(local.lastRequest().header("Authorization"), "Bearer sk-lab");

  f.llm.baseURL = remote.baseURL();  // the settings point elsewhere now
  // Forgets the reads of the first manager, so the empty list below proves that the address is
  // compared before the key is fetched. In the other order a key would already be loaded for an
  // address it doesn't belong to.
  f.reads.clear();
  try {
    f.manager({server});
    FAIL();
  } catch (const NamedServerRouteError& e) {
    EXPECT_EQ(e, NamedServerRouteError::moved("Lab"));
  }
  EXPECT_TRUE(f.reads.empty());  // before any key is read
  // The selected id isn't in the list, as after a deletion. The route refuses instead of falling
  // back to the bare address in the settings.
  EXPECT_THROW(f.manager({}), NamedServerRouteError);
  try {
    f.manager({}, true);
  } catch (const NamedServerRouteError& e) {
    EXPECT_EQ(e.kind(), NamedServerRouteError::Kind::savedListUnreadable);
  }

  // A server that needs no key: the placeholder, though a key is stored.
  f.llm.activeCustomServerRequiresKey = false;
  f.llm.baseURL = local.baseURL();
  f.manager({server})->generateResponse("q");
  EXPECT_EQ(local.lastRequest().header("Authorization"), std::string("Bearer ") + CustomServerKeychain::placeholderKey);
  // The server's account is still read, but what it holds isn't sent; the header carries the
  // placeholder.
  EXPECT_EQ(f.reads.back(), CustomServerKeychain::account(server.id));
}

TEST_F(LLMManagerTest, APresetsKeyGoesOnlyToThePresetsOwnServer) {
  f.llm.providerType = "openai_compatible";
  f.llm.modelIdentifier = "m";
  f.llm.activePresetID = "groq";
  f.llm.baseURL = local.baseURL();  // not Groq's address
  f.keys["preset:groq"] = "gsk_groq-secret";
  f.keys["openai_compatible"] = "sk-legacy";
  f.manager()->generateResponse("q");
  // The settings name the Groq preset, but the address is another server's, so the general
  // compatible key is used. The checks below go further: no request carried the preset's key, and
  // its account wasn't even read.
  EXPECT_EQ(local.lastRequest().header("Authorization"), "Bearer sk-legacy");
  for (const auto& r : local.requests())
    EXPECT_EQ(r.header("Authorization").value_or("").find("gsk_groq"), std::string::npos);
  EXPECT_EQ(std::count(f.reads.begin(), f.reads.end(), "preset:groq"), 0);
}

TEST_F(LLMManagerTest, ARefusedKeyringReadIsNotAMissingKey) {
  f.llm.providerType = "openai";
  f.llm.modelIdentifier = "gpt";
  // An entry without a value makes the read fail, while no entry at all means that no key is
  // stored. The two must give different errors, or a user with a locked keyring would be told to
  // enter a key that already exists.
  f.keys["openai"] = std::nullopt;
  try {
    f.manager();
    FAIL();
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e, LLMClientError::keyUnreadable("OpenAI"));
  }
  f.llm.providerType = "openai_compatible";
  f.llm.baseURL = local.baseURL();
  f.keys["openai_compatible"] = std::nullopt;
  try {
    f.manager();
    FAIL();
  } catch (const LLMClientError& e) {
    // The general compatible kind has no provider name to report, so the error carries none.
    EXPECT_EQ(e, LLMClientError::keyUnreadable(std::nullopt));
  }
}

TEST(ProviderFactoryTest, NamesAndBuildsEachKind) {
  // Parsing is exact, so "OpenAI" isn't the stored name "openai". The lenient lookup below never
  // fails and turns an unknown name into Ollama.
  EXPECT_FALSE(LLMProviderFactory::parse("OpenAI"));
  EXPECT_EQ(LLMProviderFactory::providerType("OpenAI"), ProviderType::ollama);
  struct Local {
    ProviderType type;
    std::optional<std::string> address;
    bool local;
  };
  for (const auto& c : std::vector<Local>{{ProviderType::openAICompatible, "HTTPS://LOCALHOST:9/v1", true},
                                          {ProviderType::openAICompatible, "http://[::1]:8080/v1", true},
                                          {ProviderType::openAICompatible, "http://127.0.0.2/v1", false},
                                          {ProviderType::openAICompatible, "https://api.groq.com/openai/v1", false},
                                          {ProviderType::openAICompatible, std::nullopt, false},
                                          {ProviderType::azureOpenAI, "http://127.0.0.1/", false},
                                          {ProviderType::ollama, std::nullopt, true},
                                          {ProviderType::mlx, "https://example.com", true}})
    EXPECT_EQ(LocalDestination::isLocal(c.type, c.address), c.local) << c.address.value_or("none");

  using LLMProviderFactory::createProvider;
  // An empty key is refused just like a missing one.
  EXPECT_THROW(createProvider(ProviderType::openAI, "m", "", std::nullopt), LLMClientError);
  try {
    createProvider(ProviderType::openAICompatible, "m", "k", "no-host");
    FAIL();
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e, LLMClientError::missingBaseURL("the OpenAI-compatible provider"));
  }
  // The factory wants a key even for a server on this computer. Callers with a server that needs
  // none must pass a placeholder.
  EXPECT_THROW(createProvider(ProviderType::openAICompatible, "m", std::nullopt, "http://127.0.0.1/v1"),
               LLMClientError);
  // For Azure the host is checked as well: the same key is refused for x.example.com and accepted
  // for x.openai.azure.com.
  EXPECT_THROW(createProvider(ProviderType::azureOpenAI, "dep", "k", "https://x.example.com"), LLMClientError);
  EXPECT_TRUE(createProvider(ProviderType::azureOpenAI, "dep", "k", "https://x.openai.azure.com"));
  EXPECT_TRUE(createProvider(ProviderType::anthropic, "m", "k", "http://ignored"));
  EXPECT_TRUE(createProvider(ProviderType::mlx, "m", std::nullopt, "http://127.0.0.1:11435/v1"));
  EXPECT_EQ(std::string(LLMProviderFactory::mlxPlaceholderKey).size(), 9u);
  EXPECT_EQ(LLMProviderFactory::cliTool(ProviderType::claudeCodeCLI), CLITool::claudeCode);
  EXPECT_EQ(cli_tool::storedName(*LLMProviderFactory::cliTool(ProviderType::codexCLI)), "codex_cli");
  EXPECT_FALSE(LLMProviderFactory::cliTool(ProviderType::openAI));
  EXPECT_EQ(LLMProviderFactory::keyProvider(ProviderType::anthropic), APIKeyStore::Provider::anthropic);
  EXPECT_FALSE(LLMProviderFactory::keyProvider(ProviderType::azureOpenAI));
  EXPECT_EQ(CLISignIn::command(ProviderType::claudeCodeCLI), "claude /login");
  EXPECT_EQ(CLISignIn::command(ProviderType::codexCLI), "codex login");
  EXPECT_FALSE(CLISignIn::command(ProviderType::mlx));
  // One exact match anywhere in the list is enough; the comparison is case-sensitive, and an empty
  // list identifies nothing.
  EXPECT_TRUE(MLXEngineIdentity::identifies({"x", "korvex-mlx"}));
  EXPECT_FALSE(MLXEngineIdentity::identifies({}));
  EXPECT_FALSE(MLXEngineIdentity::identifies({"Korvex-MLX"}));
}

TEST(AIRequestGaugeTest, CountsEachRequestOnceWhateverEndsIt) {
  AIRequestGauge gauge;
  // An end without a begin leaves the count at zero; a negative count would hide the next real
  // request.
  gauge.end();
  EXPECT_EQ(gauge.count(), 0);
  EXPECT_TRUE(gauge.waitUntilIdle(10ms));

  // This stream gives one piece and then runs until cancelled, so only the cancel below can end
  // the request.
  auto slow = TextStream::start([](TextStream::Continuation& out) {
    out.yield("a");
    while (!out.isCancelled()) std::this_thread::sleep_for(1ms);
  });
  {
    auto tracked = gauge.trackStream(std::move(slow));
    // The stream counts from the moment it is tracked, before its first piece is read.
    EXPECT_EQ(gauge.count(), 1);
    EXPECT_EQ(tracked.next(), "a");
    tracked.cancel();
    // The producer may notice the cancel a little later on its own thread, so the test waits for
    // the count to drop instead of reading it at once.
    EXPECT_TRUE(gauge.waitUntilIdle(5s));
  }
  EXPECT_EQ(gauge.count(), 0);
  gauge.begin();
  {
    // With the plain begin, the count goes from 1 to 2 and back to 1. This stream both finishes
    // and is destroyed; if each of those ended the request, the count would be 0 and the check
    // after the wait would fail.
    auto done = gauge.trackStream(TextStream::finished());
    EXPECT_FALSE(done.next());
  }
  EXPECT_TRUE(testing::waitForBackgroundTasks());
  EXPECT_EQ(gauge.count(), 1);  // only the plain begin() is left
  gauge.end();
  EXPECT_EQ(gauge.count(), 0);
}

}  // namespace
}  // namespace korvex
