#pragma once
// The short display name of the live connection: a saved server's own name,
// an OpenAI-compatible preset's, else the provider's short name. Shared by
// the AI chip, the readiness texts and the cloud-consent alert, so it needs
// nothing but the configuration and the catalogs.

#include <string>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Connections/CustomServer.hpp"
#include "Connections/ProviderType.hpp"

namespace korvex {

namespace ChipConnectionName {

std::string name(const LLMConfiguration& llm, const std::vector<CustomServer>& servers,
                 const std::vector<ConnectionPreset>& presets);
// "Claude", "Custom server", "MLX (managed)"…: shorter than the menu names.
std::string shortName(LLMProviderFactory::ProviderType type);

}  // namespace ChipConnectionName

}  // namespace korvex
