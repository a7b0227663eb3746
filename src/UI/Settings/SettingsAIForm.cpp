/*
 * Keeps an editable copy of the AI connection: hydrate fills it from a configuration, the pick and
 * edit methods change it, and staged turns it back into a configuration without storing anything.
 * Which key belongs in the field follows from stagedKeyRoute, so methods that change the provider,
 * server or address take the route before and after and reload the field when it differs.
 * loadModelsGeneration is raised as the connection changes, and lists requested under an older
 * number are refused. The two baselines tell an untouched form from an edited one when the live
 * connection changes elsewhere.
 */
#include "UI/Settings/SettingsAIForm.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Clients/EgressRedirectGuard.hpp"
#include "LLM/Route/AIConnectionIdentity.hpp"
#include "LLM/Route/NamedServerAddress.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

std::optional<ProviderType> typeOf(const std::string& raw) { return LLMProviderFactory::parse(raw); }

// The pointer refers into the caller's vector, so it is good only while that vector is alive and
// unchanged. It is null both for no id and for an id not in the list.
const CustomServer* findServer(const std::vector<CustomServer>& servers, const std::optional<Uuid>& id) {
  if (!id) return nullptr;
  for (const auto& s : servers)
    if (s.id == *id) return &s;
  return nullptr;
}

// A failed read is kept apart from an absent key, so that a key which could not be read is not
// taken for one that was never saved.
SettingsAIForm::KeyLoaded loadedOf(const APIKeyStore::KeyReadOutcome& outcome) {
  if (outcome.key()) return SettingsAIForm::KeyLoaded::key;
  if (std::holds_alternative<APIKeyStore::KeyReadOutcome::Failed>(outcome.value))
    return SettingsAIForm::KeyLoaded::unreadable;
  return SettingsAIForm::KeyLoaded::noKey;
}

std::string spacesTrimmed(std::string_view s) { return std::string(text::trimSpacesAndTabs(s)); }
bool blank(std::string_view s) { return text::trimWhitespaceAndNewlines(s).empty(); }

// Whether an address leaves a saved server's own address (no server: it does).
bool leavesServer(const CustomServer* server, std::string_view address) {
  return NamedServerAddress::leaves(std::string(address), server ? std::optional(*server) : std::nullopt);
}

// The live connection's saved server when it moved to another origin while
// the server needs a key there.
const CustomServer* movedLiveServer(const LLMConfiguration& live, const std::vector<CustomServer>& servers) {
  const auto moved = NamedServerAddress::movedServer(live, servers);
  return moved ? findServer(servers, moved->id) : nullptr;
}

// Yields "custom" for an address that matches no preset, so the picker still has an id to show.
std::string byokPresetFor(const std::string& address) {
  const auto row = BYOKPresets::matching(address);
  return row ? row->id : "custom";
}

}  // namespace

// Works from the staged fields alone, so callers must set type, server and preset before asking
// for the new route. Types without a case, Bedrock among them, have no route, and neither does a
// type string that does not parse.
SettingsKeyRoute SettingsAIForm::stagedKeyRoute() const {
  const auto type = typeOf(providerTypeString);
  if (!type) return {SettingsKeyRoute::None{}};
  switch (*type) {
    case ProviderType::openAI: return {SettingsKeyRoute::Native{APIKeyStore::Provider::openAI}};
    case ProviderType::anthropic: return {SettingsKeyRoute::Native{APIKeyStore::Provider::anthropic}};
    case ProviderType::azureOpenAI:
      if (activeCustomServerID) return {SettingsKeyRoute::PerServer{*activeCustomServerID}};
      return {SettingsKeyRoute::None{}};
    case ProviderType::openAICompatible:
      // The order matters: a saved server's own key wins over a preset's, and the shared key is
      // used only when neither id is set.
      if (activeCustomServerID) return {SettingsKeyRoute::PerServer{*activeCustomServerID}};
      if (activePresetID) return {SettingsKeyRoute::Preset{*activePresetID}};
      return {SettingsKeyRoute::Native{APIKeyStore::Provider::openAICompatible}};
    default: return {SettingsKeyRoute::None{}};
  }
}

std::optional<std::string> SettingsAIForm::stagedKeyAccount() const {
  return ReadinessInvalidation::account(stagedKeyRoute());
}

AIConnectionIdentity SettingsAIForm::connectionRead(const LLMConfiguration& stored) const {
  // Before the first hydrate there is no baseline, so the stored configuration stands in for it.
  return baselineLive ? *baselineLive : AIConnectionIdentity::of(stored);
}

