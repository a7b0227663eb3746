#pragma once
// The built-in connection presets: cloud vendors, OpenAI-compatible services,
// local servers on the loopback address, the managed engine, Azure, Bedrock
// and the two command-line tools. Order matters: selection takes the first
// matching row.

#include <optional>
#include <string>
#include <vector>

#include "Connections/ConnectionAdapter.hpp"
#include "Connections/ProviderType.hpp"

namespace korvex {

struct ConnectionPreset {
  std::string id;  // its own key slot, where it has one, is "preset:" + id
  std::string displayName;
  LLMProviderFactory::ProviderType providerType = LLMProviderFactory::ProviderType::openAICompatible;
  std::optional<std::string> baseURL;  // none where the provider has its own address or none at all
  std::string keyHint;                 // placeholder of the key field
  ConnectionAdapter adapter = ConnectionAdapter::none;

  friend bool operator==(const ConnectionPreset&, const ConnectionPreset&) = default;
};

namespace ConnectionPresets {

// The 22 presets, built once.
const std::vector<ConnectionPreset>& all();

}  // namespace ConnectionPresets
}  // namespace korvex
