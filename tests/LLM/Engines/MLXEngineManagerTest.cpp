// The managed engine's manager: against a recording spawner for the rules of
// a bring-up (no binary, a refused seal, busy ports, a failing or vanishing
// process, polls, coalescing, a shutdown that stops a bring-up, the version
// gate), and against the stand-in server started for real for the key, the
// progress lines and the stop.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

#include "LLM/Engines/MLXEngineManager.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// Starts no process. Each spawn records its arguments and environment and hands out a made-up pid,
// and the running set alone decides what isRunning answers. One mutex guards all of it, since
// several tests spawn from one thread while another asks for the count.
class RecordingSpawner : public ProcessSpawning {
 public:
  pid_t spawn(const stdfs::path&, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment, std::function<void(std::string)>) override {
    std::lock_guard guard(mutex);
    // Thrown before anything is recorded, so a failed spawn leaves the spawns, the environments
    // and the running set as they were.
    if (failSpawn) throw std::system_error(ENOENT, std::generic_category(), "no such program");
    spawns.push_back(arguments);
    environments.push_back(environment);
    const pid_t pid = next++;
    // With exitAtOnce the pid is handed out but never counted as running, which looks to the
    // manager like a process that died right after its start.
    if (!exitAtOnce) running.insert(pid);
    return pid;
  }
  void terminate(pid_t pid) override {
    std::lock_guard guard(mutex);
    // Counts engines stopped, not calls made: erase returns 0 for a pid that is unknown, already
    // stopped or gone by itself.
    if (running.erase(pid)) ++terminated;
  }
  bool isRunning(pid_t pid) override {
    std::lock_guard guard(mutex);
    return running.count(pid) > 0;
  }
  std::size_t spawnCount() {
    std::lock_guard guard(mutex);
    return spawns.size();
  }
  // Returns the value that follows a flag, or an empty string when the flag is missing or comes
  // last. The bound is written as i + 1 < size because size - 1 would wrap around on an empty
  // list. A spawn index that was not recorded throws from at().
  std::string argument(std::size_t spawn, const std::string& flag) {
    std::lock_guard guard(mutex);
    const auto& a = spawns.at(spawn);
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
      if (a[i] == flag) return a[i + 1];
    return "";
  }

  // Public because Rig's isReachable locks it to read the environments directly. It is not
  // recursive, so no method of this class may be called while it is held.
  std::mutex mutex;
  std::vector<std::vector<std::string>> spawns;
  std::vector<std::map<std::string, std::string>> environments;
  std::set<pid_t> running;
  pid_t next = 4000;
  bool failSpawn = false;
  bool exitAtOnce = false;
  int terminated = 0;
};

// The switches a test turns, read by the callbacks of config(). Those capture this, so a change
// made after the manager is built still takes effect, and the Rig has to be declared before the
// manager to outlive it. answers and probes are atomic because tests change or reach them while a
// bring-up polls on another thread; the plain fields are set between calls.
struct Rig {
  std::shared_ptr<RecordingSpawner> spawner = std::make_shared<RecordingSpawner>();
  std::atomic<bool> answers{false};
  std::atomic<int> probes{0};
  std::set<std::uint16_t> busy;
  bool installed = true;
  CodeSignVerdict verdict = CodeSignVerdicts::Valid{};
  std::optional<std::string> version;

  // The delay is 1 ms, so the default of 50 attempts gives up after roughly 50 ms, while the
  // 1'000'000 some tests pass keep a bring-up polling for more than a quarter of an hour.
  MLXEngineManager::Config config(int attempts = 50) {
    MLXEngineManager::Config c;
    c.process = spawner;
    c.physicalMemory = [] { return std::uint64_t(8) << 30; };
    // The path need not exist: the recording spawner ignores it and verifyBeforeSpawn answers from
    // the verdict field.
    c.installedBinaryURL = [this] {
      return installed ? std::optional<stdfs::path>("/engine/llama-server") : std::nullopt;
    };
    c.isReachable = [this](std::uint16_t port, const std::string& key) {
      // Counted ahead of the check, so refused probes are included in the totals the tests
      // compare.
      ++probes;
      // Only the key of the engine started last opens it.
      std::lock_guard guard(spawner->mutex);
      // The check for an empty list has to come before back(), which is undefined while nothing
      // has been spawned.
      return answers.load() && !spawner->environments.empty() &&
             spawner->environments.back().at(MLXEngineManager::apiKeyVariable) == key && port > 0;
    };
    c.versionString = [this] { return version; };
    c.isPortBusy = [this](std::uint16_t p) { return busy.count(p) > 0; };
    c.minimumVersion = "0.2";
    c.verifyBeforeSpawn = [this](const stdfs::path&) { return verdict; };
    c.pollAttempts = attempts;
    c.pollDelay = 1ms;
    return c;
  }
};

