/*
 * Chooses a probe target from the provider type and address, and turns the probe's optional answer
 * into a health value and its label. Nothing here touches the network; the caller does the
 * probing.
 */
#include "LLM/Route/SelectedEngineProbe.hpp"

#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex::SelectedEngineProbe {

using LLMProviderFactory::ProviderType;

std::string_view label(RemoteHealth health) {
  switch (health) {
    case RemoteHealth::checking: return "Checking…";
    case RemoteHealth::reachable: return "Reachable";
    case RemoteHealth::unreachable: return "Unreachable";
  }
  return "";
}

Target target(ProviderType type, const std::optional<std::string>& baseURL) {
  switch (type) {
    // The base address is ignored for this type.
    case ProviderType::ollama: return OllamaEngine{};
    case ProviderType::openAICompatible:
    case ProviderType::mlx: {
      const std::string trimmed(text::trimWhitespaceAndNewlines(baseURL.value_or("")));
      if (trimmed.empty()) return None{};
      const auto url = Url::parse(trimmed);
      // Text that does not parse, or has no host, leaves nothing to probe.
      if (!url || !url->host || url->host->empty()) return None{};
      return RemoteEndpoint{trimmed};
    }
    default: return None{};
  }
}

Target target(std::string_view providerType, const std::optional<std::string>& baseURL) {
  // Unknown text gives None here, whereas providerType would read it as ollama and cause a probe.
  const auto type = LLMProviderFactory::parse(providerType);
  return type ? target(*type, baseURL) : Target(None{});
}

RemoteHealth remoteHealth(std::optional<bool> reachable) {
  // No answer yet is kept apart from a negative one.
  if (!reachable) return RemoteHealth::checking;
  return *reachable ? RemoteHealth::reachable : RemoteHealth::unreachable;
}

}  // namespace korvex::SelectedEngineProbe
