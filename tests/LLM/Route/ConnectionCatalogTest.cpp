/*
 * Exercises how connections are listed, matched to the current settings, grouped for display,
 * resolved into a second model and asked for their models. Most tests pass the built-in presets
 * and hand-made saved servers through these functions and compare ids, with no state kept between
 * tests. The listing test sends requests to test servers, which it stops before it ends. The last
 * test covers the timed race that bounds a listing, where background work has to finish before the
 * locals it refers to go away.
 */
#include "LLM/Route/ConnectionCatalog.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OpenAIClient.hpp"
#include "LLM/Route/CatalogGroups.hpp"
#include "LLM/Route/EscalationLane.hpp"
#include "LLM/Route/ModelListing.hpp"
#include "support/ModelServers.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using LLMProviderFactory::ProviderType;

// Each call makes a fresh random id, so a test must take the id from the returned server instead
// of writing one down. Fields not set here keep their defaults; a Bedrock server needs its own
// config added afterwards.
CustomServer saved(std::string name, ConnectionAdapter adapter, std::string baseURL = "https://lab.example/v1") {
  CustomServer s;
  s.id = Uuid::random();
  s.name = std::move(name);
  s.adapter = adapter;
  s.baseURL = std::move(baseURL);
  return s;
}

TEST(ConnectionCatalogTest, ListsEveryWayToConnectInOrder) {
  const auto& presets = ConnectionPresets::all();
  EXPECT_EQ(presets.size(), 22u);
  auto bedrock = saved("Work AWS", ConnectionAdapter::bedrock);
  // The space and the tab around the region are deliberate: the subtitle below must show it
  // trimmed, as "eu-west-1".
  bedrock.bedrock = BedrockServerConfig{" eu-west-1\t", BedrockCredentialMode::profile, std::nullopt};
  const auto entries = ConnectionCatalog::entries(presets, {bedrock});
  // One Ollama row, 22 presets and one saved server make 24. Presets therefore sit at indexes 1 to
  // 22 and the saved server at 23, which the index checks below rely on.
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_EQ(entries[0].id, "ollama");
  EXPECT_EQ(entries[1].id, "preset:openai");
  EXPECT_EQ(entries[22].id, "preset:custom");
  EXPECT_EQ(entries[23].id, "custom:" + bedrock.id.toString());
  EXPECT_EQ(entries[23].providerType, ProviderType::bedrock);
  EXPECT_TRUE(entries[23].isRemovable());
  EXPECT_FALSE(entries[0].isRemovable());
  EXPECT_EQ(ConnectionRowCopy::subtitle(entries[23], {bedrock}), "Your saved connection \u00B7 eu-west-1");
  // The entries were built before this edit and aren't rebuilt, yet the subtitle changes, so the
  // region comes from the server list passed in. A region of only spaces counts as none and gives
  // the general Bedrock wording.
  bedrock.bedrock->region = "  ";
  EXPECT_EQ(ConnectionRowCopy::subtitle(entries[23], {bedrock}), "Your saved Bedrock connection");
  EXPECT_EQ(ConnectionRowCopy::subtitle(entries[0], {}), "Open models \u2014 free, no API key");
  EXPECT_EQ(ConnectionRowCopy::presetSubtitle("groq"), "Fast inference on Groq hardware");
  EXPECT_FALSE(ConnectionRowCopy::presetSubtitle("nope"));
  EXPECT_EQ(ConnectionRowCopy::savedServerSubtitle(std::nullopt), "Your saved connection");
}

