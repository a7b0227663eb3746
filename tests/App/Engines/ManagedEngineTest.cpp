// The managed engine as the application runs it: installed from a loopback
// release server holding the stand-in server, sealed and started with a key
// of its own, its model download shown to 100 %, made the connection and
// answering through the normal route, restarted for another model, and gone
// when the program is.

#include "App/Engines/ManagedEngine.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

#include "App/SettingsTestSupport.hpp"
#include "LLM/Engines/EngineReleases.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "support/ManagedEnginePortsLock.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// Drives ManagedEngine against a loopback release server and a real process spawner, with the main
// queue drained by hand. SetUp() writes the manifest and names it in the environment, build()
// wires an engine to the fixture's own configuration and counters, and activate() installs, starts
// and waits. Work queued on `main` runs when it is drained, so the tests wait with until() instead
// of sleeping. TearDown() drops the engine before the last drain, so whatever it queued on the way
// out runs while the fixture still exists.
struct ManagedEngineTest : ::testing::Test, testing::SettingsFixture {
  testing::ManagedEnginePortsLock ports;  // first in, last out
  testing::TempDir data;
  DrainableMainQueue main;
  std::unique_ptr<testing::EngineReleaseServer> release;
  std::unique_ptr<ManagedEngine> engine;
  std::vector<std::string> phases;
  std::vector<double> progress;
  std::vector<std::string> failedRoutes;
  // Counts across engines: build() hands out a callback to this one counter and does not zero it.
  int rebuilds = 0;

  void SetUp() override {
    ::chmod(data.path().c_str(), 0700);
    release = std::make_unique<testing::EngineReleaseServer>(
        testing::gzipTar({{"build/bin/llama-server", testing::readFile(KORVEX_FAKE_LLAMA_SERVER)},
                          {"build/bin/libggml.so", std::string(2048, '\0')}}));
    // The tests change the release by rewriting this file and building a new engine; the
    // environment variable keeps naming the same path.
    testing::writeFile(data / "manifest.json", release->manifestJSON());
    ::setenv("KORVEX_MLX_ENGINE_MANIFEST", (data / "manifest.json").c_str(), 1);
    ::setenv("FAKE_LLAMA_LOG", (data / "starts.log").c_str(), 1);
    ::setenv("FAKE_LLAMA_STEP_MS", "20", 1);
  }
  void TearDown() override {
    engine.reset();
    main.drain();
    ::unsetenv("KORVEX_MLX_ENGINE_MANIFEST");
    // Background work may still use the folder or the release server, which are destroyed right
    // after TearDown(), so it has to end first.
    EXPECT_TRUE(testing::waitForBackgroundTasks(30s));
  }
  // The new engine is constructed before the assignment destroys the old one. A test that needs
  // the old one gone first calls engine.reset() itself.
  void build() {
    // The memory callback reports 64 GiB (64 * 2^30 = 68,719,476,736 bytes), enough for the start
    // to go ahead. The cast comes before the shift because the result does not fit a 32-bit int.
    engine = std::make_unique<ManagedEngine>(
        ManagedEngine::Services{configuration, defaults, main, data.path(), std::make_shared<SystemProcessSpawner>(),
                                [this](const Configuration& c) { (void)configuration.updateConfiguration(c); },
                                [] { return std::optional<std::uint16_t>(); }, [this] { ++rebuilds; },
                                [this](std::exception_ptr e) {
                                  try {
                                    std::rethrow_exception(e);
                                  } catch (const std::exception& error) {
                                    failedRoutes.push_back(error.what());
                                  }
                                },
                                [] {}, [] { return true; }, [] { return std::int64_t(64) << 30; },
                                RecommendedMLXEngine::effective, [] { return EngineInstallSeams(); }, nullptr});
    // A phase is compared with the last one recorded only, so repeated notifications collapse but
    // a phase that came back later would show up again. Progress values are kept with their
    // repeats, and an absent value adds nothing, so the last entry survives the end of the
    // install.
    engine->onChange = [this] {
      if (engine->mlxSetupPhase() && (phases.empty() || phases.back() != *engine->mlxSetupPhase()))
        phases.push_back(*engine->mlxSetupPhase());
      if (auto p = engine->mlxBootstrapProgress()) progress.push_back(*p);
    };
  }
  // Drains before each check, since the awaited completion may itself be waiting in the queue.
  // 12000 rounds of 5 ms give at least 60 s before it answers false.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 12000; ++i) {
      main.drain();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // An empty result means the activation ended without a port, as after a refusal. The timeout is
  // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::optional<std::uint16_t> activate() {
    bool ended = false;
    std::optional<std::uint16_t> port;
    engine->installMLXEngineThenSpawn([&](std::optional<std::uint16_t> p) {
      port = p;
      ended = true;
    });
    EXPECT_TRUE(until([&] { return ended; })) << "the activation never ended";
    return port;
  }
  // Asks through a freshly created route that reads the fixture's live configuration. With no key
  // found and no cloud consent given, an answer shows that the local engine needs neither.
  std::string ask(const std::string& model) {
    RouteEnvironment env;
    env.configuration = [this] { return configuration.getConfiguration().llm; };
    env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); };
    env.cloudConsentGiven = [] { return false; };
    // The port comes from a static snapshot, not from `engine`, so the route finds it without
    // holding the engine.
    env.mlxPort = [] { return MLXEngineManager::resolvedPortSnapshot(); };
    auto route = LLMManager::create(
        "mlx", model, "", [] { return std::vector<CustomServer>(); }, [] { return false; }, env);
    return route->generateResponse("list files");
  }
};

