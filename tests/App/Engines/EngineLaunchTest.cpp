// The launch side of the local model server and the model lists, over a real
// local model server on loopback and real compatible servers, one of them on
// an address the rules count as off this computer.
#include "App/Engines/EngineLaunch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "App/SettingsTestSupport.hpp"
#include "LLM/CLI/CLIToolResolver.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using LLMProviderFactory::ProviderType;

// Sets one EngineLaunch between a loopback model server and callbacks that write what they are
// told into the fields below, so a test checks effects as plain recorded values. A test prepares
// configuration, defaults and server state, calls start(), drives an operation through run(), then
// reads the fields and launch. The callbacks capture this, so launch must not outlive the fixture.
struct EngineLaunchTest : ::testing::Test, testing::SettingsFixture {
  testing::OllamaServer ollama;
  DrainableMainQueue main;
  // Handed over through a callback, as tools and engineInstalled are, so a test can change it
  // after start() and the next question sees the new value.
  std::vector<CustomServer> servers;
  std::vector<std::pair<std::string, std::string>> switches;
  int invalidations = 0;
  int onboardingShown = 0;
  std::vector<ProviderType> setups;
  std::vector<ProviderType> tools;
  bool engineInstalled = false;
  std::unique_ptr<EngineLaunch> launch;

