/*
 * Changes the live AI connection by editing a copy of the configuration and passing it to apply,
 * which either writes it or parks it until the user answers the cloud question. Acknowledging
 * writes the parked copy and runs its continuation; declining drops both and leaves the live
 * connection alone. Only one switch can be parked at a time. The static helpers at the end choose
 * the key for listing models, filter and rank model names, and word the failure notice.
 */
#include "App/AIConnection/ConnectionSwitcher.hpp"

#include <algorithm>
#include <charconv>

#include "App/AIConnection/ChipConnectionName.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Bedrock/BedrockEntryFactory.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "LLM/Route/ReadinessRecord.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {


bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

std::string storedType(const CustomServer& server) { return server.providerTypeString(); }

// Keeps one model for each provider type, so returning to a provider can restore the model last
// used there.
void rememberModel(LLMConfiguration& llm, const std::string& providerType, const std::string& model) {
  if (!llm.lastModelByProvider) llm.lastModelByProvider.emplace();
  (*llm.lastModelByProvider)[providerType] = model;
}

}  // namespace

// The continuation runs only after the configuration is written: at once here, or later from
// acknowledgeCloudConsent. It never runs when the user declines.
void ConnectionSwitcher::apply(Configuration configuration, CloudConsentAlertPlan::Origin origin,
                               std::function<void()> then) {
  if (configuration.llm.providerType != "ollama" && !cloudConsentGiven()) {
    // Copied before the configuration is moved away on the next line.
    const std::string type = configuration.llm.providerType;
    // A newer switch replaces the parked one along with its continuation. It must be parked before
    // the alert is prepared, which takes the connection's name from it.
    pending_ = Pending{std::move(configuration), std::move(then)};
    presentCloudConsent(origin, type);
    return;
  }
  s_.settings.updateSettings(configuration);
  if (then) then();
}

void ConnectionSwitcher::switchTo(const CustomServer& server, const std::string& model,
                                  CloudConsentAlertPlan::Origin origin) {
  switchToServer(server, model, origin, {});
}

// Rewrites all the fields that tie the configuration to a connection, so nothing of the previous
// one, such as its preset, survives beside the new server.
void ConnectionSwitcher::switchToServer(const CustomServer& server, const std::string& model,
                                        CloudConsentAlertPlan::Origin origin, std::function<void()> then) {
  Configuration c = s_.configuration.getConfiguration();
  const std::string type = storedType(server);
  c.llm.providerType = type;
  c.llm.modelIdentifier = model;
  c.llm.baseURL = server.baseURL;
  c.llm.activeCustomServerID = server.id;
  c.llm.activeCustomServerRequiresKey = server.requiresKey;
  c.llm.activePresetID.reset();
  const auto mirror = BedrockEntryFactory::activeConfigMirror(&server);
  c.llm.activeBedrockCredentialMode = mirror.credentialMode;
  c.llm.activeBedrockProfileName = mirror.profileName;
  // An empty name means the model is still to be chosen, so it must not overwrite the remembered
  // one.
  if (!model.empty()) rememberModel(c.llm, type, model);
  apply(std::move(c), origin, std::move(then));
}

