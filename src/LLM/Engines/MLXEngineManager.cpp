/*
 * Starts the managed inference server on a loopback port, waits until it answers with the key it
 * was given, and stops it again. ensureEngineRunning lets one bring-up run at a time and shares
 * its result with callers that arrive meanwhile. mutex_ guards the manager's fields and is
 * released around probes, spawning and termination, which can take long. The port and key of an
 * engine that answered are also published to a process-wide snapshot, which is cleared when a
 * bring-up fails or the engine is shut down.
 */
#include "LLM/Engines/MLXEngineManager.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <system_error>

#include "LLM/Clients/ModelHttp.hpp"
#include "LLM/Engines/MLXEngineInstaller.hpp"
#include "LLM/Engines/OllamaEngineInstaller.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/Json.hpp"
#include "Platform/Log.hpp"

namespace korvex {

namespace {

// Shared by all managers in the process, so the latest publish wins. It has its own lock and can
// be read without a manager at hand.
struct Snapshot {
  std::mutex lock;
  std::optional<std::uint16_t> port;
  std::optional<std::string> key;
};

Snapshot& snapshot() {
  static Snapshot s;
  return s;
}

}  // namespace

// Held by shared pointer, because the output callback of a running engine keeps using it
// independently of the manager.
struct MLXProgressSlot {
  std::mutex lock;
  std::function<void(double)> handler;
};

// Fills in optional hooks so they can be called without a test. The defaults are not neutral
// everywhere: with no versionString, externalVersionOK answers false.
MLXEngineManager::MLXEngineManager(Config config) : c_(std::move(config)) {
  if (!c_.isPortBusy) c_.isPortBusy = [](std::uint16_t) { return false; };
  if (!c_.versionString) c_.versionString = [] { return std::optional<std::string>(); };
  if (!c_.physicalMemory) c_.physicalMemory = [] { return std::uint64_t(physicalMemoryBytes()); };
}

MLXEngineManager::~MLXEngineManager() {
  // The stop request makes a running bring-up leave its polling; the wait after it keeps the
  // members alive until that bring-up has stopped using them.
  shutdown();
  waitUntilIdle();
}

void MLXEngineManager::setModelDownloadProgressHandler(std::function<void(double)> handler) {
  std::lock_guard guard(mutex_);
  // The slot is created once and then kept, so a handler set later also reaches an engine that was
  // spawned with this slot.
  if (!progress_) progress_ = std::make_shared<MLXProgressSlot>();
  std::lock_guard slot(progress_->lock);
  progress_->handler = std::move(handler);
}

void MLXEngineManager::publish(std::optional<std::uint16_t> port, std::optional<std::string> key) {
  auto& s = snapshot();
  std::lock_guard guard(s.lock);
  s.port = port;
  // A key is never published without a port.
  s.key = port ? std::move(key) : std::nullopt;
}

std::optional<std::uint16_t> MLXEngineManager::resolvedPortSnapshot() {
  auto& s = snapshot();
  std::lock_guard guard(s.lock);
  return s.port;
}

std::optional<std::string> MLXEngineManager::apiKeySnapshot() {
  auto& s = snapshot();
  std::lock_guard guard(s.lock);
  return s.key;
}

bool MLXEngineManager::ensureEngineRunning(const std::string& model) {
  std::unique_lock lock(mutex_);
  // A bring-up that a shutdown stopped is let finish, never joined: the
  // caller wants an engine for its own model.
  idle_.wait(lock, [&] { return !inFlight_ || !inFlight_->stop.stop_requested(); });
  if (inFlight_) {
    // Copies the shared future before unlocking, since the starter resets inFlight_ when it is
    // done. The wait itself must happen unlocked, because bringUp needs mutex_.
    auto result = inFlight_->result;
    lock.unlock();
    return result.get();
  }
  auto flight = std::make_shared<InFlight>();
  std::promise<bool> promise;
  flight->result = promise.get_future().share();
  inFlight_ = flight;
  // bringUp and shutdown lock mutex_ themselves, so holding it here would deadlock.
  lock.unlock();
  bool ok = false;
  try {
    ok = bringUp(model, flight->stop.get_token());
  } catch (const std::exception& error) {
    Log("engines").error(std::string("The managed engine's bring-up failed: ") + error.what());
  }
  // An exception above leaves ok at false, so callers waiting on the future get an answer in that
  // case too.
  promise.set_value(ok);
  lock.lock();
  if (inFlight_ == flight) inFlight_.reset();
  idle_.notify_all();
  return ok;
}

void MLXEngineManager::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !inFlight_; });
}

// A missing probe or one that throws counts as unreachable. Call it without mutex_, as a probe may
// last for its whole timeout.
bool MLXEngineManager::reachable(std::uint16_t port, const std::string& key) {
  try {
    return c_.isReachable && c_.isReachable(port, key);
  } catch (...) {
    return false;
  }
}

