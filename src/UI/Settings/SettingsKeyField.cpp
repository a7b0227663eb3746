/*
 * Tracks an API key field from loading through typing to the value to save, and builds the notices
 * about keys that were dropped or must be entered again. load sets text and pristineText to the
 * same stored key; userTyped compares the two to maintain edited, and the save checks and
 * pendingKey rest on that flag, so new input has to go through userTyped. Comparisons ignore
 * surrounding white space, while the text itself stays as typed.
 */
#include "UI/Settings/SettingsKeyField.hpp"

#include "Connections/ConnectionPreset.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Text.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {
std::string_view trim(std::string_view s) { return text::trimWhitespaceAndNewlines(s); }
}  // namespace

// A read ends as a key, a failure (unreadable) or neither, which stays noKey. The last two both
// leave the text empty, so only loaded tells them apart.
SettingsKeyField SettingsKeyField::load(const SettingsKeyRoute& route, const KeyReader& readKey) {
  const auto account = ReadinessInvalidation::account(route);
  if (!account || !readKey) return empty();
  const auto outcome = readKey(*account);
  SettingsKeyField field;
  if (auto key = outcome.key()) {
    field.text = field.pristineText = *key;  // shown as stored
    field.loaded = Loaded::key;
  } else if (outcome.isFailed()) {
    field.loaded = Loaded::unreadable;
  }
  return field;
}

void SettingsKeyField::userTyped(std::string newText) {
  if (newText == text) return;
  text = std::move(newText);
  // With "abc" loaded, "abd" sets edited, and "abc " puts it back to pristineEdited, which load
  // leaves false; text still keeps the trailing space.
  edited = trim(text) != trim(pristineText) ? true : pristineEdited;
}

// edited alone is not enough, since it is also true after a loaded key has been cleared.
bool SettingsKeyField::holdsATypedKey() const {
  return edited && !trim(text).empty() && trim(text) != trim(pristineText);
}

// An edited field counts by its own content, so clearing a loaded key gives false even with
// keepsLoadedKey. Unedited, an unreadable key counts like a loaded one, although the field has no
// text for it.
bool SettingsKeyField::azureCanSaveKey(bool keepsLoadedKey) const {
  if (edited) return !trim(text).empty();
  return keepsLoadedKey && (loaded == Loaded::key || loaded == Loaded::unreadable);
}

std::optional<std::string> SettingsKeyField::sheetKey(std::string_view typed) {
  const auto key = trim(typed);
  return key.empty() ? std::nullopt : std::optional<std::string>(key);
}

// The kept field has an empty pristineText, as no key is stored any more: "abc" changed to "abcd"
// stays an edit over noKey, and pendingKey still returns it. A cleared field passes the check too
// but ends up unedited.
SettingsKeyField SettingsKeyField::afterSheetRemovedKey(const SettingsKeyField& field) {
  if (!(field.edited && trim(field.text) != trim(field.pristineText))) return empty();
  SettingsKeyField kept;
  kept.text = field.text;
  kept.loaded = Loaded::noKey;
  kept.edited = !trim(field.text).empty();
  return kept;
}

std::optional<std::string> SettingsKeyField::pendingKey() const {
  if (!edited) return std::nullopt;
  // Over a loaded key, an emptied field goes on to return its blank text, which stands for the
  // removal.
  if (trim(text).empty() && loaded != Loaded::key) return std::nullopt;
  return text;
}

SettingsKeyNotice::Placement SettingsKeyNotice::placement(const std::string& providerTypeString) {
  // A type string that does not parse counts as ollama and so lands at the top.
  switch (LLMProviderFactory::parse(providerTypeString).value_or(ProviderType::ollama)) {
    case ProviderType::openAI:
    case ProviderType::anthropic:
    case ProviderType::openAICompatible: return Placement::keyField;
    case ProviderType::azureOpenAI: return Placement::azure;
    case ProviderType::bedrock: return Placement::bedrock;
    default: return Placement::top;
  }
}

