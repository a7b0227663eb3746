/*
 * Runs the connection switcher together with a configuration, a settings applier and an LLM route,
 * and checks where requests end up by asking small test servers what they received. A switch goes
 * from switchTo() through the consent check to the stored configuration and the live route, while
 * callbacks record readiness checks and identity changes. Consent is read from the defaults, so
 * tests that are not about the question set it first. The last two tests need no fixture: they
 * call static rules for choosing a listing key, a model and a notice text.
 */
#include "App/AIConnection/ConnectionSwitcher.hpp"

#include <gtest/gtest.h>

#include "App/SettingsTestSupport.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Origin = CloudConsentAlertPlan::Origin;
using LLMProviderFactory::ProviderType;

CustomServer saved(std::string name, const testing::OpenAIServer& server) {
  CustomServer s;
  s.id = Uuid::random();
  s.name = std::move(name);
  s.baseURL = server.baseURL();
  s.defaultModel = "m";
  return s;
}

// The program's pieces around the switcher, over real servers on loopback:
// two on this computer and one the route counts as off it.
struct ConnectionSwitcherTest : ::testing::Test, testing::SettingsFixture {
  testing::OpenAIServer first, second;
  testing::OpenAIServer cloud{"/v1", "127.0.0.2"};
  DrainableMainQueue main;
  std::vector<CustomServer> servers{saved("First", first), saved("Second", second), saved("Far", cloud)};
  std::vector<ReadinessTrigger> checks;
  int identityChanges = 0;

  RouteEnvironment environment() {
    RouteEnvironment env;
    // Read at each call and not copied, so a route built before a switch can see the record that
    // the switch has stored.
    env.configuration = [this] { return configuration.getConfiguration().llm; };
    env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); };
    env.cloudConsentGiven = [this] { return defaults.boolean(ConnectionSwitcher::consentDefaultsKey); };
    env.mainQueue = &main;
    return env;
  }
  std::shared_ptr<LLMManager> build(const LLMConfiguration& llm) {
    return LLMManager::create(
        llm.providerType, llm.modelIdentifier, llm.systemPrompt, [this] { return servers; }, [] { return false; },
        environment());
  }
  // Must stay below main and servers: its last argument already calls build() while the fixture is
  // being constructed, and build() hands both to the route.
  SettingsApplier applier{{configuration,
                           gate,
                           [this](const LLMConfiguration& llm) { return build(llm); },
                           {},
                           {},
                           [this] { ++identityChanges; },
                           {},
                           {},
                           {},
                           {}},
                          build(configuration.getConfiguration().llm)};
  ConnectionSwitcher switcher{{configuration,
                               defaults,
                               applier,
                               [this] { return servers; },
                               [this](ReadinessTrigger t) { checks.push_back(t); },
                               {},
                               {},
                               {}}};

  void TearDown() override {
    main.drain();
    first.stop();
    second.stop();
    cloud.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
  // Counts by the end of the path, so the base path in front does not matter and requests for
  // anything else are left out.
  std::size_t chats(const testing::OpenAIServer& server) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path.ends_with("/chat/completions");
    return n;
  }
};

