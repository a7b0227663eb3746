#pragma once
// Every way to pick a model connection is one row of one catalog: the local
// model server, the 22 presets and the saved custom servers. Which row the
// live settings are on, the reset a preset row applies, and each row's
// subtitle. Pure functions of their arguments and two constant tables.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Connections/ConnectionPreset.hpp"
#include "Connections/CustomServer.hpp"
#include "Connections/ProviderType.hpp"

namespace korvex {

struct BYOKPreset {
  std::string id;
  std::string displayName;
  std::string baseURL;
  std::string keyHint;
  friend bool operator==(const BYOKPreset&, const BYOKPreset&) = default;
};

namespace BYOKPresets {
const std::vector<BYOKPreset>& all();
// The first row whose address equals it in the loose form (spaces and tabs
// trimmed, lower-cased, every leading and trailing "/" removed).
std::optional<BYOKPreset> matching(const std::optional<std::string>& baseURL);
}  // namespace BYOKPresets

// The loose form addresses are compared in; `trimLineBreaks` also trims line
// breaks.
std::string looseAddress(std::string_view address, bool trimLineBreaks);

struct ConnectionEntry {
  struct Preset {
    std::string id;
    friend bool operator==(const Preset&, const Preset&) = default;
  };
  struct Custom {
    Uuid id;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  struct ManagedLocal {
    friend bool operator==(const ManagedLocal&, const ManagedLocal&) = default;
  };
  using Source = std::variant<Preset, Custom, ManagedLocal>;

  std::string id;
  std::string displayName;
  Source source;
  LLMProviderFactory::ProviderType providerType = LLMProviderFactory::ProviderType::ollama;
  ConnectionAdapter adapter = ConnectionAdapter::none;

  bool isRemovable() const { return std::holds_alternative<Custom>(source); }
  std::optional<std::string> presetID() const;
  friend bool operator==(const ConnectionEntry&, const ConnectionEntry&) = default;
};

namespace ConnectionCatalog {
std::vector<ConnectionEntry> entries(const std::vector<ConnectionPreset>& presets,
                                     const std::vector<CustomServer>& customServers);
}

namespace ConnectionSelection {
std::optional<ConnectionEntry> selected(const std::vector<ConnectionEntry>& entries,
                                        const std::string& providerTypeString,
                                        const std::optional<Uuid>& activeCustomServerID, const std::string& baseURL,
                                        const std::vector<ConnectionPreset>& presets);
std::optional<std::string> activeCompatPresetID(const std::vector<ConnectionEntry>& entries,
                                                const std::string& providerTypeString,
                                                const std::optional<Uuid>& activeCustomServerID,
                                                const std::string& baseURL,
                                                const std::vector<ConnectionPreset>& presets);
std::optional<std::string> keptPresetID(const std::optional<std::string>& stored,
                                        const std::optional<std::string>& derived,
                                        const std::vector<ConnectionPreset>& presets);
}  // namespace ConnectionSelection

struct ConnectionSelectionReset {
  std::optional<std::string> baseURL;
  bool clearsCustomIdentity = true;
  static ConnectionSelectionReset forNonCustom(const ConnectionEntry& entry,
                                               const std::vector<ConnectionPreset>& presets);
  friend bool operator==(const ConnectionSelectionReset&, const ConnectionSelectionReset&) = default;
};

namespace ConnectionRowCopy {
std::optional<std::string> subtitle(const ConnectionEntry& entry, const std::vector<CustomServer>& customServers);
std::optional<std::string> presetSubtitle(std::string_view presetID);
std::string savedServerSubtitle(const std::optional<CustomServer>& server);
}  // namespace ConnectionRowCopy

}  // namespace korvex
