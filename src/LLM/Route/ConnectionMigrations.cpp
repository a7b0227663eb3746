/*
 * Moves a single shared address and key into a saved server or into a preset's own key account,
 * and sorts model listing errors into readiness failures. Each run checks its flag first, works
 * out whether there is anything to move, copies the key, and stores the flag last. The preset move
 * clears the shared account only after the copy is stored, then saves the preset id in the
 * configuration. Both moves read the same shared key account.
 */
#include "LLM/Route/ConnectionMigrations.hpp"

#include "Connections/ConnectionURL.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Http.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {
// Either access level counts as success; any other outcome means the key was not written.
bool stored(APIKeyStore::WriteOutcome outcome) {
  return outcome == APIKeyStore::WriteOutcome::preferredAccess || outcome == APIKeyStore::WriteOutcome::fallbackAccess;
}
using text::trimmed;
}  // namespace

namespace DefaultServerMigration {

// An empty plan means no server is needed: there is no address, or it belongs to one of the
// built-in key presets, which PresetKeyMigration deals with.
Plan plan(const std::optional<std::string>& baseURL) {
  if (!baseURL || baseURL->empty()) return {};
  if (BYOKPresets::matching(baseURL)) return {};
  return {ConnectionURL::normalize(*baseURL)};
}

void run(CustomServerStore& store, AppDefaults& defaults, ConfigurationManager& config, APIKeyStore& keys) {
  if (!needsMigration(defaults.boolean(DefaultsKeys::migratedDefaultServer))) return;
  const Plan p = plan(config.getConfiguration().llm.baseURL);
  if (!p.createBaseURL) {
    defaults.set(DefaultsKeys::migratedDefaultServer, true);
    return;
  }
  CustomServer server;
  server.id = Uuid::random();
  server.name = "Default";
  server.baseURL = *p.createBaseURL;
  server.requiresKey = true;
  server.adapter = ConnectionAdapter::none;
  server.savedAt = std::chrono::system_clock::now();
  store.upsert(server.name, server);
  // The key account is named after the id the store holds under "Default"; the id drawn above
  // serves only if the lookup finds nothing.
  const Uuid id = store.server("Default").value_or(server).id;

  bool succeeded = true;
  const auto legacy = keys.keyOutcome(APIKeyStore::account(APIKeyStore::Provider::openAICompatible));
  if (auto key = legacy.key(); key && !key->empty())
    succeeded = stored(keys.setValueWithOutcome(*key, CustomServerKeychain::account(id)));
  // A failed key write stores false, so the move is tried again on a later run.
  defaults.set(DefaultsKeys::migratedDefaultServer, recordingMigration(succeeded));
}

}  // namespace DefaultServerMigration

