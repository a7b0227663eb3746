#include "Connections/CustomServerKeychain.hpp"

#include "Platform/Text.hpp"

namespace korvex {

namespace CustomServerKeychain {

using LLMProviderFactory::ProviderType;

std::string account(const Uuid& id) { return accountPrefix + id.toString(); }

bool setKey(std::optional<std::string_view> key, const Uuid& id, APIKeyStore& store) {
  return store.setValueWithOutcome(key, account(id)) == APIKeyStore::WriteOutcome::preferredAccess;
}

std::optional<std::string> readKey(const Uuid& id, APIKeyStore& store) { return store.keyOutcome(account(id)).key(); }

std::optional<std::string> resolvedKey(bool requiresKey, const std::optional<std::string>& storedKey) {
  if (requiresKey) return storedKey;
  return std::string(placeholderKey);
}

bool isServerReady(bool requiresKey, bool hasPerIdKey) { return !requiresKey || hasPerIdKey; }

std::optional<std::string> resolveAPIKey(
    ProviderType providerType, const std::optional<Uuid>& customServerID, bool requiresKey,
    const std::optional<std::string>& presetKeyAccount,
    const std::function<std::optional<std::string>(const Uuid&)>& readKey,
    const std::function<std::optional<std::string>(const std::string&)>& readPresetKey,
    const std::function<std::optional<std::string>(std::optional<APIKeyStore::Provider>)>& readNativeKey) {
  if (customServerID && (providerType == ProviderType::openAICompatible || providerType == ProviderType::azureOpenAI)) {
    // Read in both cases, so a refused keyring read is noticed either way.
    auto stored = readKey(*customServerID);
    return resolvedKey(requiresKey, stored);
  }
  if (presetKeyAccount && providerType == ProviderType::openAICompatible) return readPresetKey(*presetKeyAccount);
  std::optional<APIKeyStore::Provider> native;
  switch (providerType) {
    case ProviderType::openAI: native = APIKeyStore::Provider::openAI; break;
    case ProviderType::anthropic: native = APIKeyStore::Provider::anthropic; break;
    case ProviderType::openAICompatible: native = APIKeyStore::Provider::openAICompatible; break;
    default: break;
  }
  return readNativeKey(native);
}

std::set<std::string> orphanAccounts(const std::vector<std::string>& onDiskAccounts,
                                     const std::vector<Uuid>& loadedServerIDs) {
  std::set<std::string> keep;
  for (const auto& id : loadedServerIDs) keep.insert(account(id));
  std::set<std::string> orphans;
  for (const auto& a : onDiskAccounts)
    if (text::startsWith(a, accountPrefix) && !keep.count(a)) orphans.insert(a);
  return orphans;
}

}  // namespace CustomServerKeychain

namespace PresetKeychain {

std::string account(std::string_view presetID) { return accountPrefix + std::string(presetID); }

std::optional<std::string> activeAccount(const std::optional<std::string>& activePresetID) {
  if (!activePresetID) return std::nullopt;
  return account(*activePresetID);
}

bool hasOwnSlot(const ConnectionPreset& preset) {
  return preset.providerType == LLMProviderFactory::ProviderType::openAICompatible && preset.id != "custom";
}

std::optional<std::string> readKey(std::string_view presetID, APIKeyStore& store) {
  return store.keyOutcome(account(presetID)).key();
}

std::set<std::string> orphanAccounts(const std::vector<std::string>& onDiskAccounts,
                                     const std::vector<std::string>& catalogPresetIDs,
                                     const std::optional<std::string>& activePresetID) {
  std::set<std::string> keep;
  for (const auto& id : catalogPresetIDs) keep.insert(account(id));
  if (activePresetID) keep.insert(account(*activePresetID));
  std::set<std::string> orphans;
  for (const auto& a : onDiskAccounts)
    if (text::startsWith(a, accountPrefix) && !keep.count(a)) orphans.insert(a);
  return orphans;
}

}  // namespace PresetKeychain
}  // namespace korvex
