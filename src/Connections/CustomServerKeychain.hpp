#pragma once
// Keyring accounts of saved custom servers and of connection presets with a
// key slot of their own: their names, their reads and writes through the key
// store, the key a connection sends, and the accounts that belong to nothing
// any more. Stateless.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Connections/APIKeyStore.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Connections/ProviderType.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace CustomServerKeychain {

inline constexpr const char* accountPrefix = "custom_server:";
// Sent as the key of a server that needs none; such servers ignore it.
inline constexpr const char* placeholderKey = "sk-no-key";

// "custom_server:" and the id's 36 upper-case characters.
std::string account(const Uuid& id);
bool setKey(std::optional<std::string_view> key, const Uuid& id, APIKeyStore& store);
// The key when found; none for not found and failed alike.
std::optional<std::string> readKey(const Uuid& id, APIKeyStore& store);
std::optional<std::string> resolvedKey(bool requiresKey, const std::optional<std::string>& storedKey);
bool isServerReady(bool requiresKey, bool hasPerIdKey);

// The key to send for a connection: a saved server's own (or the
// placeholder when it needs none), else a preset's own slot, else the
// built-in slot of the provider type.
std::optional<std::string> resolveAPIKey(
    LLMProviderFactory::ProviderType providerType, const std::optional<Uuid>& customServerID, bool requiresKey,
    const std::optional<std::string>& presetKeyAccount,
    const std::function<std::optional<std::string>(const Uuid&)>& readKey,
    const std::function<std::optional<std::string>(const std::string&)>& readPresetKey,
    const std::function<std::optional<std::string>(std::optional<APIKeyStore::Provider>)>& readNativeKey);

// The "custom_server:" accounts on disk that belong to none of the servers.
std::set<std::string> orphanAccounts(const std::vector<std::string>& onDiskAccounts,
                                     const std::vector<Uuid>& loadedServerIDs);

}  // namespace CustomServerKeychain

namespace PresetKeychain {

inline constexpr const char* accountPrefix = "preset:";

std::string account(std::string_view presetID);
std::optional<std::string> activeAccount(const std::optional<std::string>& activePresetID);
// OpenAI-compatible presets other than the "custom" template.
bool hasOwnSlot(const ConnectionPreset& preset);
std::optional<std::string> readKey(std::string_view presetID, APIKeyStore& store);
// The "preset:" accounts on disk of neither a catalog preset nor the active one.
std::set<std::string> orphanAccounts(const std::vector<std::string>& onDiskAccounts,
                                     const std::vector<std::string>& catalogPresetIDs,
                                     const std::optional<std::string>& activePresetID);

}  // namespace PresetKeychain

}  // namespace korvex