  // Each call replaces launch with a new object, while configuration, defaults and the recorded
  // fields carry over; tests that call it repeatedly reset those themselves. An empty host means
  // the fixture's own server.
  void start(EngineLaunch::Lister lister = EngineLaunch::defaultLister(), const std::string& host = "") {
    EngineLaunch::Services services{configuration,
                                    defaults,
                                    main,
                                    std::make_shared<OllamaClient>(host.empty() ? ollama.baseURL() : host),
                                    [this] { return servers; },
                                    [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); },
                                    [this](const std::string& type, const std::string& model) {
                                      // Recorded first, then applied to the configuration, so a
                                      // later check sees the switched model as the active one.
                                      switches.emplace_back(type, model);
                                      use(type, model);
                                    },
                                    [this] { ++invalidations; },
                                    [this] { ++onboardingShown; },
                                    [this](ProviderType type) { setups.push_back(type); },
                                    std::move(lister),
                                    [this] { return tools; },
                                    {},
                                    [this] { return engineInstalled; },
                                    {}};
    launch = std::make_unique<EngineLaunch>(std::move(services));
  }
  // Starts from the current configuration and changes two fields, so a custom server bound earlier
  // stays bound.
  void use(const std::string& type, const std::string& model) {
    Configuration c = configuration.getConfiguration();
    c.llm.providerType = type;
    c.llm.modelIdentifier = model;
    (void)configuration.updateConfiguration(c);
  }
  // Runs the main queue until `done` holds (or five seconds pass).
  bool until(const std::function<bool()>& done) {
    // 1000 rounds of at least 5 ms each give the five seconds. Draining comes before the question,
    // so work already queued counts in the first round.
    for (int i = 0; i < 1000; ++i) {
      main.drain();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Runs one operation to its end.
  void run(const std::function<void(EngineLaunch::Done)>& operation) {
    // The operation's callback may come from a later drain, so the flag is polled through until(),
    // which keeps the main queue moving.
    bool ended = false;
    operation([&] { ended = true; });
    ASSERT_TRUE(until([&] { return ended; }));
  }
  // The order matters: launch goes first, then the drain runs what is still queued while the
  // fields its callbacks write to exist, then the server stops, and last the background tasks are
  // waited for.
  void TearDown() override {
    launch.reset();
    main.drain();
    ollama.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
};

TEST_F(EngineLaunchTest, TheBringUpAnswersInFlagsByServerVersionAndOnboarding) {
  struct Case {
    // Also picks the address: a version uses the fixture's server, an empty string the closed
    // port.
    const char* version;  // "" for a server that does not answer
    bool promptedBefore;
    bool onboardingComplete;
    bool updatePrompt, updateAvailable, promptedAfter, setupNeeded;
    int onboarding;
  };
  // The rows differ in what was stored before. 0.19.9 with no earlier prompt raises the prompt and
  // stores that it was shown; the same version with that flag set raises the notice instead.
  // 0.20.0 clears the flag, so a later outdated server would prompt again.
  const Case cases[] = {
      {"0.19.9", false, true, true, false, true, false, 0},        // first launch of an outdated episode
      {"0.19.9", true, true, false, true, true, false, 0},         // later launches only raise the notice
      {"not a version", true, true, false, true, true, false, 0},  // unreadable counts as too old
      {"0.20.0", true, true, false, false, false, false, 0},       // new enough ends the episode
      {"", false, true, false, false, false, true, 0},
      {"", false, false, false, false, false, false, 1},  // first run: onboarding instead
  };
  for (const auto& c : cases) {
    // Both defaults are written for every row, because the launch itself changes the prompted flag
    // and defaults outlive start().
    defaults.set(DefaultsKeys::ollamaUpdatePrompted, c.promptedBefore);
    defaults.set(DefaultsKeys::onboardingComplete, c.onboardingComplete);
    // For the empty row the value plays no part, since the client is then pointed at the closed
    // port.
    ollama.version = *c.version ? c.version : "0.5.7";
    onboardingShown = 0;
    // A closed port stands for a server that is not running.
    start(EngineLaunch::defaultLister(), *c.version ? "" : "http://127.0.0.1:9");
    run([&](EngineLaunch::Done done) { launch->ensureEngineRunningOnLaunch(std::move(done)); });
    EXPECT_EQ(launch->showUpdateOllamaPrompt(), c.updatePrompt) << c.version;
    EXPECT_EQ(launch->ollamaUpdateAvailable(), c.updateAvailable) << c.version;
    EXPECT_EQ(defaults.boolean(DefaultsKeys::ollamaUpdatePrompted), c.promptedAfter) << c.version;
    EXPECT_EQ(launch->engineSetupNeeded(), c.setupNeeded) << c.version;
    EXPECT_EQ(onboardingShown, c.onboarding) << c.version;
  }
}

// The launch's other two answers: an installed copy with no server running
// is started (never the first-run sheet), and a launch whose provider is no
// longer the local model server only refreshes the installed list.
TEST_F(EngineLaunchTest, AnInstalledCopyStartsAndAnotherProviderSkips) {
  struct Case {
    const char* provider;
    bool installed;
    bool setupNeeded;
    int onboarding;
  };
  // All rows face a closed port with onboarding unfinished. An installed copy decides between
  // starting and onboarding for ollama; for anthropic neither happens, though nothing is
  // installed.
  const Case cases[] = {
      {"ollama", true, false, 0},
      {"ollama", false, false, 1},
      {"anthropic", false, false, 0},
  };
  for (const auto& c : cases) {
    defaults.set(DefaultsKeys::onboardingComplete, false);
    // Set to true beforehand so that a reset shows: the installed row must end with false, the
    // other two must leave it alone.
    defaults.set(DefaultsKeys::brokenEnginePrompted, true);
    use(c.provider, "");
    engineInstalled = c.installed;
    onboardingShown = 0;
    start(EngineLaunch::defaultLister(), "http://127.0.0.1:9");
    run([&](EngineLaunch::Done done) { launch->ensureEngineRunningOnLaunch(std::move(done)); });
    EXPECT_EQ(launch->engineSetupNeeded(), c.setupNeeded) << c.provider << c.installed;
    EXPECT_EQ(onboardingShown, c.onboarding) << c.provider << c.installed;
    // Started (here: the answering-server stand-in), the broken-engine prompt is reset.
    EXPECT_EQ(defaults.boolean(DefaultsKeys::brokenEnginePrompted), !c.installed) << c.provider;
  }
}

TEST_F(EngineLaunchTest, AnUninstalledActiveModelGivesWayToTheFirstInstalledChatModel) {
  ollama.version = "0.21.0";
  // The embedding model stands first on purpose of the check: taking simply the first entry would
  // give all-minilm:latest, while the expected choice is llama3:latest.
  ollama.models = {"all-minilm:latest", "llama3:latest"};
  use("ollama", "qwen");
  start();
  run([&](EngineLaunch::Done done) { launch->ensureEngineRunningOnLaunch(std::move(done)); });
  EXPECT_EQ(launch->installedOllamaModels(), ollama.models);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0], (std::pair<std::string, std::string>{"ollama", "llama3:latest"}));

  // The switch callback has already written llama3:latest to the configuration, so this second
  // check finds an installed model and the count stays at 1.
  run([&](EngineLaunch::Done done) { launch->ensureInstalledModelSelected(std::move(done)); });
  EXPECT_EQ(switches.size(), 1u);  // installed now: it stays

  ollama.models = {};
  use("ollama", "qwen");
  run([&](EngineLaunch::Done done) { launch->ensureInstalledModelSelected(std::move(done)); });
  EXPECT_EQ(switches.size(), 1u);  // nothing installed: nothing chosen
}

