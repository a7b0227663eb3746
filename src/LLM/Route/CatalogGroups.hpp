/*
 * Turns connection entries into display groups and gives the quick switcher its row data. Groups
 * carry copies of whole entries, so they outlive the list they were built from. The switcher
 * functions get the active provider type, server id and model as arguments and remember nothing,
 * so a caller must ask again after the settings change.
 */
#pragma once
// How the catalog is shown: the titled sections of the provider picker, and
// the content of the status strip's quick switcher.

#include <optional>
#include <string>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "Connections/APIKeyStore.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"

namespace korvex {

namespace ProviderCatalogGroups {

enum class Category { local, cloud, custom };
std::string title(Category category);
std::optional<Category> category(std::string_view title);

// The id and the title hold the same text, so rewording a title also changes the id of its group.
struct ProviderGroup {
  std::string id;
  std::string title;
  std::vector<ConnectionEntry> entries;
  friend bool operator==(const ProviderGroup&, const ProviderGroup&) = default;
};

Category category(const ConnectionEntry& entry);
std::vector<ProviderGroup> groups(const std::vector<ConnectionEntry>& entries);

}  // namespace ProviderCatalogGroups

namespace QuickSwitcherModels {

// The model list is filled only for Kind::models; the other two kinds leave it empty.
struct ConnectorMenuContent {
  enum class Kind { models, loadModels, chooseInSettings };
  Kind kind = Kind::loadModels;
  std::vector<std::string> models;
  friend bool operator==(const ConnectorMenuContent&, const ConnectorMenuContent&) = default;
};

enum class ServerRow { switchTo, chooseInSettings, keyUnreadable };

// In rows from ollamaModelRows, embeddingOnly is true only for the active model, because other
// embedding models are left out.
struct OllamaModelRow {
  std::string name;
  bool embeddingOnly = false;
  friend bool operator==(const OllamaModelRow&, const OllamaModelRow&) = default;
};

bool showMLX(bool available, bool isActive);
bool connectorIsActive(LLMProviderFactory::ProviderType type, const std::string& activeProviderType,
                       const std::optional<Uuid>& activeCustomServerID);
ConnectorMenuContent connectorMenuContent(LLMProviderFactory::ProviderType type, const std::string& activeProviderType,
                                          const std::optional<Uuid>& activeCustomServerID,
                                          const std::vector<std::string>& models);
std::string serverRowTitle(const std::string& name, ServerRow row);
std::vector<OllamaModelRow> ollamaModelRows(const std::vector<std::string>& installed, const std::string& activeModel);
std::vector<std::string> mlxModelRows(const std::vector<std::string>& curatedTags, const std::string& activeModel);
// Calls exactly one of the two readers, once: presetKey with the chosen preset id, or legacyKey
// when no id results.
APIKeyStore::KeyReadOutcome compatConnectorRead(
    const std::string& baseURL, const std::optional<LLMConfiguration>& live,
    const std::vector<ConnectionEntry>& entries, const std::vector<ConnectionPreset>& presets,
    const std::function<APIKeyStore::KeyReadOutcome(const std::string& presetID)>& presetKey,
    const std::function<APIKeyStore::KeyReadOutcome()>& legacyKey);

}  // namespace QuickSwitcherModels

}  // namespace korvex
