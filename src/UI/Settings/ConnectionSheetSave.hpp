#pragma once
// The one save of every add-connection sheet and panel of the AI tab (custom
// server, Azure OpenAI, Amazon Bedrock). It touches two stores that fail
// apart — the saved-server list and the connection's keyring item — so the
// key is always written or removed first: a refused keyring write leaves the
// list as it was. A saved key belongs to an origin: saved again without a
// new key, a connection keeps its key only while scheme, host and port stay.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Configuration/Configuration.hpp"
#include "Connections/CustomServer.hpp"
#include "Connections/KeychainBackend.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

class CustomServerStore;

namespace ConnectionSheetSave {

struct Outcome {
  struct Saved {
    Uuid id;
    friend bool operator==(const Saved&, const Saved&) = default;
  };
  // No key is stored for the connection any more.
  struct KeyLost {
    Uuid id;
    friend bool operator==(const KeyLost&, const KeyLost&) = default;
  };
  struct NameTaken {
    std::string name;
    friend bool operator==(const NameTaken&, const NameTaken&) = default;
  };
  struct KeyNotSaved {
    friend bool operator==(const KeyNotSaved&, const KeyNotSaved&) = default;
  };
  struct SavedKeyNotRemoved {
    friend bool operator==(const SavedKeyNotRemoved&, const SavedKeyNotRemoved&) = default;
  };
  struct NameMissing {
    friend bool operator==(const NameMissing&, const NameMissing&) = default;
  };
  std::variant<Saved, KeyLost, NameTaken, KeyNotSaved, SavedKeyNotRemoved, NameMissing> value;

  std::optional<Uuid> savedID() const;
  std::optional<Uuid> keyLostID() const;
  // None for a save that worked.
  std::optional<std::string> failureMessage() const;
  std::optional<std::string> bedrockFailureMessage() const;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Writes (or, with no key, removes) the key of the server with this id.
using KeyWriter = std::function<KeychainWriteOutcome(std::optional<std::string_view> key, const Uuid& id)>;

// What happens to the keyring item. `followOrigin` is the sheets' rule for an
// empty key field; Bedrock keeps, writes or removes its keys outright.
struct KeyPlan {
  enum class Kind { write, followOrigin, keep, remove };
  Kind kind = Kind::followOrigin;
  std::string key;  // for `write`
  static KeyPlan of(const std::optional<std::string>& typed) {
    return typed ? KeyPlan{Kind::write, *typed} : KeyPlan{};
  }
};

// `renaming`: the id of the saved connection being edited; none to add one.
Outcome save(const CustomServer& server, const std::optional<std::string>& key, CustomServerStore& store,
             const std::optional<Uuid>& renaming, const KeyWriter& writeKey);
Outcome save(const CustomServer& server, const KeyPlan& plan, CustomServerStore& store,
             const std::optional<Uuid>& renaming, const KeyWriter& writeKey);

bool keepsSavedKey(const CustomServer& existing, std::string_view newAddress);
// The sentence under a sheet's key field about the key saved for the connection the save replaces.
std::optional<std::string> keyCaption(std::string_view name, std::string_view address,
                                      const std::optional<std::string>& typedKey, const CustomServerStore& store,
                                      const std::optional<Uuid>& renaming);
std::string prefilledModel(const std::string& staged, const LLMConfiguration& live, const CustomServer& server);

}  // namespace ConnectionSheetSave

}  // namespace korvex
