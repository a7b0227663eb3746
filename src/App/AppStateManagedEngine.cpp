// The managed inference engine hung into the application model: the
// settings applier restarts or stops it, the launch bring-up runs it, and
// its published state reaches the views through `requestsChanged`.

#include "App/AppState.hpp"
#include "LLM/Engines/EngineDecisions.hpp"

namespace korvex {

void AppState::buildManagedEngine(ConfigurationManager& manager) {
  managedEngine_ = std::make_unique<ManagedEngine>(ManagedEngine::Services{
      manager, *environment_.defaults, *environment_.main, environment_.dataFolder,
      std::make_shared<SystemProcessSpawner>(),
      [this](const Configuration& c) { (void)settingsApplier_->updateSettings(c); },
      [this] { return llmManager_ ? llmManager_->managedMLXPort() : std::nullopt; },
      [this] {
        const auto llm = liveLLMConfiguration();
        try {
          settingsApplier_->adoptLLMManager(buildLLMManager(llm));
        } catch (...) {
          reportProviderUnavailable(llm.providerType, std::current_exception());
        }
      },
      [this](std::exception_ptr error) {
        const auto llm = liveLLMConfiguration();
        if (llmManager_) llmManager_->failClosed("mlx", llm.modelIdentifier, error);
        reportProviderUnavailable("mlx", error);
      },
      [this] { openAISetup(LLMProviderFactory::ProviderType::mlx); },
      [] { return NetworkReachability::isOnline(std::chrono::seconds(5)); }, MLXRAMPreflightRule::availableMemoryBytes,
      RecommendedMLXEngine::effective, [] { return EngineInstallSeams(); }, nullptr});
  managedEngine_->onChange = [this] { emit requestsChanged(); };
  settingsApplier_->setManagedEngineHooks(
      [this](const std::string& model) {
        // Readiness checks wait for the restart, then run or are dropped.
        if (readiness_) readiness_->setEngineRestarting(true);
        managedEngine_->respawnMLXForModelChange(model, [this](bool failed) {
          if (readiness_) readiness_->engineRestartEnded(failed);
        });
      },
      [this] { managedEngine_->leaveMLX(); });
  engineLaunch_->mlxLaunch = [this](EngineLaunch::Done done) {
    managedEngine_->ensureMLXEngineRunningOnLaunch(std::move(done));
  };
}

}  // namespace korvex