std::optional<std::string> SettingsAIForm::formPresetID(const std::vector<CustomServer>& servers,
                                                        const std::optional<AIConnectionIdentity>& read) const {
  const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(), servers);
  // Without a reading the form has not been filled: it stands for the connection it shows.
  AIConnectionIdentity identity;
  if (read)
    identity = *read;
  else if (baselineLive)
    identity = *baselineLive;
  else {
    identity.providerType = providerTypeString;
    identity.baseURL = baseURL;
    identity.customServerID = activeCustomServerID;
    identity.presetID = activePresetID;
  }
  return SettingsKeyRoutes::formPresetID(providerTypeString, activeCustomServerID, baseURL, entries, identity);
}

// Call this with the field and route being left, before the new key replaces the field. It also
// drops a key notice that is not of the discarded kind, so a re-enter notice has to be set after
// this call, not before.
void SettingsAIForm::noteKeyFieldMove(const SettingsKeyField& leaving, const SettingsKeyRoute& from,
                                      const std::vector<CustomServer>& servers) {
  const auto typed = text::trimWhitespaceAndNewlines(leaving.text);
  const auto name = SettingsKeyNotice::connectionName(from, servers);
  // A loss is reported only for an edited key that is not blank, differs from the loaded one by
  // more than outer whitespace, and belongs to a connection with a name. Loaded "abc" and typed
  // "abc " gives no notice.
  if (leaving.edited && !typed.empty() && typed != text::trimWhitespaceAndNewlines(leaving.pristineText) && name)
    discardNotice = SettingsKeyNotice{SettingsKeyNotice::Discarded{*name}};
  else if (discardNotice && !discardNotice->isDiscarded())
    discardNotice.reset();
  if (keyNotice && !keyNotice->isDiscarded()) keyNotice.reset();
}

bool SettingsAIForm::userPickedPreset(const std::string& id, const std::vector<CustomServer>& servers,
                                      const KeyReader& readKey, const LLMConfiguration& live) {
  const BYOKPreset* row = nullptr;
  for (const auto& p : BYOKPresets::all())
    if (p.id == id) row = &p;
  // An unknown id, or the preset already shown, only records the id; address, model and key stay
  // as they are.
  if (!row || byokPresetID == id) {
    byokPresetID = id;
    return false;
  }
  const CustomServer* bound = findServer(servers, activeCustomServerID);
  // An id whose server is no longer in the list gives a null server, which counts as leaving, so
  // the pick goes through selectConnection in that case too.
  if (activeCustomServerID && leavesServer(bound, row->baseURL)) {
    // The pick takes the form away from its saved server: that preset's connection instead.
    for (const auto& entry : ConnectionCatalog::entries(ConnectionPresets::all(), servers))
      if (entry.id == "preset:" + id) return selectConnection(entry, servers, readKey, nullptr, live);
    return false;
  }
  byokPresetID = id;
  if (BYOKPresets::matching(baseURL) == *row) return false;  // the address already belongs to it
  ++loadModelsGeneration;
  // Must be read before the address and preset id change, since both feed the route.
  const SettingsKeyRoute before = stagedKeyRoute();
  modelIdentifier.clear();
  availableModels.clear();
  modelsUnavailable = false;
  baseURL = row->baseURL;
  activePresetID = formPresetID(servers);
  noteKeyFieldMove(keyField, before, servers);
  const CustomServer* moved = movedLiveServer(live, servers);
  // The move concerns the live connection's server, so it matters here only if the form is staging
  // that same server.
  if (moved && moved->id != activeCustomServerID) moved = nullptr;
  if (!moved) {
    keyField = SettingsKeyField::load(stagedKeyRoute(), readKey);
  } else {
    // The stored key is not loaded for a server whose live address has moved; the user is asked to
    // enter it again.
    keyField = SettingsKeyField::empty();
    keyNotice = SettingsKeyNotice{SettingsKeyNotice::Reenter{moved->id, moved->name}};
  }
  return false;
}

