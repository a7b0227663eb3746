#pragma once
// The last readiness verdict, kept across launches in the user defaults, so
// the launch check can skip its probe for a connection that worked within a
// day, and a connection not yet probed can still say when it last worked.
// Also the rules that tell whether a key write or a change of installed
// command-line tools makes the live connection's readiness stale.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Configuration/AppDefaults.hpp"
#include "Connections/APIKeyStore.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"

namespace korvex {

struct ReadinessRecord {
  AIConnectionIdentity identity;
  std::string outcome;  // "working", or "failed:" and a failure's class name
  ReadinessTime at;

  void save(AppDefaults& defaults) const;
  static std::optional<ReadinessRecord> load(const AppDefaults& defaults);
  static void forget(const AIConnectionIdentity& identity, AppDefaults& defaults);

  // The time `identity` last worked, as the record remembers it: only a
  // "working" record of that identity, and never a time after `now`.
  static std::optional<ReadinessTime> persistedLastWorked(const AppDefaults& defaults,
                                                          const AIConnectionIdentity& identity, ReadinessTime now);
  // Whether the launch check may skip its probe: a "working" record of the
  // live identity at most 86,400 s old and not in the future.
  static bool launchProbeSkippable(const AppDefaults& defaults, const AIConnectionIdentity& live, ReadinessTime now);

  friend bool operator==(const ReadinessRecord&, const ReadinessRecord&) = default;
};

// Where a connection's key lives.
struct SettingsKeyRoute {
  struct PerServer {
    Uuid id;
    friend bool operator==(const PerServer&, const PerServer&) = default;
  };
  struct Preset {
    std::string id;
    friend bool operator==(const Preset&, const Preset&) = default;
  };
  struct Native {
    APIKeyStore::Provider provider;
    friend bool operator==(const Native&, const Native&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  std::variant<PerServer, Preset, Native, None> value;

  static SettingsKeyRoute forConnection(const LLMConfiguration& llm, const std::vector<ConnectionEntry>& catalog);
  friend bool operator==(const SettingsKeyRoute&, const SettingsKeyRoute&) = default;
};

namespace ReadinessInvalidation {
std::optional<std::string> account(const SettingsKeyRoute& route);
bool keyWriteAffects(const LLMConfiguration& live, const std::vector<ConnectionEntry>& catalog,
                     const std::string& account);
bool cliSetChanged(const std::string& activeProviderType, const std::vector<LLMProviderFactory::ProviderType>& before,
                   const std::vector<LLMProviderFactory::ProviderType>& after);
}  // namespace ReadinessInvalidation

}  // namespace korvex
