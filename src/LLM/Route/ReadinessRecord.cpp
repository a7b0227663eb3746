/*
 * Stores one verdict under a single defaults key, so each save replaces the one before, whichever
 * connection it was for. Readers therefore go through load and compare the stored identity with
 * the one they ask about before they believe the outcome. The second half works out which key
 * account a connection reads, and compares accounts or tool lists to decide whether a change
 * touches the live connection.
 */
#include "LLM/Route/ReadinessRecord.hpp"

#include <algorithm>

#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Iso8601.hpp"
#include "Platform/Json.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

void ReadinessRecord::save(AppDefaults& defaults) const {
  nlohmann::json object = {
      {"identity", identity.toJson()}, {"outcome", outcome}, {"at", iso8601::formatInternetDateTime(at)}};
  const std::string text = json::dump(object);
  defaults.setData(DefaultsKeys::aiReadinessLast, AppDefaults::Bytes(text.begin(), text.end()));
}

// An absent value, a JsonError and a time that does not parse all come back as no record, so
// callers treat damaged data like a first launch.
std::optional<ReadinessRecord> ReadinessRecord::load(const AppDefaults& defaults) {
  const auto bytes = defaults.data(DefaultsKeys::aiReadinessLast);
  if (!bytes) return std::nullopt;
  try {
    const auto object = json::parse(std::string(bytes->begin(), bytes->end()), {1'000'000, 32});
    ReadinessRecord record;
    record.identity = AIConnectionIdentity::fromJson(json::requireObject(object, "identity"));
    record.outcome = json::requireString(object, "outcome");
    const auto at = iso8601::parseInternetDateTime(json::requireString(object, "at"));
    if (!at) return std::nullopt;
    record.at = *at;
    return record;
  } catch (const json::JsonError&) {
    return std::nullopt;
  }
}

// A record of another connection stays, since the single slot may have been overwritten since this
// identity was saved.
void ReadinessRecord::forget(const AIConnectionIdentity& identity, AppDefaults& defaults) {
  if (auto record = load(defaults); record && record->identity == identity)
    defaults.removeObject(DefaultsKeys::aiReadinessLast);
}

// Unlike launchProbeSkippable this sets no age limit: a success from weeks ago is still returned.
// A time after now, as when the clock was set back, gives nothing.
std::optional<ReadinessTime> ReadinessRecord::persistedLastWorked(const AppDefaults& defaults,
                                                                  const AIConnectionIdentity& identity,
                                                                  ReadinessTime now) {
  auto record = load(defaults);
  if (!record || !(record->identity == identity) || record->outcome != "working" || record->at > now)
    return std::nullopt;
  return record->at;
}

bool ReadinessRecord::launchProbeSkippable(const AppDefaults& defaults, const AIConnectionIdentity& live,
                                           ReadinessTime now) {
  auto record = load(defaults);
  if (!record || !(record->identity == live) || record->outcome != "working") return false;
  const auto age = now - record->at;
  // Both ends are included: a record from noon still lets the check be skipped at noon the next
  // day, with an age of exactly 86,400 s, and one second later it does not. A negative age means a
  // time in the future and fails the first test.
  return age >= std::chrono::seconds(0) && age <= std::chrono::seconds(86'400);
}

// The order of the tests decides: a custom server's own key comes before a preset's, and a
// preset's before the shared key of the type. Azure without an active custom server falls through
// to None, as do the types not named here.
SettingsKeyRoute SettingsKeyRoute::forConnection(const LLMConfiguration& llm,
                                                 const std::vector<ConnectionEntry>& catalog) {
  const ProviderType type = LLMProviderFactory::providerType(llm.providerType);
  if (llm.activeCustomServerID && (type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI))
    return {PerServer{*llm.activeCustomServerID}};
  if (type == ProviderType::openAICompatible) {
    // The preset derived from the address is only a candidate; keptPresetID weighs it against the
    // stored preset id, and with neither kept the type's native key is used.
    auto derived = ConnectionSelection::activeCompatPresetID(catalog, llm.providerType, llm.activeCustomServerID,
                                                             llm.baseURL.value_or(""), ConnectionPresets::all());
    auto preset = ConnectionSelection::keptPresetID(llm.activePresetID, derived, ConnectionPresets::all());
    if (preset) return {Preset{*preset}};
    return {Native{APIKeyStore::Provider::openAICompatible}};
  }
  if (type == ProviderType::openAI) return {Native{APIKeyStore::Provider::openAI}};
  if (type == ProviderType::anthropic) return {Native{APIKeyStore::Provider::anthropic}};
  return {None{}};
}

namespace ReadinessInvalidation {

// None has no account, so a key write can never match it.
std::optional<std::string> account(const SettingsKeyRoute& route) {
  if (auto* s = std::get_if<SettingsKeyRoute::PerServer>(&route.value)) return CustomServerKeychain::account(s->id);
  if (auto* p = std::get_if<SettingsKeyRoute::Preset>(&route.value)) return PresetKeychain::account(p->id);
  if (auto* n = std::get_if<SettingsKeyRoute::Native>(&route.value)) return APIKeyStore::account(n->provider);
  return std::nullopt;
}

bool keyWriteAffects(const LLMConfiguration& live, const std::vector<ConnectionEntry>& catalog,
                     const std::string& written) {
  if (auto a = account(SettingsKeyRoute::forConnection(live, catalog)); a && *a == written) return true;
  // forConnection answers None for Bedrock even with an active custom server, so that server's
  // account is compared here on its own.
  if (live.providerType == "bedrock" && live.activeCustomServerID)
    return CustomServerKeychain::account(*live.activeCustomServerID) == written;
  return false;
}

// Only the active tool's presence counts. With Claude Code active, going from {Claude Code} to
// {Claude Code, Codex} leaves was and is both true and answers false; losing Claude Code answers
// true. A connection that is not a command-line tool is never affected.
bool cliSetChanged(const std::string& activeProviderType, const std::vector<ProviderType>& before,
                   const std::vector<ProviderType>& after) {
  const auto type = LLMProviderFactory::parse(activeProviderType);
  if (!type || (*type != ProviderType::claudeCodeCLI && *type != ProviderType::codexCLI)) return false;
  const bool was = std::find(before.begin(), before.end(), *type) != before.end();
  const bool is = std::find(after.begin(), after.end(), *type) != after.end();
  return was != is;
}

}  // namespace ReadinessInvalidation

}  // namespace korvex
