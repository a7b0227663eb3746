#pragma once
// The second model a stuck fix thread may be handed to. `resolve` finds the
// catalog entry and what is needed to reach it without touching the network;
// `buildLane` creates its provider. A lane that leaves this computer sends
// nothing while the user's cloud consent is missing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"
#include "LLM/Route/ProviderFactory.hpp"

namespace korvex {

struct EscalationLane {
  std::shared_ptr<LLMProvider> provider;
  bool isLocal = false;
  std::string destinationID;
  std::string displayName;
};

struct EscalationTargetCandidate {
  LLMProviderFactory::ProviderType providerType = LLMProviderFactory::ProviderType::ollama;
  std::string model;
  std::optional<std::string> baseURL;
  std::string displayName;
  KeySource keySource;
  std::optional<BedrockServerConfig> bedrock;

  static std::optional<EscalationTargetCandidate> resolve(
      const LLMConfiguration& llm, const std::vector<CustomServer>& servers,
      const std::vector<ConnectionPreset>& presets,
      const std::function<std::optional<std::string>(const std::string& account)>& readPresetKey,
      KeySource::ReadOutcome readKey = nullptr);

  // Throws the resolver's error. `cloudConsentGiven` none: the user default.
  EscalationLane buildLane(std::function<bool()> cloudConsentGiven = nullptr) const;

  static std::string destinationID(LLMProviderFactory::ProviderType type, const std::string& model,
                                   const std::optional<std::string>& baseURL);
};

// Forwards to a provider only while cloud use is allowed; otherwise nothing
// is sent and every request fails with the consent error.
std::shared_ptr<LLMProvider> consentGated(std::shared_ptr<LLMProvider> inner, std::function<bool()> cloudConsentGiven);

}  // namespace korvex
