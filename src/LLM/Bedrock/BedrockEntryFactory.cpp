/*
 * Turns what was entered for a Bedrock connection into a server record, a key blob and a short
 * mirror of the active setup. missingFieldReason should run first, because makeServer repeats none
 * of its checks. The keys don't enter the server record; they go into the blob, which
 * BedrockCredentials::decodeStaticBlob can read back.
 */
#include "LLM/Bedrock/BedrockEntryFactory.hpp"

#include "LLM/Bedrock/BedrockCredentials.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "Platform/Text.hpp"

namespace korvex::BedrockEntryFactory {

// Returns the first problem found, region first, or nothing when the entry is complete.
std::optional<std::string> missingFieldReason(const Entry& e) {
  const auto blank = [](std::string_view s) { return text::trimWhitespaceAndNewlines(s).empty(); };
  const std::string region = text::trimmed(e.region);
  if (region.empty()) return "Enter an AWS region to add the connection.";
  if (!BedrockRequest::isValidRegion(region)) return "Region must look like us-east-1.";
  // Blank key fields pass when the entry keeps its saved keys, and in profile mode.
  if (e.mode == BedrockCredentialMode::staticKeys && !e.keepsSavedKeys) {
    if (blank(e.accessKeyID)) return "Enter your AWS access key ID to add the connection.";
    if (blank(e.secretAccessKey)) return "Enter your AWS secret access key to add the connection.";
  }
  if (e.mode == BedrockCredentialMode::profile && blank(e.profileName))
    return "Enter an AWS profile name to add the connection.";
  if (blank(e.model)) return "Enter a model or inference-profile id to add the connection.";
  return std::nullopt;
}

CustomServer makeServer(std::string name, std::string_view region, BedrockCredentialMode mode,
                        const std::optional<std::string>& profileName, std::string model) {
  // Trimmed as in missingFieldReason, so the region that was checked is the one stored and put
  // into the URL.
  const std::string trimmedRegion = text::trimmed(region);
  CustomServer server;
  server.id = Uuid::random();
  server.name = std::move(name);
  server.baseURL = BedrockRequest::runtimeBaseURL(trimmedRegion);
  server.defaultModel = std::move(model);
  server.requiresKey = mode == BedrockCredentialMode::staticKeys;
  server.adapter = ConnectionAdapter::bedrock;
  server.savedAt = std::chrono::system_clock::now();
  std::optional<std::string> profile;
  if (mode == BedrockCredentialMode::profile && profileName) {
    profile = text::trimmed(*profileName);
    // A blank name is stored as none, which BedrockCredentials::resolve reads as "default".
    if (profile->empty()) profile.reset();
  }
  server.bedrock = BedrockServerConfig{trimmedRegion, mode, profile};
  return server;
}

std::string keychainBlob(const std::string& accessKeyID, const std::string& secretAccessKey,
                         const std::optional<std::string>& sessionToken) {
  return BedrockCredentials::encodeStaticBlob({accessKeyID, secretAccessKey, sessionToken});
}

// A null server, or one without Bedrock settings, gives a default mirror. In static mode the
// profile name is left out even if the record has one.
ActiveConfigMirror activeConfigMirror(const CustomServer* server) {
  if (!server || !server->bedrock) return {};
  if (server->bedrock->credentialMode == BedrockCredentialMode::staticKeys) return {"staticKeys", std::nullopt};
  return {"profile", server->bedrock->profileName};
}

}  // namespace korvex::BedrockEntryFactory
