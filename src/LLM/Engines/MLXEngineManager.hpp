#pragma once
// Brings the managed inference engine up and stops it: reuses an engine of
// this program that already answers, or checks the installed binary's seal,
// picks a free loopback port, starts it as a child of its own process group
// with a key of its own for this start, and polls until it answers. One
// bring-up runs at a time and concurrent callers share its result; a
// shutdown stops a bring-up under way, so a respawn never joins an old one.
//
// Blocking operations for worker threads; one lock keeps the state whole and
// is never held across a probe or a pause. The port and key the model route
// uses live in a process-wide snapshot read without waiting.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "LLM/Engines/EngineFileSystem.hpp"
#include "LLM/Engines/EngineSeams.hpp"
#include "LLM/Engines/MLXEngineRules.hpp"
#include "LLM/Engines/OllamaManager.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"

namespace korvex {

class MLXEngineManager {
 public:
  struct Config {
    std::shared_ptr<ProcessSpawning> process;
    std::function<std::uint64_t()> physicalMemory;
    std::function<std::optional<std::filesystem::path>()> installedBinaryURL;
    // Tried first; a reused engine is looked for here until one was bound.
    std::uint16_t port = MLXPort::defaultPort;
    // Whether this program's engine answers at the port with the key.
    std::function<bool(std::uint16_t port, const std::string& apiKey)> isReachable;
    std::function<std::optional<std::string>()> versionString;
    std::function<bool(std::uint16_t)> isPortBusy;
    std::string minimumVersion;
    std::function<CodeSignVerdict(const std::filesystem::path&)> verifyBeforeSpawn;
    int pollAttempts = 2400;
    std::chrono::milliseconds pollDelay{250};
    // Added to the engine's environment (its model cache, say).
    std::map<std::string, std::string> environment;
  };

  // The environment variable that carries the per-start key.
  static constexpr const char* apiKeyVariable = "LLAMA_API_KEY";

  explicit MLXEngineManager(Config config);
  ~MLXEngineManager();  // stops the engine it started
  MLXEngineManager(const MLXEngineManager&) = delete;
  MLXEngineManager& operator=(const MLXEngineManager&) = delete;

  // Called on the engine's error-output reader thread.
  void setModelDownloadProgressHandler(std::function<void(double)> handler);

  // True when an engine answers; the snapshot then holds its port and key.
  bool ensureEngineRunning(const std::string& model);
  bool externalVersionOK();
  bool engineReachable();
  MLXRAMPreflight ramPreflight(std::int64_t modelMinRAMBytes) const;
  // Stops a bring-up under way and the engine this manager started; a
  // reused engine it did not start is left alone.
  void shutdown();
  // Blocks until no bring-up runs.
  void waitUntilIdle();

  std::optional<bool> lastReused() const;
  bool lastSpawnIntegrityFailed() const;
  std::optional<std::uint16_t> boundPort() const;
  // The model the running engine was started with, when this manager started it.
  std::optional<std::string> spawnedModel() const;

  // The port and key at which the managed engine answers, or nothing.
  static std::optional<std::uint16_t> resolvedPortSnapshot();
  static std::optional<std::string> apiKeySnapshot();

  static std::optional<std::filesystem::path> installedEngineURL(const std::filesystem::path& appData,
                                                                 const EngineManifest& engine, const FileSysteming& fs);
  // Lists the models at http://127.0.0.1:<port>/v1 with the key: true when
  // the listing succeeds and names this program's engine among the owners.
  static bool probe(std::uint16_t port, const std::string& apiKey, std::chrono::milliseconds timeout);
  // Whether something listens on 127.0.0.1 at the port: a bind there fails.
  static bool loopbackPortBusy(std::uint16_t port);

 private:
  struct InFlight {
    std::shared_future<bool> result;
    std::stop_source stop;
  };
  bool bringUp(const std::string& model, std::stop_token stop);
  bool reachable(std::uint16_t port, const std::string& key);
  void answered(std::uint16_t port, const std::string& key, bool spawned);
  static void publish(std::optional<std::uint16_t> port, std::optional<std::string> key);

  Config c_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::shared_ptr<InFlight> inFlight_;
  std::optional<pid_t> spawnedPID_;
  std::uint16_t spawnedPort_ = 0;
  std::string spawnedKey_;
  std::optional<std::string> spawnedModel_;
  std::optional<std::uint16_t> boundPort_;
  // The port and key of an engine that last answered, for the reuse probe.
  std::optional<std::uint16_t> answeredPort_;
  std::string answeredKey_;
  std::optional<bool> lastReused_;
  bool lastSpawnIntegrityFailed_ = false;
  std::shared_ptr<struct MLXProgressSlot> progress_;
};

}  // namespace korvex