// `spawned` is false when a known engine answered again, and boundPort_ then keeps its value.
void MLXEngineManager::answered(std::uint16_t port, const std::string& key, bool spawned) {
  {
    std::lock_guard guard(mutex_);
    if (spawned) boundPort_ = port;
    answeredPort_ = port;
    answeredKey_ = key;
  }
  publish(port, key);
}

// Tries the engine that answered last, then an already recorded process, and spawns a new one only
// when neither exists. Must be called without mutex_, which it takes in short sections.
bool MLXEngineManager::bringUp(const std::string& model, std::stop_token stop) {
  std::optional<std::uint16_t> knownPort;
  std::string knownKey;
  {
    std::lock_guard guard(mutex_);
    knownPort = answeredPort_;
    knownKey = answeredKey_;
  }
  // Only an engine that takes a key this manager gave it is this program's:
  // one left by an earlier run has a key nobody knows any more.
  if (knownPort && !knownKey.empty() && reachable(*knownPort, knownKey)) {
    {
      std::lock_guard guard(mutex_);
      lastReused_ = true;
      lastSpawnIntegrityFailed_ = false;
    }
    answered(*knownPort, knownKey, false);
    return true;
  }
  {
    std::lock_guard guard(mutex_);
    lastReused_ = false;
  }
  const auto binary = c_.installedBinaryURL ? c_.installedBinaryURL() : std::nullopt;
  if (!binary) {
    publish(std::nullopt, std::nullopt);
    return false;
  }
  // Without a verifier nothing is accepted, so a manager set up without one does not spawn.
  const bool accepted = c_.verifyBeforeSpawn && accepts(c_.verifyBeforeSpawn(*binary));
  {
    std::lock_guard guard(mutex_);
    lastSpawnIntegrityFailed_ = !accepted;
  }
  if (!accepted) {
    publish(std::nullopt, std::nullopt);
    return false;
  }

  std::uint16_t port = 0;
  std::string key;
  bool recorded = false;
  {
    std::lock_guard guard(mutex_);
    // An engine spawned earlier may be recorded and yet not answer at the moment. Its port and key
    // are used again so that no second process starts beside it; if it has died, the polling below
    // notices and clears the record.
    if (spawnedPID_) {
      recorded = true;
      port = spawnedPort_;
      key = spawnedKey_;
    }
  }
  if (!recorded) {
    const auto chosen = MLXPort::choose(c_.port, c_.isPortBusy);
    if (!chosen) {
      publish(std::nullopt, std::nullopt);
      return false;
    }
    port = *chosen;
    // 32 random bytes make 64 hex digits. The key travels in the environment and not in the
    // arguments, because Linux by default shows command lines to other users.
    key = crypto::hexEncode(crypto::randomBytes(32));
    auto environment = c_.environment;
    environment[apiKeyVariable] = key;
    std::function<void(std::string)> onLine;
    std::shared_ptr<MLXProgressSlot> slot;
    {
      std::lock_guard guard(mutex_);
      slot = progress_;
    }
    if (slot) {
      onLine = [slot](const std::string& line) {
        const auto fraction = MLXEngineProgress::downloadFraction(line);
        if (!fraction) return;
        std::function<void(double)> handler;
        {
          std::lock_guard guard(slot->lock);
          // Copied out so that the handler runs unlocked and may itself set a new handler without
          // a deadlock.
          handler = slot->handler;
        }
        if (handler) handler(*fraction);
      };
    }
    pid_t pid = 0;
    try {
      pid = c_.process->spawn(*binary, {"--host", "127.0.0.1", "--port", std::to_string(port), "--hf-repo", model},
                              environment, std::move(onLine));
    } catch (const std::exception& error) {
      Log("engines").error(std::string("The managed engine did not start: ") + error.what());
      publish(std::nullopt, std::nullopt);
      return false;
    }
    std::lock_guard guard(mutex_);
    // Recorded before the first probe, so that a shutdown during the polling finds the process to
    // terminate.
    spawnedPID_ = pid;
    spawnedPort_ = port;
    spawnedKey_ = key;
    spawnedModel_ = model;
  }

  // Takes mutex_, so it must be called without it. After a shutdown has cleared the record it
  // answers false, and the stop request ends the loop instead.
  const auto gone = [&] {
    std::lock_guard guard(mutex_);
    return spawnedPID_ && !c_.process->isRunning(*spawnedPID_);
  };
  for (int attempt = 0; attempt < c_.pollAttempts; ++attempt) {
    if (stop.stop_requested()) {
      // A shutdown that came while the process was being spawned found no pid to terminate. This
      // second call ends the process recorded since.
      shutdown();
      return false;
    }
    if (reachable(port, key)) {
      answered(port, key, true);
      return true;
    }
    if (gone()) {
      shutdown();
      return false;
    }
    std::unique_lock lock(mutex_);
    // The predicate is always false, so only the delay or a stop request ends the wait.
    wake_.wait_for(lock, stop, c_.pollDelay, [] { return false; });
  }
  // One last probe after the final delay: with 3 attempts an engine is asked up to 4 times, and
  // with 0 attempts still once.
  if (!stop.stop_requested() && reachable(port, key)) {
    answered(port, key, true);
    return true;
  }
  shutdown();
  return false;
}

