// The local model server installed from a loopback release server serving
// generated archives that hold a stand-in server, then sealed, started,
// pulled from, stopped and removed; and every refusal on the way.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/EngineArchives.hpp"
#include "LLM/Engines/EngineDecisions.hpp"
#include "LLM/Engines/OllamaEngineInstaller.hpp"
#include "LLM/Engines/OllamaManager.hpp"
#include "Platform/Crypto.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Kind = EngineInstallFailure::Kind;
using namespace testing::engines;

// Lists the names that begin with a dot, the form the installer's temporary entries take. The
// error code keeps a missing folder from throwing, so an installation refused before the folder
// was made also gives an empty list.
std::vector<std::string> scratchEntries(const stdfs::path& root) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& e : stdfs::directory_iterator(root, error))
    if (e.path().filename().string().front() == '.') out.push_back(e.path().filename().string());
  return out;
}

// Runs an install that is expected to fail and returns the kind of its failure. Another exception
// type is not caught here and fails the test by itself.
Kind installFailure(OllamaEngineInstaller& installer) {
  try {
    installer.install({});
  } catch (const EngineInstallFailure& failure) {
    return failure.kind();
  }
  // Marks the test as failed already, so the kind returned next is only there to return something,
  // even where the caller expects extract.
  ADD_FAILURE() << "the install went through";
  return Kind::extract;
}

// Each test gets a new fixture object, and with it a release server and a data folder of its own.
// The folder is made in SetUp, so appData() must not be called before that.
class OllamaEngineInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = std::make_unique<testing::TempDir>();
    ::chmod(data->path().c_str(), 0700);
  }
  stdfs::path appData() const { return data->path(); }
  std::unique_ptr<testing::TempDir> data;
  ReleaseServer release;
};