// Brings the key field in line with the result of writing the key.
void SettingsAIForm::keySaveAnswered(KeychainWriteOutcome outcome) {
  switch (outcome) {
    case KeychainWriteOutcome::preferredAccess:
    case KeychainWriteOutcome::fallbackAccess:
      // The text just written becomes the new pristine value. Saving a blank field leaves no key
      // behind, hence noKey.
      keyField.loaded = blank(keyField.text) ? KeyLoaded::noKey : KeyLoaded::key;
      keyField.edited = false;
      keyField.pristineText = keyField.text;
      keyField.pristineEdited = false;
      break;
    case KeychainWriteOutcome::failed:
      // The typed key stays an edit, so the next Apply writes it again.
      keyField.loaded = KeyLoaded::noKey;
      keyField.edited = !blank(keyField.text);
      // With the pristine text emptied, the typed key counts as different from it, so
      // noteKeyFieldMove can still report it as discarded.
      keyField.pristineText.clear();
      keyField.pristineEdited = false;
      break;
    case KeychainWriteOutcome::notAttempted: break;
  }
}

// Returns the blocking message the form should go on showing. Once the form has moved to another
// route or provider type, the lost key notice is dropped along with its own message, while a
// message from elsewhere passes through.
std::optional<std::string> SettingsAIForm::formShows(const std::optional<std::string>& blocked) {
  if (!lostKeyNotice) return blocked;
  const LostKeyNotice::Slot shown{stagedKeyRoute(), providerTypeString};
  if (lostKeyNotice->slot == shown) return blocked;
  // Compared before the reset, which destroys the message being compared.
  const bool ours = blocked == lostKeyNotice->message;
  lostKeyNotice.reset();
  return ours ? std::nullopt : blocked;
}

void SettingsAIForm::hydrate(const LLMConfiguration& llm, const std::vector<CustomServer>& servers,
                             const KeyReader& readKey) {
  // Only this entry point fills the prompt; syncWithLiveConnection calls hydrateConnection
  // directly, so a staged prompt survives a sync.
  systemPrompt = llm.systemPrompt;
  hydrateConnection(llm, servers, readKey);
}

// Accepts the live connection as the new reference without touching any field, so the form counts
// as unchanged when its staged identity equals the live one.
void SettingsAIForm::rebaselineOnLiveConnection(const LLMConfiguration& live) {
  baselineLive = AIConnectionIdentity::of(live);
  baselineForm = baselineLive;
}

// Refills the form after the live connection changed elsewhere, and returns true only if it did
// so. Without baselines, meaning before the first hydrate, it does nothing.
bool SettingsAIForm::syncWithLiveConnection(const LLMConfiguration& live, const std::vector<CustomServer>& servers,
                                            const KeyReader& readKey) {
  if (!baselineLive || !baselineForm) return false;
  const auto liveIdentity = AIConnectionIdentity::of(live);
  if (liveIdentity == *baselineLive) return false;
  // A form the user has changed, or a typed key, is never overwritten.
  if (pendingKey() || !(AIConnectionIdentity::of(staged(live, servers)) == *baselineForm)) return false;
  hydrateConnection(live, servers, readKey);
  return true;
}

void SettingsAIForm::hydrateConnection(const LLMConfiguration& llm, const std::vector<CustomServer>& servers,
                                       const KeyReader& readKey) {
  // A model list requested for the previous connection must not land in the refilled form.
  ++loadModelsGeneration;
  bedrockSaveError.reset();
  providerTypeString = llm.providerType;
  modelIdentifier = llm.modelIdentifier;
  baseURL = llm.baseURL.value_or("");
  byokPresetID = byokPresetFor(baseURL);
  activeCustomServerID = llm.activeCustomServerID;
  activeCustomRequiresKey = llm.activeCustomServerRequiresKey;
  const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(), servers);
  activePresetID = SettingsKeyRoutes::formPresetID(providerTypeString, activeCustomServerID, baseURL, entries,
                                                   AIConnectionIdentity::of(llm));
  // A saved server that moved to another origin gets no stored key sent its way.
  const auto moved = NamedServerAddress::movedServer(llm, servers);
  keyField = moved ? SettingsKeyField::empty()
                   : SettingsKeyField::load(SettingsKeyRoute::forConnection(llm, entries), readKey);
  if (keyNotice && !keyNotice->isDiscarded()) keyNotice.reset();
  // Forgetting the hydrated server forces the next call to read its fields again, even when the
  // same server is still active.
  hydratedActiveServerID.reset();
  hydrateActiveCustomFieldsIfNeeded(servers, readKey);
  baselineLive = AIConnectionIdentity::of(llm);
  // Taken from staged, after all fields are filled, and not from llm: the form derives its preset
  // id and Bedrock mirror itself, so the two can differ without any edit by the user. Later checks
  // then compare form with form.
  baselineForm = AIConnectionIdentity::of(staged(llm, servers));
  if (moved && keyField == SettingsKeyField::empty())
    keyNotice = SettingsKeyNotice{SettingsKeyNotice::Reenter{moved->id, moved->name}};
}

