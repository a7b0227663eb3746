#pragma once
// The application side of the managed inference engine: installing it when
// needed and starting it with a model for the settings window, making it the
// active connection, bringing it up at launch, restarting it when only its
// model changes, stopping it when another provider takes over, and at quit.
// Engine and network work runs off the main thread; every published value
// changes on it, and `onChange` is told.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "LLM/Engines/MLXEngineInstaller.hpp"
#include "LLM/Engines/MLXEngineManager.hpp"
#include "LLM/Route/CatalogFailureKind.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

// Where the installed engine binary is, answered under a lock and repointed
// after an install.
class MLXBinaryBox {
 public:
  using Resolve = std::function<std::optional<std::filesystem::path>()>;
  explicit MLXBinaryBox(Resolve resolve) : resolve_(std::move(resolve)) {}
  // The binary of the manifest's version in the data folder, when it is there.
  static std::shared_ptr<MLXBinaryBox> forDataFolder(const std::filesystem::path& appData, EngineManifest engine);
  std::optional<std::filesystem::path> executable() const;
  void repoint(const std::filesystem::path& binary);

 private:
  mutable std::mutex lock_;
  Resolve resolve_;
};

class ManagedEngine {
 public:
  using Done = std::function<void()>;
  struct Services {
    ConfigurationManager& configuration;
    AppDefaults& defaults;
    MainQueue& mainQueue;
    std::filesystem::path appData;
    std::shared_ptr<ProcessSpawning> process;
    // Applies a whole configuration (the settings applier's).
    std::function<void(Configuration)> updateSettings;
    // The live route's managed-engine port, and a rebuild of the route from
    // the shared configuration (a failure reported as unavailable).
    std::function<std::optional<std::uint16_t>()> routeEnginePort;
    std::function<void()> rebuildRoute;
    // The route fails closed with the error and the notice shows it.
    std::function<void(std::exception_ptr)> failRoute;
    std::function<void()> openAISetup;
    // Blocking; run off the main thread.
    std::function<bool()> networkReachable;
    std::function<std::int64_t()> availableMemory = MLXRAMPreflightRule::availableMemoryBytes;
    std::function<EngineManifest()> manifest = RecommendedMLXEngine::effective;
    // Built for the install; tests pass substitutes.
    std::function<EngineInstallSeams()> installSeams = [] { return EngineInstallSeams(); };
    // The manager's; unset: the system's (see `systemManager`).
    std::shared_ptr<MLXEngineManager> manager;
  };

  static constexpr const char* firstRunPhase = "Downloading model (first run, this can take a few minutes)\u2026";
  static constexpr const char* downloadingPhase = "Downloading model\u2026";
  static constexpr const char* loadingPhase = "Loading model\u2026";
  // The model when the catalog offers none for this computer.
  static constexpr const char* fallbackModel = "Qwen/Qwen3-4B-GGUF:Q4_K_M";

  explicit ManagedEngine(Services services);
  ~ManagedEngine();  // stops a bring-up and the engine this program started
  ManagedEngine(const ManagedEngine&) = delete;
  ManagedEngine& operator=(const ManagedEngine&) = delete;

  // The engine as the program runs it: the installed binary of the
  // manifest's version, a per-start key, the models under "mlx-models".
  static std::shared_ptr<MLXEngineManager> systemManager(const std::filesystem::path& appData,
                                                         std::shared_ptr<ProcessSpawning> process,
                                                         std::shared_ptr<const MLXBinaryBox> box,
                                                         const EngineManifest& engine);

  // --- published
  bool isInstallingMLXEngine() const { return installing_; }
  std::optional<double> mlxBootstrapProgress() const { return progress_; }
  const std::optional<std::string>& mlxSetupPhase() const { return phase_; }
  std::optional<CatalogFailureKind> mlxEngineInstallFailureKind() const { return failureKind_; }
  void clearMLXEngineInstallFailureKind();
  // Why the last start was refused for memory, shown with the failure.
  const std::optional<std::string>& mlxPreflightRefusal() const { return preflightRefusal_; }
  bool pendingCloudKeyOffRamp() const { return pendingCloudKeyOffRamp_; }
  bool mlxAvailable() const { return available_; }
  bool mlxSetupNeeded() const { return setupNeeded_; }
  // The set-up nudge was followed.
  void clearSetupNeeded();
  bool respawning() const { return respawnGeneration_ != respawnEnded_; }
  std::function<void()> onChange;

  // --- operations on the main thread; `then` runs there
  // Installs when needed and starts the engine; the port, or nothing.
  void installMLXEngineThenSpawn(std::function<void(std::optional<std::uint16_t>)> then);
  void switchToMLX(std::uint16_t port, const std::string& model);
  void ensureMLXEngineRunningOnLaunch(Done done = {});
  void repairMLXStack(std::optional<std::uint16_t> enginePort);
  // The settings applier's: the model changed while the engine stays the
  // provider (a restart), or another provider took over (a stop).
  // `ended` is told, with whether the restart failed, when the latest one ends.
  void respawnMLXForModelChange(const std::string& model, std::function<void(bool failed)> ended = {});
  void leaveMLX();

  MLXEngineManager& manager() { return *manager_; }
  MLXBinaryBox& binaryBox() { return *box_; }

 private:
  struct StartResult {
    std::optional<std::uint16_t> port;
    bool integrityFailed = false;
    bool online = true;
  };
  template <class R>
  void offMain(std::function<R(std::stop_token)> work, std::function<void(R)> then);
  void post(std::function<void()> work);
  std::string chooseModel() const;
  enum class RespawnOutcome { applied, superseded, failed };
  RespawnOutcome performMLXRespawn(const std::string& model, bool started, bool integrityFailed, bool online);
  void setFailureFromStart(const StartResult& result);
  void publish();

  Services s_;
  std::shared_ptr<MLXBinaryBox> box_;
  std::shared_ptr<MLXEngineManager> manager_;
  bool installing_ = false;
  std::optional<double> progress_;
  std::optional<std::string> phase_;
  std::optional<CatalogFailureKind> failureKind_;
  std::optional<std::string> preflightRefusal_;
  bool pendingCloudKeyOffRamp_ = false;
  bool available_ = false;
  bool setupNeeded_ = false;
  std::uint64_t respawnGeneration_ = 0;
  std::uint64_t respawnEnded_ = 0;
  // Restarts run one after the other, in the order asked for.
  struct RespawnLine {
    std::mutex lock;
    std::condition_variable_any turn;
    std::uint64_t served = 0;
    std::atomic<std::uint64_t> latest{0};
  };
  std::shared_ptr<RespawnLine> respawnLine_ = std::make_shared<RespawnLine>();
  int loggedPercent_ = -1;
  std::stop_source stop_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  struct Relay {
    std::atomic<MainQueue*> queue;
    std::atomic<int> posting{0};
    std::atomic<int> working{0};
  };
  std::shared_ptr<Relay> relay_;
};

}  // namespace korvex
