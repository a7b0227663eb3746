#pragma once
// The application side of the local engines at launch: which engine the saved
// settings point at and whether it answers, the model lists the views show
// (the local model server's, the cloud providers', the installed
// command-line tools), and the check that the chosen model still exists.
// Engine trouble is never an error here: it ends in flags the set-up views
// show. Network and file work runs off the main thread; every result is
// published on it, and a result for settings that changed meanwhile is
// dropped. Cloud lists are asked for only once the user gave cloud consent.
//
// The managed inference engine's launch bring-up is its own (`mlxLaunch`).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "App/AIConnection/ConnectionSwitcher.hpp"
#include "App/Engines/MainRelay.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/CustomServer.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Route/ModelListing.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class EngineLaunch {
 public:
  using ProviderType = LLMProviderFactory::ProviderType;
  using Done = std::function<void()>;
  // Lists a provider's models with a key and an address; runs off the main
  // thread, so it may block, and is told whether cloud consent was given.
  using Lister =
      std::function<ListingOutcome(ProviderType, const std::optional<std::string>& key,
                                   const std::optional<std::string>& baseURL, bool cloudConsentGiven, std::stop_token)>;
  // The installed command-line model tools; blocking, run off the main thread.
  using ToolsDetector = std::function<std::vector<ProviderType>()>;

  struct EngineState {
    bool reachable = false;
    bool versionOK = false;
    bool installed = false;  // a managed copy in the data folder
    // Another user's program holds the server's port: nothing was sent to it.
    std::optional<std::string> refusal;
    bool operator==(const EngineState&) const = default;
  };

  // The detector's default: Claude Code, then Codex, those found.
  static std::vector<ProviderType> detectInstalledCLITools();
  static Lister defaultLister();

  struct Services {
    ConfigurationManager& configuration;
    AppDefaults& defaults;
    MainQueue& mainQueue;
    std::shared_ptr<const OllamaServing> ollama;
    std::function<std::vector<CustomServer>()> savedServers;
    // Reads a key account; unset: no keys.
    ConnectionSwitcher::KeyReader readKey;
    // The general switch to a provider type and model.
    std::function<void(const std::string& providerType, const std::string& model)> switchTo;
    // Readiness invalidated, keeping the last-worked date.
    std::function<void()> invalidateReadiness;
    std::function<void()> showOnboarding;
    std::function<void(ProviderType)> openAISetup;
    Lister listModels = defaultLister();
    ToolsDetector installedCLIToolsDetector = detectInstalledCLITools;
    // Starts the program's own copy of the server, or runs the first-run
    // bootstrap; unset: a server that answers counts as started.
    std::function<void(Done)> startOrBootstrap;
    // Blocking: whether the program's own copy is installed; unset: never.
    std::function<bool()> engineInstalled;
    // Says something under the focused pane's input line.
    std::function<void(const std::string&)> notice;
  };

  explicit EngineLaunch(Services services);
  ~EngineLaunch();
  EngineLaunch(const EngineLaunch&) = delete;
  EngineLaunch& operator=(const EngineLaunch&) = delete;

  // --- published state; `onChange` is told after any of it changed
  bool engineSetupNeeded() const { return engineSetupNeeded_; }
  void setEngineSetupNeeded(bool needed) { set(engineSetupNeeded_, needed); }
  bool showUpdateOllamaPrompt() const { return showUpdateOllamaPrompt_; }
  void raiseUpdateOllamaPrompt() { set(showUpdateOllamaPrompt_, true); }
  // "Not now": the prompt closes and the quieter update nudge stays.
  void dismissUpdateOllamaPrompt();
  // Another way chosen instead of the update: prompt and nudge both go.
  void leaveUpdateOllamaPrompt();
  bool ollamaUpdateAvailable() const { return ollamaUpdateAvailable_; }
  bool mlxSetupNeeded() const { return mlxSetupNeeded_; }
  // The set-up nudge was followed: both engines' set-up flags go.
  void clearSetupNudges();
  bool mlxAvailable() const { return mlxAvailable_; }
  const std::vector<std::string>& installedOllamaModels() const { return installedOllamaModels_; }
  const std::map<std::string, std::vector<std::string>>& cloudModelsByProvider() const { return cloudModels_; }
  const std::vector<ProviderType>& installedCLITools() const { return installedCLITools_; }
  bool didResolveCLITools() const { return didResolveCLITools_; }
  std::function<void()> onChange;
  // The managed engine's own launch bring-up, when the program has one.
  std::function<void(Done)> mlxLaunch;

  // --- the launch tasks: the engine bring-up by the provider type saved at
  // construction (skipped for a test run), the model check, the tool list
  void startLaunchTasks(const std::string& providerType, bool testHost);
  bool launchEngineBringUpStored() const { return bringUp_.has_value(); }
  bool launchModelCheckStored() const { return modelCheck_.has_value(); }
  // Runs `then` once the stored bring-up and then the stored model check
  // have ended (at once for those absent or done).
  void whenLaunchTasksEnd(Done then);

  // --- operations; `done` runs on the main thread when they end
  void ensureEngineRunningOnLaunch(Done done = {});
  // The update nudge's click: probe the server again after the user updated
  // it; still old or silent, the update prompt comes back; new enough, the
  // episode ends and the nudge goes.
  void recheckOllamaUpdateEpisode(Done done = {});
  void ensureMLXEngineRunningOnLaunch(Done done = {});
  void ensureInstalledModelSelected(Done done = {});
  void refreshOllamaModels(std::function<void(std::vector<std::string>)> then = {});
  void refreshCloudModels(Done done = {});
  // Lists the provider's models and switches to a preferred one when the
  // chosen one is not offered. `lister` unset: the services' lister.
  void ensureValidModel(const std::string& providerType, Lister lister = {}, Done done = {});
  void refreshCLITools(Done done = {});

  // The model to use when setting up the local model server: the configured
  // one when it is an installed chat model, else the first installed one.
  static std::optional<std::string> setupLocalModel(const std::vector<std::string>& installed,
                                                    const std::optional<std::string>& configured);
  static EngineState probeEngineState(const OllamaServing& ollama, const std::function<bool()>& engineInstalled = {});

 private:
  // No member initialisers: clang cannot default-construct a nested struct
  // that has them inside an optional of the enclosing class. `emplace()`
  // value-initialises, so `ended` starts false.
  struct LaunchTask {
    bool ended;
    std::vector<Done> waiters;
  };
  template <class R>
  void offMain(std::function<R(std::stop_token)> work, std::function<void(R)> then);
  void startOrBootstrapReachable(Done done);
  void refreshCloudModelsFrom(std::size_t index, Done done);
  // The key a listing of `type` sends under `llm`; none without a key reader.
  std::optional<std::string> listingKey(ProviderType type, const LLMConfiguration& llm) const;
  static void await(std::optional<LaunchTask>& task, Done then);
  static void end(std::optional<LaunchTask>& task);
  void set(bool& field, bool value);
  void publish();

  Services s_;
  bool engineSetupNeeded_ = false;
  bool showUpdateOllamaPrompt_ = false;
  bool ollamaUpdateAvailable_ = false;
  bool mlxSetupNeeded_ = false;
  bool mlxAvailable_ = false;
  std::vector<std::string> installedOllamaModels_;
  std::map<std::string, std::vector<std::string>> cloudModels_;
  // Each list's newest request: an answer to an older one is never stored over it.
  std::uint64_t ollamaListing_ = 0;
  std::map<std::string, std::uint64_t> cloudListing_;
  std::vector<ProviderType> installedCLITools_;
  bool didResolveCLITools_ = false;
  std::optional<LaunchTask> bringUp_;
  std::optional<LaunchTask> modelCheck_;
  MainRelay relay_;
};

}  // namespace korvex