// Fills the per-server fields once for each newly active server, so repeated calls do not
// overwrite what the user has typed since. If the id is not in the list, it is not marked as
// hydrated and a later call tries again.
void SettingsAIForm::hydrateActiveCustomFieldsIfNeeded(const std::vector<CustomServer>& servers,
                                                       const KeyReader& readKey) {
  if (!activeCustomServerID) {
    hydratedActiveServerID.reset();
    return;
  }
  if (activeCustomServerID == hydratedActiveServerID) return;
  if (const CustomServer* server = findServer(servers, activeCustomServerID)) {
    hydrateCustomServerFields(*server, readKey);
    hydratedActiveServerID = server->id;
  }
}

void SettingsAIForm::hydrateCustomServerFields(const CustomServer& server, const KeyReader& readKey) {
  bedrockSaveError.reset();
  // For other servers the Bedrock fields keep their contents; only the save error is cleared.
  if (!server.bedrock) return;
  bedrockName = server.name;
  bedrockRegion = server.bedrock->region;
  bedrockMode = server.bedrock->credentialMode;
  bedrockProfileName = server.bedrock->profileName.value_or("default");
  // Pasted credentials belong to the server shown before, so they are emptied whatever the new
  // mode is.
  bedrockAccessKeyID.clear();
  bedrockSecret.clear();
  bedrockSessionToken.clear();
  bedrockSavedKeys = KeyLoaded::noKey;
  // Only whether keys are there: the pasted fields never show them.
  if (bedrockMode == BedrockCredentialMode::staticKeys && readKey)
    bedrockSavedKeys = loadedOf(readKey(CustomServerKeychain::account(server.id)));
  bedrockModel = server.defaultModel;
  bedrockModels.clear();
}

// Stages the default connection and prompt. The baselines stay as they were, so a reset that
// differs from them still counts as an edit and is not overwritten by a sync.
void SettingsAIForm::resetToDefaults() {
  ++loadModelsGeneration;  // a list still loading is dropped
  const LLMConfiguration defaults = Configuration::defaultConfiguration().llm;
  providerTypeString = defaults.providerType;
  modelIdentifier = defaults.modelIdentifier;
  systemPrompt = defaults.systemPrompt;
  baseURL = defaults.baseURL.value_or("");
  keyField = SettingsKeyField::empty();
  keyNotice.reset();
  discardNotice.reset();
  activeCustomServerID.reset();
  activeCustomRequiresKey = false;
  hydratedActiveServerID.reset();
  activePresetID.reset();
}

// Takes the configuration by value and overwrites only what the form stages, so its other settings
// pass through unchanged. The typed key is not part of the result; callers check pendingKey for
// that.
LLMConfiguration SettingsAIForm::staged(LLMConfiguration persisted, const std::vector<CustomServer>& servers) const {
  persisted.providerType = providerTypeString;
  persisted.modelIdentifier = modelIdentifier;
  persisted.systemPrompt = systemPrompt;
  // The reverse of hydrateConnection, which turns an absent address into an empty string.
  persisted.baseURL = baseURL.empty() ? std::nullopt : std::optional(baseURL);
  persisted.activeCustomServerID = activeCustomServerID;
  persisted.activeCustomServerRequiresKey = activeCustomServerID && activeCustomRequiresKey;
  persisted.activePresetID = activePresetID;
  const CustomServer* server = findServer(servers, activeCustomServerID);
  // The mirror comes from the saved server record, not from the Bedrock fields being typed, so
  // unsaved edits there do not show up in the staged configuration.
  const auto mirror = BedrockEntryFactory::activeConfigMirror(server);
  persisted.activeBedrockCredentialMode = mirror.credentialMode;
  persisted.activeBedrockProfileName = mirror.profileName;
  // An empty model leaves the remembered one alone. Staging "b" for "ollama" over a map that holds
  // "a" for "openAI" keeps both entries.
  if (!modelIdentifier.empty()) {
    auto remembered = persisted.lastModelByProvider.value_or(std::map<std::string, std::string>{});
    remembered[providerTypeString] = modelIdentifier;
    persisted.lastModelByProvider = std::move(remembered);
  }
  return persisted;
}

std::optional<ConnectionEntry> SettingsAIForm::selectedEntry(const std::vector<ConnectionEntry>& entries) const {
  return ConnectionSelection::selected(entries, providerTypeString, activeCustomServerID, baseURL,
                                       ConnectionPresets::all());
}

