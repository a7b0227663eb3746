/*
 * Holds the staged state of an AI connection while it is edited: changes collect in the form's
 * fields, and staged() lays them over a persisted configuration. The fields are filled by
 * hydrateConnection from a live configuration or by selectConnection from a catalog row. Both read
 * the key under the account that stagedKeyAccount derives from the provider, server and preset
 * fields, so those must be set first. Loading or picking another connection bumps
 * loadModelsGeneration, and applyListing drops results with an older number. saveBedrockServer
 * does not wait for staging: it writes the server and its keys at once.
 */
#include "UI/SettingsAIForm.hpp"

#include <cctype>
#include <chrono>

#include "AI/EgressRedirectGuard.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/AIConnectionIdentity.hpp"
#include "LLM/BedrockRequest.hpp"
#include "LLM/ProviderFactory.hpp"
#include "LLM/ProviderType.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

std::optional<ProviderType> typeOf(const std::string& raw) { return LLMProviderFactory::parse(raw); }

// The result points into the caller's vector, so it must not outlive that vector. Null covers both
// no active server and an id that is no longer in the list.
const CustomServer* findServer(const std::vector<CustomServer>& servers, const std::optional<Uuid>& id) {
  if (!id) return nullptr;
  for (const auto& s : servers)
    if (s.id == *id) return &s;
  return nullptr;
}

// Leaves *text alone unless a key was read, so callers clear it beforehand. A failed read is kept
// apart from an absent key because activeBedrockServerKeepsPastedKeys still counts the failed one
// as possibly stored. Pass null for text when just the presence of a key matters.
SettingsAIForm::KeyLoaded loadedOf(const APIKeyStore::KeyReadOutcome& outcome, std::string* text) {
  if (auto key = outcome.key()) {
    if (text) *text = *key;
    return SettingsAIForm::KeyLoaded::key;
  }
  if (std::holds_alternative<APIKeyStore::KeyReadOutcome::Failed>(outcome.value))
    return SettingsAIForm::KeyLoaded::unreadable;
  return SettingsAIForm::KeyLoaded::noKey;
}

std::string spacesTrimmed(std::string_view s) { return std::string(text::trimSpacesAndTabs(s)); }
bool blank(std::string_view s) { return text::trimWhitespaceAndNewlines(s).empty(); }

}  // namespace

// Picks the keyring account by precedence: for openAICompatible a saved server wins over a preset,
// and a preset over the shared account. With no server and activePresetID "x" the result is
// "preset:x". Without an account no key is read or written, which is the case for an unparsed
// type, for Azure OpenAI with no saved server, and for the types under default, Bedrock among
// them.
std::optional<std::string> SettingsAIForm::stagedKeyAccount() const {
  const auto type = typeOf(providerTypeString);
  if (!type) return std::nullopt;
  switch (*type) {
    case ProviderType::openAI: return std::string("openai");
    case ProviderType::anthropic: return std::string("anthropic");
    case ProviderType::azureOpenAI:
      if (activeCustomServerID) return CustomServerKeychain::account(*activeCustomServerID);
      return std::nullopt;
    case ProviderType::openAICompatible:
      if (activeCustomServerID) return CustomServerKeychain::account(*activeCustomServerID);
      if (activePresetID) return "preset:" + *activePresetID;
      return std::string("openai_compatible");
    default: return std::nullopt;
  }
}

// The system prompt is loaded here and not in hydrateConnection, so when syncWithLiveConnection
// reloads the connection, prompt text being edited stays as it is.
void SettingsAIForm::hydrate(const LLMConfiguration& llm, const std::vector<CustomServer>& servers,
                             const KeyReader& readKey) {
  systemPrompt = llm.systemPrompt;
  hydrateConnection(llm, servers, readKey);
}

// For use when the fields already describe what has just gone live. With the old baselines,
// syncWithLiveConnection would take those fields for user edits and would stop following later
// switches.
void SettingsAIForm::rebaselineOnLiveConnection(const LLMConfiguration& live) {
  baselineLive = AIConnectionIdentity::of(live);
  baselineForm = baselineLive;
}

