#pragma once
// What the settings' AI tab probes for the chosen provider (a remote base
// address, the local model server, or nothing), and the health it shows.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Connections/ProviderType.hpp"

namespace korvex::SelectedEngineProbe {

struct RemoteEndpoint {
  std::string baseURL;  // trimmed, as written
  friend bool operator==(const RemoteEndpoint&, const RemoteEndpoint&) = default;
};
struct OllamaEngine {
  friend bool operator==(const OllamaEngine&, const OllamaEngine&) = default;
};
struct None {
  friend bool operator==(const None&, const None&) = default;
};
using Target = std::variant<RemoteEndpoint, OllamaEngine, None>;

enum class RemoteHealth { checking, reachable, unreachable };
std::string_view label(RemoteHealth health);

Target target(LLMProviderFactory::ProviderType type, const std::optional<std::string>& baseURL);
Target target(std::string_view providerType, const std::optional<std::string>& baseURL);
RemoteHealth remoteHealth(std::optional<bool> reachable);

}  // namespace korvex::SelectedEngineProbe