void ConnectionSwitcher::switchTo(const std::string& providerType, const std::string& model,
                                  CloudConsentAlertPlan::Origin origin) {
  Configuration c = s_.configuration.getConfiguration();
  // A model that only computes embeddings never becomes the chat model: the
  // live local model stays, and a switch from elsewhere leaves the model for
  // the model check to choose.
  if (providerType == "ollama" && OllamaModelCatalog::isEmbeddingOnly(model)) {
    if (c.llm.providerType == providerType) return;
    return switchTo(providerType, "", origin);
  }
  const bool bound = bindsNamedServer(c.llm);
  // On the bound saved server's own type only the model changes.
  if (!bound || c.llm.providerType != providerType) {
    // Kept because the fields below are overwritten before the old preset and server id are
    // compared.
    const LLMConfiguration before = c.llm;
    // A saved server's address is not the provider's.
    if (bound) c.llm.baseURL.reset();
    c.llm.providerType = providerType;
    c.llm.activeCustomServerID.reset();
    c.llm.activeCustomServerRequiresKey = false;
    c.llm.activeBedrockCredentialMode.reset();
    c.llm.activeBedrockProfileName.reset();
    // The preset the address belongs to; picking a model on the same
    // OpenAI-compatible connection keeps the preset (and so its key) it had.
    const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(),
                                                    s_.savedServers ? s_.savedServers() : std::vector<CustomServer>{});
    // Derived from the address left after the reset above, so a saved server's address cannot
    // select a preset.
    const auto derived = ConnectionSelection::activeCompatPresetID(
        entries, providerType, std::nullopt, c.llm.baseURL.value_or(""), ConnectionPresets::all());
    c.llm.activePresetID = derived;
    // Applies only when the type stays OpenAI-compatible and no saved server was set before; any
    // other change takes the derived preset.
    if (before.providerType == providerType && providerType == "openai_compatible" && !before.activeCustomServerID)
      c.llm.activePresetID = ConnectionSelection::keptPresetID(before.activePresetID, derived,
                                                               ConnectionPresets::all());
  }
  c.llm.modelIdentifier = model;
  if (!model.empty()) rememberModel(c.llm, providerType, model);
  apply(std::move(c), origin);
}

