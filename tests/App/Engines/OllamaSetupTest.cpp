// The local model server brought into service by the application: installed
// from a loopback release server serving a generated archive with the
// stand-in server, sealed, started and bootstrapped with a starter model,
// reinstalled, restored after a failed removal, stopped at quit; and each
// failure published as the kind the set-up views show.
#include "App/Engines/OllamaSetup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "App/SettingsTestSupport.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/EngineArchives.hpp"
#include "LLM/Engines/OllamaEngineInstaller.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "support/ModelServers.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing::engines;

// Wires OllamaSetup to a real manager, file system and process spawner, while the network state,
// the onboarding sheet and the connection switch are callbacks that read or record fixture fields.
// A test sets up `release`, `removal` and `online`, calls start() to build the box, the manager
// and the setup, and then passes an operation to run() or reinstall(), which drain `main` until it
// ends. The recorded fields belong to the fixture, so they add up over repeated calls of start().
// TearDown() shuts the manager down before it drops the setup and drains what is left.
struct OllamaSetupTest : ::testing::Test, testing::SettingsFixture {
  testing::TempDir data;
  ReleaseServer release;
  DrainableMainQueue main;
  // Picked anew for each test, so a server already running on this computer's usual port is not
  // mistaken for the one under test.
  std::string host = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  std::shared_ptr<BundledBinaryBox> box;
  std::shared_ptr<OllamaManager> manager;
  std::unique_ptr<OllamaSetup> setup;
  std::vector<std::pair<std::string, std::string>> switches;
  std::vector<double> progress;
  // Read through `this` at the time of the call, so changing it takes effect without another
  // start().
  bool online = true;
  int onboarding = 0, updatePrompts = 0, modelChecks = 0;
  // Empty until the setup reports something, so a test can tell "reported false" from "never
  // reported".
  std::optional<bool> setupNeeded;
  // Has to be set before start(), which looks at that moment whether there is one and otherwise
  // passes an empty function on.
  std::function<void()> removal;