// Returns true just when the fields were reloaded, so the caller knows to redraw. Two baselines
// are needed because staged() recomputes some values from the server list, so an untouched form
// need not have the same identity as the live configuration. Before the first hydration there is
// no baseline and nothing happens.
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
  // A listing still running for the previous connection now carries an old number, so its models
  // can't land in this one.
  ++loadModelsGeneration;
  providerTypeString = llm.providerType;
  modelIdentifier = llm.modelIdentifier;
  baseURL = llm.baseURL.value_or("");
  activeCustomServerID = llm.activeCustomServerID;
  activeCustomRequiresKey = llm.activeCustomServerRequiresKey;
  activePresetID = llm.activePresetID;
  keyText.clear();
  keyEdited = false;
  keyLoaded = KeyLoaded::noKey;
  // A saved server that moved to another origin gets no key sent its way.
  const bool moved = NamedServerAddress::movedServer(llm, servers).has_value();
  // Reads through the provider, server and preset fields set above. If there is no account or no
  // reader, or the server has moved, the empty text and noKey from the lines before stand.
  if (auto account = stagedKeyAccount(); account && readKey && !moved) keyLoaded = loadedOf(readKey(*account), &keyText);
  // Forces the next call to refill the server's fields even if the id is the same, as the saved
  // record may have changed since.
  hydratedActiveServerID.reset();
  hydrateActiveCustomFieldsIfNeeded(servers, readKey);
  baselineLive = AIConnectionIdentity::of(llm);
  // Must come last: staged() reads the fields set above, and this snapshot is what later tells an
  // untouched form from an edited one.
  baselineForm = AIConnectionIdentity::of(staged(llm, servers));
}

// Fills the fields once per server, so a repeated call doesn't wipe what was typed. A server that
// isn't in the list leaves the marker unset, and a later call tries again.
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
  if (!server.bedrock) return;
  bedrockName = server.name;
  bedrockRegion = server.bedrock->region;
  bedrockMode = server.bedrock->credentialMode;
  bedrockProfileName = server.bedrock->profileName.value_or("default");
  bedrockAccessKeyID.clear();
  bedrockSecret.clear();
  bedrockSessionToken.clear();
  bedrockSavedKeys = KeyLoaded::noKey;
  // Only whether keys are there: the pasted fields never show them.
  if (bedrockMode == BedrockCredentialMode::staticKeys && readKey)
    bedrockSavedKeys = loadedOf(readKey(CustomServerKeychain::account(server.id)), nullptr);
  bedrockModel = server.defaultModel;
  bedrockModels.clear();
}

// Takes the configuration by value, so the caller's copy is unchanged and settings this form
// doesn't hold carry over.
LLMConfiguration SettingsAIForm::staged(LLMConfiguration persisted, const std::vector<CustomServer>& servers) const {
  persisted.providerType = providerTypeString;
  persisted.modelIdentifier = modelIdentifier;
  persisted.systemPrompt = systemPrompt;
  persisted.baseURL = baseURL.empty() ? std::nullopt : std::optional(baseURL);
  persisted.activeCustomServerID = activeCustomServerID;
  persisted.activeCustomServerRequiresKey = activeCustomServerID && activeCustomRequiresKey;
  persisted.activePresetID = activePresetID;
  const CustomServer* server = findServer(servers, activeCustomServerID);
  // Mode and profile come from the saved server record, not from the bedrock fields, so credential
  // edits that haven't been saved don't leak into the configuration.
  const auto mirror = BedrockEntryFactory::activeConfigMirror(server);
  persisted.activeBedrockCredentialMode = mirror.credentialMode;
  persisted.activeBedrockProfileName = mirror.profileName;
  // An empty model is not remembered, which keeps the last id used with this provider. With type
  // "mlx" and model "a", the entry "mlx" becomes "a" and the entries of other providers stay.
  if (!modelIdentifier.empty()) {
    auto remembered = persisted.lastModelByProvider.value_or(std::map<std::string, std::string>{});
    remembered[providerTypeString] = modelIdentifier;
    persisted.lastModelByProvider = std::move(remembered);
  }
  return persisted;
}

// Gives the key text that still has to be written, exactly as typed. Blank text over a stored key
// is returned, since it means the stored key is to be emptied. The same blank text over noKey or
// unreadable gives nullopt.
std::optional<std::string> SettingsAIForm::pendingKey() const {
  if (!keyEdited) return std::nullopt;
  // Emptying a field over no stored key stores nothing.
  if (blank(keyText) && keyLoaded != KeyLoaded::key) return std::nullopt;
  return keyText;
}

std::optional<ConnectionEntry> SettingsAIForm::selectedEntry(const std::vector<ConnectionEntry>& entries) const {
  return ConnectionSelection::selected(entries, providerTypeString, activeCustomServerID, baseURL,
                                       ConnectionPresets::all());
}