std::optional<std::string> ConnectionSwitcher::lastModel(const std::string& providerType) const {
  const auto& map = s_.configuration.getConfiguration().llm.lastModelByProvider;
  if (!map) return std::nullopt;
  auto it = map->find(providerType);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

// The model is the one remembered for this provider, else the current one if the provider is
// already live, else empty.
void ConnectionSwitcher::switchToProvider(const std::string& providerType) {
  const LLMConfiguration llm = s_.configuration.getConfiguration().llm;
  std::string model = lastModel(providerType).value_or(llm.providerType == providerType ? llm.modelIdentifier : "");
  switchTo(providerType, model);
  // The configuration is read again because the switch may be waiting for consent. Validating then
  // would check a provider that is not live yet.
  if (s_.validateModel && s_.configuration.getConfiguration().llm.providerType == providerType)
    s_.validateModel(providerType);
}

void ConnectionSwitcher::switchMLXModel(const std::string& model) {
  const std::string trimmed(text::trimSpacesAndTabs(model));
  if (trimmed.empty()) return;
  Configuration c = s_.configuration.getConfiguration();
  // Changes the model only while MLX is live, and an unchanged name causes no write.
  if (c.llm.providerType != "mlx" || c.llm.modelIdentifier == trimmed) return;
  c.llm.modelIdentifier = trimmed;
  rememberModel(c.llm, "mlx", trimmed);
  // The engine runs on this computer: no cloud consent.
  s_.settings.updateSettings(c);
}

// Returns true when the saved server is the live one and its new details were sent on, even if the
// switch then waits for consent.
bool ConnectionSwitcher::followResavedServer(const CustomServer& server, const std::optional<CustomServer>& old) {
  const LLMConfiguration llm = s_.configuration.getConfiguration().llm;
  if (!bindsNamedServer(llm) || llm.activeCustomServerID != server.id) return false;
  std::string model = llm.modelIdentifier;
  // The live model changes only if this save changed the default. With model C live, a default
  // going from A to B selects B, while an unchanged default keeps C.
  if (old && old->defaultModel != server.defaultModel) model = server.defaultModel;
  // The check is passed as a continuation so that it tests the new address, not the old one still
  // live while consent is awaited.
  switchToServer(server, model, CloudConsentAlertPlan::Origin::sheetSave, [this] {
    if (s_.requestReadinessCheck) s_.requestReadinessCheck(ReadinessTrigger::sheetSave);
  });
  return true;
}

// Meant to run before the server is removed, while the live configuration still refers to it. The
// built-in path moves to Ollama, which apply writes without asking.
bool ConnectionSwitcher::repointLiveConnection(const Uuid& beforeDeleting,
                                               const std::function<void(const std::string&)>& switchProvider) {
  const LLMConfiguration llm = s_.configuration.getConfiguration().llm;
  if (!bindsNamedServer(llm) || llm.activeCustomServerID != beforeDeleting) return false;
  if (switchProvider) {
    switchProvider("ollama");
  } else {
    switchToProvider("ollama");
  }
  return true;
}

void ConnectionSwitcher::presentCloudConsent(CloudConsentAlertPlan::Origin origin, const std::string& providerType) {
  ConsentRequest request;
  request.origin = origin;
  request.providerType = LLMProviderFactory::parse(providerType).value_or(ProviderType::ollama);
  // The connection being asked about: the held-back one, else the live one.
  const LLMConfiguration llm = pending_ ? pending_->configuration.llm : s_.configuration.getConfiguration().llm;
  // Named as the AI chip names it, so that a preset reads as itself.
  if (LLMProviderFactory::parse(llm.providerType).value_or(ProviderType::ollama) == request.providerType)
    request.connectionName = ChipConnectionName::name(
        llm, s_.savedServers ? s_.savedServers() : std::vector<CustomServer>{}, ConnectionPresets::all());
  consentRequest_ = std::move(request);
  if (onConsentRequestChange) onConsentRequestChange();
}

// A bound server that is not in the list keeps the provider's display name.
std::string ConnectionSwitcher::connectionName(const LLMConfiguration& llm) const {
  std::string name(
      LLMProviderFactory::displayName(LLMProviderFactory::parse(llm.providerType).value_or(ProviderType::ollama)));
  if (bindsNamedServer(llm) && s_.savedServers)
    for (const auto& server : s_.savedServers())
      if (server.id == *llm.activeCustomServerID) name = server.name;
  return name;
}

void ConnectionSwitcher::acknowledgeCloudConsent(bool checkPending) {
  // Stored before the parked configuration is written, so code that reacts to that write can
  // already find the consent.
  s_.defaults.set(consentDefaultsKey, true);
  consentRequest_.reset();
  if (onConsentRequestChange) onConsentRequestChange();
  // Taken out before the continuation runs, so a switch started from there can park itself without
  // being cleared afterwards.
  std::optional<Pending> pending = std::move(pending_);
  pending_.reset();
  if (pending) {
    // Written directly rather than through apply, since the question has just been answered.
    s_.settings.updateSettings(pending->configuration);
    if (pending->then) pending->then();
  }
  // Either the readiness check is requested or the other hook is told; consentGiven follows in
  // both cases.
  if (checkPending) {
    if (s_.requestReadinessCheck) s_.requestReadinessCheck(ReadinessTrigger::consentGiven);
  } else if (s_.consentGivenWithoutCheck) {
    s_.consentGivenWithoutCheck();
  }
  if (s_.consentGiven) s_.consentGiven();
}

// Nothing is stored, so the refusal covers this request alone and a later cloud switch can ask
// again.
void ConnectionSwitcher::declineCloudConsent() {
  pending_.reset();
  consentRequest_.reset();
  if (onConsentRequestChange) onConsentRequestChange();
}

void ConnectionSwitcher::useLocalInstead() {
  // Read before declining, which clears it. With a parked switch, dropping it is enough because
  // the live connection never changed. Without one, the question was about the live connection, so
  // that moves to Ollama.
  const bool held = pending_.has_value();
  declineCloudConsent();
  if (!held) switchToProvider("ollama");
}

// Picks the key by how the live connection is bound: a saved server's own, then a preset's, then
// the provider's. None is returned when no key is found or when it must be withheld.
std::optional<std::string> ConnectionSwitcher::modelRefreshKey(ProviderType type, const LLMConfiguration& llm,
                                                               const KeyReader& readKey,
                                                               const std::vector<CustomServer>& servers) {
  auto read = [&](const std::string& account) { return readKey(account).key(); };
  auto providerKey = [&]() -> std::optional<std::string> {
    switch (type) {
      case ProviderType::openAI: return read("openai");
      case ProviderType::anthropic: return read("anthropic");
      case ProviderType::openAICompatible: return read("openai_compatible");
      default: return std::nullopt;
    }
  };
  // A provider that is not live has no bound server or preset to consider, so its general key is
  // used.
  if (LLMProviderFactory::toString(type) != llm.providerType) return providerKey();
  const bool serverKind = type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI;
  std::optional<std::string> key;
  if (llm.activeCustomServerID && serverKind) {
    key = read(CustomServerKeychain::account(*llm.activeCustomServerID));
    // A server that needs no key gets the placeholder, even if an old key is still stored for it.
    if (!llm.activeCustomServerRequiresKey) key = CustomServerKeychain::placeholderKey;
  } else if (llm.activePresetID && type == ProviderType::openAICompatible) {
    key = read("preset:" + *llm.activePresetID);
  } else {
    key = providerKey();
  }
  // Runs after the choice so that it covers every branch above. A server id that is not in the
  // list withholds the key, because its address cannot be compared.
  if (llm.activeCustomServerID && (serverKind || type == ProviderType::bedrock)) {
    const CustomServer* server = nullptr;
    for (const auto& s : servers)
      if (s.id == *llm.activeCustomServerID) server = &s;
    if (!server) return std::nullopt;
    // A key goes only to the origin it was saved for.
    if (NamedServerAddress::isMoved(*server, llm, servers)) return std::nullopt;
  }
  return key;
}

// True if the connection works now, or if a past success is still on record for this same
// connection identity.
bool ConnectionSwitcher::activeConnectionHasAnswered(const AIReadiness& readiness, const AppDefaults& defaults,
                                                     const LLMConfiguration& llm, ReadinessTime now) {
  if (std::holds_alternative<AIReadiness::Working>(readiness.value)) return true;
  return ReadinessRecord::persistedLastWorked(defaults, AIConnectionIdentity::of(llm), now).has_value();
}

// The type is tested along with the id, so an id beside another type, such as Ollama, does not
// count. Callers may dereference the id once this returns true.
bool ConnectionSwitcher::bindsNamedServer(const LLMConfiguration& llm) {
  return llm.activeCustomServerID && (llm.providerType == "openai_compatible" || llm.providerType == "azure_openai" ||
                                      llm.providerType == "bedrock");
}

// Ollama lists lose their non-chat models, OpenAI-style lists are narrowed further, and other
// providers' lists pass unchanged.
std::vector<std::string> ConnectionSwitcher::chatModels(const std::vector<std::string>& models, ProviderType type) {
  if (type == ProviderType::ollama) return OllamaModelCatalog::chatModels(models);
  if (type != ProviderType::openAI && type != ProviderType::openAICompatible) return models;
  const auto chat = OllamaModelCatalog::chatModels(models);
  std::vector<std::string> kept;
  for (const auto& id : chat) {
    const std::string l = text::asciiLowercase(id);
    // "gpt-4o" is kept, while "gpt-4o-audio-preview" has the right family but is excluded by
    // "audio".
    const bool family = l.starts_with("gpt") || l.starts_with("o1") || l.starts_with("o3") || l.starts_with("o4") ||
                        l.starts_with("chatgpt");
    bool excluded = false;
    for (std::string_view word : {"instruct", "audio", "realtime", "image", "search", "transcribe", "tts"})
      excluded = excluded || contains(l, word);
    if (family && !excluded) kept.push_back(id);
  }
  // A compatible server may use entirely different names. Returning the wider list then keeps its
  // models selectable instead of showing none.
  return kept.empty() ? chat : kept;
}

std::optional<std::string> ConnectionSwitcher::newestClaudeModel(const std::vector<std::string>& models) {
  struct Parsed {
    std::vector<long long> version;
    long long date = 0;
  };
  // Splits the id at hyphens and keeps the purely numeric pieces. An eight-digit piece is the date
  // and the others form the version: "claude-3-5-sonnet-20241022" gives version 3, 5 and date
  // 20241022.
  auto parse = [](const std::string& id) {
    Parsed p;
    std::size_t start = 0;
    // The equality admits a last empty piece after a trailing hyphen, which is skipped. After the
    // final piece, start becomes size plus one and the loop ends.
    while (start <= id.size()) {
      std::size_t end = id.find('-', start);
      if (end == std::string::npos) end = id.size();
      const std::string_view piece(id.data() + start, end - start);
      long long n = 0;
      if (!piece.empty()) {
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
        // The whole piece must be consumed, so "4x" is not taken for version 4.
        if (ec == std::errc() && ptr == piece.data() + piece.size()) {
          if (piece.size() == 8) {
            p.date = n;
          } else {
            p.version.push_back(n);
          }
        }
      }
      start = end + 1;
    }
    return p;
  };
  std::optional<std::string> best;
  Parsed bestParsed;
  for (const auto& id : models) {
    const Parsed p = parse(id);
    // Versions compare element by element, so {4} beats {3, 5} and {4, 1} beats {4}. The date
    // matters only between equal versions, and a full tie keeps the earlier entry.
    const bool better = !best ||
                        (p.version == bestParsed.version ? p.date > bestParsed.date : bestParsed.version < p.version);
    if (better) {
      best = id;
      bestParsed = p;
    }
  }
  return best;
}

// Returns an empty string when the list holds no chat model.
std::string ConnectionSwitcher::preferredModel(const std::vector<std::string>& models, ProviderType type) {
  const auto chat = OllamaModelCatalog::chatModels(models);
  if (chat.empty()) return "";
  if (type == ProviderType::anthropic) {
    // The family outranks the version: any sonnet is chosen over a newer haiku. A family with no
    // match yields none and the next is tried.
    for (std::string_view word : {"sonnet", "haiku"}) {
      std::vector<std::string> matching;
      for (const auto& id : chat)
        if (contains(text::asciiLowercase(id), word)) matching.push_back(id);
      if (auto newest = newestClaudeModel(matching)) return *newest;
    }
    return chat.front();
  }
  for (const auto& id : chat)
    if (contains(text::asciiLowercase(id), "mini")) return id;
  return chat.front();
}

// None means that the active model should stay or that nothing suitable is installed. If the
// active model has been removed, the first installed chat model is returned.
std::optional<std::string> ConnectionSwitcher::ollamaAutoPick(const std::vector<std::string>& installed,
                                                              const std::string& active) {
  // An installed chat model stays; an embeddings model in its place gives way.
  if (installed.empty()) return std::nullopt;
  if (std::find(installed.begin(), installed.end(), active) != installed.end() &&
      !OllamaModelCatalog::isEmbeddingOnly(active))
    return std::nullopt;
  for (const auto& name : installed)
    if (!OllamaModelCatalog::isEmbeddingOnly(name)) return name;
  return std::nullopt;
}

std::string ConnectionSwitcher::providerUnavailableNotice(const std::string& providerType, std::exception_ptr error) {
  std::string description = "unknown error";
  bool keyUnreadable = false;
  // Rethrowing is the way to reach the type inside an exception_ptr. A null pointer or an
  // exception of an unknown type leaves "unknown error" in place.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const LLMClientError& e) {
    description = e.what();
    keyUnreadable = e.kind() == LLMClientError::Kind::keyUnreadable;
  } catch (const std::exception& e) {
    description = e.what();
  } catch (...) {
  }
  // An unreadable key is reported by its own description, without saying that the provider
  // couldn't start.
  if (keyUnreadable) return "AI is off — " + description;
  const auto type = LLMProviderFactory::parse(providerType).value_or(ProviderType::ollama);
  return "AI is off — " + std::string(LLMProviderFactory::displayName(type)) + " couldn't start: " + description;
}

}  // namespace korvex