namespace PresetKeyMigration {

std::optional<std::string> owner(const LLMConfiguration& llm, const std::vector<ConnectionPreset>& presets,
                                 const std::vector<ConnectionEntry>& entries) {
  return ConnectionSelection::activeCompatPresetID(entries, llm.providerType, llm.activeCustomServerID,
                                                   llm.baseURL.value_or(""), presets);
}

// A slot counts as free when it is empty, blank or already holds the shared key, compared without
// outer blanks. Another key is reported only when two reads in a row find one, and a failure of
// either read gives unreadable.
SlotState presetSlot(const std::string& account, const std::string& sharedKey,
                     const std::function<APIKeyStore::KeyReadOutcome(const std::string&)>& read) {
  auto another = [&](const APIKeyStore::KeyReadOutcome& outcome) {
    const auto key = outcome.key();
    return key && !trimmed(*key).empty() && trimmed(*key) != trimmed(sharedKey);
  };
  const auto first = read(account);
  if (first.isFailed()) return SlotState::unreadable;
  if (!another(first)) return SlotState::free;
  const auto second = read(account);
  if (second.isFailed()) return SlotState::unreadable;
  return another(second) ? SlotState::holdingAnotherKey : SlotState::free;
}

void run(CustomServerStore& store, AppDefaults& defaults, ConfigurationManager& config, APIKeyStore& keys) {
  if (!needsMigration(defaults.boolean(DefaultsKeys::migratedPresetKeySlots))) return;
  const auto entries = ConnectionCatalog::entries(ConnectionPresets::all(), store.servers());
  Configuration configuration = config.getConfiguration();
  const auto ownerID = owner(configuration.llm, ConnectionPresets::all(), entries);
  // No owner means that a saved server, the "custom" preset or another provider type is in use, so
  // there is no preset account to fill and the move counts as done.
  if (!ownerID) {
    defaults.set(DefaultsKeys::migratedPresetKeySlots, true);
    return;
  }
  const std::string legacyAccount = APIKeyStore::account(APIKeyStore::Provider::openAICompatible);
  const auto legacy = keys.keyOutcome(legacyAccount);
  // A failed read is not the same as an absent key. Going on would mark the move finished while a
  // key may still be waiting.
  if (legacy.isFailed()) {
    defaults.set(DefaultsKeys::migratedPresetKeySlots, false);
    return;
  }
  if (auto key = legacy.key(); key && !trimmed(*key).empty()) {
    const std::string account = PresetKeychain::account(*ownerID);
    const SlotState slot = presetSlot(account, *key, [&](const std::string& a) { return keys.keyOutcome(a); });
    if (slot == SlotState::unreadable) {
      defaults.set(DefaultsKeys::migratedPresetKeySlots, false);
      return;
    }
    // The copy must be stored before the shared account is cleared, or a failed write would lose
    // the key. If the slot holds another key, both accounts stay as they are and only the preset
    // id is recorded.
    if (slot == SlotState::free) {
      if (!stored(keys.setValueWithOutcome(*key, account))) {
        defaults.set(DefaultsKeys::migratedPresetKeySlots, false);
        return;
      }
      (void)keys.setValueWithOutcome(std::nullopt, legacyAccount);
    }
  }
  configuration.llm.activePresetID = *ownerID;
  // An empty result from the update means success. If the save fails after the key has moved, the
  // next run finds no shared key and goes straight on to this step.
  const bool written = !config.updateConfiguration(configuration).has_value();
  defaults.set(DefaultsKeys::migratedPresetKeySlots, written);
}

}  // namespace PresetKeyMigration

std::optional<ReadinessFailure> NativeKeyAdoption::classifyListing(std::exception_ptr error) {
  // Rethrowing a null exception pointer is undefined, so this check must come first.
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const LLMClientError& e) {
    if (e.kind() == LLMClientError::Kind::keyUnreadable)
      return ReadinessFailure::keyUnreadable(e.name().empty() ? std::nullopt : std::optional<std::string>(e.name()));
    if (e.kind() == LLMClientError::Kind::badStatus || e.kind() == LLMClientError::Kind::httpFailed) {
      const int status = e.status();
      if (status == 401 || status == 403) return ReadinessFailure::keyRejected();
      // A 404 or a number outside 100 to 599 says nothing about the key or the provider and gives
      // no failure, while 500 becomes providerError(500). The 401 and 403 test must stay above, or
      // a refused key would be reported as a provider error.
      if (status == 404 || status < 100 || status > 599) return std::nullopt;
      return ReadinessFailure::providerError(status);
    }
    return std::nullopt;
  } catch (const http::Error& e) {
    using C = http::Error::Code;
    if (e.code() == C::timedOut) return ReadinessFailure::timedOut(30);
    if (e.code() == C::cannotFindHost || e.code() == C::cannotConnectToHost || e.code() == C::networkConnectionLost)
      return ReadinessFailure::unreachable();
    return std::nullopt;
  } catch (...) {
    // Errors of other types end here, so a rethrown listing error does not escape to the caller.
    return std::nullopt;
  }
}

}  // namespace korvex