// Stages a catalog row. The result tells the caller whether to list models now: it is false for
// mlx and for the Azure OpenAI and Bedrock presets. The "before" values are taken up front because
// later steps compare them with fields this method overwrites.
bool SettingsAIForm::selectConnection(const ConnectionEntry& entry, const std::vector<CustomServer>& servers,
                                      const KeyReader& readKey) {
  const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(), servers);
  const auto current = selectedEntry(entries);
  const bool wasSelected = current && current->id == entry.id;
  if (!wasSelected) bedrockSaveError.reset();
  const std::string typeBefore = providerTypeString;
  const std::string addressBefore = baseURL;
  const bool serverBefore = activeCustomServerID.has_value();
  const auto routeBefore = stagedKeyAccount();
  const bool preset = std::holds_alternative<ConnectionEntry::Preset>(entry.source);
  // Call this after the provider, server and preset fields are set. Run earlier, it would read the
  // former connection's account and show that key under the new one.
  const auto loadKey = [&] {
    keyText.clear();
    keyEdited = false;
    keyLoaded = KeyLoaded::noKey;
    if (auto account = stagedKeyAccount(); account && readKey) keyLoaded = loadedOf(readKey(*account), &keyText);
  };
  // Drops server, preset, address, key and model together, so staged() can't pair the new provider
  // with leftovers of the old one.
  const auto clearIdentity = [&] {
    activeCustomServerID.reset();
    activeCustomRequiresKey = false;
    hydratedActiveServerID.reset();
    activePresetID.reset();
    baseURL.clear();
    keyText.clear();
    keyEdited = false;
    keyLoaded = KeyLoaded::noKey;
    modelIdentifier.clear();
  };
  if (entry.providerType == ProviderType::mlx) return false;
  if (preset && (entry.providerType == ProviderType::azureOpenAI || entry.providerType == ProviderType::bedrock)) {
    // A second click on the selected row keeps what has been typed in its panel. A first click
    // starts from blank fields, so a saved server's values don't turn up in a new draft.
    if (wasSelected) return false;
    ++loadModelsGeneration;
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
  if (preset && (entry.providerType == ProviderType::claudeCodeCLI || entry.providerType == ProviderType::codexCLI)) {
    ++loadModelsGeneration;
    providerTypeString = LLMProviderFactory::toString(entry.providerType);
    clearIdentity();
    return true;
  }
  ++loadModelsGeneration;
  const CustomServer* server = nullptr;
  if (const auto* custom = std::get_if<ConnectionEntry::Custom>(&entry.source))
    server = findServer(servers, custom->id);
  if (server) {
    providerTypeString = server->providerTypeString();
    baseURL = server->baseURL;
    modelIdentifier = server->defaultModel;
    activeCustomServerID = server->id;
    activeCustomRequiresKey = server->requiresKey;
    activePresetID.reset();
    // A key typed for this server survives a second click on its row.
    if (!(wasSelected && stagedKeyAccount() == routeBefore)) loadKey();
    // The same holds for the Bedrock fields: they are refilled unless this row was selected and
    // already hydrated, so unsaved edits survive a repeated click.
    if (!(wasSelected && hydratedActiveServerID == server->id)) hydrateCustomServerFields(*server, readKey);
    hydratedActiveServerID = server->id;
    return true;
  }
  providerTypeString = LLMProviderFactory::toString(entry.providerType);
  const auto reset = ConnectionSelectionReset::forNonCustom(entry, ConnectionPresets::all());
  baseURL = reset.baseURL.value_or("");
  if (reset.clearsCustomIdentity) {
    activeCustomServerID.reset();
    activeCustomRequiresKey = false;
    hydratedActiveServerID.reset();
  }
  // The preset is matched by type, server and address, so all three are set first. It in turn
  // decides the key account, so loadKey comes after it.
  activePresetID = ConnectionSelection::activeCompatPresetID(entries, providerTypeString, activeCustomServerID,
                                                             baseURL, ConnectionPresets::all());
  if (!(wasSelected && stagedKeyAccount() == routeBefore)) loadKey();
  const auto type = typeOf(providerTypeString);
  const bool addressed = type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI ||
                         type == ProviderType::bedrock;
  // A model id belongs to its provider and, for the addressed types, to its address too. Going
  // from one openAICompatible address to another keeps the type but still clears the model, while
  // picking the same openAI type again keeps it.
  if (typeBefore != providerTypeString || (addressed && (serverBefore || addressBefore != baseURL))) {
    modelIdentifier.clear();
    availableModels.clear();
    modelsUnavailable = false;
  }
  return true;
}

