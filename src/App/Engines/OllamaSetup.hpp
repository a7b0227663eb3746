#pragma once
// Bringing the local model server into service for the user: starting the
// copy Korvex installed (or reusing one that already answers), the first
// run's bootstrap that also pulls a starter model, installing the pinned
// release into the data folder, reinstalling it, and turning each failure
// into a failure kind the set-up views present. Engine trouble is never an
// error dialog here, only published state. The blocking work (the manager,
// the installer, the removal, the network probe) runs off the main thread;
// progress reaches the main thread one post per report.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "App/Engines/BundledBinaryBox.hpp"
#include "App/Engines/EngineLaunch.hpp"
#include "App/Engines/EngineReinstallOutcome.hpp"
#include "App/Engines/MainRelay.hpp"
#include "Configuration/AppDefaults.hpp"
#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/OllamaManager.hpp"
#include "LLM/Route/CatalogFailureKind.hpp"

namespace korvex {

class OllamaSetup {
 public:
  using Done = std::function<void()>;
  // Installs the server and answers its binary; throws (EngineInstallFailure
  // above all). Blocking, told to stop when the program goes.
  using Installer = std::function<std::filesystem::path(const std::function<void(double)>&, std::stop_token)>;

  struct Services {
    AppDefaults& defaults;
    MainQueue& mainQueue;
    std::shared_ptr<OllamaManager> manager;
    std::shared_ptr<BundledBinaryBox> binaryBox;
    std::filesystem::path dataFolder;
    // Blocking: the launch probe of the server.
    std::function<EngineLaunch::EngineState()> probe;
    // Blocking: whether the internet answers.
    std::function<bool()> networkReachable;
    // Unset: the resources' manifest through the system's download, unpack,
    // seal and move.
    Installer install;
    // Blocking, throws; unset: the pinned version's folder is removed.
    std::function<void()> removeInstalledEngine;
    std::function<void(Done)> ensureInstalledModelSelected;
    std::function<void(const std::string& providerType, const std::string& model)> switchTo;
    std::function<std::pair<std::string, std::string>()> active;  // provider type, model
    std::function<void(bool)> setEngineSetupNeeded;
    std::function<void()> showOnboarding;
    std::function<void()> showUpdatePrompt;
    std::int64_t ramBytes = 0;
  };

  explicit OllamaSetup(Services services);
  OllamaSetup(const OllamaSetup&) = delete;
  OllamaSetup& operator=(const OllamaSetup&) = delete;

  // --- published state; `onChange` is told after any of it changed
  bool isInstallingEngine() const { return isInstallingEngine_; }
  std::optional<double> ollamaBootstrapProgress() const { return progress_; }
  std::optional<bool> engineReused() const { return engineReused_; }
  bool engineIntegrityFailed() const { return engineIntegrityFailed_; }
  std::optional<CatalogFailureKind> engineInstallFailureKind() const { return failureKind_; }
  void clearEngineInstallFailureKind();
  bool pendingCloudKeyOffRamp() const { return pendingCloudKeyOffRamp_; }
  void setPendingCloudKeyOffRamp(bool on);
  std::function<void()> onChange;

  // Whether the resources pin the archive's digest: without a pin every
  // install is refused before anything is downloaded.
  static bool installPinned();
  // What a control that would install says when no digest is pinned.
  static constexpr const char* unpinnedExplanation =
      "This build of Korvex has no pinned checksum for the Ollama download, so it can\u2019t install Ollama itself. "
      "Install Ollama from ollama.com, then try again.";
  // The starter model of a first run: the catalog's choice for this much
  // memory, else the fallback, with its digest and size.
  struct Starter {
    std::string tag;
    std::string expectedDigest;
    std::int64_t approxBytes = 0;
    friend bool operator==(const Starter&, const Starter&) = default;
  };
  static Starter starterModel(std::int64_t ramBytes);

  // --- operations; `done` runs on the main thread when they end
  void startOrBootstrapReachable(Done done = {});
  void runBundledOllamaBootstrap(Done done = {});
  void installEngineThenBootstrap(Done done = {});
  void reinstallEngine(std::function<void(EngineReinstallOutcome)> then = {});
  // Stops the engine download under way: the install ends without a failure
  // kind and nothing is left in the data folder. A bootstrap already past
  // the download runs to its end.
  void cancelInstall();

 private:
  struct Started {
    bool up = false;
    bool integrityFailed = false;
    std::optional<bool> reused;
  };
  void mirror(bool integrityFailed, std::optional<bool> reused);
  void afterStart(Started started, Done done);
  void install(const std::shared_ptr<std::stop_source>& cancel, Done done);
  void handleInstallFailure(EngineInstallFailure::Kind kind, Done done);
  void setProgress(std::optional<double> progress);
  void publish();
  template <class T>
  void set(T& field, T value);

  Services s_;
  bool isInstallingEngine_ = false;
  std::optional<double> progress_;
  std::optional<bool> engineReused_;
  bool engineIntegrityFailed_ = false;
  std::optional<CatalogFailureKind> failureKind_;
  bool pendingCloudKeyOffRamp_ = false;
  bool bootstrapping_ = false;
  // The running download's own stop, beside the relay's stop at quit.
  std::shared_ptr<std::stop_source> installStop_;
  // Last: gone first, so no work comes back to a half-gone object.
  MainRelay relay_;
};

}  // namespace korvex