// Moves the form to another catalog row. It returns false for an MLX entry, for a command line
// tool that is not installed, and for the Azure and Bedrock presets, although those two do switch
// the provider and clear the old identity.
bool SettingsAIForm::selectConnection(const ConnectionEntry& entry, const std::vector<CustomServer>& servers,
                                      const KeyReader& readKey, const std::vector<ProviderType>* installedCLITools,
                                      const std::optional<LLMConfiguration>& live) {
  const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(), servers);
  const auto current = selectedEntry(entries);
  const bool wasSelected = current && current->id == entry.id;
  if (!wasSelected) {
    discardNotice.reset();
    bedrockSaveError.reset();
  }
  // These copies are taken before any field changes; the key handling and the model reset below
  // compare against them.
  const std::string typeBefore = providerTypeString;
  const std::string addressBefore = baseURL;
  const bool serverBefore = activeCustomServerID.has_value();
  const SettingsKeyField fieldBefore = keyField;
  const SettingsKeyRoute routeBefore = stagedKeyRoute();
  const bool preset = std::holds_alternative<ConnectionEntry::Preset>(entry.source);
  const auto clearIdentity = [&] {
    activeCustomServerID.reset();
    activeCustomRequiresKey = false;
    hydratedActiveServerID.reset();
    activePresetID.reset();
    baseURL.clear();
    keyField = SettingsKeyField::empty();
    modelIdentifier.clear();
  };
  if (entry.providerType == ProviderType::mlx) return false;
  if (preset && (entry.providerType == ProviderType::azureOpenAI || entry.providerType == ProviderType::bedrock)) {
    // A second click on the row keeps the half-filled Bedrock fields.
    if (wasSelected) return false;
    ++loadModelsGeneration;
    noteKeyFieldMove(fieldBefore, routeBefore, servers);
    if (entry.providerType == ProviderType::bedrock) {
      bedrockName.clear();
      bedrockRegion = "us-east-1";
      bedrockMode = BedrockCredentialMode::profile;
      bedrockProfileName = "default";
      bedrockAccessKeyID.clear();
      bedrockSecret.clear();
      bedrockSessionToken.clear();
      bedrockSavedKeys = KeyLoaded::noKey;
      bedrockModel.clear();
      bedrockModels.clear();
    }
    providerTypeString = LLMProviderFactory::toString(entry.providerType);
    clearIdentity();
    return false;
  }
  // A null tool list skips the installation check, so the pick goes through.
  if (preset && (entry.providerType == ProviderType::claudeCodeCLI || entry.providerType == ProviderType::codexCLI)) {
    // A tool that is not installed is never selected: its install hint shows instead.
    if (installedCLITools && std::find(installedCLITools->begin(), installedCLITools->end(), entry.providerType) ==
                                 installedCLITools->end()) {
      cliInstallHint = entry.providerType;
      return false;
    }
    cliInstallHint.reset();
    ++loadModelsGeneration;
    providerTypeString = LLMProviderFactory::toString(entry.providerType);
    clearIdentity();
    noteKeyFieldMove(fieldBefore, routeBefore, servers);
    return true;
  }
  cliInstallHint.reset();
  ++loadModelsGeneration;
  providerTypeString = LLMProviderFactory::toString(entry.providerType);
  const CustomServer* server = nullptr;
  if (const auto* custom = std::get_if<ConnectionEntry::Custom>(&entry.source))
    server = findServer(servers, custom->id);
  if (server) {
    // The record's own type replaces the one taken from the entry, and the route below depends on
    // it.
    providerTypeString = server->providerTypeString();
    baseURL = server->baseURL;
    modelIdentifier = server->defaultModel;
    activeCustomServerID = server->id;
    activeCustomRequiresKey = server->requiresKey;
    activePresetID.reset();
    const CustomServer* movedServer = live ? movedLiveServer(*live, servers) : nullptr;
    const bool moved = movedServer && movedServer->id == server->id;
    const SettingsKeyRoute route = stagedKeyRoute();
    const bool none = std::holds_alternative<SettingsKeyRoute::None>(route.value);
    // The server has moved, and the field holds neither an edit nor a loaded key. There is nothing
    // to preserve, so even a second click empties the field and leads to the re-enter notice.
    const bool unloadedMove = moved && !fieldBefore.edited && fieldBefore.loaded != KeyLoaded::key;
    // A key typed for this server survives a second click on its row.
    if (none)
      keyField = SettingsKeyField::empty();
    else if (!(wasSelected && route == routeBefore && !unloadedMove))
      keyField = moved ? SettingsKeyField::empty() : SettingsKeyField::load(route, readKey);
    // Has to run before the notice is set below, because it clears key notices that are not of the
    // discarded kind.
    if (none || !wasSelected || !(route == routeBefore) || unloadedMove)
      noteKeyFieldMove(fieldBefore, routeBefore, servers);
    // Bedrock fields already filled for this server are left alone on a second click, so unsaved
    // edits there survive.
    if (!(wasSelected && hydratedActiveServerID == server->id)) hydrateCustomServerFields(*server, readKey);
    if (moved && keyField == SettingsKeyField::empty())
      keyNotice = SettingsKeyNotice{SettingsKeyNotice::Reenter{server->id, server->name}};
    else if (keyNotice && keyNotice->isPickAgain())
      keyNotice.reset();
    hydratedActiveServerID = server->id;
    byokPresetID = byokPresetFor(baseURL);
    return true;
  }
  // Presets arrive here, and so does a custom entry whose id is not in the server list.
  const auto reset = ConnectionSelectionReset::forNonCustom(entry, ConnectionPresets::all());
  baseURL = reset.baseURL.value_or("");
  if (reset.clearsCustomIdentity) {
    activeCustomServerID.reset();
    activeCustomRequiresKey = false;
    hydratedActiveServerID.reset();
  }
  // Needs the new address and the cleared server id in place, and must itself come before the
  // route is read.
  activePresetID = formPresetID(servers);
  const SettingsKeyRoute route = stagedKeyRoute();
  const bool none = std::holds_alternative<SettingsKeyRoute::None>(route.value);
  if (none)
    keyField = SettingsKeyField::empty();
  else if (!(wasSelected && route == routeBefore))
    keyField = SettingsKeyField::load(route, readKey);
  if (none || !wasSelected || !(route == routeBefore)) noteKeyFieldMove(fieldBefore, routeBefore, servers);
  const auto type = typeOf(providerTypeString);
  const bool addressed = type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI ||
                         type == ProviderType::bedrock;
  // The model goes when the provider type changes. For the three addressed types it also goes when
  // the form leaves a saved server or the address differs, as the same type may then mean another
  // host. Clicking the same preset again keeps the model.
  if (typeBefore != providerTypeString || (addressed && (serverBefore || addressBefore != baseURL))) {
    modelIdentifier.clear();
    availableModels.clear();
    modelsUnavailable = false;
  }
  byokPresetID = byokPresetFor(baseURL);
  return true;
}