TEST(ConnectionCatalogTest, FindsTheRowTheSettingsAreOn) {
  const auto& presets = ConnectionPresets::all();
  const auto entries = ConnectionCatalog::entries(presets, {});
  // Turns an empty result into "none", so a missing selection can be compared like any other id.
  auto selected = [&](const std::string& type, const std::string& address, std::optional<Uuid> server = std::nullopt) {
    auto e = ConnectionSelection::selected(entries, type, server, address, presets);
    return e ? e->id : std::string("none");
  };
  EXPECT_EQ(selected("openai_compatible", "  HTTPS://API.GROQ.COM/openai/v1/// "), "preset:groq");
  EXPECT_EQ(ConnectionSelection::activeCompatPresetID(entries, "openai_compatible", std::nullopt,
                                                      "https://api.groq.com/openai/v1/", presets),
            "groq");
  // An empty or unknown address falls back to the custom template row. The preset id lookup has no
  // such fallback and returns nothing for an empty address, so the two can't be swapped.
  EXPECT_EQ(selected("openai_compatible", ""), "preset:custom");
  EXPECT_EQ(selected("openai_compatible", "https://proxy.corp.example/v1"), "preset:custom");
  EXPECT_FALSE(ConnectionSelection::activeCompatPresetID(entries, "openai_compatible", std::nullopt, "", presets));
  // Outside the compatible kind the type alone picks the row; the address is ignored.
  EXPECT_EQ(selected("openai", "https://whatever"), "preset:openai");
  EXPECT_EQ(selected("ollama", ""), "ollama");
  // A server id takes precedence over the address. This id has no row, so nothing is selected,
  // even though the address by itself would match Groq.
  EXPECT_EQ(selected("openai_compatible", "https://api.groq.com/openai/v1", Uuid::random()), "none");

  // With no stored id, none is introduced. A stored id that is a known preset gives way to the one
  // matched by address ("openrouter" becomes "groq"), but stays if nothing matched. An id the
  // presets don't know ("retired") is kept rather than overwritten.
  EXPECT_FALSE(ConnectionSelection::keptPresetID(std::nullopt, "groq", presets));
  EXPECT_EQ(ConnectionSelection::keptPresetID("openrouter", "groq", presets), "groq");
  EXPECT_EQ(ConnectionSelection::keptPresetID("retired", "groq", presets), "retired");
  EXPECT_EQ(ConnectionSelection::keptPresetID("groq", std::nullopt, presets), "groq");

  const auto lmstudio = *std::find_if(entries.begin(), entries.end(),
                                      [](auto& e) { return e.id == "preset:lmstudio"; });
  // Choosing a preset with an address of its own fills that address in; the OpenAI row below has
  // none to give.
  EXPECT_EQ(ConnectionSelectionReset::forNonCustom(lmstudio, presets),
            (ConnectionSelectionReset{"http://localhost:1234/v1", true}));
  EXPECT_EQ(ConnectionSelectionReset::forNonCustom(entries[1], presets),
            (ConnectionSelectionReset{std::nullopt, true}));

  EXPECT_EQ(BYOKPresets::all().size(), 6u);
  EXPECT_EQ(BYOKPresets::all()[3].id, "xai");
  // This matcher trims a leading space but not a leading newline, so the next address finds no
  // preset although the rest of it is Groq's.
  EXPECT_EQ(BYOKPresets::matching(" https://API.groq.com/openai/v1/")->id, "groq");
  EXPECT_FALSE(BYOKPresets::matching("\nhttps://api.groq.com/openai/v1"));
  EXPECT_FALSE(BYOKPresets::matching(""));
}