// The two answers exclude each other: before onboarding is complete the request goes to the setup
// callback and the flag stays false; afterwards the flag is raised and the callback gets no second
// call.
TEST_F(EngineLaunchTest, TheManagedEngineIsNeverAvailableAndAsksForSetUp) {
  start();
  run([&](EngineLaunch::Done done) { launch->ensureMLXEngineRunningOnLaunch(std::move(done)); });
  EXPECT_FALSE(launch->mlxAvailable());
  EXPECT_FALSE(launch->mlxSetupNeeded());
  EXPECT_EQ(setups, std::vector<ProviderType>{ProviderType::mlx});
  defaults.set(DefaultsKeys::onboardingComplete, true);
  run([&](EngineLaunch::Done done) { launch->ensureMLXEngineRunningOnLaunch(std::move(done)); });
  EXPECT_TRUE(launch->mlxSetupNeeded());
  EXPECT_EQ(setups.size(), 1u);
}

TEST_F(EngineLaunchTest, TheLaunchTasksEndAfterTheBringUpAndTheModelCheck) {
  ollama.version = "0.21.0";
  // Holds the version answer back, so the bring-up is still under way when the stored tasks are
  // checked and the end callback is registered.
  ollama.versionDelay = 300ms;
  ollama.models = {"llama3:latest"};
  use("ollama", "llama3:latest");
  start();
  launch->startLaunchTasks("ollama", false);
  EXPECT_TRUE(launch->launchEngineBringUpStored());
  EXPECT_TRUE(launch->launchModelCheckStored());
  // Copied inside the callback, because the test is about what was already listed at that moment
  // and not some time later.
  std::vector<std::string> seenAtEnd;
  bool ended = false;
  launch->whenLaunchTasksEnd([&] {
    ended = true;
    seenAtEnd = launch->installedOllamaModels();
  });
  ASSERT_TRUE(until([&] { return ended; }));
  EXPECT_EQ(seenAtEnd, ollama.models);  // the bring-up had listed the server first
  // No drain follows, so this passes only if the callback runs inside the call.
  bool again = false;
  launch->whenLaunchTasksEnd([&] { again = true; });
  EXPECT_TRUE(again);  // ended tasks answer at once

  // Another provider: the bring-up only refreshes and is not kept.
  start();
  use("anthropic", "");
  launch->startLaunchTasks("anthropic", false);
  EXPECT_FALSE(launch->launchEngineBringUpStored());
}

// Lists fixed ids, or waits for `release` first.
struct ScriptedLister {
  std::vector<std::string> models;
  // Shared, so the test can open the gate after the lister has been copied into the launch. It
  // starts open, which makes a plain lister answer without waiting.
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(true);
  EngineLaunch::Lister lister() const {
    // Captures copies, so the function stays valid after a temporary ScriptedLister is gone. A
    // stop request also ends the wait, so a closed gate does not hold the thread for ever.
    return [models = models, release = release](ProviderType, const std::optional<std::string>&,
                                                const std::optional<std::string>&, bool, std::stop_token stop) {
      while (!release->load() && !stop.stop_requested()) std::this_thread::sleep_for(2ms);
      return ListingOutcome{models, nullptr};
    };
  }
};