void SettingsAIForm::userTypedKey(std::string text) {
  // Typing a different key answers the notices about the old one.
  if (text != keyField.text) {
    keyNotice.reset();
    discardNotice.reset();
  }
  keyField.userTyped(std::move(text));
}

void SettingsAIForm::userEditedBaseURL(std::string text, const std::vector<CustomServer>& servers,
                                       const KeyReader& readKey) {
  // A saved server's address changes only through its own sheet.
  if (activeCustomServerID || text == baseURL) return;
  // Read before the address changes, so the comparison below can tell whether the key belongs
  // elsewhere now.
  const SettingsKeyRoute before = stagedKeyRoute();
  baseURL = std::move(text);
  byokPresetID = byokPresetFor(baseURL);
  activePresetID = formPresetID(servers);
  // While the route stays the same, typing in the address field neither reloads the key nor loses
  // a typed one.
  if (!(stagedKeyRoute() == before)) {
    ++loadModelsGeneration;
    // keyField still holds the old key here; loading first would leave nothing to report as
    // discarded.
    noteKeyFieldMove(keyField, before, servers);
    keyField = SettingsKeyField::load(stagedKeyRoute(), readKey);
  }
}

std::optional<CustomServer> SettingsAIForm::movedServer(const LLMConfiguration& live,
                                                        const std::vector<CustomServer>& servers) {
  if (const CustomServer* server = movedLiveServer(live, servers)) return *server;
  return std::nullopt;
}

bool SettingsAIForm::leavesSavedAddress(const CustomServer* server, std::string_view address) {
  return leavesServer(server, address);
}

bool SettingsAIForm::keyMayTravel(std::string_view address) {
  const auto url = Url::parse(text::trimWhitespaceAndNewlines(address));
  if (!url || !url->scheme) return true;  // no address: the provider's own https one
  std::string scheme = *url->scheme;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http") return true;
  return url->host && EgressRedirectPolicy::isLoopback(*url->host);
}

