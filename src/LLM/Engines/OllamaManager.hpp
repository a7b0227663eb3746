#pragma once
// Brings the local model server up: reuses one that already answers at the
// program's own address (the user's own, or a system service, which is never
// stopped), or starts the installed binary as a child of its own process
// group, then makes sure the chat model is there (pulling it with progress),
// checks a pulled model's digest, and stops the server it started at quit.
// Blocking operations for a worker thread; one lock keeps the state whole,
// never held across a wait on the server.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/EngineFileSystem.hpp"
#include "LLM/Engines/EngineSeams.hpp"
#include "LLM/Engines/OllamaBootstrap.hpp"

namespace korvex {

class ProcessSpawning {
 public:
  virtual ~ProcessSpawning() = default;
  // The environment entries are added to (or replace) the program's own.
  // With `onStderrLine`, standard error is read line by line on a thread of
  // its own. Throws std::system_error when the program cannot start.
  virtual pid_t spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      std::function<void(std::string)> onStderrLine) = 0;
  // Stops the process's whole group (SIGTERM, a bounded wait, SIGKILL),
  // reaps it and forgets it. An unknown id does nothing.
  virtual void terminate(pid_t pid) = 0;
  virtual bool isRunning(pid_t pid) = 0;
};

class SystemProcessSpawner final : public ProcessSpawning {
 public:
  explicit SystemProcessSpawner(std::chrono::milliseconds grace = std::chrono::milliseconds(5000)) : grace_(grace) {}
  ~SystemProcessSpawner() override;  // stops every child still running
  pid_t spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment,
              std::function<void(std::string)> onStderrLine) override;
  void terminate(pid_t pid) override;
  bool isRunning(pid_t pid) override;

 private:
  struct Child {
    int pidfd = -1;
    std::thread stderrReader;
  };
  std::chrono::milliseconds grace_;
  std::mutex lock_;
  std::map<pid_t, std::shared_ptr<Child>> running_;
};

class OllamaManager {
 public:
  struct Outcomes {
    struct Ready {
      std::string model;
      bool reused = false;
      friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Failed {
      std::string message;
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Skipped {
      friend bool operator==(const Skipped&, const Skipped&) = default;
    };
  };
  using Outcome = std::variant<Outcomes::Ready, Outcomes::Failed, Outcomes::Skipped>;

  struct Config {
    std::shared_ptr<const OllamaServing> serving;
    std::shared_ptr<ProcessSpawning> process;
    std::shared_ptr<const FileSysteming> fs;
    std::function<std::optional<std::filesystem::path>()> bundledBinaryURL;
    std::filesystem::path ownedModelsDir;
    std::string host;
    std::string minimumVersion;
    std::function<CodeSignVerdict(const std::filesystem::path&)> verifyBeforeSpawn;
    // Pause between probes of a started server.
    std::chrono::milliseconds pollInterval{250};
  };

  explicit OllamaManager(Config config);
  ~OllamaManager();  // stops the server it started

  Outcome bootstrap(const std::string& model, const std::string& expectedDigest, std::int64_t approxBytes,
                    const std::function<void(double)>& onProgress);
  bool ensureEngineRunning();
  bool engineReachable() const;
  bool externalVersionOK() const;
  // Stops a server this manager started; a reused one is left alone. After
  // it, nothing more is started: the program is quitting.
  void shutdown();
  // Stops a server this manager started and forgets it (before a reinstall);
  // with it gone the bring-up is no longer ready, so a later bootstrap runs
  // again.
  void stopSpawnedServer();

  OllamaBootstrap::State state() const;
  std::optional<DigestVerdict> lastVerdict() const;
  bool lastSpawnIntegrityFailed() const;
  std::optional<bool> lastReused() const;
  bool ownsRunningServer() const;

  // The installed binary of `version`, when it is there.
  static std::optional<std::filesystem::path> installedEngineURL(const std::filesystem::path& appData,
                                                                 const std::string& version, const FileSysteming& fs);
  static bool shouldBootstrap(const std::string& providerType, bool alreadyRan);
  static std::string effectiveDigest(const std::string& requested, bool ranOurEngine);
  static bool shouldSpawn(const CodeSignVerdict& verdict) { return accepts(verdict); }
  // What the program pulls on a first run when the catalog offers nothing.
  static constexpr const char* fallbackModel = "qwen3.5:4b";

 private:
  void apply(const OllamaBootstrap::Event& event);
  bool pollReachable(int attempts);
  std::optional<pid_t> startServer(const std::filesystem::path& binary, std::string& error);
  // Records a started server; false (and it is stopped) when a shutdown came first.
  bool keepSpawned(pid_t pid);
  void stopSpawned();

  Config c_;
  mutable std::mutex mutex_;
  std::optional<pid_t> spawnedPID_;
  OllamaBootstrap::State state_ = OllamaBootstrap::States::Idle{};
  std::optional<DigestVerdict> lastVerdict_;
  bool lastSpawnIntegrityFailed_ = false;
  std::optional<bool> lastReused_;
  std::atomic<bool> stopping_{false};
};

}  // namespace korvex
