/*
 * Decides under which id a connection is saved, brings its keyring item in line, and only then
 * changes the server list. Each refusal on the way returns early with an Outcome, which the
 * message methods turn into a sentence for the sheet. keyCaption looks up its target much as save
 * does, so the hint under the key field speaks of the entry that a save would replace. The keyring
 * is reached only through the writeKey function passed in.
 */
#include "UI/Settings/ConnectionSheetSave.hpp"

#include "Connections/ConnectionURL.hpp"
#include "Connections/CustomServerStore.hpp"
#include "LLM/Route/NamedServerAddress.hpp"
#include "Platform/Text.hpp"

namespace korvex::ConnectionSheetSave {

namespace {

// Both access modes mean the key operation went through; every other outcome counts as a refusal.
bool succeeded(KeychainWriteOutcome o) {
  return o == KeychainWriteOutcome::preferredAccess || o == KeychainWriteOutcome::fallbackAccess;
}

// Returns a copy, so the result stays usable after the store's list changes.
std::optional<CustomServer> find(const CustomServerStore& store, const Uuid& id) {
  for (const auto& s : store.servers())
    if (s.id == id) return s;
  return std::nullopt;
}

std::string curlyQuoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

}  // namespace

std::optional<Uuid> Outcome::savedID() const {
  if (const auto* s = std::get_if<Saved>(&value)) return s->id;
  return std::nullopt;
}

std::optional<Uuid> Outcome::keyLostID() const {
  if (const auto* s = std::get_if<KeyLost>(&value)) return s->id;
  return std::nullopt;
}

// Words the key failures for a single API key. Name problems fall through to the Bedrock version,
// which also supplies the empty result for Saved.
std::optional<std::string> Outcome::failureMessage() const {
  if (std::holds_alternative<KeyLost>(value))
    return "The API key couldn\u2019t be saved to your keyring, and any key saved for this connection was removed, "
           "so it won\u2019t work until a key is saved. Nothing else changed. Try again.";
  if (std::holds_alternative<KeyNotSaved>(value))
    return "The API key couldn\u2019t be saved to your keyring, so the connection wasn\u2019t changed. Try again.";
  if (std::holds_alternative<SavedKeyNotRemoved>(value))
    return "The saved API key couldn\u2019t be updated in your keyring, so the connection wasn\u2019t changed. "
           "Try again.";
  return bedrockFailureMessage();
}

// The same failures worded for AWS keys. Only Saved reaches the end, so a new kind of failure
// needs its own sentence here or it reads as success.
std::optional<std::string> Outcome::bedrockFailureMessage() const {
  if (std::holds_alternative<KeyLost>(value))
    return "The AWS keys couldn\u2019t be saved to your keyring, and any keys saved for this connection were "
           "removed, so it won\u2019t work until keys are saved. Nothing else changed. Try again.";
  if (const auto* taken = std::get_if<NameTaken>(&value))
    return "A connection named \u201C" + taken->name + "\u201D already exists.";
  if (std::holds_alternative<KeyNotSaved>(value))
    return "The AWS keys couldn\u2019t be saved to your keyring, so the connection wasn\u2019t changed. Try again.";
  if (std::holds_alternative<SavedKeyNotRemoved>(value))
    return "The AWS keys saved for this connection couldn\u2019t be removed from your keyring, so the connection "
           "wasn\u2019t changed. Try again.";
  if (std::holds_alternative<NameMissing>(value)) return "Enter a name for this connection.";
  return std::nullopt;
}

// A typed key becomes a write and no value becomes followOrigin. An empty string still counts as
// typed, so an empty field must arrive as nullopt.
Outcome save(const CustomServer& server, const std::optional<std::string>& key, CustomServerStore& store,
             const std::optional<Uuid>& renaming, const KeyWriter& writeKey) {
  return save(server, KeyPlan::of(key), store, renaming, writeKey);
}

Outcome save(const CustomServer& server, const KeyPlan& plan, CustomServerStore& store,
             const std::optional<Uuid>& renaming, const KeyWriter& writeKey) {
  const std::string name = text::trimmed(server.name);
  if (name.empty()) return {Outcome::NameMissing{}};
  // The edited entry is skipped, so changing only the case of its own name is allowed. Adding
  // makes no such check, because a saved name then means replacing that entry.
  if (renaming)
    for (const auto& s : store.servers())
      if (s.id != *renaming && text::caselessEqual(s.name, name)) return {Outcome::NameTaken{name}};
  // Editing keeps the edited id; adding under a saved name takes that entry's.
  const Uuid id = renaming ? *renaming : store.idForUpsert(server.name, server.id);
  // True when the id in use is the one that came in with server. The steps below then treat the
  // connection as having no saved key.
  const bool isNew = id == server.id;
  const auto existing = find(store, id);
  CustomServer entry = server;
  switch (plan.kind) {
    case KeyPlan::Kind::followOrigin:
      // A new entry has nothing in the keyring to keep or remove.
      if (!existing || isNew) break;
      if (keepsSavedKey(*existing, server.baseURL)) {
        // The key stays, so the saved entry's flag is carried over in place of the one that came
        // with server.
        entry.requiresKey = existing->requiresKey;
        break;
      }
      // The origin changed, so the old key is removed before the list is touched. If that is
      // refused, the entry keeps its old address.
      if (!succeeded(writeKey(std::nullopt, id))) return {Outcome::SavedKeyNotRemoved{}};
      break;
    case KeyPlan::Kind::write: {
      const auto written = writeKey(plan.key, id);
      if (succeeded(written)) break;
      // A plain failed write over an entry that had a key is reported as that key being lost.
      // Other refusals, and entries without a key, give KeyNotSaved.
      if (!isNew && existing && existing->requiresKey && written == KeychainWriteOutcome::failed)
        return {Outcome::KeyLost{id}};
      return {Outcome::KeyNotSaved{}};
    }
    case KeyPlan::Kind::keep:
      // A new entry has no saved key to keep.
      if (isNew) return {Outcome::KeyNotSaved{}};
      break;
    case KeyPlan::Kind::remove:
      if (!isNew && !succeeded(writeKey(std::nullopt, id))) return {Outcome::SavedKeyNotRemoved{}};
      break;
  }
  // Past this point the keyring step has succeeded or wasn't needed, so the list may change.
  if (!renaming) {
    store.upsert(server.name, entry);
    return {Outcome::Saved{id}};
  }
  if (store.replace(id, entry)) return {Outcome::Saved{id}};
  // The edited entry is gone: its key must not outlive it.
  if (succeeded(writeKey(std::nullopt, id))) return {Outcome::KeyLost{id}};
  return {Outcome::SavedKeyNotRemoved{}};
}

bool keepsSavedKey(const CustomServer& existing, std::string_view newAddress) {
  return NamedServerAddress::sameOrigin(existing.baseURL, newAddress);
}

std::optional<std::string> keyCaption(std::string_view name, std::string_view address,
                                      const std::optional<std::string>& typedKey, const CustomServerStore& store,
                                      const std::optional<Uuid>& renaming) {
  std::optional<CustomServer> target;
  if (renaming) target = find(store, *renaming);
  if (!target) {
    // The random id works as a probe: getting it back means no saved entry has this name, so there
    // is nothing to say about a saved key.
    const Uuid fresh = Uuid::random();
    const Uuid id = store.idForUpsert(name, fresh);
    if (id == fresh) return std::nullopt;
    target = find(store, id);
  }
  if (!target) return std::nullopt;
  const std::string q = curlyQuoted(target->name);
  if (target->requiresKey) {
    if (typedKey) return "The key you typed replaces the saved key for " + q + ".";
    // An address that can't be normalized, such as one half typed, is compared as it stands.
    const std::string typed = ConnectionURL::normalize(address).value_or(std::string(address));
    if (keepsSavedKey(*target, typed)) return "Leave this empty to keep the saved key for " + q + ".";
    return "The saved key for " + q + " isn\u2019t kept at a new address. Type the key for this address, " +
           "or leave this empty for a server that needs none.";
  }
  // With no saved key to replace, a typed key needs no remark.
  if (typedKey) return std::nullopt;
  return q + " has no saved key and stays keyless unless you type one.";
}

// A staged model wins unless it is blank, and is returned untrimmed. The live model counts only
// while this server is the active one; otherwise the server's default is used.
std::string prefilledModel(const std::string& staged, const LLMConfiguration& live, const CustomServer& server) {
  if (!text::trimWhitespaceAndNewlines(staged).empty()) return staged;
  if (live.activeCustomServerID == server.id && !live.modelIdentifier.empty()) return live.modelIdentifier;
  return server.defaultModel;
}

}  // namespace korvex::ConnectionSheetSave