// Gives the key to use for listing models, or nothing if the field is empty or the address may not
// receive it.
std::optional<std::string> SettingsAIForm::listingKey(const std::vector<CustomServer>& servers) const {
  std::optional<std::string> key = keyField.text.empty() ? std::nullopt : std::optional(keyField.text);
  if (!keyMayTravel(baseURL)) return std::nullopt;
  const auto type = typeOf(providerTypeString);
  if (activeCustomServerID &&
      (type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI || type == ProviderType::bedrock)) {
    const CustomServer* server = findServer(servers, activeCustomServerID);
    // With a saved server active, the key is also held back when the server is gone from the list
    // or the staged address has left it.
    if (!server || leavesServer(server, baseURL)) key.reset();
  }
  return key;
}

// The caller passes the generation it saw when it sent the request. If that was 4 and a pick has
// since raised the counter to 5, the answer is dropped and the form stays as it is.
bool SettingsAIForm::applyListing(std::uint64_t generation, std::vector<std::string> models,
                                  std::optional<std::size_t> cutFrom) {
  if (generation != loadModelsGeneration) return false;
  availableModels = std::move(models);
  modelsCutFrom = cutFrom;
  modelsUnavailable = availableModels.empty();
  // The first listed model is only a fallback; one already chosen stays, even if the list does not
  // contain it.
  if (modelIdentifier.empty() && !availableModels.empty()) modelIdentifier = availableModels.front();
  return true;
}

SettingsAIForm::CheckRowState SettingsAIForm::checkRowState(const AIReadiness& readiness, const LLMConfiguration& live,
                                                            const std::vector<CustomServer>& servers) const {
  if (std::holds_alternative<AIReadiness::Checking>(readiness.value)) return CheckRowState::checking;
  // Tested on its own because staged carries no key: a newly typed key alone would otherwise
  // compare as equal to the live connection.
  if (pendingKey()) return CheckRowState::applyFirst;
  return AIConnectionIdentity::of(staged(live, servers)) == AIConnectionIdentity::of(live) ? CheckRowState::ready
                                                                                           : CheckRowState::applyFirst;
}

std::string SettingsAIForm::bedrockDisplayName() const {
  std::string name = spacesTrimmed(bedrockName);
  // With a blank name and region "us-east-1" the result is "Bedrock us-east-1".
  return name.empty() ? "Bedrock " + spacesTrimmed(bedrockRegion) : name;
}

bool SettingsAIForm::activeBedrockServerKeepsPastedKeys(const std::vector<CustomServer>& servers) const {
  // An unreadable key counts as present here; only noKey rules it out. The mode tested below is
  // the saved record's, not the one picked in the form.
  if (!activeCustomServerID || bedrockSavedKeys == KeyLoaded::noKey) return false;
  const CustomServer* server = findServer(servers, activeCustomServerID);
  return server && server->bedrock && server->bedrock->credentialMode == BedrockCredentialMode::staticKeys;
}

bool SettingsAIForm::bedrockSaveKeepsSavedKeys(const CustomServerStore& store) const {
  // Saved keys are kept only if all three pasted fields are blank and the name still resolves to
  // the active server. The random id is a stand-by that will not equal the active one, so a name
  // the store does not tie to this server fails the test and keys must be pasted.
  return bedrockMode == BedrockCredentialMode::staticKeys && activeBedrockServerKeepsPastedKeys(store.servers()) &&
         activeCustomServerID && blank(bedrockAccessKeyID) && blank(bedrockSecret) && blank(bedrockSessionToken) &&
         store.idForUpsert(bedrockDisplayName(), Uuid::random()) == *activeCustomServerID;
}

// Builds the trimmed values that both validation and saving judge, so the reason shown and the
// outcome of canSave rest on the same input. The session token is not part of the entry and is
// read separately where a key is built.
BedrockEntryFactory::Entry SettingsAIForm::bedrockEntry(const CustomServerStore& store) const {
  BedrockEntryFactory::Entry entry;
  entry.region = spacesTrimmed(bedrockRegion);
  entry.mode = bedrockMode;
  entry.profileName = spacesTrimmed(bedrockProfileName);
  entry.accessKeyID = spacesTrimmed(bedrockAccessKeyID);
  entry.secretAccessKey = spacesTrimmed(bedrockSecret);
  entry.model = spacesTrimmed(bedrockModel);
  entry.keepsSavedKeys = bedrockSaveKeepsSavedKeys(store);
  return entry;
}

