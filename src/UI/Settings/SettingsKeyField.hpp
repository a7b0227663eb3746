#pragma once
// The key field of the AI tab and the first-run key door, and the sentences about keys. The field remembers
// what the key store held when it was loaded, so the tab can tell a typed
// key from a loaded one, a typed-back key from an edit, and an emptied field
// over a stored key (a removal) from an empty field over none. Plain values:
// only `load` reads the key store, through the reader it is given.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServer.hpp"
#include "LLM/Route/AIConnectionIdentity.hpp"
#include "LLM/Route/ReadinessRecord.hpp"

namespace korvex {

struct SettingsKeyField {
  using KeyReader = std::function<APIKeyStore::KeyReadOutcome(const std::string& account)>;
  enum class Loaded { key, noKey, unreadable };

  std::string text;
  Loaded loaded = Loaded::noKey;
  bool edited = false;
  std::string pristineText;
  bool pristineEdited = false;

  static SettingsKeyField empty() { return {}; }
  // Reads the route's account once; a route without one reads nothing.
  static SettingsKeyField load(const SettingsKeyRoute& route, const KeyReader& readKey);
  // Typing the loaded key back (white space around it included) undoes the edit.
  void userTyped(std::string newText);
  bool holdsATypedKey() const;
  bool azureCanSaveKey(bool keepsLoadedKey) const;
  // A key typed in a sheet as stored: trimmed, none when nothing is left.
  static std::optional<std::string> sheetKey(std::string_view typed);
  // The field after a sheet removed the shown connection's saved key: a newly typed key survives.
  static SettingsKeyField afterSheetRemovedKey(const SettingsKeyField& field);
  // The key a save or Apply would write: none unless edited, and none for an
  // emptied field over no stored key.
  std::optional<std::string> pendingKey() const;

  friend bool operator==(const SettingsKeyField&, const SettingsKeyField&) = default;
};

struct SettingsKeyNotice {
  // The saved connection moved while its key could not be read: type it again.
  struct Reenter {
    Uuid serverID;
    std::string name;
    friend bool operator==(const Reenter&, const Reenter&) = default;
  };
  // A typed key went with a connection change; `connection` is the one left.
  struct Discarded {
    std::string connection;
    friend bool operator==(const Discarded&, const Discarded&) = default;
  };
  // The key was saved; the saved address must now be picked again.
  struct PickAgain {
    Uuid serverID;
    std::string name;
    friend bool operator==(const PickAgain&, const PickAgain&) = default;
  };
  std::variant<Reenter, Discarded, PickAgain> value;

  // Where a notice row stands: beside the key field of the panel shown, or at
  // the top of the tab for kinds without one.
  enum class Placement { keyField, azure, bedrock, top };
  static Placement placement(const std::string& providerTypeString);

  std::string text(bool savedAddressOffered = false, bool azure = false) const;
  std::optional<Uuid> serverID() const;
  bool isDiscarded() const { return std::holds_alternative<Discarded>(value); }
  bool isPickAgain() const { return std::holds_alternative<PickAgain>(value); }
  // The connection a route belongs to, for the discarded-key notice; none for a keyless route.
  static std::optional<std::string> connectionName(const SettingsKeyRoute& route,
                                                   const std::vector<CustomServer>& servers);

  friend bool operator==(const SettingsKeyNotice&, const SettingsKeyNotice&) = default;
};

// A saved key that a failed write removed, tied to the slot it belongs to.
struct LostKeyNotice {
  struct Slot {
    SettingsKeyRoute route;
    std::string providerType;
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  Slot slot;
  std::string message;
  friend bool operator==(const LostKeyNotice&, const LostKeyNotice&) = default;
};

namespace ApplyKeychainVerdict {
std::string lostKeyOnAddConnectionMessage(const std::string& name);
}

namespace SettingsKeyRoutes {
// Which connection preset the form's fields stand for, given the connection
// as it was read when the form was filled: while the form still shows that
// connection, a stored preset id is kept; otherwise the preset whose address
// the form has. Never the "custom" template.
std::optional<std::string> formPresetID(const std::string& providerTypeString,
                                        const std::optional<Uuid>& activeCustomServerID, const std::string& baseURL,
                                        const std::vector<ConnectionEntry>& catalog, const AIConnectionIdentity& read);
}  // namespace SettingsKeyRoutes

}  // namespace korvex