  void SetUp() override {
    ::chmod(data.path().c_str(), 0700);
    defaults.set(DefaultsKeys::bundledOllamaBootstrapRun, false);
    // The starter's own digest, so the stand-in's manifest passes its check.
    if (const auto digest = OllamaSetup::starterModel(0).expectedDigest; !digest.empty())
      ::setenv("FAKE_OLLAMA_DIGEST", digest.c_str(), 1);
  }
  // Without a manifest there is no installer and the box looks for version 1.0. Without `serverAt`
  // the client and the manager both use the fixture's own address. A second call replaces the box,
  // the manager and the setup but leaves the recorded fields alone.
  void start(std::optional<EngineManifest> manifest = std::nullopt, const std::string& serverAt = "") {
    const std::string address = serverAt.empty() ? host : serverAt;
    auto client = std::make_shared<OllamaClient>(address);
    box = std::make_shared<BundledBinaryBox>(data.path(), manifest ? manifest->version : "1.0");
    OllamaManager::Config config;
    config.serving = client;
    config.process = std::make_shared<SystemProcessSpawner>();
    config.fs = std::make_shared<SystemFileSystem>();
    // Captures the shared pointer itself, not `this`: the box stays alive as long as the callback
    // does, and a later start() that replaces `box` does not redirect this manager.
    config.bundledBinaryURL = [b = box] { return b->resolve(); };
    config.ownedModelsDir = data.path() / "ollama-models";
    config.host = address;
    config.minimumVersion = OllamaLifecycle::minimumVersion;
    // A started server gets up to 20 s, even on a loaded machine under sanitizers.
    config.pollInterval = std::chrono::milliseconds(1000);
    config.verifyBeforeSpawn = [](const stdfs::path& binary) {
      // The seal covers the version folder, two levels above the binary: for
      // ollama-engine/1.0/bin/ollama that is ollama-engine/1.0.
      return SystemCodeSigningVerifier().verify(binary.parent_path().parent_path(), binary);
    };
    manager = std::make_shared<OllamaManager>(config);
    OllamaSetup::Installer install;
    // The manifest and the folder are copied into the installer because it runs after start() has
    // returned and its parameter is gone.
    if (manifest)
      install = [m = *manifest, folder = data.path()](const std::function<void(double)>& onProgress,
                                                      std::stop_token stop) {
        return OllamaEngineInstaller(m, folder).install(onProgress, std::move(stop));
      };
    setup = std::make_unique<OllamaSetup>(OllamaSetup::Services{
        defaults, main, manager, box, data.path(),
        [client, b = box] {
          return EngineLaunch::probeEngineState(*client, [b] { return b->installed().has_value(); });
        },
        [this] { return online; }, install,
        removal ? std::function<void()>([this] { removal(); }) : std::function<void()>(),
        [this](const OllamaSetup::Done& done) {
          ++modelChecks;
          done();
        },
        [this](const std::string& type, const std::string& model) { switches.emplace_back(type, model); },
        [] {
          return std::pair<std::string, std::string>{"ollama", ""};
        },
        [this](bool needed) { setupNeeded = needed; }, [this] { ++onboarding; }, [this] { ++updatePrompts; }, 0});
    // Skips repeats and absent values. That is why the last entry can still be 1.0 after the
    // published progress has gone back to empty.
    setup->onChange = [this] {
      if (const auto p = setup->ollamaBootstrapProgress(); p && (progress.empty() || progress.back() != *p))
        progress.push_back(*p);
    };
  }
  // Measured on the steady clock, so a change of the system time neither shortens nor stretches
  // the wait. The limit is checked between rounds only; a slow drain or condition can run past it.
  bool until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      main.drain();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // A failed ASSERT leaves this helper only, not the test that called it, so the checks after a
  // run() are still carried out following a timeout.
  void run(const std::function<void(OllamaSetup::Done)>& operation) {
    bool ended = false;
    operation([&] { ended = true; });
    ASSERT_TRUE(until([&] { return ended; })) << "the operation did not end";
  }
  // The fallback after a timeout is the same value the failed-removal test expects, so the EXPECT
  // on the wait is what exposes a reinstall that never ended.
  EngineReinstallOutcome reinstall() {
    std::optional<EngineReinstallOutcome> outcome;
    setup->reinstallEngine([&](EngineReinstallOutcome o) { outcome = o; });
    EXPECT_TRUE(until([&] { return outcome.has_value(); })) << "the reinstall did not end";
    return outcome.value_or(EngineReinstallOutcome::removalFailed);
  }
  // Asks the fixture's own address with a new client each time; a server passed to start() as
  // `serverAt` is not covered.
  bool serverAnswers() const { return OllamaClient(host).isReachable(); }
  void TearDown() override {
    // A test may have failed before start(), hence the null check. It may also have shut the
    // manager down already, so shutdown() has to bear a second call.
    if (manager) manager->shutdown();
    setup.reset();
    main.drain();
    ::unsetenv("FAKE_OLLAMA_DIGEST");
    EXPECT_TRUE(testing::waitForBackgroundTasks(30s));
  }
};

