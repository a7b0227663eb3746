#pragma once
// A model server the user added by hand (an OpenAI-compatible endpoint, an
// Azure OpenAI resource or an Amazon Bedrock region) and the file
// "custom-servers.json" that keeps them. No record holds a key: a server's
// key lives in the keyring under its own account.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Connections/ConnectionAdapter.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

enum class BedrockCredentialMode { profile, staticKeys };

namespace bedrock_credential_mode {
std::string toString(BedrockCredentialMode mode);
std::optional<BedrockCredentialMode> parse(std::string_view raw);
}  // namespace bedrock_credential_mode

struct BedrockServerConfig {
  std::string region;
  BedrockCredentialMode credentialMode = BedrockCredentialMode::profile;
  std::optional<std::string> profileName;

  friend bool operator==(const BedrockServerConfig&, const BedrockServerConfig&) = default;
};

struct CustomServer {
  Uuid id;
  std::string name;
  std::string baseURL;
  std::string defaultModel;
  bool requiresKey = false;
  ConnectionAdapter adapter = ConnectionAdapter::none;
  std::chrono::system_clock::time_point savedAt;
  std::optional<BedrockServerConfig> bedrock;

  // The raw provider type that serves this server.
  std::string providerTypeString() const;

  friend bool operator==(const CustomServer&, const CustomServer&) = default;
};

struct CustomServerStoreFile {
  static constexpr std::int64_t currentSchemaVersion = 2;
  std::int64_t schemaVersion = currentSchemaVersion;
  std::vector<CustomServer> servers;

  friend bool operator==(const CustomServerStoreFile&, const CustomServerStoreFile&) = default;
};

// A file that does not decode: no server of it is taken.
class CustomServerDecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace custom_servers_json {
// Compact JSON with whole-second UTC dates and upper-case UUIDs.
std::string encode(const CustomServerStoreFile& file);
// Throws CustomServerDecodingError; refuses input over 5,000,000 bytes or
// nested deeper than 512 levels before parsing.
CustomServerStoreFile decode(std::string_view text);
}  // namespace custom_servers_json

}  // namespace korvex
