#pragma once
// The rules behind adding or editing a Bedrock connection: which field is
// missing first, the saved server it makes, the one keyring item of its
// static keys, and what the live configuration mirrors of it.

#include <optional>
#include <string>
#include <string_view>

#include "Connections/CustomServer.hpp"

namespace korvex::BedrockEntryFactory {

struct ActiveConfigMirror {
  std::optional<std::string> credentialMode;
  std::optional<std::string> profileName;
  friend bool operator==(const ActiveConfigMirror&, const ActiveConfigMirror&) = default;
};

struct Entry {
  std::string region;
  BedrockCredentialMode mode = BedrockCredentialMode::profile;
  std::string profileName;
  std::string accessKeyID;
  std::string secretAccessKey;
  std::string model;
  bool keepsSavedKeys = false;  // editing a server whose keys stay when the fields are empty
};

// The message naming the first missing or invalid field; it never echoes
// what was typed.
std::optional<std::string> missingFieldReason(const Entry& entry);
inline bool canSave(const Entry& entry) { return !missingFieldReason(entry); }
CustomServer makeServer(std::string name, std::string_view region, BedrockCredentialMode mode,
                        const std::optional<std::string>& profileName, std::string model);
std::string keychainBlob(const std::string& accessKeyID, const std::string& secretAccessKey,
                         const std::optional<std::string>& sessionToken);
ActiveConfigMirror activeConfigMirror(const CustomServer* server);

}  // namespace korvex::BedrockEntryFactory