TEST(MLXEngineManagerTest, RefusalsLeaveNothingRunning) {
  {
    Rig rig;
    rig.installed = false;
    MLXEngineManager manager(rig.config());
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    // A missing binary must stay distinct from a refused seal, which fails the same way but sets
    // this mark.
    EXPECT_FALSE(manager.lastSpawnIntegrityFailed());
    EXPECT_EQ(rig.spawner->spawnCount(), 0u);
    EXPECT_EQ(MLXEngineManager::resolvedPortSnapshot(), std::nullopt);
  }
  {
    Rig rig;
    rig.verdict = CodeSignVerdicts::Mismatch{"0000"};
    MLXEngineManager manager(rig.config());
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    EXPECT_TRUE(manager.lastSpawnIntegrityFailed());
    EXPECT_EQ(rig.spawner->spawnCount(), 0u);
    // A later bring-up that goes through clears the mark.
    rig.verdict = CodeSignVerdicts::Valid{};
    rig.answers = true;
    EXPECT_TRUE(manager.ensureEngineRunning("m"));
    EXPECT_FALSE(manager.lastSpawnIntegrityFailed());
  }
  {
    Rig rig;
    // Both ends are included: eleven ports, the whole range the port choice searches, so no port
    // is left to hand to an engine.
    for (unsigned p = 11435; p <= 11445; ++p) rig.busy.insert(std::uint16_t(p));
    MLXEngineManager manager(rig.config());
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    EXPECT_EQ(rig.spawner->spawnCount(), 0u);
  }
  {
    Rig rig;
    // The spawner throws std::system_error here, and the manager has to turn it into a plain false
    // and keep no bound port.
    rig.spawner->failSpawn = true;
    MLXEngineManager manager(rig.config());
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    EXPECT_TRUE(rig.spawner->running.empty());
    EXPECT_EQ(manager.boundPort(), std::nullopt);
  }
}

TEST(MLXEngineManagerTest, SpawnPollAndReuse) {
  Rig rig;
  // With the first two ports of the range taken the choice falls on 11437, which must then appear
  // alike in the arguments, boundPort and the snapshot.
  rig.busy = {11435, 11436};
  // Being on from the start does not make the first call a reuse: isReachable also wants a
  // recorded spawn whose key matches, so an engine still has to be started.
  rig.answers = true;
  rig.version = "0.3";
  MLXEngineManager manager(rig.config());
  EXPECT_FALSE(manager.externalVersionOK()) << "nothing answers before a bring-up";
  ASSERT_TRUE(manager.ensureEngineRunning("org/model-GGUF"));
  ASSERT_EQ(rig.spawner->spawnCount(), 1u);
  EXPECT_EQ(rig.spawner->spawns[0],
            (std::vector<std::string>{"--host", "127.0.0.1", "--port", "11437", "--hf-repo", "org/model-GGUF"}));
  // The key travels in the environment. The exact argument list compared above has no place for
  // it, and a command line can commonly be read by other processes.
  const auto key = rig.spawner->environments[0].at(MLXEngineManager::apiKeyVariable);
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(manager.lastReused(), false);
  EXPECT_EQ(manager.boundPort(), 11437);
  EXPECT_EQ(MLXEngineManager::resolvedPortSnapshot(), 11437);
  EXPECT_EQ(MLXEngineManager::apiKeySnapshot(), key);
  // The version is asked for on each call and held against the minimum of 0.2: 0.3 passes, 0.1
  // does not, and neither does an engine that reports none.
  EXPECT_TRUE(manager.externalVersionOK());
  rig.version = "0.1";
  EXPECT_FALSE(manager.externalVersionOK());
  rig.version.reset();
  EXPECT_FALSE(manager.externalVersionOK());

  // The engine answers where it was bound, not at the preferred port: reused.
  EXPECT_TRUE(manager.ensureEngineRunning("another"));
  // Asking for another model does not replace an engine that answers. Changing the model takes a
  // shutdown first, as in the respawn test below.
  EXPECT_EQ(rig.spawner->spawnCount(), 1u);
  EXPECT_EQ(manager.lastReused(), true);
  EXPECT_EQ(MLXEngineManager::resolvedPortSnapshot(), 11437);

  manager.shutdown();
  EXPECT_EQ(rig.spawner->terminated, 1);
  EXPECT_EQ(MLXEngineManager::resolvedPortSnapshot(), std::nullopt);
  EXPECT_EQ(MLXEngineManager::apiKeySnapshot(), std::nullopt);
  EXPECT_EQ(manager.boundPort(), std::nullopt);
  // Each start has a key of its own.
  ASSERT_TRUE(manager.ensureEngineRunning("m"));
  EXPECT_NE(rig.spawner->environments[1].at(MLXEngineManager::apiKeyVariable), key);
}