TEST_F(ConnectionSwitcherTest, SwitchingBetweenTwoServersRepointsTheRouteAndStartsAFreshConversation) {
  defaults.set(ConnectionSwitcher::consentDefaultsKey, true);
  // Held across the switches to show that the same route object is changed, so a caller that kept
  // the pointer follows the new connection.
  const auto route = applier.llmManager();
  switcher.switchTo(servers[0], "model-one");
  EXPECT_EQ(applier.activeProviderType(), "openai_compatible");
  EXPECT_EQ(applier.activeModel(), "model-one");
  route->generateResponse("the first question");
  ASSERT_EQ(chats(first), 1u);

  switcher.switchTo(servers[1], "model-two");
  EXPECT_EQ(applier.llmManager(), route);  // re-pointed in place
  route->generateResponse("the second question");
  ASSERT_EQ(chats(second), 1u);
  EXPECT_EQ(chats(first), 1u);
  const std::string body = second.lastRequest().body;
  EXPECT_NE(body.find("model-two"), std::string::npos);
  EXPECT_NE(body.find("the second question"), std::string::npos);
  EXPECT_EQ(body.find("the first question"), std::string::npos);  // the conversation did not follow

  const Configuration stored = Configuration::decode(testing::readFile(dir / "config.json"));
  EXPECT_EQ(stored.llm.activeCustomServerID, servers[1].id);
  EXPECT_EQ(stored.llm.baseURL, servers[1].baseURL);
  // Models are remembered by provider type, and both servers share openai_compatible, so the
  // second switch has overwritten model-one.
  EXPECT_EQ(stored.llm.lastModelByProvider->at("openai_compatible"), "model-two");
  EXPECT_EQ(identityChanges, 2);
  EXPECT_FALSE(switcher.cloudConsentRequest());
}

TEST_F(ConnectionSwitcherTest, ADeclinedConsentKeepsThePreviousConnectionAndSendsNothing) {
  const LLMConfiguration before = configuration.getConfiguration().llm;
  const std::string destination = applier.llmManager()->destinationID();
  switcher.switchTo(servers[2], "far-model");
  ASSERT_TRUE(switcher.cloudConsentRequest());
  EXPECT_EQ(*switcher.cloudConsentRequest(),
            (ConnectionSwitcher::ConsentRequest{Origin::switchConnection, ProviderType::openAICompatible, "Far"}));
  // Held back: nothing applied yet.
  EXPECT_EQ(configuration.getConfiguration().llm, before);
  EXPECT_EQ(applier.llmManager()->destinationID(), destination);

  switcher.declineCloudConsent();
  EXPECT_FALSE(switcher.cloudConsentRequest());
  EXPECT_EQ(configuration.getConfiguration().llm, before);
  // The refusal leaves no consent behind, which is why the second switch below again has a
  // question to acknowledge.
  EXPECT_FALSE(defaults.boolean(ConnectionSwitcher::consentDefaultsKey));
  // The route still points at its local default, where nothing answers, so the call throws; the
  // zero count that follows shows that the request did not go to the cloud server instead.
  EXPECT_THROW(applier.llmManager()->generateResponse("still local?"), std::exception);  // no local server runs
  EXPECT_EQ(cloud.requestCount(), 0u);
  EXPECT_TRUE(checks.empty());

  // Allowed the second time: applied, checked, and the cloud answers.
  switcher.switchTo(servers[2], "far-model");
  switcher.acknowledgeCloudConsent(true);
  EXPECT_TRUE(defaults.boolean(ConnectionSwitcher::consentDefaultsKey));
  EXPECT_EQ(configuration.getConfiguration().llm.activeCustomServerID, servers[2].id);
  EXPECT_EQ(checks, std::vector<ReadinessTrigger>{ReadinessTrigger::consentGiven});
  applier.llmManager()->generateResponse("now to the cloud");
  EXPECT_EQ(chats(cloud), 1u);
}

TEST_F(ConnectionSwitcherTest, ReturnKeepsRequestsOnThisComputerWhereverConsentIsAsked) {
  // Return presses the default button, so for each origin it must be the local one. Its label is
  // what varies, with "Not now" at onboarding.
  for (Origin origin : {Origin::switchConnection, Origin::sheetSave, Origin::readinessReview, Origin::onboardingDoor}) {
    const auto buttons = CloudConsentAlertPlan::buttons(origin);
    EXPECT_TRUE(buttons[0].isDefault);
    EXPECT_EQ(buttons[0].action, CloudConsentAlertPlan::Action::useLocal);
    EXPECT_FALSE(buttons[1].isDefault);
    EXPECT_EQ(buttons[1].label, "Use the cloud model");
    EXPECT_EQ(buttons[0].label, origin == Origin::onboardingDoor ? "Not now" : "Use local instead");
  }
}