TEST_F(OllamaSetupTest, InstallsStartsBootstrapsReinstallsAndStopsAtQuit) {
  release.serve(archive(goodTree()));
  start(release.manifest());
  // A second request while the first runs does nothing.
  bool secondEnded = false;
  bool firstEnded = false;
  setup->installEngineThenBootstrap([&] { firstEnded = true; });
  // Checked before any drain: the flag is up as soon as the call returns, and that is what a
  // second request runs into.
  EXPECT_TRUE(setup->isInstallingEngine());
  setup->installEngineThenBootstrap([&] { secondEnded = true; });
  // An ignored request still ends its caller's wait, and does so within the call. Were its
  // callback dropped, a view waiting on it would hang.
  EXPECT_TRUE(secondEnded);
  ASSERT_TRUE(until([&] { return firstEnded; }));

  const auto starter = OllamaSetup::starterModel(0);
  EXPECT_FALSE(setup->isInstallingEngine());
  EXPECT_EQ(setup->engineInstallFailureKind(), std::nullopt);
  EXPECT_EQ(box->resolve(), data.path() / "ollama-engine/1.0/bin/ollama");
  EXPECT_TRUE(serverAnswers());
  // Comparing an optional with false holds only if it contains false; an empty one would fail
  // here. The check therefore also proves that a value was published.
  EXPECT_EQ(setup->engineReused(), false);
  EXPECT_EQ(setupNeeded, false);
  // Exactly one switch is allowed, so a connection set twice would fail as well as a wrong model.
  EXPECT_EQ(switches, (std::vector<std::pair<std::string, std::string>>{{"ollama", starter.tag}}));
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::bundledOllamaBootstrapRun));
  EXPECT_EQ(setup->ollamaBootstrapProgress(), std::nullopt);
  ASSERT_FALSE(progress.empty()) << "no progress reached the pill";
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_TRUE(manager->ownsRunningServer());

  // The reinstall stops the server it started first, then installs and
  // starts a fresh copy; the models stay.
  EXPECT_EQ(reinstall(), EngineReinstallOutcome::proceeded);
  EXPECT_TRUE(serverAnswers());
  EXPECT_TRUE(stdfs::exists(data.path() / "ollama-models/manifests"));

  // Quitting stops it, and nothing starts it again afterwards.
  manager->shutdown();
  EXPECT_FALSE(serverAnswers());
  EXPECT_FALSE(manager->ensureEngineRunning());
  EXPECT_FALSE(serverAnswers());
}

TEST_F(OllamaSetupTest, AFailedRemovalRestoresTheInstalledCopyAndSaysSo) {
  release.serve(archive(goodTree()));
  // Throws the way a file system call refused for lack of permission would, after the install
  // below has put a working copy in place.
  removal = [] { throw std::system_error(EACCES, std::generic_category(), "no"); };
  start(release.manifest());
  // The removal callback already throws at this point, but a first install goes through
  // regardless; it is the reinstall that reports the failure.
  run([&](OllamaSetup::Done done) { setup->installEngineThenBootstrap(std::move(done)); });
  ASSERT_TRUE(serverAnswers());
  EXPECT_EQ(reinstall(), EngineReinstallOutcome::removalFailed);
  // Not a download failure: nothing was downloaded.
  EXPECT_EQ(setup->engineInstallFailureKind(), std::nullopt);
  EXPECT_TRUE(serverAnswers()) << "the copy that stayed was not started again";
  EXPECT_TRUE(manager->ownsRunningServer());
}

TEST_F(OllamaSetupTest, InstallFailuresArePublishedAsTheirKinds) {
  struct Case {
    const char* what;
    bool wrongPin, serverDown, online;
    CatalogFailureKind kind;
    bool integrity, offRamp;
  };
  // The last two rows differ only in `online`: the same unreachable server is a failed download
  // with a network and an offline state without one. Only the offline row offers the cloud key,
  // and only the wrong pin counts as an integrity failure.
  const Case cases[] = {
      {"wrong pin", true, false, true, CatalogFailureKind::integrityFailed, true, false},
      {"no release server, online", false, true, true, CatalogFailureKind::downloadFailed, false, false},
      {"no release server, offline", false, true, false, CatalogFailureKind::offline, false, true},
  };
  // Each pass gets a new setup from start(), so a kind left by the previous case cannot satisfy
  // this one. `switches` is shared by all passes and has to stay empty throughout.
  for (const auto& c : cases) {
    release.serve(archive(goodTree()));
    EngineManifest manifest = release.manifest();
    // Has the 64 hex digits of a SHA-256 digest, so it is well formed and fails by not matching
    // the archive.
    if (c.wrongPin) manifest.sha256 = std::string(64, 'a');
    if (c.serverDown) manifest.urlTemplate = "http://127.0.0.1:9/v{version}/ollama-linux-amd64.tar.zst";
    online = c.online;
    start(manifest);
    run([&](OllamaSetup::Done done) { setup->installEngineThenBootstrap(std::move(done)); });
    EXPECT_EQ(setup->engineInstallFailureKind(), c.kind) << c.what;
    EXPECT_EQ(setup->engineIntegrityFailed(), c.integrity) << c.what;
    EXPECT_EQ(setup->pendingCloudKeyOffRamp(), c.offRamp) << c.what;
    EXPECT_EQ(setup->ollamaBootstrapProgress(), std::nullopt) << c.what;
    EXPECT_FALSE(setup->isInstallingEngine()) << c.what;
    EXPECT_FALSE(stdfs::exists(data.path() / "ollama-engine/1.0")) << c.what;
    EXPECT_TRUE(switches.empty()) << c.what;
  }
}