TEST(MLXEngineManagerTest, ExitsTimeOutsAndASinglePoll) {
  {
    Rig rig;
    rig.spawner->exitAtOnce = true;
    MLXEngineManager manager(rig.config());
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    EXPECT_EQ(rig.spawner->spawnCount(), 2u) << "the call after an exit spawns again";
  }
  {
    Rig rig;
    MLXEngineManager manager(rig.config(3));
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    EXPECT_EQ(rig.spawner->terminated, 1) << "an engine that never answers is stopped";
    // One probe more than the 3 polls allowed. With 0 attempts below there is still 1, so the
    // extra probe does not depend on the poll count.
    EXPECT_EQ(rig.probes.load(), 4);
  }
  {
    Rig rig;
    MLXEngineManager manager(rig.config(0));
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    // Zero attempts still spawn the engine; only the waiting for an answer is dropped.
    EXPECT_EQ(rig.spawner->spawnCount(), 1u);
    EXPECT_EQ(rig.probes.load(), 1);
  }
  {
    // A spawned engine that exits while nobody polls: the next call finds it
    // gone, the one after starts a new one.
    Rig rig;
    rig.answers = true;
    MLXEngineManager manager(rig.config());
    ASSERT_TRUE(manager.ensureEngineRunning("m"));
    // Has to be turned off by hand along with the running set, because isReachable looks only at
    // the last key and would go on answering for a process that is gone.
    rig.answers = false;
    rig.spawner->running.clear();
    EXPECT_FALSE(manager.ensureEngineRunning("m"));
    rig.answers = true;
    EXPECT_TRUE(manager.ensureEngineRunning("m"));
    EXPECT_EQ(rig.spawner->spawnCount(), 2u);
  }
}

