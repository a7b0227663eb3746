#pragma once
// Turns a connection choice into a working provider: which destinations stay
// on this computer, how a connection reads its key (remembering a refused
// keyring read), and the provider of each type with its address, key and
// model. Bedrock, the two command-line tools and the managed engine are
// listed but not built yet; choosing one fails plainly instead of falling
// back to another connection.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Connections/APIKeyStore.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Connections/CustomServer.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Bedrock/BedrockCredentials.hpp"
#include "LLM/CLI/CLITool.hpp"
#include "LLM/Providers/LLMProvider.hpp"
#include "LLM/Route/NamedServerAddress.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace LLMProviderFactory {

// "ollama" for text that names no type.
ProviderType providerType(std::string_view raw);
// The built-in key slot of a type.
std::optional<APIKeyStore::Provider> keyProvider(ProviderType type);
// A key that is there and not empty.
bool hasKey(const std::optional<std::string>& key);
// An address that is there, parses and has a host.
bool isUsableAddress(const std::optional<std::string>& address);

// Kinds whose provider is not part of this build yet.
bool isAvailableInThisBuild(ProviderType type);

// The key sent to the managed engine: the one it was started with, else
// nine placeholder characters it refuses.
inline constexpr const char* mlxPlaceholderKey = "korvex-ml";
std::string mlxKey();

// The text in the region place of a Bedrock address's host, unchecked.
std::optional<std::string> bedrockRegionCandidate(const std::optional<std::string>& baseURL);

// Throws LLMClientError (or a provider constructor's error). The first form
// finds the command-line tools with the shared resolver.
std::shared_ptr<LLMProvider> createProvider(ProviderType type, const std::string& modelIdentifier,
                                            const std::optional<std::string>& apiKey,
                                            const std::optional<std::string>& baseURL);
using CLIResolver = std::function<std::optional<std::filesystem::path>(CLITool)>;
std::shared_ptr<LLMProvider> createProvider(ProviderType type, const std::string& modelIdentifier,
                                            const std::optional<std::string>& apiKey,
                                            const std::optional<std::string>& baseURL, const CLIResolver& resolveCLI);

}  // namespace LLMProviderFactory

namespace LocalDestination {
bool isLocal(LLMProviderFactory::ProviderType type, const std::optional<std::string>& baseURL);
}

namespace MLXEngineIdentity {
inline constexpr const char* ownedBy = "korvex-mlx";
// What llama.cpp's server names as the owner; only an engine that took this
// program's per-start key answers the listing at all.
inline constexpr const char* serverOwnedBy = "llamacpp";
bool identifies(const std::vector<std::string>& owners);
}  // namespace MLXEngineIdentity

namespace CLISignIn {
std::optional<std::string> command(LLMProviderFactory::ProviderType type);
}

// How a connection reads its key. The readers share one refusal log: every
// read records whether it was refused, so a later read that finds a key or
// finds nothing clears it.
struct KeySource {
  std::optional<Uuid> customServerID;
  bool requiresKey = false;
  std::optional<std::string> presetKeyAccount;
  std::function<std::optional<std::string>(const Uuid&)> readKey;
  std::function<std::optional<std::string>(const std::string&)> readPresetKey;
  std::function<std::optional<std::string>(std::optional<APIKeyStore::Provider>)> readNativeKey;
  std::function<bool()> readRefused;

  using ReadOutcome = std::function<APIKeyStore::KeyReadOutcome(const std::string& account)>;
  static KeySource recording(std::optional<Uuid> customServerID, bool requiresKey,
                             std::optional<std::string> presetKeyAccount, const ReadOutcome& readOutcome);
  // Over the key store of the process.
  static KeySource production(std::optional<Uuid> customServerID, bool requiresKey,
                              std::optional<std::string> presetKeyAccount);
};

namespace LLMProviderResolver {
// The provider of a connection given piece by piece. A preset's key is read
// only for an address of that preset's own origin.
std::shared_ptr<LLMProvider> resolve(LLMProviderFactory::ProviderType type, const std::string& model,
                                     const std::optional<std::string>& baseURL, const KeySource& keys,
                                     const std::optional<BedrockServerConfig>& bedrock,
                                     const std::vector<ConnectionPreset>& presets = ConnectionPresets::all(),
                                     const std::optional<BedrockCredentialSeams>& seams = std::nullopt);
}  // namespace LLMProviderResolver

}  // namespace korvex