std::optional<std::string> SettingsAIForm::bedrockValidationReason(const CustomServerStore& store) const {
  return BedrockEntryFactory::missingFieldReason(bedrockEntry(store));
}

std::optional<std::string> SettingsAIForm::bedrockListingKey() const {
  if (bedrockMode != BedrockCredentialMode::staticKeys) return std::nullopt;
  const std::string id = spacesTrimmed(bedrockAccessKeyID), secret = spacesTrimmed(bedrockSecret);
  // Half a credential pair is treated as none; the session token is optional.
  if (id.empty() || secret.empty()) return std::nullopt;
  const std::string token = spacesTrimmed(bedrockSessionToken);
  return BedrockEntryFactory::keychainBlob(id, secret, token.empty() ? std::nullopt : std::optional(token));
}

bool SettingsAIForm::applyBedrockListing(std::uint64_t generation, std::vector<std::string> models) {
  if (generation != loadModelsGeneration) return false;
  bedrockModels = std::move(models);
  // A model field holding only spaces or tabs counts as empty and is filled from the list.
  if (spacesTrimmed(bedrockModel).empty() && !bedrockModels.empty()) bedrockModel = bedrockModels.front();
  return true;
}

// Saves the Bedrock fields as a server and then points the form at it. The outcome stays unset
// when validation refuses the entry; when the save itself fails, the form keeps its fields and
// shows the error.
SettingsAIForm::BedrockSave SettingsAIForm::saveBedrockServer(CustomServerStore& store, const KeyWriter& writeKey) {
  BedrockSave result;
  const auto entry = bedrockEntry(store);
  if (!BedrockEntryFactory::canSave(entry)) return result;
  const std::string name = bedrockDisplayName();
  const bool profileMode = entry.mode == BedrockCredentialMode::profile;
  CustomServer record = BedrockEntryFactory::makeServer(
      name, entry.region, entry.mode, profileMode ? std::optional(entry.profileName) : std::nullopt, entry.model);
  using Plan = ConnectionSheetSave::KeyPlan;
  // Profile mode removes any stored key, unchanged static keys are kept, and otherwise the pasted
  // ones are written.
  Plan plan{profileMode ? Plan::Kind::remove : entry.keepsSavedKeys ? Plan::Kind::keep : Plan::Kind::write, {}};
  if (plan.kind == Plan::Kind::write) {
    const std::string token = spacesTrimmed(bedrockSessionToken);
    plan.key = BedrockEntryFactory::keychainBlob(entry.accessKeyID, entry.secretAccessKey,
                                                 token.empty() ? std::nullopt : std::optional(token));
  }
  // Looked up before the save, which may replace the record of that name.
  result.previous = store.server(text::trimSpacesAndTabs(name));
  bedrockSaveError.reset();
  result.outcome = ConnectionSheetSave::save(record, plan, store, std::nullopt,
                                             [&](std::optional<std::string_view> key, const Uuid& id) {
                                               return writeKey(key, CustomServerKeychain::account(id));
                                             });
  const auto target = result.outcome->savedID();
  if (!target) {
    bedrockSaveError = result.outcome->bedrockFailureMessage();
    return result;
  }
  ++loadModelsGeneration;
  // Once stored, the pasted credentials leave the form and only the fact that keys exist remains.
  // A keep plan passes through both branches, so bedrockSavedKeys holds its earlier value.
  if (plan.kind == Plan::Kind::write) {
    bedrockAccessKeyID.clear();
    bedrockSecret.clear();
    bedrockSessionToken.clear();
    bedrockSavedKeys = KeyLoaded::key;
  } else if (plan.kind == Plan::Kind::remove) {
    bedrockSavedKeys = KeyLoaded::noKey;
  }
  // Read back from the store under the id the save returned; the local record is used only if it
  // is not found there.
  const CustomServer* saved = findServer(store.servers(), *target);
  CustomServer server = saved ? *saved : record;
  bedrockName = server.name;
  providerTypeString = "bedrock";
  baseURL = record.baseURL;
  modelIdentifier = entry.model;
  activeCustomServerID = *target;
  activeCustomRequiresKey = !profileMode;
  activePresetID.reset();
  // Marks the server as already hydrated, so the next hydration check does not refill the fields
  // just saved.
  hydratedActiveServerID = *target;
  // Bedrock has no key route, so a key left from the previous provider must not stay in the field.
  keyField = SettingsKeyField::empty();
  result.server = std::move(server);
  return result;
}

}  // namespace korvex