// Waits for a condition, failing after a generous limit.
template <class F>
bool eventually(F f) {
  // At least 60 seconds in all, 6000 rounds of 10 ms. The condition is tried before the first
  // sleep, so one that already holds costs nothing.
  for (int i = 0; i < 6000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(MLXEngineManagerTest, OverlappingCallsShareOneBringUp) {
  Rig rig;
  MLXEngineManager manager(rig.config(1'000'000));
  std::atomic<int> trues{0};
  // A true result adds 1 and a false one 0. The jthread joins when it goes out of scope, also when
  // an ASSERT leaves the test early, and being declared after rig and manager it ends before they
  // do.
  std::jthread first([&] { trues += manager.ensureEngineRunning("first"); });
  // Without this wait the second call could get in first and the model compared at the end would
  // be a matter of luck.
  ASSERT_TRUE(eventually([&] { return rig.spawner->spawnCount() == 1; }));
  std::jthread second([&] { trues += manager.ensureEngineRunning("second"); });
  // The second call may by now have joined the bring-up or may arrive after it is ready. Either
  // way both calls return true and one spawn is recorded.
  rig.answers = true;
  first.join();
  second.join();
  EXPECT_EQ(trues.load(), 2);
  EXPECT_EQ(rig.spawner->spawnCount(), 1u);
  EXPECT_EQ(rig.spawner->argument(0, "--hf-repo"), "first");
  EXPECT_EQ(manager.spawnedModel(), "first");
}

TEST(MLXEngineManagerTest, ShutdownStopsABringUpAndARespawnWaitsForIt) {
  Rig rig;
  MLXEngineManager manager(rig.config(1'000'000));
  // result starts as true so that the false expected later must have been written by the thread.
  // It is stored before done, so whoever sees done also sees the final result.
  std::atomic<bool> done{false}, result{true};
  std::jthread bringUp([&] {
    result = manager.ensureEngineRunning("old");
    done = true;
  });
  ASSERT_TRUE(eventually([&] { return rig.spawner->spawnCount() == 1; }));
  // Comes before answers is turned on; the other way round the old bring-up could still end in
  // success.
  manager.shutdown();
  // The respawn with another model: it must not join the stopped bring-up.
  rig.answers = true;
  EXPECT_TRUE(manager.ensureEngineRunning("new"));
  ASSERT_TRUE(eventually([&] { return done.load(); })) << "the stopped bring-up never ended";
  EXPECT_FALSE(result.load());
  EXPECT_EQ(rig.spawner->spawnCount(), 2u);
  EXPECT_EQ(rig.spawner->argument(1, "--hf-repo"), "new");
  // Only the old engine was stopped; the new one is still running at this point.
  EXPECT_EQ(rig.spawner->terminated, 1);
  EXPECT_EQ(manager.spawnedModel(), "new");
}

TEST(MLXEngineManagerTest, MemoryPreflightUsesTheGivenMemory) {
  Rig rig;
  auto config = rig.config();
  // The largest unsigned value does not fit a signed 64-bit number. Converted plainly it would
  // become -1 and no model would seem to fit, yet here one of 2^62 bytes must.
  config.physicalMemory = [] { return ~std::uint64_t(0); };
  MLXEngineManager huge(config);
  EXPECT_EQ(huge.ramPreflight(std::int64_t(1) << 62), MLXRAMPreflight(MLXRAMPreflights::Fits{}));
  MLXEngineManager small(rig.config());
  // One byte over 8 GiB is enough to change the answer, which carries the needed size first and
  // the available size second.
  EXPECT_EQ(small.ramPreflight((std::int64_t(8) << 30) + 1),
            MLXRAMPreflight(MLXRAMPreflights::MayBeSlow{(std::int64_t(8) << 30) + 1, std::int64_t(8) << 30}));
}

TEST(MLXEngineManagerTest, TheStandInEngineTakesOnlyItsKey) {
  const std::uint16_t port = std::uint16_t(testing::freeLoopbackPort());
  auto spawner = std::make_shared<SystemProcessSpawner>();
  // The progress handler refers to this mutex and the list, so both stand before the manager and
  // are destroyed after it.
  std::mutex lock;
  std::vector<double> fractions;
  MLXEngineManager::Config c;
  c.process = spawner;
  c.installedBinaryURL = [] { return std::optional<stdfs::path>(KORVEX_FAKE_LLAMA_SERVER); };
  c.port = port;
  c.isReachable = [](std::uint16_t p, const std::string& key) { return MLXEngineManager::probe(p, key, 5s); };
  c.isPortBusy = MLXEngineManager::loopbackPortBusy;
  c.verifyBeforeSpawn = [](const stdfs::path&) { return CodeSignVerdict(CodeSignVerdicts::Valid{}); };
  // 2400 polls 25 ms apart allow a real process at least a minute to start.
  c.pollAttempts = 2400;
  c.pollDelay = 25ms;
  c.environment = {{"FAKE_LLAMA_DOWNLOAD_STEPS", "4"}};
  MLXEngineManager manager(c);
  manager.setModelDownloadProgressHandler([&](double f) {
    std::lock_guard guard(lock);
    fractions.push_back(f);
  });
  ASSERT_TRUE(manager.ensureEngineRunning("org/tiny-GGUF"));
  // Read back and not taken from port, since the manager moves to another port if the preferred
  // one is taken in the meantime.
  const auto bound = MLXEngineManager::resolvedPortSnapshot();
  ASSERT_TRUE(bound);
  const auto key = MLXEngineManager::apiKeySnapshot();
  ASSERT_TRUE(key);
  EXPECT_TRUE(MLXEngineManager::probe(*bound, *key, 5s));
  EXPECT_FALSE(MLXEngineManager::probe(*bound, "", 5s)) << "another process without the key";
  EXPECT_FALSE(MLXEngineManager::probe(*bound, "korvex-ml", 5s));
  // The port is still held, so the two refusals above come from the wrong keys and not from a
  // server that has gone away.
  EXPECT_TRUE(MLXEngineManager::loopbackPortBusy(*bound));
  {
    std::lock_guard guard(lock);
    // Four download steps give quarters, which a double holds exactly, so the lists can be
    // compared with plain equality.
    EXPECT_EQ(fractions, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  }
  manager.shutdown();
  EXPECT_TRUE(eventually([&] { return !MLXEngineManager::loopbackPortBusy(*bound); }));
}

}  // namespace
}  // namespace korvex
