#pragma once
// Two one-time moves of an earlier release's single OpenAI-compatible
// connection into saved servers and per-preset key accounts, each guarded by
// its own flag: a run that could not finish stores false and runs again at
// the next launch; a finished one never runs again. Settings are written
// only through the configuration manager's atomic save.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"

namespace korvex {

namespace DefaultServerMigration {

struct Plan {
  std::optional<std::string> createBaseURL;  // none: nothing to do
  friend bool operator==(const Plan&, const Plan&) = default;
};

inline bool needsMigration(bool migrated) { return !migrated; }
Plan plan(const std::optional<std::string>& baseURL);
inline bool recordingMigration(bool writeSucceeded) { return writeSucceeded; }
void run(CustomServerStore& store, AppDefaults& defaults, ConfigurationManager& config, APIKeyStore& keys);

}  // namespace DefaultServerMigration

namespace PresetKeyMigration {

enum class SlotState { unreadable, holdingAnotherKey, free };

inline bool needsMigration(bool migrated) { return !migrated; }
std::optional<std::string> owner(const LLMConfiguration& llm, const std::vector<ConnectionPreset>& presets,
                                 const std::vector<ConnectionEntry>& entries);
SlotState presetSlot(const std::string& account, const std::string& sharedKey,
                     const std::function<APIKeyStore::KeyReadOutcome(const std::string&)>& read);
void run(CustomServerStore& store, AppDefaults& defaults, ConfigurationManager& config, APIKeyStore& keys);

}  // namespace PresetKeyMigration

// How adopting an OpenAI or Anthropic key typed on the first-run sheet ended.
struct NativeKeyAdoption {
  // Not stored (`notAttempted` for an empty key).
  struct KeychainFailed {
    APIKeyStore::WriteOutcome outcome;
    bool operator==(const KeychainFailed&) const = default;
  };
  // Stored and selected, but no model settled; what the listing reported.
  struct NoModel {
    std::optional<ReadinessFailure> failure;
    bool operator==(const NoModel&) const = default;
  };
  // The live connection was another one by the time the listing ended.
  struct SwitchedAway {
    std::string to;
    bool operator==(const SwitchedAway&) const = default;
  };
  struct ConsentRequired {
    bool operator==(const ConsentRequired&) const = default;
  };
  // A model is set and a readiness check was asked for.
  struct Checking {
    bool operator==(const Checking&) const = default;
  };
  std::variant<KeychainFailed, NoModel, SwitchedAway, ConsentRequired, Checking> value;
  bool operator==(const NativeKeyAdoption&) const = default;

  // The readiness failure a failed model listing stands for, if any.
  static std::optional<ReadinessFailure> classifyListing(std::exception_ptr error);
};

}  // namespace korvex