TEST_F(ManagedEngineTest, InstallStartAnswerRespawnAndQuit) {
  build();
  const auto port = activate();
  // The failure kind is optional; the fallback merely gives the message a number to print when
  // none was recorded.
  ASSERT_TRUE(port) << "failure kind "
                    << int(engine->mlxEngineInstallFailureKind().value_or(CatalogFailureKind::cloudKeyInvalid));
  EXPECT_FALSE(engine->isInstallingMLXEngine());
  EXPECT_FALSE(engine->mlxSetupPhase());
  EXPECT_FALSE(engine->mlxBootstrapProgress());
  // Compares the whole list, so a missing, extra or reordered phase fails as well.
  EXPECT_EQ(phases, (std::vector<std::string>{ManagedEngine::firstRunPhase, ManagedEngine::downloadingPhase,
                                              ManagedEngine::loadingPhase}));
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_TRUE(stdfs::exists(data / "mlx-engine" / "b1" / "build" / "bin" / "llama-server"));

  engine->switchToMLX(*port, "");
  const auto llm = configuration.getConfiguration().llm;
  EXPECT_EQ(llm.providerType, "mlx");
  EXPECT_EQ(llm.baseURL, "http://127.0.0.1:" + std::to_string(*port) + "/v1");
  // Holds both when there is no map at all and when the map has no entry for this provider.
  EXPECT_FALSE(llm.lastModelByProvider && llm.lastModelByProvider->count("mlx"));
  EXPECT_TRUE(engine->mlxAvailable());
  EXPECT_NE(ask("Qwen/Qwen3-4B-GGUF:Q4_K_M").find("hello from the managed engine"), std::string::npos);

  // Another model: the engine is stopped and started again with it.
  Configuration c = configuration.getConfiguration();
  c.llm.modelIdentifier = "org/other-GGUF";
  (void)configuration.updateConfiguration(c);
  // Stays empty until the callback runs, which keeps "not ended yet" apart from "ended without
  // failure".
  std::optional<bool> respawnFailed;
  engine->respawnMLXForModelChange("org/other-GGUF", [&](bool failed) { respawnFailed = failed; });
  ASSERT_TRUE(until([&] { return respawnFailed.has_value(); }));
  EXPECT_FALSE(*respawnFailed);
  // Counted since build(): the activation, the switch and this restart together asked for one
  // rebuild.
  EXPECT_EQ(rebuilds, 1);
  EXPECT_TRUE(failedRoutes.empty());
  EXPECT_EQ(engine->manager().spawnedModel(), "org/other-GGUF");
  const auto starts = testing::readFile(data / "starts.log");
  EXPECT_NE(starts.find("org/other-GGUF"), std::string::npos) << starts;
  EXPECT_NE(ask("org/other-GGUF").find("hello from the managed engine"), std::string::npos);

  // Two changes in quick succession: only the later restart's ending counts.
  c.llm.modelIdentifier = "org/third-GGUF";
  (void)configuration.updateConfiguration(c);
  // The overtaken request's callback is dropped altogether, not called with a failure, so a caller
  // must not rely on each request being answered.
  int firstEnded = 0;
  std::optional<bool> secondFailed;
  engine->respawnMLXForModelChange("org/other-GGUF", [&](bool) { ++firstEnded; });
  engine->respawnMLXForModelChange("org/third-GGUF", [&](bool failed) { secondFailed = failed; });
  ASSERT_TRUE(until([&] { return secondFailed.has_value(); }));
  EXPECT_FALSE(*secondFailed);
  // Waits in 10 ms slices so that until() keeps draining the main queue in between. This gives a
  // late ending of the first restart time to arrive before the count is checked.
  EXPECT_TRUE(until([&] { return testing::waitForBackgroundTasks(10ms); }));
  EXPECT_EQ(firstEnded, 0);
  EXPECT_EQ(engine->manager().spawnedModel(), "org/third-GGUF");

  // Quit: nothing listens any more.
  const auto bound = MLXEngineManager::resolvedPortSnapshot();
  // The port is copied before the engine goes, because the snapshot is empty afterwards and there
  // would be nothing left to probe.
  ASSERT_TRUE(bound);
  engine.reset();
  EXPECT_FALSE(MLXEngineManager::loopbackPortBusy(*bound));
  EXPECT_EQ(MLXEngineManager::resolvedPortSnapshot(), std::nullopt);
}