TEST(CatalogGroupsTest, SortsRowsAndFillsTheQuickSwitcher) {
  auto azure = saved("Azure work", ConnectionAdapter::azure);
  const auto groups = ProviderCatalogGroups::groups(ConnectionCatalog::entries(ConnectionPresets::all(), {azure}));
  // The groups come in a fixed order, local first and custom last, and no rows at all give no
  // groups instead of empty ones.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].title, "Local \u2014 on your computer");
  std::vector<std::string> local;
  for (const auto& e : groups[0].entries) local.push_back(e.id);
  EXPECT_EQ(local, (std::vector<std::string>{"ollama", "preset:lmstudio", "preset:llamacpp", "preset:mlx",
                                             "preset:mlx-managed"}));
  EXPECT_EQ(groups[2].entries.size(), 2u);  // the template and the saved Azure server
  EXPECT_TRUE(ProviderCatalogGroups::groups({}).empty());
  EXPECT_EQ(ProviderCatalogGroups::category("Custom"), ProviderCatalogGroups::Category::custom);

  using namespace QuickSwitcherModels;
  const Uuid server = Uuid::random();
  // A selected saved server takes over the compatible kind, so the general connector for that kind
  // is not active and its menu sends the user to Settings. The same server id doesn't affect the
  // OpenAI connector below.
  EXPECT_FALSE(connectorIsActive(ProviderType::openAICompatible, "openai_compatible", server));
  EXPECT_EQ(connectorMenuContent(ProviderType::openAICompatible, "openai_compatible", server, {"m"}).kind,
            ConnectorMenuContent::Kind::chooseInSettings);
  EXPECT_TRUE(connectorIsActive(ProviderType::openAI, "openai", server));
  EXPECT_EQ(connectorMenuContent(ProviderType::claudeCodeCLI, "openai", std::nullopt, {}).kind,
            ConnectorMenuContent::Kind::loadModels);
  EXPECT_EQ(serverRowTitle("Lab", ServerRow::keyUnreadable), "Lab \u2014 key couldn\u2019t be read");
  EXPECT_EQ(serverRowTitle("Lab", ServerRow::chooseInSettings), "Lab \u2014 choose in Settings\u2026");
  // Blank and repeated names are dropped, and the current model is trimmed before it is compared:
  // "  b " is already in the list as "b". A current model that isn't listed is added at the end,
  // as "c" shows.
  EXPECT_EQ(mlxModelRows({"a", "", "a", "b"}, "  b "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(mlxModelRows({"a", "b"}, "c"), (std::vector<std::string>{"a", "b", "c"}));
  // Unlike the MLX rows, repeats stay and an unlisted current model isn't added. Embedding models
  // are left out unless one is the current model, in which case its row is kept and flagged, as
  // the next check shows.
  EXPECT_EQ(ollamaModelRows({"llama3.2", "nomic-embed-text", "llama3.2"}, "x"),
            (std::vector<OllamaModelRow>{{"llama3.2", false}, {"llama3.2", false}}));
  EXPECT_EQ(ollamaModelRows({"nomic-embed-text"}, "nomic-embed-text"),
            (std::vector<OllamaModelRow>{{"nomic-embed-text", true}}));
  EXPECT_TRUE(showMLX(false, true));
  EXPECT_FALSE(showMLX(false, false));
}

TEST(EscalationLaneTest, ResolvesTheSecondModelWithoutTheNetwork) {
  const auto& presets = ConnectionPresets::all();
  LLMConfiguration llm;
  std::map<std::string, std::string> stored;
  // Holds the stored map by reference, as the resolve lambda below holds the settings, so each
  // later edit takes effect at the next resolve without rebuilding anything.
  auto readPresetKey = [&](const std::string& account) -> std::optional<std::string> {
    auto it = stored.find(account);
    return it == stored.end() ? std::nullopt : std::optional(it->second);
  };
  auto resolve = [&] { return EscalationTargetCandidate::resolve(llm, {}, presets, readPresetKey); };
  EXPECT_FALSE(resolve());
  llm.escalationConnectionID = "preset:groq";
  // A model name of only spaces counts as no model, so nothing is resolved even with a valid
  // connection.
  llm.escalationModel = "   ";
  EXPECT_FALSE(resolve());
  llm.escalationModel = "llama-3.3-70b";
  EXPECT_FALSE(resolve());  // no key under the Groq preset's account
  stored["preset:groq"] = "gsk_x";
  auto groq = resolve();
  ASSERT_TRUE(groq);
  EXPECT_EQ(groq->providerType, ProviderType::openAICompatible);
  EXPECT_EQ(groq->baseURL, "https://api.groq.com/openai/v1");
  EXPECT_EQ(groq->keySource.presetKeyAccount, "preset:groq");
  // The custom template row yields no candidate, although a model is still set.
  llm.escalationConnectionID = "preset:custom";
  EXPECT_FALSE(resolve());
  // Ollama resolves without a key and without an address, and its lane still counts as local.
  llm.escalationConnectionID = "ollama";
  auto local = resolve();
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->baseURL);
  EXPECT_TRUE(local->buildLane().isLocal);
  llm.escalationConnectionID = "preset:mlx-managed";
  // Resolving the managed engine succeeds without an address; the error appears only when the lane
  // is built. Callers must be ready for buildLane to throw even after a successful resolve.
  ASSERT_TRUE(resolve());
  try {
    resolve()->buildLane();
    FAIL();
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e, LLMClientError::missingBaseURL("managed MLX"));
  }
  llm.escalationConnectionID = "custom:" + Uuid::random().toString();  // deleted
  EXPECT_FALSE(resolve());

  using D = EscalationTargetCandidate;
  // For the command-line tools the id holds a reduced model name: Codex always shows "cli" here, "
  // Claude-OPUS-4 " becomes "opus", and "haiku" falls to "sonnet". Different model texts can
  // therefore share one destination.
  EXPECT_EQ(D::destinationID(ProviderType::codexCLI, "gpt-5", std::nullopt), "codex_cli|cli|default");
  EXPECT_EQ(D::destinationID(ProviderType::claudeCodeCLI, " Claude-OPUS-4 ", std::nullopt),
            "claude_code_cli|opus|default");
  EXPECT_EQ(D::destinationID(ProviderType::claudeCodeCLI, "haiku", std::nullopt), "claude_code_cli|sonnet|default");
  // The whole address is lower-cased, path included, and loses its trailing slash: /V1/ becomes
  // /v1.
  EXPECT_EQ(D::destinationID(ProviderType::openAICompatible, "m", "HTTPS://Host.Example/V1/"),
            "openai_compatible|m|https://host.example/v1");
  // A compatible server with an empty address leaves the last part empty, while a kind that
  // ignores addresses writes "default" there.
  EXPECT_EQ(D::destinationID(ProviderType::openAICompatible, "m", ""), "openai_compatible|m|");
  EXPECT_EQ(D::destinationID(ProviderType::openAI, "m", "https://ignored"), "openai|m|default");
}

