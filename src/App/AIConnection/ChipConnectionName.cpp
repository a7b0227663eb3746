/*
 * Finds a name by falling from the specific to the general: the saved server bound to the
 * configuration, then its preset, then the provider type.
 */
#include "App/AIConnection/ChipConnectionName.hpp"

#include "LLM/Route/AIConnectionIdentity.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace ChipConnectionName {

// The switch has no default label; the last return serves only a value outside the enumerators.
std::string shortName(ProviderType type) {
  switch (type) {
    case ProviderType::ollama: return "Ollama";
    case ProviderType::openAI: return "OpenAI";
    case ProviderType::anthropic: return "Claude";
    case ProviderType::openAICompatible: return "Custom server";
    case ProviderType::azureOpenAI: return "Azure OpenAI";
    case ProviderType::bedrock: return "Amazon Bedrock";
    case ProviderType::claudeCodeCLI: return "Claude Code";
    case ProviderType::codexCLI: return "Codex";
    case ProviderType::mlx: return "MLX (managed)";
  }
  return "Ollama";
}

std::string name(const LLMConfiguration& llm, const std::vector<CustomServer>& servers,
                 const std::vector<ConnectionPreset>& presets) {
  // An unknown type string reads as Ollama.
  const ProviderType type = LLMProviderFactory::parse(llm.providerType).value_or(ProviderType::ollama);
  const AIConnectionIdentity identity = AIConnectionIdentity::of(llm);
  if (identity.customServerID) {
    for (const auto& s : servers)
      if (s.id == *identity.customServerID) return s.name;
    // The id is bound but its server is not in the list. CloudConsent.cpp compares against this
    // exact text and "Custom server", so change them together.
    return "Saved connection";
  }
  if (identity.presetID) {
    for (const auto& p : presets) {
      if (p.id != *identity.presetID) continue;
      // Presets of other provider types, and the "custom" one, fall through to the short name.
      if (p.providerType == ProviderType::openAICompatible && p.id != "custom") return p.displayName;
      break;
    }
  }
  return shortName(type);
}

}  // namespace ChipConnectionName

}  // namespace korvex