TEST_F(ConnectionSwitcherTest, ResavedAndDeletedServersMoveTheLiveConnectionOnlyWhenItIsTheirs) {
  defaults.set(ConnectionSwitcher::consentDefaultsKey, true);
  switcher.switchTo(servers[0], "custom-model");
  CustomServer resaved = servers[0];
  // followResavedServer() takes the new entry and the one it replaces, and returns whether the
  // live connection is on it. The model moves only when the entry's default changed: custom-model
  // survives this call, where the default is m on both sides, and gives way to new-default in the
  // next.
  EXPECT_TRUE(switcher.followResavedServer(resaved, servers[0]));  // same default model: the live one stays
  EXPECT_EQ(applier.activeModel(), "custom-model");
  resaved.defaultModel = "new-default";
  EXPECT_TRUE(switcher.followResavedServer(resaved, servers[0]));
  EXPECT_EQ(applier.activeModel(), "new-default");
  // Both re-saves caused a check, also the one that kept the model; the switch before them caused
  // none.
  EXPECT_EQ(checks, (std::vector<ReadinessTrigger>{ReadinessTrigger::sheetSave, ReadinessTrigger::sheetSave}));
  EXPECT_FALSE(switcher.followResavedServer(servers[1], std::nullopt));

  // A model chosen on the bound server's own type keeps the server.
  switcher.switchTo(std::string("openai_compatible"), "picked");
  // The switch by type name carries no server id, so the binding and the address have to be kept
  // from the stored record.
  EXPECT_EQ(configuration.getConfiguration().llm.activeCustomServerID, servers[0].id);
  EXPECT_EQ(configuration.getConfiguration().llm.baseURL, servers[0].baseURL);
  EXPECT_EQ(applier.activeModel(), "picked");

  EXPECT_FALSE(switcher.repointLiveConnection(servers[1].id));
  EXPECT_EQ(applier.activeProviderType(), "openai_compatible");
  // The live server's id makes the connection fall back to ollama. The address must be cleared
  // along with the id, or the local type would be left with the old server's address.
  EXPECT_TRUE(switcher.repointLiveConnection(servers[0].id));
  EXPECT_EQ(applier.activeProviderType(), "ollama");
  EXPECT_FALSE(configuration.getConfiguration().llm.activeCustomServerID);
  EXPECT_FALSE(configuration.getConfiguration().llm.baseURL);  // the server's address went with it

  // An embeddings model is never made the chat model.
  switcher.switchTo(std::string("ollama"), "llama3");
  // llama3 was already chosen on the same type, so the refused pick changes nothing.
  switcher.switchTo(std::string("ollama"), "nomic-embed-text:latest");
  EXPECT_EQ(applier.activeModel(), "llama3");
  EXPECT_EQ(configuration.getConfiguration().llm.modelIdentifier, "llama3");
  switcher.switchTo(std::string("openai"), "gpt-4o-mini");
  // Coming from another type, the refusal concerns only the model: the type still changes, but
  // gpt-4o-mini belongs to openai and cannot be kept, so the model is left empty.
  switcher.switchTo(std::string("ollama"), "all-minilm");  // back to local, the model left to the check
  EXPECT_EQ(applier.activeProviderType(), "ollama");
  EXPECT_EQ(applier.activeModel(), "");
}

