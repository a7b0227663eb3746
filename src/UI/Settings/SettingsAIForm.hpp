#pragma once
// What the settings window's AI tab stages, apart from its widgets: the
// connection the form shows (provider, model, address, saved server, preset),
// the typed key, the system prompt and the Amazon Bedrock panel's fields.
// Nothing here reaches the live connection until Apply hands `staged` over;
// only "Add Connection" writes at once (the saved server and its keys).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServer.hpp"
#include "LLM/Bedrock/BedrockEntryFactory.hpp"
#include "LLM/Route/AIConnectionIdentity.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"
#include "UI/Settings/ConnectionSheetSave.hpp"
#include "UI/Settings/SettingsKeyField.hpp"

namespace korvex {

class CustomServerStore;

struct SettingsAIForm {
  using KeyLoaded = SettingsKeyField::Loaded;
  using KeyReader = SettingsKeyField::KeyReader;
  using KeyWriter =
      std::function<KeychainWriteOutcome(std::optional<std::string_view> value, const std::string& account)>;

  std::string providerTypeString = "ollama";
  std::string modelIdentifier;
  std::string systemPrompt = LLMConfiguration::defaultSystemPrompt();
  std::string baseURL;  // empty: none
  std::optional<Uuid> activeCustomServerID;
  bool activeCustomRequiresKey = false;
  std::optional<Uuid> hydratedActiveServerID;
  std::optional<std::string> activePresetID;

  // The bring-your-own-key preset whose address the form has, else "custom".
  std::string byokPresetID = "custom";

  // The key field of the staged key route: as loaded, or as typed.
  SettingsKeyField keyField;
  std::optional<SettingsKeyNotice> keyNotice, discardNotice;
  std::optional<LostKeyNotice> lostKeyNotice;
  // The command-line tool picked while it is not installed.
  std::optional<LLMProviderFactory::ProviderType> cliInstallHint;

  std::uint64_t loadModelsGeneration = 0;
  std::vector<std::string> availableModels;
  bool modelsUnavailable = false;
  // How many models the server listed when `availableModels` holds only the
  // first of them; read only while that list is not empty.
  std::optional<std::size_t> modelsCutFrom;

  std::string bedrockName;
  std::string bedrockRegion = "us-east-1";
  BedrockCredentialMode bedrockMode = BedrockCredentialMode::profile;
  std::string bedrockProfileName = "default";
  std::string bedrockAccessKeyID, bedrockSecret, bedrockSessionToken;
  KeyLoaded bedrockSavedKeys = KeyLoaded::noKey;
  std::string bedrockModel;
  std::vector<std::string> bedrockModels;
  std::optional<std::string> bedrockSaveError;

  // The connection the form was last in step with, and the live one then.
  std::optional<AIConnectionIdentity> baselineForm, baselineLive;

  // Every AI field from the stored record, the key of its route read.
  void hydrate(const LLMConfiguration& llm, const std::vector<CustomServer>& servers, const KeyReader& readKey);
  // The connection fields only, and a new baseline.
  void hydrateConnection(const LLMConfiguration& llm, const std::vector<CustomServer>& servers,
                         const KeyReader& readKey);
  void rebaselineOnLiveConnection(const LLMConfiguration& live);
  // Follows a live connection changed elsewhere while the form is untouched; true when it did.
  bool syncWithLiveConnection(const LLMConfiguration& live, const std::vector<CustomServer>& servers,
                              const KeyReader& readKey);
  // Loads a saved server's own fields (the Bedrock panel's) once per server.
  void hydrateActiveCustomFieldsIfNeeded(const std::vector<CustomServer>& servers, const KeyReader& readKey);
  void hydrateCustomServerFields(const CustomServer& server, const KeyReader& readKey);