TEST(ModelListingTest, ListsEachKindAndNeverPicksAnEmbeddingModel) {
  using ModelListing::listAvailableModelsResult;
  auto consent = [] { return true; };
  {
    // The call passes no address, so the test server's port goes in through OLLAMA_HOST. The
    // variable belongs to the whole process and is removed right after the call, or later tests
    // would pick it up.
    testing::OllamaServer ollama;
    ::setenv("OLLAMA_HOST", ("127.0.0.1:" + std::to_string(ollama.port())).c_str(), 1);
    auto listed = listAvailableModelsResult(ProviderType::ollama, std::nullopt, std::nullopt, {}, consent);
    ::unsetenv("OLLAMA_HOST");
    EXPECT_TRUE(listed.succeeded());
    EXPECT_EQ(listed.models.size(), 3u);
    // The current choice is installed but is an embedding model, so the chat model replaces it.
    // Further down, a list with only an embedding model gives no choice at all, and a current chat
    // model is kept even if it isn't first.
    EXPECT_EQ(ModelListing::chatModelChoice(ProviderType::ollama, {"nomic-embed-text:latest", "llama3.2"},
                                            "nomic-embed-text:latest"),
              "llama3.2");
    ollama.stop();
  }
  testing::OpenAIServer compat;
  auto listed = listAvailableModelsResult(ProviderType::openAICompatible, "sk", compat.baseURL(), {}, consent);
  EXPECT_EQ(listed.models, (std::vector<std::string>{"gpt-4o", "gpt-4o-mini", "text-embedding-3-small"}));
  EXPECT_EQ(ModelListing::chatModelChoice(ProviderType::openAICompatible, {"text-embedding-3-small", "gpt-4o"}, ""),
            "gpt-4o");
  EXPECT_FALSE(ModelListing::chatModelChoice(ProviderType::openAICompatible, {"text-embedding-3-small"}, ""));
  EXPECT_EQ(ModelListing::chatModelChoice(ProviderType::openAICompatible, listed.models, "gpt-4o-mini"), "gpt-4o-mini");

  auto mlx = listAvailableModelsResult(ProviderType::mlx, std::nullopt, compat.baseURL(), {}, consent);
  // The managed engine is listed without a key, and the request still carries a bearer header with
  // the placeholder. The compatible test server answers it, as both use the same listing format.
  EXPECT_EQ(mlx.models.size(), 3u);
  EXPECT_EQ(compat.lastRequest().header("Authorization"),
            std::string("Bearer ") + LLMProviderFactory::mlxPlaceholderKey);

  // Clears the earlier requests, so the zero count after the loop covers only these four cases: an
  // empty key, an address without a host, an Azure connection aimed at the test server, and a
  // command-line tool. Each returns an empty list as a success, without sending anything.
  compat.clearRecord();
  for (auto [type, key, address] :
       {std::tuple{ProviderType::openAI, std::optional<std::string>(""), std::optional<std::string>()},
        std::tuple{ProviderType::openAICompatible, std::optional<std::string>("k"),
                   std::optional<std::string>("no host")},
        std::tuple{ProviderType::azureOpenAI, std::optional<std::string>("k"), std::optional(compat.baseURL())},
        std::tuple{ProviderType::codexCLI, std::optional<std::string>(), std::optional<std::string>()}}) {
    auto empty = listAvailableModelsResult(type, key, address, {}, consent);
    EXPECT_TRUE(empty.succeeded());
    EXPECT_TRUE(empty.models.empty());
  }
  EXPECT_EQ(compat.requestCount(), 0u);

  // The full result reports the refusal as a failure. The short form returns only names, so for
  // its caller a refused key looks the same as a server with no models.
  compat.listFault = testing::Fault::unauthorized;
  EXPECT_FALSE(
      listAvailableModelsResult(ProviderType::openAICompatible, "sk", compat.baseURL(), {}, consent).succeeded());
  EXPECT_TRUE(
      ModelListing::listAvailableModels(ProviderType::openAICompatible, "sk", compat.baseURL(), consent).empty());
  compat.stop();
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

TEST(ListingRaceTest, TheFirstOutcomeWins) {
  auto fast = ListingRace::run(5s, [](std::stop_token) { return ListingOutcome{{"a"}, nullptr}; });
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->models, std::vector<std::string>{"a"});
  std::atomic<bool> stopped = false;
  // The body outlasts the 50 ms limit and ends only when asked to stop, so run returns nothing and
  // the late outcome is dropped. The body writes to a local by reference and may still be running
  // when run returns, which is why the test waits for background tasks before reading the flag.
  auto slow = ListingRace::run(50ms, [&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    stopped = true;
    return ListingOutcome{{"late"}, nullptr};
  });
  EXPECT_FALSE(slow);
  // A thrown error is an outcome too: the result is present but not successful, unlike the empty
  // result of a timeout.
  auto failing = ListingRace::run(5s,
                                  [](std::stop_token) -> ListingOutcome { throw LLMClientError::badStatus(500, ""); });
  ASSERT_TRUE(failing);
  EXPECT_FALSE(failing->succeeded());
  EXPECT_TRUE(testing::waitForBackgroundTasks());
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace korvex