// Picking a model on an OpenAI-compatible preset keeps the preset, and so
// the key slot it reads; another kind, or an address of another preset,
// takes the preset the address belongs to (none off every preset).
TEST_F(ConnectionSwitcherTest, PickingAModelKeepsTheOpenAICompatiblePresetAndItsKey) {
  defaults.set(ConnectionSwitcher::consentDefaultsKey, true);
  // Two rows have the same address and no stored preset but differ in the kind before: from
  // openai_compatible the field stays empty, from ollama it becomes groq. The stored id mine is
  // kept because its address belongs to no preset, while deepseek gives way because the address is
  // groq's.
  struct Case {
    const char* name;
    std::string typeBefore;
    std::optional<std::string> address;
    std::optional<std::string> presetBefore;
    std::string typeAfter;
    std::optional<std::string> presetAfter;
  } cases[] = {
      {"the same preset", "openai_compatible", "https://api.groq.com/openai/v1", "groq", "openai_compatible", "groq"},
      {"a preset stored for an address no preset has", "openai_compatible", "https://lab.example/v1", "mine",
       "openai_compatible", "mine"},
      {"a stored preset of the table gives way to the address's", "openai_compatible", "https://api.groq.com/openai/v1",
       "deepseek", "openai_compatible", "groq"},
      {"nothing stored: the address's preset", "openai_compatible", "https://api.groq.com/openai/v1", std::nullopt,
       "openai_compatible", std::nullopt},
      {"another kind", "ollama", "https://api.groq.com/openai/v1", std::nullopt, "openai_compatible", "groq"},
      {"to a kind without presets", "openai_compatible", "https://api.groq.com/openai/v1", "groq", "openai",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Configuration record = configuration.getConfiguration();
    record.llm.providerType = c.typeBefore;
    record.llm.baseURL = c.address;
    record.llm.activePresetID = c.presetBefore;
    record.llm.activeCustomServerID.reset();
    // The result tests false when the record was stored. Otherwise the row would run against the
    // state left by the one before it.
    ASSERT_FALSE(configuration.updateConfiguration(record));
    switcher.switchTo(c.typeAfter, "picked");
    EXPECT_EQ(configuration.getConfiguration().llm.activePresetID, c.presetAfter);
    EXPECT_EQ(configuration.getConfiguration().llm.modelIdentifier, "picked");
  }
}

TEST(ConnectionSwitcherRules, TheListingKeyGoesOnlyWhereItWasSavedFor) {
  using S = ConnectionSwitcher;
  auto server = [](std::string address, bool requiresKey, ConnectionAdapter adapter) {
    CustomServer s;
    s.id = Uuid::random();
    s.baseURL = std::move(address);
    s.requiresKey = requiresKey;
    s.adapter = adapter;
    return s;
  };
  const CustomServer keyless = server("http://127.0.0.1:8080/v1", false, ConnectionAdapter::none);
  const CustomServer azure = server("https://one.openai.azure.com", true, ConnectionAdapter::azure);
  std::map<std::string, std::string> stored{{CustomServerKeychain::account(keyless.id), "sk-stored"},
                                            {CustomServerKeychain::account(azure.id), "az-key"},
                                            {"openai", "sk-openai"},
                                            {"preset:groq", "gsk"}};
  const S::KeyReader read = [&](const std::string& account) {
    auto it = stored.find(account);
    return it == stored.end() ? APIKeyStore::KeyReadOutcome::notFound()
                              : APIKeyStore::KeyReadOutcome::found(it->second);
  };
  const std::vector<CustomServer> servers{keyless, azure};
  LLMConfiguration llm;
  llm.providerType = "openai_compatible";
  llm.activeCustomServerID = keyless.id;
  llm.baseURL = keyless.baseURL;
  // A key is stored under the keyless server's account on purpose: it must not be used, because
  // the entry does not require one.
  EXPECT_EQ(S::modelRefreshKey(ProviderType::openAICompatible, llm, read, servers),
            CustomServerKeychain::placeholderKey);
  EXPECT_EQ(S::modelRefreshKey(ProviderType::openAI, llm, read, servers), "sk-openai");  // another type: its own key

  llm.providerType = "azure_openai";
  llm.activeCustomServerID = azure.id;
  llm.activeCustomServerRequiresKey = true;
  llm.baseURL = azure.baseURL;
  EXPECT_EQ(S::modelRefreshKey(ProviderType::azureOpenAI, llm, read, servers), "az-key");
  // The key was saved for the Azure server's address, so it is withheld from another origin even
  // though the server id still matches.
  llm.baseURL = "https://elsewhere.example.com";  // the saved address no longer has the live origin
  EXPECT_FALSE(S::modelRefreshKey(ProviderType::azureOpenAI, llm, read, servers));
  EXPECT_FALSE(S::modelRefreshKey(ProviderType::azureOpenAI, llm, read, {}));  // server gone

  LLMConfiguration preset;
  preset.providerType = "openai_compatible";
  preset.activePresetID = "groq";
  EXPECT_EQ(S::modelRefreshKey(ProviderType::openAICompatible, preset, read, servers), "gsk");
}

TEST(ConnectionSwitcherRules, ModelChoice) {
  using S = ConnectionSwitcher;
  // For openAI the audio and embedding models are dropped; the lists for the two other types below
  // come back unchanged and in their order.
  EXPECT_EQ(
      S::chatModels({"gpt-4o", "gpt-4o-audio-preview", "text-embedding-3-small", "o3-mini"}, ProviderType::openAI),
      (std::vector<std::string>{"gpt-4o", "o3-mini"}));
  EXPECT_EQ(S::chatModels({"llama3"}, ProviderType::openAICompatible), std::vector<std::string>{"llama3"});
  EXPECT_EQ(S::chatModels({"b", "a"}, ProviderType::anthropic), (std::vector<std::string>{"b", "a"}));

  // A sonnet is preferred, the newest one first, so 4 beats 3-7. Without a sonnet the haiku is
  // taken before the opus.
  EXPECT_EQ(S::preferredModel({"claude-3-5-haiku-20241022", "claude-3-7-sonnet-20250219", "claude-sonnet-4-20250514"},
                              ProviderType::anthropic),
            "claude-sonnet-4-20250514");
  EXPECT_EQ(S::preferredModel({"claude-opus-4-1-20250805", "claude-3-5-haiku-20241022"}, ProviderType::anthropic),
            "claude-3-5-haiku-20241022");
  EXPECT_EQ(S::preferredModel({}, ProviderType::anthropic), "");
  EXPECT_EQ(S::preferredModel({"gpt-4o", "gpt-4o-mini"}, ProviderType::openAI), "gpt-4o-mini");
  // The version is compared before the date: 4-1 from 20250101 beats 4 from 20250514. The date
  // decides between equal versions, as in the next check.
  EXPECT_EQ(
      S::newestClaudeModel({"claude-3-7-sonnet-20250219", "claude-sonnet-4-20250514", "claude-sonnet-4-1-20250101"}),
      "claude-sonnet-4-1-20250101");
  EXPECT_EQ(S::newestClaudeModel({"claude-sonnet-4-20250101", "claude-sonnet-4-20250514"}), "claude-sonnet-4-20250514");
  EXPECT_FALSE(S::newestClaudeModel({}));

  // A pick is made when the current model is not in the list or cannot chat: qwen is missing, so
  // llama3 is chosen, and all-minilm is skipped as an embeddings model. A listed chat model stays,
  // and a list without a chat model gives no pick.
  EXPECT_EQ(S::ollamaAutoPick({"all-minilm", "llama3"}, "qwen"), "llama3");
  EXPECT_FALSE(S::ollamaAutoPick({"all-minilm", "llama3"}, "llama3"));
  EXPECT_FALSE(S::ollamaAutoPick({}, "qwen"));
  EXPECT_EQ(S::ollamaAutoPick({"all-minilm", "llama3"}, "all-minilm"), "llama3");
  EXPECT_FALSE(S::ollamaAutoPick({"all-minilm"}, "all-minilm"));

  // An unknown type is shown as Local (Ollama), followed by the error's own text. An unreadable
  // key brings a message that stands by itself, so only the common opening is put in front of it.
  EXPECT_EQ(S::providerUnavailableNotice("not-a-type", std::make_exception_ptr(std::runtime_error("boom"))),
            "AI is off — Local (Ollama) couldn't start: boom");
  const auto unreadable = std::make_exception_ptr(LLMClientError::keyUnreadable(std::string("OpenAI")));
  EXPECT_EQ(S::providerUnavailableNotice("openai", unreadable),
            std::string("AI is off — ") + LLMClientError::keyUnreadable(std::string("OpenAI")).what());
}

}  // namespace
}  // namespace korvex
