/*
 * Checks how a configuration spreads once it is applied: to the stored file, the gate, the
 * terminal callbacks and the route to the language model. The fixture gives the applier callbacks
 * that count or record their calls, and the tests read the effects from those records. They
 * separate what happens on each apply, such as storing and restyling, from what must wait for a
 * real change, such as announcing a new connection.
 */
#include "App/Settings/SettingsApplier.hpp"

#include <gtest/gtest.h>

#include "App/SettingsTestSupport.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

struct SettingsApplierTest : ::testing::Test, testing::SettingsFixture {
  std::vector<std::int64_t> historySizes;
  std::vector<double> restyledSizes;
  int identityChanges = 0, builds = 0;
  std::vector<std::string> unavailable;
  // Makes a route with no stored key and no cloud consent. Its environment reads the configuration
  // through a callback, so it sees the settings current at that moment and not the llm value
  // passed in here.
  std::shared_ptr<LLMManager> build(const LLMConfiguration& llm) {
    ++builds;
    RouteEnvironment env;
    env.configuration = [this] { return configuration.getConfiguration().llm; };
    env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); };
    env.cloudConsentGiven = [] { return false; };
    return LLMManager::create(
        llm.providerType, llm.modelIdentifier, llm.systemPrompt, [] { return std::vector<CustomServer>{}; },
        [] { return false; }, env);
  }
  // Declared after the counters and lists, because the callbacks write to them and they must exist
  // for as long as the applier does.
  SettingsApplier applier{{configuration,
                           gate,
                           [this](const LLMConfiguration& l) { return build(l); },
                           [this](std::int64_t n) { historySizes.push_back(n); },
                           [this](const TerminalConfiguration& t, bool) { restyledSizes.push_back(t.fontSize); },
                           [this] { ++identityChanges; },
                           {},
                           [this](const std::string& type, std::exception_ptr) { unavailable.push_back(type); },
                           {},
                           {}},
                          nullptr};
};

TEST_F(SettingsApplierTest, TheSettingsWindowKeepsTheStoredValuesItDoesNotShow) {
  Configuration c = configuration.getConfiguration();
  c.terminal.maxHistorySize = 250;
  c.llm.maxTokens = 900;
  c.llm.temperature = 0.2;
  applier.updateSettings(c);

  // What the window stages: its own fields changed, the others at their defaults.
  Configuration staged = Configuration::defaultConfiguration();
  staged.terminal.theme = "Light";
  staged.security.startInDryRunMode = true;
  // The staged copy holds defaults for the history size, token limit and temperature. Storing it
  // as it is would overwrite 250, 900 and 0.2, so those have to be taken from the stored
  // configuration.
  applier.applyFromSettingsWindow(staged);
  const Configuration after = stored();
  EXPECT_EQ(after.terminal.theme, "Light");
  EXPECT_TRUE(after.security.startInDryRunMode);
  EXPECT_EQ(after.terminal.maxHistorySize, 250);
  EXPECT_EQ(after.llm.maxTokens, 900);
  EXPECT_EQ(after.llm.temperature, 0.2);
  // The history size is passed on at each apply, changed or not, and the second entry is the kept
  // 250 rather than the staged default.
  EXPECT_EQ(historySizes, (std::vector<std::int64_t>{250, 250}));
  EXPECT_TRUE(gate.config().startInDryRunMode);
}

TEST_F(SettingsApplierTest, AnUnchangedConfigurationIsStoredAgainWithoutInvalidatingTheConnection) {
  applier.updateSettings(configuration.getConfiguration());  // no route yet: built and adopted
  EXPECT_EQ(builds, 1);
  ASSERT_TRUE(applier.llmManager());
  // Adopting the first route may count as an identity change itself, so later checks compare with
  // this number and not with zero.
  const int afterAdopt = identityChanges;
  // Removed so that its return proves a write even though no value changed.
  std::filesystem::remove(dir / "config.json");
  applier.updateSettings(configuration.getConfiguration());
  EXPECT_TRUE(std::filesystem::exists(dir / "config.json"));
  EXPECT_EQ(identityChanges, afterAdopt);
  EXPECT_EQ(builds, 1);  // re-pointed, not rebuilt
  EXPECT_EQ(restyledSizes.size(), 2u);

  Configuration c = configuration.getConfiguration();
  c.llm.modelIdentifier = "llama3.2:latest";
  applier.updateSettings(c);
  EXPECT_EQ(identityChanges, afterAdopt + 1);
  EXPECT_EQ(applier.activeModel(), "llama3.2:latest");

  c.llm.providerType = "claude_code_cli";  // not in this build: the route fails closed and says so
  applier.updateSettings(c);
  EXPECT_EQ(unavailable, std::vector<std::string>{"claude_code_cli"});
  // The earlier route does not stay in use: the manager itself now reports that it is unavailable.
  EXPECT_TRUE(std::holds_alternative<AIRouteStatus::Unavailable>(applier.llmManager()->routeStatus().value));
}

TEST_F(SettingsApplierTest, FontSizeChangesAreSavedOnlyWhenTheyChangeSomething) {
  applier.adjustFontSize(+1);
  // The size starts at 12, so one step up stores 13.
  EXPECT_EQ(stored().terminal.fontSize, 13);
  applier.resetFontSize();
  EXPECT_EQ(applier.terminalFontSize(), 12);
  // With the file gone, its continued absence shows that the second reset wrote nothing.
  std::filesystem::remove(dir / "config.json");
  applier.resetFontSize();  // already 12: nothing written
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json"));
  // 24 is the upper end, so the step after it has no effect. The restyles are therefore 13, 12 and
  // 24, with no entry for the repeated reset or the last step.
  applier.setFontSize(24);
  applier.adjustFontSize(+1);
  EXPECT_EQ(restyledSizes, (std::vector<double>{13, 12, 24}));
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

TEST_F(SettingsApplierTest, TheManagedEngineRestartsForAModelAndStopsWhenLeft) {
  std::vector<std::string> respawns;
  int leaves = 0;
  // The hooks only record here; no engine is started or stopped.
  applier.setManagedEngineHooks([&](const std::string& m) { respawns.push_back(m); }, [&] { ++leaves; });
  Configuration c = configuration.getConfiguration();
  c.llm.providerType = "mlx";
  c.llm.modelIdentifier = "a";
  c.llm.baseURL = "http://127.0.0.1:11435/v1";
  applier.updateSettings(c);  // into the engine: a provider switch, no restart
  EXPECT_TRUE(respawns.empty());
  // Taken after the switch to the engine, so that only a build caused by the model change would
  // show.
  const int buildsBefore = builds;
  c.llm.modelIdentifier = "b";
  applier.updateSettings(c);
  // Within the engine a new model goes to the restart hook, and the existing route is kept instead
  // of being built again.
  EXPECT_EQ(respawns, std::vector<std::string>{"b"});
  EXPECT_EQ(applier.activeModel(), "b") << "published at once, before the restart ends";
  EXPECT_EQ(builds, buildsBefore);
  c.llm.modelIdentifier = "";
  applier.updateSettings(c);  // an empty model takes the general route step
  // The count stays at 1, so the restart hook is not called with an empty name.
  EXPECT_EQ(respawns.size(), 1u);
  c.llm.providerType = "ollama";
  c.llm.modelIdentifier = "m";
  // Moving to another provider type is what calls the leave hook, once, and the restart hook has
  // no part in it.
  applier.updateSettings(c);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(applier.activeProviderType(), "ollama");
}

}  // namespace
}  // namespace korvex
