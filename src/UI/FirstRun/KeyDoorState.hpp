#pragma once
// The first-run key door: which vendor a pasted key is for, the key field,
// and the step the door is in, with the rules that judge a pasted key and
// move the step. A key leaves this value only through `beginSave`, whose
// answer the sheet hands to the key store; nothing here logs, stores or
// prints it, and a key recognised as another service's is never saved for
// OpenAI or Anthropic, so it is never sent to their servers.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "App/AIConnection/KeyDoorProvider.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "UI/Settings/SettingsKeyField.hpp"

namespace korvex {

struct KeyDoorState {
  using Provider = KeyDoorProvider;

  struct Step {
    struct Idle {
      friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Consent {
      friend bool operator==(const Consent&, const Consent&) = default;
    };
    struct Saving {
      friend bool operator==(const Saving&, const Saving&) = default;
    };
    struct Checking {
      friend bool operator==(const Checking&, const Checking&) = default;
    };
    struct Connected {
      friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct KeychainFailed {
      APIKeyStore::WriteOutcome outcome = APIKeyStore::WriteOutcome::failed;
      friend bool operator==(const KeychainFailed&, const KeychainFailed&) = default;
    };
    struct NoModel {
      std::optional<ReadinessFailure> failure;
      friend bool operator==(const NoModel&, const NoModel&) = default;
    };
    struct SwitchedAway {
      std::string to;
      friend bool operator==(const SwitchedAway&, const SwitchedAway&) = default;
    };
    std::variant<Idle, Consent, Saving, Checking, Connected, KeychainFailed, NoModel, SwitchedAway> value;
    template <class T>
    bool is() const {
      return std::holds_alternative<T>(value);
    }
    friend bool operator==(const Step&, const Step&) = default;
  };

  struct Caption {
    std::string text;
    bool isWarning = false;
    friend bool operator==(const Caption&, const Caption&) = default;
  };

  struct KeyOwner {
    struct OfProvider {
      Provider provider;
      friend bool operator==(const OfProvider&, const OfProvider&) = default;
    };
    struct OfPreset {
      std::string name;
      friend bool operator==(const OfPreset&, const OfPreset&) = default;
    };
    std::variant<OfProvider, OfPreset> value;
    friend bool operator==(const KeyOwner&, const KeyOwner&) = default;
  };

  struct SaveStart {
    struct Save {
      Provider provider;
      std::string key;
      friend bool operator==(const Save&, const Save&) = default;
    };
    struct AskConsent {
      friend bool operator==(const AskConsent&, const AskConsent&) = default;
    };
    struct NotReady {
      friend bool operator==(const NotReady&, const NotReady&) = default;
    };
    std::variant<Save, AskConsent, NotReady> value;
    friend bool operator==(const SaveStart&, const SaveStart&) = default;
  };

  Provider provider = Provider::openAI;
  SettingsKeyField field;
  Step step;

  static KeyDoorState initial(LLMProviderFactory::ProviderType activeProviderType);
  // The key field's placeholder: the first preset row of the provider's type.
  static std::string keyHint(Provider provider);
  // "OpenAI" or "Claude".
  static std::string displayName(Provider provider);
  // The provider type a key of this provider connects with.
  static LLMProviderFactory::ProviderType providerType(Provider provider);

  void selectProvider(Provider p);
  // The key field's typing: ignored while a save runs; a different text
  // after an outcome or during a check starts the door over.
  void userTyped(const std::string& text);
  std::optional<Caption> caption() const;
  std::optional<std::string> mismatch() const;
  // Whether the save button and Return are enabled: every condition of
  // `beginSave` but consent.
  bool canSave() const;

  static bool isBareKey(std::string_view text);
  static std::optional<KeyOwner> owner(std::string_view key, const std::vector<ConnectionPreset>& presets);

  SaveStart beginSave(bool consentGiven);
  void readinessChanged(const AIReadiness& readiness, LLMProviderFactory::ProviderType activeType, bool checkDeferred);

  friend bool operator==(const KeyDoorState&, const KeyDoorState&) = default;

 private:
  static std::string noModelSentence(const ReadinessFailure& failure, Provider provider);
};

}  // namespace korvex