TEST_F(OllamaEngineInstallerTest, InstallsSealsStartsPullsStopsAndRemoves) {
  release.serve(archive(goodTree()));
  std::vector<double> downloadProgress;
  OllamaEngineInstaller installer(release.manifest(), appData());
  const auto binary = installer.install([&](double f) { downloadProgress.push_back(f); });
  EXPECT_EQ(binary, appData() / "ollama-engine/1.0/bin/ollama");
  // The library link from the archive has to arrive as a link and not as a copy of its target.
  EXPECT_TRUE(stdfs::is_symlink(appData() / "ollama-engine/1.0/lib/ollama/libggml.so"));
  EXPECT_TRUE(stdfs::exists(appData() / "ollama-engine/1.0" / SystemCodeSigningVerifier::sealName));
  EXPECT_TRUE(scratchEntries(appData() / "ollama-engine").empty());
  // Checked with ASSERT because back() on an empty list is undefined.
  ASSERT_FALSE(downloadProgress.empty());
  EXPECT_DOUBLE_EQ(downloadProgress.back(), 1.0);

  SystemFileSystem fs;
  const auto version = appData() / "ollama-engine/1.0";
  SystemCodeSigningVerifier verifier;
  EXPECT_EQ(verifier.verify(version, binary), CodeSignVerdict(CodeSignVerdicts::Valid{}));

  const std::string host = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  ::setenv("FAKE_OLLAMA_DIGEST", "sha256:feed", 1);
  auto spawner = std::make_shared<SystemProcessSpawner>();
  OllamaManager::Config config;
  config.serving = std::make_shared<OllamaClient>(host);
  config.process = spawner;
  config.fs = std::make_shared<SystemFileSystem>();
  // This lambda and the one for verifyBeforeSpawn refer to locals of the test. Those stand outside
  // the inner block that holds the managers, so they outlive every call.
  config.bundledBinaryURL = [&] { return OllamaManager::installedEngineURL(appData(), "1.0", fs); };
  config.ownedModelsDir = OllamaEngineLayout::modelsDir(appData());
  config.host = host;
  config.minimumVersion = "0.20.0";
  config.verifyBeforeSpawn = [&](const stdfs::path& b) { return verifier.verify(version, b); };
  config.pollInterval = std::chrono::milliseconds(250);
  {
    OllamaManager manager(config);
    std::vector<double> pulled;
    const auto outcome = manager.bootstrap("qwen3:4b", "sha256:feed", 1000, [&](double f) { pulled.push_back(f); });
    // The flag in Ready goes with lastReused: false here, where the manager started the server
    // itself, and true for the second manager below, which found it answering.
    ASSERT_EQ(outcome, OllamaManager::Outcome(OllamaManager::Outcomes::Ready{"qwen3:4b", false}));
    EXPECT_EQ(manager.lastReused(), false);
    EXPECT_EQ(manager.lastVerdict(), DigestVerdict(DigestVerdicts::Match{}));
    // Progress opens with an explicit 0 ahead of the first quarter.
    EXPECT_EQ(pulled, (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_TRUE(stdfs::exists(appData() / "ollama-models/manifests/registry.ollama.ai/library/qwen3/4b"));
    EXPECT_TRUE(manager.ownsRunningServer());

    // A second bring-up finds the model on the server it started.
    EXPECT_TRUE(manager.ensureEngineRunning());
    // The engine may be asked for again as often as wanted, but a bootstrap that has reached Ready
    // refuses a second run and reports it as a failure.
    const auto again = manager.bootstrap("qwen3:4b", "sha256:feed", 0, {});
    EXPECT_EQ(again, OllamaManager::Outcome(OllamaManager::Outcomes::Failed{"unexpected probe state"}));

    // A second manager reuses the running server and never stops it.
    OllamaManager other(config);
    EXPECT_EQ(other.bootstrap("qwen3:4b", "sha256:other", 0, {}),
              OllamaManager::Outcome(OllamaManager::Outcomes::Ready{"qwen3:4b", true}));
    other.shutdown();
    EXPECT_TRUE(manager.engineReachable());
    // A ready bring-up is not started over.
    EXPECT_EQ(other.bootstrap("other:1b", "", 0, {}),
              OllamaManager::Outcome(OllamaManager::Outcomes::Failed{"unexpected probe state"}));
    // Stops the server while its binary is still in place; the version folder is removed only
    // after this.
    manager.shutdown();
    EXPECT_FALSE(manager.engineReachable());
  }

  // The engine's removal takes its version folder and leaves the models.
  InstalledEngineRemoval::remove(appData(), "1.0", fs);
  EXPECT_FALSE(stdfs::exists(version));
  EXPECT_TRUE(stdfs::exists(appData() / "ollama-models/manifests"));
  ::unsetenv("FAKE_OLLAMA_DIGEST");
}

TEST_F(OllamaEngineInstallerTest, ADriftedPullFailsAndTheRetryStartsAgain) {
  release.serve(archive(goodTree(), false));
  release.archiveName = EngineInstallDecisions::legacyAssetFilename;
  release.serve(archive(goodTree(), false));
  OllamaEngineInstaller installer(release.manifest(), appData());
  const auto binary = installer.install({});
  const std::string host = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  ::setenv("FAKE_OLLAMA_DIGEST", "sha256:feed", 1);
  SystemCodeSigningVerifier verifier;
  OllamaManager::Config config;
  config.serving = std::make_shared<OllamaClient>(host);
  config.process = std::make_shared<SystemProcessSpawner>();
  config.fs = std::make_shared<SystemFileSystem>();
  config.bundledBinaryURL = [&] { return std::optional(binary); };
  config.ownedModelsDir = OllamaEngineLayout::modelsDir(appData());
  config.host = host;
  config.minimumVersion = "0.20.0";
  // Two steps up from the binary give the folder the seal belongs to: from 1.0/bin/ollama to
  // 1.0/bin, then to 1.0.
  config.verifyBeforeSpawn = [&](const stdfs::path& b) { return verifier.verify(b.parent_path().parent_path(), b); };
  OllamaManager manager(config);
  const auto outcome = manager.bootstrap("qwen3:4b", "sha256:catalog", 0, {});
  EXPECT_TRUE(std::holds_alternative<OllamaManager::Outcomes::Failed>(outcome));
  EXPECT_EQ(manager.lastVerdict(), DigestVerdict(DigestVerdicts::Drift{"sha256:feed"}));
  // The model that is not the catalog's is not left to count as installed.
  EXPECT_FALSE(stdfs::exists(appData() / "ollama-models/manifests/registry.ollama.ai/library/qwen3/4b"));
  // After a failure the bring-up can be run again.
  EXPECT_EQ(manager.bootstrap("qwen3:4b", "sha256:feed", 0, {}),
            OllamaManager::Outcome(OllamaManager::Outcomes::Ready{"qwen3:4b", true}));
  // The failed bootstrap left its server running, which is why the retry above reports a reused
  // one although it had to pull the model anew. It is stopped only here.
  manager.shutdown();
  ::unsetenv("FAKE_OLLAMA_DIGEST");
}

TEST_F(OllamaEngineInstallerTest, RefusalsLeaveNothingBehind) {
  // Built once and kept, because the size limit further down is worked out from its length.
  const auto good = archive(goodTree());
  struct Case {
    const char* what;
    std::vector<Entry> tree;
    Kind kind;
  };
  // An entry is a name, then its content or, for a link, its target, then type, mode and a mark
  // for hard links. The entry up points at its own folder and harms nothing alone; the next name
  // then goes through it. The last tree has nothing forbidden in it but lacks the server binary,
  // so it fails as an integrity error and not while unpacking.
  const std::vector<Case> hostile = {
      {"absolute name", {{"/tmp/korvex-escape", "x"}}, Kind::extract},
      {"climbing name", {{"bin/../../escape", "x"}}, Kind::extract},
      {"link out of the tree",
       {{"bin", "", AE_IFDIR}, {"bin/ollama", "../../../../etc/passwd", AE_IFLNK}},
       Kind::extract},
      {"absolute link", {{"lib", "/etc", AE_IFLNK}}, Kind::extract},
      {"link then write through it", {{"up", ".", AE_IFLNK}, {"up/x", "../../escape", AE_IFLNK}}, Kind::extract},
      {"hard link out", {{"bin/ollama", "../../outside", AE_IFREG, 0755, true}}, Kind::extract},
      {"fifo", {{"pipe", "", AE_IFIFO}}, Kind::extract},
      {"device", {{"dev", "", AE_IFCHR}}, Kind::extract},
      {"no server binary", {{"lib/ollama/libx.so", "x"}}, Kind::integrityFailed},
  };
  for (const auto& c : hostile) {
    // The manifest is taken anew after each archive is served. A pin that did not match would give
    // integrityFailed, as further down, so the extract results show that the archive was really
    // opened.
    release.serve(archive(c.tree));
    OllamaEngineInstaller installer(release.manifest(), appData());
    EXPECT_EQ(installFailure(installer), c.kind) << c.what;
    // A refusal must leave neither a temporary entry nor a version folder, or a later start could
    // take a half-unpacked engine for an installed one.
    EXPECT_TRUE(scratchEntries(appData() / "ollama-engine").empty()) << c.what;
    EXPECT_FALSE(stdfs::exists(appData() / "ollama-engine/1.0")) << c.what;
    EXPECT_FALSE(stdfs::exists(appData() / "escape")) << c.what;
    EXPECT_FALSE(stdfs::exists(appData().parent_path() / "outside")) << c.what;
  }

  release.serve(good);
  // Each of these manifests starts from a good one and spoils a single field, so the refusal can
  // be put down to that field.
  auto wrongPin = release.manifest();
  // Has the length and the letters of a real SHA-256 in hex, so it is refused for its value and
  // not for its form.
  wrongPin.sha256 = std::string(64, 'a');
  auto noPin = release.manifest();
  noPin.sha256.clear();
  auto wrongName = release.manifest();
  wrongName.urlTemplate = release.url("/v{version}/ollama-darwin.tgz");
  auto tooLarge = release.manifest();
  // Half the archive's real size, so the download runs into the limit. That counts as a network
  // failure and not as an integrity one.
  tooLarge.maxBytes = std::int64_t(good.size() / 2);
  // Used as a folder name this version would climb out of ollama-engine, so it has to be refused
  // before any path is built from it.
  auto badVersion = release.manifest("../1.0");
  auto missing = release.manifest();
  // The error page takes the place of the archive, and the failure is reported as one of
  // integrity, not of the network.
  missing.urlTemplate = release.url("/v{version}/gone/ollama-linux-amd64.tar.zst");
  struct MCase {
    const char* what;
    EngineManifest manifest;
    Kind kind;
  };
  for (const auto& c :
       {MCase{"wrong pin", wrongPin, Kind::integrityFailed}, MCase{"no pin", noPin, Kind::integrityFailed},
        MCase{"wrong archive name", wrongName, Kind::integrityFailed},
        MCase{"larger than the manifest allows", tooLarge, Kind::network},
        MCase{"version leaves the folder", badVersion, Kind::integrityFailed},
        MCase{"an error page instead", missing, Kind::integrityFailed}}) {
    OllamaEngineInstaller installer(c.manifest, appData());
    EXPECT_EQ(installFailure(installer), c.kind) << c.what;
    EXPECT_TRUE(scratchEntries(appData() / "ollama-engine").empty()) << c.what;
  }
  // The release's own list disagrees with the pin.
  release.sums = std::string(64, 'b') + " *ollama-linux-amd64.tar.zst\n";
  OllamaEngineInstaller listed(release.manifest(), appData());
  EXPECT_EQ(installFailure(listed), Kind::integrityFailed);
  // A release without a list is checked against the pin alone.
  release.sums.clear();
  OllamaEngineInstaller unlisted(release.manifest(), appData());
  EXPECT_NO_THROW(unlisted.install({}));
}

TEST_F(OllamaEngineInstallerTest, ReinstallSwapsTheVersionAndSweepsLeftovers) {
  release.serve(archive(goodTree()));
  // An older version is installed first to show that putting in 1.0 again leaves other versions
  // alone.
  OllamaEngineInstaller(release.manifest("0.9"), appData()).install({});
  OllamaEngineInstaller(release.manifest(), appData()).install({});
  const auto root = appData() / "ollama-engine";
  // One name for each kind of temporary entry an interrupted install may leave. All are made as
  // folders, the download as well, so the sweep has to cope with a folder that is not empty of
  // meaning by its name.
  for (const char* leftover : {".staging-1.0-x", ".incoming-1.0-y", ".old-1.0-z", ".download-w.part"})
    stdfs::create_directories(root / leftover);
  // A file no archive contains. Unpacking over the old folder would leave it there, so its absence
  // afterwards shows that the whole folder was exchanged.
  testing::writeFile(root / "1.0/marker", "old copy");
  OllamaEngineInstaller(release.manifest(), appData()).install({});
  EXPECT_FALSE(stdfs::exists(root / "1.0/marker"));
  EXPECT_TRUE(stdfs::exists(root / "0.9/bin/ollama"));
  EXPECT_TRUE(scratchEntries(root).empty());
}

TEST_F(OllamaEngineInstallerTest, TheSealRefusesAChangedBinaryAndForeignWritableFolders) {
  release.serve(archive(goodTree()));
  const auto binary = OllamaEngineInstaller(release.manifest(), appData()).install({});
  const auto version = appData() / "ollama-engine/1.0";
  SystemCodeSigningVerifier verifier;
  using namespace CodeSignVerdicts;

  ::chmod((version / "bin").c_str(), 0775);
  // Only the mode was changed. A folder its group may write to is refused although the contents
  // still match the seal.
  EXPECT_TRUE(std::holds_alternative<NotSealed>(verifier.verify(version, binary)));
  ::chmod((version / "bin").c_str(), 0755);
  ::chmod(binary.c_str(), 0757);
  // Mode 0757 gives write access to everybody else, which is refused on the binary just as on its
  // folder.
  EXPECT_TRUE(std::holds_alternative<NotSealed>(verifier.verify(version, binary)));
  ::chmod(binary.c_str(), 0755);
  // With both modes put back the same seal is accepted again, so modes are looked at on each check
  // and a refusal leaves no mark.
  EXPECT_EQ(verifier.verify(version, binary), CodeSignVerdict(Valid{}));

  // A manager refuses to start what fails the check, and says why.
  {
    std::string bytes = testing::readFile(binary);
    // Flips a single bit and keeps the length, so comparing sizes would not notice. The mode is
    // set again after the rewrite, so that the verdict is Mismatch and not NotSealed.
    bytes.back() ^= 1;
    testing::writeFile(binary, bytes);
    ::chmod(binary.c_str(), 0755);
  }
  EXPECT_TRUE(std::holds_alternative<Mismatch>(verifier.verify(version, binary)));
  auto spawner = std::make_shared<SystemProcessSpawner>();
  OllamaManager::Config config;
  const std::string host = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  config.serving = std::make_shared<OllamaClient>(host);
  config.process = spawner;
  config.fs = std::make_shared<SystemFileSystem>();
  config.bundledBinaryURL = [&] { return std::optional(binary); };
  config.ownedModelsDir = appData() / "ollama-models";
  config.host = host;
  config.minimumVersion = "0.20.0";
  config.verifyBeforeSpawn = [&](const stdfs::path& b) { return verifier.verify(version, b); };
  OllamaManager manager(config);
  EXPECT_EQ(
      manager.bootstrap("m", "", 0, {}),
      OllamaManager::Outcome(OllamaManager::Outcomes::Failed{"Ollama engine failed its on-spawn integrity check"}));
  EXPECT_TRUE(manager.lastSpawnIntegrityFailed());
  // The refusal holds for a plain start as well as for the full bring-up, and no server is left
  // that the manager would have to stop.
  EXPECT_FALSE(manager.ensureEngineRunning());
  EXPECT_FALSE(manager.ownsRunningServer());

  stdfs::remove(version / SystemCodeSigningVerifier::sealName);
  // The binary is still the changed one, yet the verdict is NoSeal: without a seal there is
  // nothing to compare against.
  EXPECT_EQ(verifier.verify(version, binary), CodeSignVerdict(NoSeal{}));
}

TEST(SystemProcessSpawnerTest, StderrLinesAndTheWholeGroupStops) {
  SystemProcessSpawner spawner(std::chrono::milliseconds(2000));
  std::mutex mutex;
  std::vector<std::string> lines;
  // The doubled backslash leaves the line break for the shell's printf to write. The b has no line
  // end after it and must still arrive as a line once the stream closes.
  const auto pid = spawner.spawn("/bin/sh", {"-c", "printf 'a\\nb' >&2"}, {}, [&](std::string line) {
    std::lock_guard guard(mutex);
    lines.push_back(std::move(line));
  });
  for (int i = 0; i < 600 && spawner.isRunning(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  spawner.terminate(pid);
  // Read without the mutex, which relies on no further line being delivered once terminate has
  // returned.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));

  // A child that ignores SIGTERM and leaves a grandchild: both are gone.
  testing::TempDir dir;
  // The shell ignores SIGTERM, and an ignored signal stays ignored in the programs it starts, so
  // sleep does not react to it either. Both end only if the spawner goes on to a signal that
  // cannot be ignored and sends it to the whole group.
  const auto pidFile = dir / "grandchild";
  const auto leader = spawner.spawn(
      "/bin/sh", {"-c", "trap '' TERM; sleep 600 & echo $! > " + pidFile.string() + "; wait"}, {}, {});
  for (int i = 0; i < 600 && !stdfs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string text;
  // The redirection creates the file before echo writes to it, so its existence is not enough.
  // Only the line end shows that the number is complete; a part of it could name some other
  // process.
  for (int i = 0; i < 600 && text.find('\n') == std::string::npos; ++i) {
    text = testing::readFile(pidFile);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const pid_t grandchild = std::stoi(text);
  spawner.terminate(leader);
  EXPECT_FALSE(spawner.isRunning(leader));
  bool gone = false;
  for (int i = 0; i < 600 && !gone; ++i) {
    // Signal 0 delivers nothing and only asks whether the pid exists. A killed process still
    // exists until its new parent has collected it, so the question is repeated for up to a
    // minute.
    gone = ::kill(grandchild, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone);
  spawner.terminate(12345678);  // unknown: nothing
}

}  // namespace
}  // namespace korvex