// keyEdited is what separates typed text from a loaded key. The loading paths set keyText with the
// flag off, so a stored key isn't written back as new.
void SettingsAIForm::userTypedKey(std::string text) {
  keyText = std::move(text);
  keyEdited = true;
}

void SettingsAIForm::userEditedBaseURL(std::string text) {
  // A saved server's address changes only through its own sheet.
  if (activeCustomServerID || text == baseURL) return;
  const auto before = stagedKeyAccount();
  baseURL = std::move(text);
  const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(), {});
  activePresetID = ConnectionSelection::activeCompatPresetID(entries, providerTypeString, activeCustomServerID,
                                                             baseURL, ConnectionPresets::all());
  // The key goes when the edit changes its account, for example from "preset:x" to
  // "openai_compatible" once the address no longer belongs to preset x. The new account's key is
  // not read here; the field is left empty.
  if (stagedKeyAccount() != before) {
    ++loadModelsGeneration;
    keyText.clear();
    keyEdited = false;
    keyLoaded = KeyLoaded::noKey;
  }
}

// Decides by scheme whether a key may be sent to an address. Plain http passes just for a loopback
// host, and http without a host is refused. Other schemes pass. The scheme is lowercased first, so
// "HTTP" is held to the same rule.
bool SettingsAIForm::keyMayTravel(std::string_view address) {
  const auto url = Url::parse(text::trimWhitespaceAndNewlines(address));
  if (!url || !url->scheme) return true;  // no address: the provider's own https one
  std::string scheme = *url->scheme;
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http") return true;
  return url->host && EgressRedirectPolicy::isLoopback(*url->host);
}

// Uses the key as it stands in the field, so a key can be tried before Apply. It is withheld for a
// refused address, and for a saved server that is gone from the list or whose record has another
// origin than the staged address.
std::optional<std::string> SettingsAIForm::listingKey(const std::vector<CustomServer>& servers) const {
  std::optional<std::string> key = keyText.empty() ? std::nullopt : std::optional(keyText);
  if (!keyMayTravel(baseURL)) return std::nullopt;
  const auto type = typeOf(providerTypeString);
  if (activeCustomServerID &&
      (type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI || type == ProviderType::bedrock)) {
    const CustomServer* server = findServer(servers, activeCustomServerID);
    if (!server || !NamedServerAddress::sameOrigin(server->baseURL, baseURL)) key.reset();
  }
  return key;
}

// Drops a late answer: a result numbered 4 is ignored once the counter is at 5. An empty list
// marks the models as unavailable. The first model is chosen just when none is set, so the user's
// choice stands.
bool SettingsAIForm::applyListing(std::uint64_t generation, std::vector<std::string> models) {
  if (generation != loadModelsGeneration) return false;
  availableModels = std::move(models);
  modelsUnavailable = availableModels.empty();
  if (modelIdentifier.empty() && !availableModels.empty()) modelIdentifier = availableModels.front();
  return true;
}

// A running check wins over unsaved edits, so it can still be cancelled. Otherwise a pending key
// or a staged identity that differs from the live one asks for Apply first, because the check is
// about the live connection.
SettingsAIForm::CheckRowState SettingsAIForm::checkRowState(const AIReadiness& readiness, const LLMConfiguration& live,
                                                            const std::vector<CustomServer>& servers) const {
  if (std::holds_alternative<AIReadiness::Checking>(readiness.value)) return CheckRowState::checking;
  if (pendingKey()) return CheckRowState::applyFirst;
  return AIConnectionIdentity::of(staged(live, servers)) == AIConnectionIdentity::of(live) ? CheckRowState::ready
                                                                                          : CheckRowState::applyFirst;
}

// A blank name with region "us-east-1" gives "Bedrock us-east-1".
std::string SettingsAIForm::bedrockDisplayName() const {
  std::string name = spacesTrimmed(bedrockName);
  return name.empty() ? "Bedrock " + spacesTrimmed(bedrockRegion) : name;
}

// Goes by the mode in the saved record, not the one chosen in the form. An unreadable key counts
// as kept, since it may well be there.
bool SettingsAIForm::activeBedrockServerKeepsPastedKeys(const std::vector<CustomServer>& servers) const {
  if (!activeCustomServerID || bedrockSavedKeys == KeyLoaded::noKey) return false;
  const CustomServer* server = findServer(servers, activeCustomServerID);
  return server && server->bedrock && server->bedrock->credentialMode == BedrockCredentialMode::staticKeys;
}