  // Reset to Defaults: the default connection and prompt, no key, no notices.
  void resetToDefaults();
  // The record Apply hands over: `persisted` with the staged AI fields set.
  LLMConfiguration staged(LLMConfiguration persisted, const std::vector<CustomServer>& servers) const;
  // Where the key field's key lives; its account, none for keyless types.
  SettingsKeyRoute stagedKeyRoute() const;
  std::optional<std::string> stagedKeyAccount() const;
  // The key Apply writes: set only when the field was edited.
  std::optional<std::string> pendingKey() const { return keyField.pendingKey(); }
  // The connection the form was filled from (the baseline's live one), else `stored`'s.
  AIConnectionIdentity connectionRead(const LLMConfiguration& stored) const;
  std::optional<std::string> formPresetID(const std::vector<CustomServer>& servers,
                                          const std::optional<AIConnectionIdentity>& read = std::nullopt) const;
  // Before the key field is replaced by another slot's: a typed key thrown away is said.
  void noteKeyFieldMove(const SettingsKeyField& leaving, const SettingsKeyRoute& from,
                        const std::vector<CustomServer>& servers);
  // The preset picker; true when the pick selected another connection instead.
  bool userPickedPreset(const std::string& id, const std::vector<CustomServer>& servers, const KeyReader& readKey,
                        const LLMConfiguration& live);
  // The key written by "Save key & load models" (or refused): the field's new state.
  void keySaveAnswered(KeychainWriteOutcome outcome);
  // A lost-key notice that no longer concerns the slot shown goes; the footer
  // warning `blocked` goes with it when it is the notice's. Returns the warning to keep.
  std::optional<std::string> formShows(const std::optional<std::string>& blocked);

  // A click on a row of the provider grid. True when the staged connection
  // changed so that its model list is to be loaded again.
  // `installedCLITools` none: every tool counts as installed.
  bool selectConnection(const ConnectionEntry& entry, const std::vector<CustomServer>& servers,
                        const KeyReader& readKey,
                        const std::vector<LLMProviderFactory::ProviderType>* installedCLITools = nullptr,
                        const std::optional<LLMConfiguration>& live = std::nullopt);
  std::optional<ConnectionEntry> selectedEntry(const std::vector<ConnectionEntry>& entries) const;
  void userTypedKey(std::string text);
  void userEditedBaseURL(std::string text, const std::vector<CustomServer>& servers, const KeyReader& readKey);

  // The live connection's saved server when it moved to another origin
  // while it needs a key there; none otherwise (Bedrock servers never move).
  static std::optional<CustomServer> movedServer(const LLMConfiguration& live,
                                                 const std::vector<CustomServer>& servers);
  // Whether an address leaves a saved server's own (scheme, host, port and path); no server: it does.
  static bool leavesSavedAddress(const CustomServer* server, std::string_view address);
  // A key crosses plain http only to this computer.
  static bool keyMayTravel(std::string_view address);
  static constexpr const char* plainHTTPKeyRefusal =
      "The key isn\u2019t sent: this address uses plain http and isn\u2019t on this computer. Use an https address.";
  // The listing's inputs: a typed key never goes to an address its saved server does not have.
  std::optional<std::string> listingKey(const std::vector<CustomServer>& servers) const;
  // A finished listing of generation `generation`; false when it was dropped.
  bool applyListing(std::uint64_t generation, std::vector<std::string> models,
                    std::optional<std::size_t> cutFrom = std::nullopt);

  // The connection check tests only the live connection: a form that shows
  // another one, or holds a typed key, asks to apply first.
  enum class CheckRowState { checking, ready, applyFirst };
  CheckRowState checkRowState(const AIReadiness& readiness, const LLMConfiguration& live,
                              const std::vector<CustomServer>& servers) const;

  // Amazon Bedrock.
  std::string bedrockDisplayName() const;
  bool activeBedrockServerKeepsPastedKeys(const std::vector<CustomServer>& servers) const;
  bool bedrockSaveKeepsSavedKeys(const CustomServerStore& store) const;
  BedrockEntryFactory::Entry bedrockEntry(const CustomServerStore& store) const;
  std::optional<std::string> bedrockValidationReason(const CustomServerStore& store) const;
  // The listing's credentials: pasted keys only.
  std::optional<std::string> bedrockListingKey() const;
  // Applies a Bedrock listing unless a newer request superseded it.
  bool applyBedrockListing(std::uint64_t generation, std::vector<std::string> models);
  struct BedrockSave {
    std::optional<ConnectionSheetSave::Outcome> outcome;  // none: the fields are incomplete
    std::optional<CustomServer> server;                   // when saved
    std::optional<CustomServer> previous;
  };
  // "Add Connection": the saved server and its keys written, the form pointed at it.
  BedrockSave saveBedrockServer(CustomServerStore& store, const KeyWriter& writeKey);
};

}  // namespace korvex
