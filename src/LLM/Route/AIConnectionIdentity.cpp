/*
 * Reduces the model settings to the fields that decide which connection is live, compares two such
 * identities, and converts them to and from JSON. `of` copies only what matters for the chosen
 * provider, so changing a setting that provider ignores leaves the identity equal. Addresses lose
 * their user name and password on the way in, through a parsed URL or, where parsing fails, a
 * plain text scan.
 */
#include "LLM/Route/AIConnectionIdentity.hpp"

#include "Connections/ProviderType.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

// Two absent texts are equal, but an absent one never equals a present one, even an empty one.
// Identical bytes settle it first; the Unicode comparison runs only when they differ, as for "é"
// written as one code point or as "e" plus a combining accent.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b || text::canonicallyEqual(*a, *b);
}

// A scheme, "://", a user part without "/", "?", "#" or "@", then "@".
std::optional<std::size_t> userinfoHeadEnd(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
  std::size_t i = 1;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '.' || s[i] == '-'))
    ++i;
  if (s.substr(i, 3) != "://") return std::nullopt;
  i += 3;
  const std::size_t start = i;
  while (i < s.size() && s[i] != '/' && s[i] != '?' && s[i] != '#' && s[i] != '@') ++i;
  if (i == start || i >= s.size() || s[i] != '@') return std::nullopt;
  return i + 1;
}

}  // namespace

std::string AIConnectionIdentity::withoutUserinfo(std::string_view address) {
  if (auto url = Url::parse(address)) {
    // Returned as written rather than rebuilt from its parts, so an address without credentials
    // keeps its exact spelling.
    if (!url->user && !url->password) return std::string(address);
    url->user.reset();
    url->password.reset();
    return url->toString().value_or(std::string(address));
  }
  if (auto end = userinfoHeadEnd(address)) {
    const std::size_t sep = address.find("://");
    return std::string(address.substr(0, sep + 3)) + std::string(address.substr(*end));
  }
  return std::string(address);
}

AIConnectionIdentity AIConnectionIdentity::of(const LLMConfiguration& llm) {
  AIConnectionIdentity id;
  id.providerType = llm.providerType;
  // An unknown provider name is treated as mlx only to choose the fields; `providerType` keeps the
  // raw text, so the identity still differs from a real mlx one.
  const auto type = LLMProviderFactory::parse(llm.providerType).value_or(ProviderType::mlx);
  std::optional<std::string> cleaned;
  if (llm.baseURL) {
    const std::string trimmed(text::trimWhitespaceAndNewlines(*llm.baseURL));
    // A blank address stays absent, so an unset one and one of spaces give the same identity.
    if (!trimmed.empty()) cleaned = withoutUserinfo(trimmed);
  }
  switch (type) {
    case ProviderType::claudeCodeCLI:
    // For the CLI tools only the provider type counts; another model or address in the settings
    // doesn't change the identity.
    case ProviderType::codexCLI: break;
    case ProviderType::openAICompatible:
      id.model = llm.modelIdentifier;
      id.baseURL = cleaned;
      id.presetID = llm.activePresetID;
      id.customServerID = llm.activeCustomServerID;
      id.requiresKey = llm.activeCustomServerRequiresKey;
      break;
    case ProviderType::azureOpenAI:
      id.model = llm.modelIdentifier;
      id.baseURL = cleaned;
      id.customServerID = llm.activeCustomServerID;
      id.requiresKey = llm.activeCustomServerRequiresKey;
      break;
    case ProviderType::bedrock:
      id.model = llm.modelIdentifier;
      id.baseURL = cleaned;
      id.customServerID = llm.activeCustomServerID;
      // Bedrock is told apart by credential mode and profile; `requiresKey` stays false whatever
      // the settings say.
      id.bedrockCredentialMode = llm.activeBedrockCredentialMode;
      id.bedrockProfileName = llm.activeBedrockProfileName;
      break;
    default: id.model = llm.modelIdentifier; break;
  }
  return id;
}

nlohmann::json AIConnectionIdentity::toJson() const {
  nlohmann::json out = {{"providerType", providerType}, {"requiresKey", requiresKey}};
  // Absent fields are left out, which `fromJson` reads back as absent.
  if (model) out["model"] = *model;
  if (baseURL) out["baseURL"] = *baseURL;
  if (presetID) out["presetID"] = *presetID;
  if (customServerID) out["customServerID"] = customServerID->toString();
  if (bedrockCredentialMode) out["bedrockCredentialMode"] = *bedrockCredentialMode;
  if (bedrockProfileName) out["bedrockProfileName"] = *bedrockProfileName;
  return out;
}

AIConnectionIdentity AIConnectionIdentity::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) throw json::JsonError(json::JsonError::Kind::wrongType, "identity", "not an object");
  AIConnectionIdentity id;
  id.providerType = json::requireString(value, "providerType");
  id.requiresKey = json::requireBool(value, "requiresKey");
  id.model = json::optionalString(value, "model");
  id.baseURL = json::optionalString(value, "baseURL");
  id.presetID = json::optionalString(value, "presetID");
  if (auto text = json::optionalString(value, "customServerID")) {
    id.customServerID = Uuid::parse(*text);
    // A malformed ID is an error; read as absent, it would make the identity equal to one without
    // a custom server.
    if (!id.customServerID) throw json::JsonError(json::JsonError::Kind::wrongType, "customServerID", "not a UUID");
  }
  id.bedrockCredentialMode = json::optionalString(value, "bedrockCredentialMode");
  id.bedrockProfileName = json::optionalString(value, "bedrockProfileName");
  return id;
}

bool operator==(const AIConnectionIdentity& a, const AIConnectionIdentity& b) {
  return sameText(a.providerType, b.providerType) && sameText(a.model, b.model) && sameText(a.baseURL, b.baseURL) &&
         sameText(a.presetID, b.presetID) && a.customServerID == b.customServerID && a.requiresKey == b.requiresKey &&
         sameText(a.bedrockCredentialMode, b.bedrockCredentialMode) &&
         sameText(a.bedrockProfileName, b.bedrockProfileName);
}

}  // namespace korvex