std::string SettingsKeyNotice::text(bool savedAddressOffered, bool azure) const {
  const std::string button = azure ? "Add Connection" : "Apply";
  if (const auto* d = std::get_if<Discarded>(&value))
    return "The key you typed for " + d->connection + " was discarded because the connection changed.";
  if (std::holds_alternative<PickAgain>(value)) return "Key saved. Use the saved address, then click " + button + ".";
  // Reenter is the alternative left at this point; a new one needs its own branch above, or
  // std::get throws.
  const auto& r = std::get<Reenter>(value);
  if (savedAddressOffered)
    return "\u201c" + r.name +
           "\u201d is saved at a different address than the one in use, and its key couldn\u2019t be "
           "checked. Use the saved address, enter the key, then click " +
           button + ".";
  return "Enter the key for \u201c" + r.name +
         "\u201d again: its address changed while its key could not be checked. "
         "Then click " +
         button + ".";
}

std::optional<Uuid> SettingsKeyNotice::serverID() const {
  if (const auto* r = std::get_if<Reenter>(&value)) return r->serverID;
  if (const auto* p = std::get_if<PickAgain>(&value)) return p->serverID;
  return std::nullopt;
}

// The result is worded to fit the Discarded sentence. An id that matches no server or preset gets
// a generic phrase, so the notice can still be shown.
std::optional<std::string> SettingsKeyNotice::connectionName(const SettingsKeyRoute& route,
                                                             const std::vector<CustomServer>& servers) {
  if (const auto* s = std::get_if<SettingsKeyRoute::PerServer>(&route.value)) {
    for (const auto& server : servers)
      if (server.id == s->id) return server.name;
    return "a saved connection";
  }
  if (const auto* p = std::get_if<SettingsKeyRoute::Preset>(&route.value)) {
    for (const auto& row : ConnectionPresets::all())
      if (row.id == p->id) return row.displayName;
    return "a saved connection";
  }
  if (const auto* n = std::get_if<SettingsKeyRoute::Native>(&route.value)) {
    switch (n->provider) {
      case APIKeyStore::Provider::openAI: return "OpenAI";
      case APIKeyStore::Provider::anthropic: return "Anthropic (Claude)";
      case APIKeyStore::Provider::openAICompatible: return "OpenAI-compatible";
    }
  }
  return std::nullopt;
}

std::string ApplyKeychainVerdict::lostKeyOnAddConnectionMessage(const std::string& name) {
  return "The API key couldn\u2019t be saved to your keyring, and any key saved for \u201c" + name +
         "\u201d was removed, so it won\u2019t work until a key is saved. Nothing else changed. Click Add Connection "
         "to try again.";
}

std::optional<std::string> SettingsKeyRoutes::formPresetID(const std::string& providerTypeString,
                                                           const std::optional<Uuid>& activeCustomServerID,
                                                           const std::string& baseURL,
                                                           const std::vector<ConnectionEntry>& catalog,
                                                           const AIConnectionIdentity& read) {
  // `activeCompatPresetID` is the catalogue's OpenAI-compatible preset row for the address, never "custom".
  auto derived = ConnectionSelection::activeCompatPresetID(catalog, providerTypeString, activeCustomServerID, baseURL,
                                                           ConnectionPresets::all());
  if (providerTypeString != read.providerType || activeCustomServerID != read.customServerID) return derived;
  if (looseAddress(baseURL, true) != looseAddress(read.baseURL.value_or(""), true)) return derived;
  // Reached only while provider, server and address still match what was read. A stored preset id
  // is kept just for an OpenAI-compatible connection without a saved server; other unchanged
  // connections get none, even if derived holds one.
  if (LLMProviderFactory::parse(providerTypeString) == ProviderType::openAICompatible && !activeCustomServerID)
    return ConnectionSelection::keptPresetID(read.presetID, derived, ConnectionPresets::all());
  return std::nullopt;
}

}  // namespace korvex