// Cancelled while the archive is under way: the download stops, nothing is
// published as a failure and nothing is left on disk; a later install goes
// through whole.
TEST_F(OllamaSetupTest, ACancelledInstallStopsTheDownloadAndRecordsNoFailure) {
  release.serve(archive(goodTree()));
  // Set before the install starts, so the archive cannot arrive whole before the cancel does.
  release.stall = true;
  start(release.manifest());
  bool ended = false;
  setup->installEngineThenBootstrap([&] { ended = true; });
  // Waiting for the archive request makes the cancel hit a running transfer rather than an install
  // that has not reached the server.
  ASSERT_TRUE(until([&] { return release.archiveRequests.load() > 0; })) << "the download never started";
  EXPECT_TRUE(setup->isInstallingEngine());
  setup->cancelInstall();
  // The wait is 20 s instead of the usual 60 s, because the cancel has to break into the stalled
  // transfer itself.
  ASSERT_TRUE(until([&] { return ended; }, 20s)) << "the cancel did not stop the download";
  EXPECT_EQ(setup->engineInstallFailureKind(), std::nullopt);
  EXPECT_FALSE(setup->engineIntegrityFailed());
  EXPECT_FALSE(setup->pendingCloudKeyOffRamp());
  EXPECT_EQ(setup->ollamaBootstrapProgress(), std::nullopt);
  EXPECT_FALSE(setup->isInstallingEngine());
  EXPECT_FALSE(stdfs::exists(data.path() / "ollama-engine/1.0"));
  EXPECT_TRUE(switches.empty());
  EXPECT_FALSE(serverAnswers());

  // Nothing of the cancel lingers: the next install is whole.
  release.stall = false;
  // Uses the same setup object on purpose: a stop request left over from the cancelled install
  // would end this one too.
  run([&](OllamaSetup::Done done) { setup->installEngineThenBootstrap(std::move(done)); });
  EXPECT_TRUE(stdfs::exists(data.path() / "ollama-engine/1.0/bin/ollama"));
  EXPECT_EQ(setup->engineInstallFailureKind(), std::nullopt);
  EXPECT_TRUE(serverAnswers());
}

TEST_F(OllamaSetupTest, AServerThatAnswersIsUsedAndAnOutdatedOneOnlyPrompts) {
  testing::OllamaServer own;
  own.version = "0.19.9";
  // No manifest means no installer, so everything that follows depends on the server already
  // answering at this address.
  start(std::nullopt, own.baseURL());
  run([&](OllamaSetup::Done done) { setup->installEngineThenBootstrap(std::move(done)); });
  EXPECT_EQ(updatePrompts, 1);
  EXPECT_FALSE(stdfs::exists(data.path() / "ollama-engine"));

  // The running server reports a new version from here on, and the next request has to ask again
  // instead of relying on the earlier answer.
  own.version = "0.21.0";
  // This is the state a completed bootstrap leaves behind, as the first test checks.
  defaults.set(DefaultsKeys::bundledOllamaBootstrapRun, true);
  run([&](OllamaSetup::Done done) { setup->installEngineThenBootstrap(std::move(done)); });
  EXPECT_EQ(updatePrompts, 1);
  EXPECT_EQ(setup->engineReused(), true);
  EXPECT_EQ(setupNeeded, false);
  // Ownership decides what a shutdown stops: the manager did not start this server, so it must
  // still answer afterwards.
  EXPECT_FALSE(manager->ownsRunningServer());
  manager->shutdown();
  EXPECT_TRUE(OllamaClient(own.baseURL()).isReachable()) << "the user's own server was stopped";
}

