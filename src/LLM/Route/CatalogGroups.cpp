/*
 * Sorts connection rows into titled sections and works out what the quick switcher may offer. An
 * entry's source decides its section first, then its preset id, then its provider type, and empty
 * sections are dropped. For the switcher, the active settings decide whether a connector counts as
 * live, and the model in use keeps its row even where a filter would hide it. Nothing here holds
 * state, and keys are read only through the functions the caller passes in.
 */
#include "LLM/Route/CatalogGroups.hpp"

#include <algorithm>

#include "LLM/Clients/OllamaModelCatalog.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace ProviderCatalogGroups {

std::string title(Category category) {
  switch (category) {
    case Category::local: return "Local \u2014 on your computer";
    case Category::cloud: return "Cloud \u2014 bring your own key";
    case Category::custom: return "Custom";
  }
  return "Custom";
}

// The reverse of title: the text must equal a section title exactly, dash and case included, and
// other text gives no value.
std::optional<Category> category(std::string_view text) {
  for (Category c : {Category::local, Category::cloud, Category::custom})
    if (title(c) == text) return c;
  return std::nullopt;
}

Category category(const ConnectionEntry& entry) {
  if (std::holds_alternative<ConnectionEntry::Custom>(entry.source)) return Category::custom;
  if (std::holds_alternative<ConnectionEntry::ManagedLocal>(entry.source)) return Category::local;
  // Custom and managed sources have returned by now, so the source is a preset and presetID has a
  // value to dereference.
  const std::string id = *entry.presetID();
  // The "custom" preset must be caught before the provider type is looked at, or it would land
  // under local or cloud.
  if (id == "custom") return Category::custom;
  if (id == "lmstudio" || id == "llamacpp" || id == "mlx") return Category::local;
  if (entry.providerType == ProviderType::ollama || entry.providerType == ProviderType::mlx) return Category::local;
  return Category::cloud;
}

std::vector<ProviderGroup> groups(const std::vector<ConnectionEntry>& entries) {
  std::vector<ProviderGroup> out;
  for (Category c : {Category::local, Category::cloud, Category::custom}) {
    ProviderGroup group{title(c), title(c), {}};
    for (const auto& e : entries)
      if (category(e) == c) group.entries.push_back(e);
    if (!group.entries.empty()) out.push_back(std::move(group));
  }
  return out;
}

}  // namespace ProviderCatalogGroups

namespace QuickSwitcherModels {

bool showMLX(bool available, bool isActive) { return isActive || available; }

// A saved server carries one of the three provider types tested last. While one is active, a
// connector of such a type is not the live connection even though the type string matches.
bool connectorIsActive(ProviderType type, const std::string& activeProviderType,
                       const std::optional<Uuid>& activeCustomServerID) {
  if (LLMProviderFactory::rawValue(type) != activeProviderType) return false;
  if (!activeCustomServerID) return true;
  return type != ProviderType::openAICompatible && type != ProviderType::azureOpenAI && type != ProviderType::bedrock;
}

// An inactive OpenAI-compatible connector points to Settings even when models were passed in, so
// this test must come before the one for an empty list.
ConnectorMenuContent connectorMenuContent(ProviderType type, const std::string& activeProviderType,
                                          const std::optional<Uuid>& activeCustomServerID,
                                          const std::vector<std::string>& models) {
  if (type == ProviderType::openAICompatible && !connectorIsActive(type, activeProviderType, activeCustomServerID))
    return {ConnectorMenuContent::Kind::chooseInSettings, {}};
  if (models.empty()) return {ConnectorMenuContent::Kind::loadModels, {}};
  return {ConnectorMenuContent::Kind::models, models};
}

std::string serverRowTitle(const std::string& name, ServerRow row) {
  switch (row) {
    case ServerRow::switchTo: return name;
    case ServerRow::chooseInSettings: return name + " \u2014 choose in Settings\u2026";
    case ServerRow::keyUnreadable: return name + " \u2014 key couldn\u2019t be read";
  }
  return name;
}

std::vector<OllamaModelRow> ollamaModelRows(const std::vector<std::string>& installed, const std::string& activeModel) {
  std::vector<OllamaModelRow> rows;
  for (const auto& name : installed) {
    const bool embedding = OllamaModelCatalog::isEmbeddingOnly(name);
    if (!embedding || name == activeModel) rows.push_back({name, embedding});
  }
  return rows;
}

// Tags a, blank, a, b with the active model " c " give a, b, c: blanks and repeats go, and the
// trimmed active model is added last unless already listed.
std::vector<std::string> mlxModelRows(const std::vector<std::string>& curatedTags, const std::string& activeModel) {
  std::vector<std::string> out;
  for (const auto& tag : curatedTags)
    if (!tag.empty() && std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
  const auto first = activeModel.find_first_not_of(" \t");
  if (first != std::string::npos) {
    const std::string live = activeModel.substr(first, activeModel.find_last_not_of(" \t") - first + 1);
    if (std::find(out.begin(), out.end(), live) == out.end()) out.push_back(live);
  }
  return out;
}

APIKeyStore::KeyReadOutcome compatConnectorRead(
    const std::string& baseURL, const std::optional<LLMConfiguration>& live,
    const std::vector<ConnectionEntry>& entries, const std::vector<ConnectionPreset>& presets,
    const std::function<APIKeyStore::KeyReadOutcome(const std::string&)>& presetKey,
    const std::function<APIKeyStore::KeyReadOutcome()>& legacyKey) {
  // Passing no server id makes the address alone pick the preset, even while a saved server is
  // active.
  auto id = ConnectionSelection::activeCompatPresetID(entries, "openai_compatible", std::nullopt, baseURL, presets);
  // With live settings on this connector, the stored preset id has its say. If none is stored, the
  // result is no id and the legacy key is read, even when the address matches a preset.
  if (live && live->providerType == "openai_compatible" && !live->activeCustomServerID)
    id = ConnectionSelection::keptPresetID(live->activePresetID, id, presets);
  return id ? presetKey(*id) : legacyKey();
}

}  // namespace QuickSwitcherModels

}  // namespace korvex