// Saved keys are stored under the server's id, so they can be kept just when the save lands on
// that same id. A name that the store resolves to another id, or text in one of the three key
// fields, makes this false.
bool SettingsAIForm::bedrockSaveKeepsSavedKeys(const CustomServerStore& store) const {
  return bedrockMode == BedrockCredentialMode::staticKeys && activeBedrockServerKeepsPastedKeys(store.servers()) &&
         activeCustomServerID && blank(bedrockAccessKeyID) && blank(bedrockSecret) && blank(bedrockSessionToken) &&
         store.idForUpsert(bedrockDisplayName(), Uuid::random()) == *activeCustomServerID;
}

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

// Builds a key from the pasted fields alone; saved keys are not read back for a listing. Both the
// id and the secret are needed, and a blank session token is passed on as none.
std::optional<std::string> SettingsAIForm::bedrockListingKey() const {
  if (bedrockMode != BedrockCredentialMode::staticKeys) return std::nullopt;
  const std::string id = spacesTrimmed(bedrockAccessKeyID), secret = spacesTrimmed(bedrockSecret);
  if (id.empty() || secret.empty()) return std::nullopt;
  const std::string token = spacesTrimmed(bedrockSessionToken);
  return BedrockEntryFactory::keychainBlob(id, secret, token.empty() ? std::nullopt : std::optional(token));
}

void SettingsAIForm::applyBedrockListing(std::vector<std::string> models) {
  bedrockModels = std::move(models);
  if (spacesTrimmed(bedrockModel).empty() && !bedrockModels.empty()) bedrockModel = bedrockModels.front();
}

// An incomplete entry returns with no outcome and no change. After a successful save the new
// server becomes the staged connection.
SettingsAIForm::BedrockSave SettingsAIForm::saveBedrockServer(CustomServerStore& store, const KeyWriter& writeKey) {
  BedrockSave result;
  const auto entry = bedrockEntry(store);
  if (!BedrockEntryFactory::canSave(entry)) return result;
  const std::string name = bedrockDisplayName();
  const bool profileMode = entry.mode == BedrockCredentialMode::profile;
  CustomServer record = BedrockEntryFactory::makeServer(
      name, entry.region, entry.mode, profileMode ? std::optional(entry.profileName) : std::nullopt, entry.model);
  using Plan = ConnectionSheetSave::KeyPlan;
  // Profile mode removes stored keys, blank key fields over saved ones keep them, and the
  // remaining case writes the pasted ones.
  Plan plan{profileMode ? Plan::Kind::remove : entry.keepsSavedKeys ? Plan::Kind::keep : Plan::Kind::write, {}};
  if (plan.kind == Plan::Kind::write) {
    const std::string token = spacesTrimmed(bedrockSessionToken);
    plan.key = BedrockEntryFactory::keychainBlob(entry.accessKeyID, entry.secretAccessKey,
                                                 token.empty() ? std::nullopt : std::optional(token));
  }
  // Read before the save, which may replace the record of that name.
  result.previous = store.server(text::trimSpacesAndTabs(name));
  bedrockSaveError.reset();
  result.outcome = ConnectionSheetSave::save(
      record, plan, store, std::nullopt,
      [&](std::optional<std::string_view> key, const Uuid& id) { return writeKey(key, CustomServerKeychain::account(id)); });
  const auto target = result.outcome->savedID();
  // A failed save leaves here before the fields change, so pasted keys stay in place for another
  // try.
  if (!target) {
    bedrockSaveError = result.outcome->bedrockFailureMessage();
    return result;
  }
  ++loadModelsGeneration;
  if (plan.kind == Plan::Kind::write) {
    bedrockAccessKeyID.clear();
    bedrockSecret.clear();
    bedrockSessionToken.clear();
    bedrockSavedKeys = KeyLoaded::key;
  } else if (plan.kind == Plan::Kind::remove) {
    bedrockSavedKeys = KeyLoaded::noKey;
  }
  const CustomServer* saved = findServer(store.servers(), *target);
  CustomServer server = saved ? *saved : record;
  bedrockName = server.name;
  providerTypeString = "bedrock";
  baseURL = record.baseURL;
  modelIdentifier = entry.model;
  activeCustomServerID = *target;
  activeCustomRequiresKey = !profileMode;
  activePresetID.reset();
  hydratedActiveServerID = *target;
  keyText.clear();
  keyEdited = false;
  keyLoaded = KeyLoaded::noKey;
  result.server = std::move(server);
  return result;
}

}  // namespace korvex