TEST_F(OllamaSetupTest, AnInstalledServerThatWillNotStartSendsToOnboardingOnce) {
  defaults.set(DefaultsKeys::bundledOllamaBootstrapRun, true);
  // An installed binary that was changed after its seal: refused, never run.
  release.serve(archive(goodTree()));
  start(release.manifest());
  (void)OllamaEngineInstaller(release.manifest(), data.path()).install({});
  {
    // Appending leaves the original bytes in place and adds seven, enough to break the seal. The
    // inner block closes the stream, so the change is on disk before the first attempt.
    std::ofstream binary(data.path() / "ollama-engine/1.0/bin/ollama", std::ios::app);
    binary << "changed";
  }
  // Both attempts fail alike, but the first one records that the user was prompted, so the sheet
  // is counted once and not twice.
  for (int attempt = 0; attempt < 2; ++attempt)
    run([&](OllamaSetup::Done done) { setup->startOrBootstrapReachable(std::move(done)); });
  EXPECT_FALSE(serverAnswers());
  EXPECT_TRUE(setup->engineIntegrityFailed());
  EXPECT_EQ(setup->engineInstallFailureKind(), CatalogFailureKind::integrityFailed);
  EXPECT_EQ(onboarding, 1);
  EXPECT_EQ(setupNeeded, true);
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::brokenEnginePrompted));
}

// A server that will not start for another reason than its seal: online,
// a reinstall is what helps (download failed); offline, the cloud key.
TEST_F(OllamaSetupTest, AServerThatWillNotStartIsAnsweredByTheNetwork) {
  defaults.set(DefaultsKeys::bundledOllamaBootstrapRun, true);
  for (const bool reachable : {true, false}) {
    online = reachable;
    // Set again in each pass, so the sheet stays away whatever the previous pass did to the flag.
    defaults.set(DefaultsKeys::brokenEnginePrompted, true);
    start();  // nothing installed, nothing answering
    run([&](OllamaSetup::Done done) { setup->startOrBootstrapReachable(std::move(done)); });
    EXPECT_FALSE(setup->engineIntegrityFailed());
    // No seal is broken here, so the network state alone picks the kind.
    EXPECT_EQ(setup->engineInstallFailureKind(),
              reachable ? CatalogFailureKind::downloadFailed : CatalogFailureKind::offline);
    EXPECT_EQ(setup->pendingCloudKeyOffRamp(), !reachable);
    EXPECT_EQ(setupNeeded, true);  // prompted before: the nudge, not the sheet
    EXPECT_EQ(onboarding, 0);
  }
}

TEST(BundledBinaryBoxTest, ThePinnedVersionsInstalledCopyUntilRepointed) {
  testing::TempDir data;
  BundledBinaryBox box(data.path(), "1.0");
  EXPECT_EQ(box.installed(), std::nullopt);
  const auto binary = data.path() / "ollama-engine/1.0/bin/ollama";
  stdfs::create_directories(binary.parent_path());
  // A file written this way has no execute permission, so installed() finding it shows that the
  // bit is not required.
  std::ofstream(binary) << "#!/bin/sh\n";
  EXPECT_EQ(box.resolve(), binary);
  EXPECT_EQ(box.installed(), binary);
  // Nothing is ever created at the new path. resolve() returns it all the same, so a caller cannot
  // take its answer as proof that a binary exists.
  box.repoint(data.path() / "elsewhere/ollama");
  stdfs::remove(binary);
  EXPECT_EQ(box.resolve(), data.path() / "elsewhere/ollama");
  EXPECT_EQ(box.installed(), std::nullopt);  // only a file there counts as installed
  // A version that could name another folder finds nothing.
  EXPECT_EQ(BundledBinaryBox(data.path(), "../1.0").installed(), std::nullopt);
}

}  // namespace
}  // namespace korvex