TEST_F(EngineLaunchTest, TheModelCheckReplacesOnlyAModelTheProviderDoesNotOffer) {
  CustomServer server;
  server.id = Uuid::random();
  server.baseURL = "http://127.0.0.1:1/v1";
  servers = {server};
  struct Case {
    const char* type;
    bool bound;
    const char* model;
    std::vector<std::string> listed;
    std::optional<std::string> switchedTo;
  };
  // For "gone" the pick is gpt-4o-mini, neither the first entry nor the last, so list order alone
  // does not decide. An empty list gives nothing to switch to, and the model stays.
  const Case cases[] = {
      {"openai", false, "gpt-4o", {"gpt-4o", "gpt-4o-mini"}, std::nullopt},
      {"openai", false, "gone", {"gpt-4o", "gpt-4o-mini", "tts-1"}, "gpt-4o-mini"},
      {"anthropic", false, "", {"claude-haiku-3-5-20241022", "claude-sonnet-4-20250514"}, "claude-sonnet-4-20250514"},
      {"openai_compatible", true, " \n", {"llama3"}, "llama3"},           // a bound server's blank choice
      {"openai_compatible", true, "unlisted", {"llama3"}, std::nullopt},  // any other choice stays
      {"openai", false, "gone", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    Configuration config = configuration.getConfiguration();
    config.llm.providerType = c.type;
    config.llm.modelIdentifier = c.model;
    // Written in both directions, since a binding left from an earlier row would turn the last
    // openai row into a custom server case.
    config.llm.activeCustomServerID = c.bound ? std::optional<Uuid>(server.id) : std::nullopt;
    config.llm.baseURL = c.bound ? std::optional<std::string>(server.baseURL) : std::nullopt;
    (void)configuration.updateConfiguration(config);
    switches.clear();
    start(ScriptedLister{c.listed}.lister());
    run([&](EngineLaunch::Done done) { launch->ensureValidModel(c.type, {}, std::move(done)); });
    ASSERT_EQ(switches.size(), c.switchedTo ? 1u : 0u) << c.type << " " << c.model;
    if (c.switchedTo) {
      EXPECT_EQ(switches[0].second, *c.switchedTo);
    }
  }
  // Left by the last row: an empty answer is still stored under its provider, unlike a dropped
  // answer, which leaves no entry.
  EXPECT_EQ(launch->cloudModelsByProvider().at("openai"), std::vector<std::string>{});

  // Settings changed while the list was on its way: the answer is dropped.
  use("openai", "gone");
  ScriptedLister slow{{"gpt-4o"}};
  slow.release->store(false);
  switches.clear();
  start(slow.lister());
  bool ended = false;
  launch->ensureValidModel("openai", {}, [&] { ended = true; });
  // The gate is still closed here, so the change surely comes before the list. Opening it first
  // would let the answer arrive for the old settings.
  use("openai", "another");
  slow.release->store(true);
  ASSERT_TRUE(until([&] { return ended; }));
  EXPECT_TRUE(switches.empty());
  // start() built a new launch, so the entry from the table above is not in the way.
  EXPECT_FALSE(launch->cloudModelsByProvider().contains("openai"));
}

// Two listings of one list: the older, answering last, never replaces the newer's answer.
TEST_F(EngineLaunchTest, AListingAnsweringAfterANewerOneIsDropped) {
  use("openai", "gpt-4o");
  start();
  ScriptedLister older{{"gpt-old"}}, newer{{"gpt-4o", "gpt-4o-mini"}};
  // Keeps the first request waiting while the second runs to its end, which fixes the order of
  // answers without relying on timing.
  older.release->store(false);
  bool olderEnded = false;
  // A lister passed with the call is used for that call, so two requests on one launch can answer
  // differently.
  launch->ensureValidModel("openai", older.lister(), [&] { olderEnded = true; });
  run([&](EngineLaunch::Done done) { launch->ensureValidModel("openai", newer.lister(), std::move(done)); });
  const std::vector<std::string> newest{"gpt-4o", "gpt-4o-mini"};
  EXPECT_EQ(launch->cloudModelsByProvider().at("openai"), newest);
  older.release->store(true);
  ASSERT_TRUE(until([&] { return olderEnded; }));
  EXPECT_EQ(launch->cloudModelsByProvider().at("openai"), newest);
  EXPECT_TRUE(switches.empty());  // the model the newer list offers stays
}

TEST_F(EngineLaunchTest, OnlyALaterChangeOfTheActiveToolInvalidatesReadiness) {
  use("claude_code_cli", "");
  tools = {ProviderType::claudeCodeCLI};
  start();
  run([&](EngineLaunch::Done done) { launch->refreshCLITools(std::move(done)); });
  EXPECT_TRUE(launch->didResolveCLITools());
  EXPECT_EQ(invalidations, 0);  // the first answer tells nothing new
  tools = {ProviderType::claudeCodeCLI, ProviderType::codexCLI};
  run([&](EngineLaunch::Done done) { launch->refreshCLITools(std::move(done)); });
  EXPECT_EQ(invalidations, 0);  // not the active tool
  // Now the active claude_code_cli itself disappears, which is the one change of the three answers
  // that counts.
  tools = {ProviderType::codexCLI};
  run([&](EngineLaunch::Done done) { launch->refreshCLITools(std::move(done)); });
  EXPECT_EQ(invalidations, 1);
  EXPECT_EQ(launch->installedCLITools(), tools);
}

// A wanted model that is listed is kept; otherwise the first one that is not for embeddings is
// taken, and a list of embedding models alone gives none.
TEST(EngineLaunchRules, SetUpModelAndVersionGate) {
  EXPECT_EQ(EngineLaunch::setupLocalModel({"nomic-embed-text", "llama3", "qwen"}, "qwen"), "qwen");
  EXPECT_EQ(EngineLaunch::setupLocalModel({"nomic-embed-text", "llama3"}, "gone"), "llama3");
  EXPECT_EQ(EngineLaunch::setupLocalModel({"nomic-embed-text"}, std::nullopt), std::nullopt);
  struct Case {
    const char* found;
    bool ok;
  };
  // Parts compare as numbers: 0.9.100 fails because 9 is below 20, though as text it would sort
  // higher. A missing patch part and a suffix such as -rc1 are accepted, a leading v is not, and a
  // number too large for an integer fails instead of wrapping round.
  for (const auto& c : {Case{"0.20.0", true}, Case{"0.20", true}, Case{"v0.21.3", false}, Case{"1.0.0-rc1", true},
                        Case{"0.19.99", false}, Case{"0.9.100", false}, Case{"", false}, Case{"dev", false},
                        Case{"0.20.0-rc1", true}, Case{"99999999999999999999999.0", false}})
    EXPECT_EQ(OllamaLifecycle::versionGate(c.found, OllamaLifecycle::minimumVersion), c.ok) << c.found;
}

// The resolver keeps its last find but checks it again on each call, so removing the file or its
// execute permission sends it back to searching.
TEST(CLIToolResolverTest, TheFirstUsualFolderWinsAndAMissingCachedToolIsSearchedAgain) {
  testing::TempDir home;
  testing::ScopedHome scoped(home.path());
  auto install = [&](const std::filesystem::path& dir, const char* name = "claude") {
    std::filesystem::create_directories(home.path() / dir);
    auto path = home.path() / dir / name;
    testing::writeFile(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
    return path;
  };
  const auto first = install(".claude/local");
  const auto later = install(".local/bin");
  CLIToolResolver resolver;
  EXPECT_EQ(resolver.resolve(CLITool::claudeCode), first);
  std::filesystem::remove(first);
  EXPECT_EQ(resolver.resolve(CLITool::claudeCode), later);
  // A file the user may not run does not count.
  ::chmod(later.c_str(), 0644);
  const auto found = resolver.resolve(CLITool::claudeCode);
  // Rules out this one path and leaves open whether something else was found.
  EXPECT_NE(found, later);

  // The detector answers in the order Claude Code, Codex.
  ::chmod(later.c_str(), 0755);
  // Goes with the restored permission just before, so both tools can be found when the detector
  // runs.
  install(".bun/bin", "codex");
  EXPECT_EQ(EngineLaunch::detectInstalledCLITools(),
            (std::vector<ProviderType>{ProviderType::claudeCodeCLI, ProviderType::codexCLI}));
}

}  // namespace
}  // namespace korvex