TEST_F(ManagedEngineTest, TheLaunchBringUpStartsAnInstalledEngineOrAsks) {
  build();
  bool ended = false;
  defaults.set(DefaultsKeys::onboardingComplete, true);
  engine->ensureMLXEngineRunningOnLaunch([&] { ended = true; });
  ASSERT_TRUE(until([&] { return ended; }));
  EXPECT_FALSE(engine->mlxAvailable()) << "neither installed nor answering";
  EXPECT_TRUE(engine->mlxSetupNeeded());

  // Installs and starts the engine without switchToMLX(), so the configuration is left for the
  // next launch to repair.
  ASSERT_TRUE(activate());
  engine.reset();  // a later launch finds the installed engine
  build();
  ended = false;
  engine->ensureMLXEngineRunningOnLaunch([&] { ended = true; });
  ASSERT_TRUE(until([&] { return ended; }));
  EXPECT_TRUE(engine->mlxAvailable());
  EXPECT_FALSE(engine->mlxSetupNeeded());
  // The counter also covers the first engine, so neither the failed launch nor the activation
  // asked for a rebuild.
  EXPECT_EQ(rebuilds, 1) << "the route was repaired onto the engine's port";
  EXPECT_TRUE(MLXEngineManager::resolvedPortSnapshot());
}

TEST_F(ManagedEngineTest, RefusalsBecomeFailureKinds) {
  // No pin: the install is refused before anything is downloaded.
  auto unpinned = release->manifest();
  // The pin is the only field changed, so the refusal can be put down to it; the release server
  // still holds a good archive.
  unpinned.sha256.clear();
  testing::writeFile(data / "manifest.json", unpinned.encode());
  build();
  EXPECT_FALSE(activate());
  EXPECT_EQ(engine->mlxEngineInstallFailureKind(), CatalogFailureKind::integrityFailed);
  EXPECT_EQ(release->requestCount(), 0u);

  // A model bigger than the free memory is not started.
  engine.reset();
  // Same wiring, but with 1 MiB (2^20 = 1,048,576 bytes) reported as free. The manifest on disk is
  // still the one without a pin, yet the memory refusal is what gets recorded.
  engine = std::make_unique<ManagedEngine>(ManagedEngine::Services{
      configuration, defaults, main, data.path(), std::make_shared<SystemProcessSpawner>(), [](const Configuration&) {},
      [] { return std::optional<std::uint16_t>(); }, [] {}, [](std::exception_ptr) {}, [] {}, [] { return true; },
      [] { return std::int64_t(1) << 20; }, RecommendedMLXEngine::effective, [] { return EngineInstallSeams(); },
      nullptr});
  EXPECT_FALSE(activate());
  ASSERT_TRUE(engine->mlxPreflightRefusal());
  EXPECT_NE(engine->mlxPreflightRefusal()->find("of memory"), std::string::npos);

  // A second request while one runs answers nothing at once.
  testing::writeFile(data / "manifest.json", release->manifestJSON());
  build();
  // `second` starts as 1, so it can become empty only if its callback has run. The check comes
  // before any drain, which shows that the refused request is answered inside the call itself.
  std::optional<std::uint16_t> first, second{1};
  bool firstEnded = false;
  engine->installMLXEngineThenSpawn([&](std::optional<std::uint16_t> p) {
    first = p;
    firstEnded = true;
  });
  engine->installMLXEngineThenSpawn([&](std::optional<std::uint16_t> p) { second = p; });
  EXPECT_EQ(second, std::nullopt);
  // The refused request must not disturb the running one, which still ends with a port.
  ASSERT_TRUE(until([&] { return firstEnded; }));
  EXPECT_TRUE(first);
}

}  // namespace
}  // namespace korvex