bool MLXEngineManager::externalVersionOK() {
  std::optional<std::uint16_t> port;
  std::string key;
  {
    std::lock_guard guard(mutex_);
    port = answeredPort_;
    key = answeredKey_;
  }
  if (!port || !reachable(*port, key)) return false;
  // Asked only after the engine answered with its key; an unknown version fails the gate.
  const auto version = c_.versionString();
  return version && OllamaLifecycle::versionGate(*version, c_.minimumVersion);
}

bool MLXEngineManager::engineReachable() {
  std::optional<std::uint16_t> port;
  std::string key;
  {
    std::lock_guard guard(mutex_);
    port = answeredPort_;
    key = answeredKey_;
  }
  return port && reachable(*port, key);
}

MLXRAMPreflight MLXEngineManager::ramPreflight(std::int64_t modelMinRAMBytes) const {
  const std::uint64_t memory = c_.physicalMemory();
  // Clamps before the conversion, since a larger unsigned value would turn negative as a signed
  // one and look like no memory at all.
  const auto have = memory > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                        ? std::numeric_limits<std::int64_t>::max()
                        : std::int64_t(memory);
  return MLXRAMPreflightRule::decide(modelMinRAMBytes, have);
}

// Takes the pid and clears the record under one lock, so of two shutdowns at once only one
// terminates the process. It does not wait for a running bring-up; waitUntilIdle does that.
void MLXEngineManager::shutdown() {
  std::optional<pid_t> pid;
  {
    std::lock_guard guard(mutex_);
    if (inFlight_) inFlight_->stop.request_stop();
    pid = spawnedPID_;
    spawnedPID_.reset();
    spawnedKey_.clear();
    spawnedModel_.reset();
    boundPort_.reset();
    answeredPort_.reset();
    answeredKey_.clear();
  }
  wake_.notify_all();
  if (pid && c_.process->isRunning(*pid)) c_.process->terminate(*pid);
  publish(std::nullopt, std::nullopt);
}

std::optional<bool> MLXEngineManager::lastReused() const {
  std::lock_guard guard(mutex_);
  return lastReused_;
}

bool MLXEngineManager::lastSpawnIntegrityFailed() const {
  std::lock_guard guard(mutex_);
  return lastSpawnIntegrityFailed_;
}

std::optional<std::uint16_t> MLXEngineManager::boundPort() const {
  std::lock_guard guard(mutex_);
  return boundPort_;
}

std::optional<std::string> MLXEngineManager::spawnedModel() const {
  std::lock_guard guard(mutex_);
  return spawnedModel_;
}

std::optional<std::filesystem::path> MLXEngineManager::installedEngineURL(const std::filesystem::path& appData,
                                                                          const EngineManifest& engine,
                                                                          const FileSysteming& fs) {
  // The version becomes a folder name, so it is checked before the path is built. This tells only
  // that the binary exists; its seal is not looked at here.
  if (!OllamaEngineLayout::safeVersion(engine.version)) return std::nullopt;
  auto path = MLXEngineLayout::binaryIn(MLXEngineLayout::versionFolder(appData, engine.version), engine);
  if (!path || !fs.fileExists(*path)) return std::nullopt;
  return path;
}

bool MLXEngineManager::probe(std::uint16_t port, const std::string& apiKey, std::chrono::milliseconds timeout) {
  try {
    http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/models";
    request.timeout = timeout;
    if (!apiKey.empty()) request.headers.push_back({"Authorization", "Bearer " + apiKey});
    const auto answer = ModelHttp::fetchWhole(request);
    // An open port is not enough: the answer must be a 200 whose model list names owners that
    // MLXEngineIdentity recognises. Entries that are no objects or have no owner are passed over,
    // and any exception means no.
    if (answer.status != 200) return false;
    const auto document = json::parse(answer.body, {std::size_t(4) << 20, 16});
    const auto data = document.find("data");
    if (data == document.end() || !data->is_array()) return false;
    std::vector<std::string> owners;
    for (const auto& model : *data)
      if (model.is_object())
        if (auto owner = json::lenientString(model, "owned_by")) owners.push_back(*owner);
    return MLXEngineIdentity::identifies(owners);
  } catch (...) {
    return false;
  }
}

bool MLXEngineManager::loopbackPortBusy(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Without a socket the question cannot be answered, so the port counts as taken.
  if (fd < 0) return true;
  // A port held only by closed connections (TIME_WAIT) is free for a server.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Any bind failure counts as busy, including a port this user may not use. The socket is closed
  // right after, so the answer describes this moment and reserves nothing.
  const bool busy = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
  ::close(fd);
  return busy;
}

}  // namespace korvex
