#include "Connections/CustomServer.hpp"

#include "Connections/ProviderType.hpp"
#include "Platform/Iso8601.hpp"
#include "Platform/Json.hpp"

namespace korvex {

namespace bedrock_credential_mode {

std::string toString(BedrockCredentialMode mode) {
  return mode == BedrockCredentialMode::staticKeys ? "staticKeys" : "profile";
}

std::optional<BedrockCredentialMode> parse(std::string_view raw) {
  if (raw == "profile") return BedrockCredentialMode::profile;
  if (raw == "staticKeys") return BedrockCredentialMode::staticKeys;
  return std::nullopt;
}

}  // namespace bedrock_credential_mode

std::string CustomServer::providerTypeString() const {
  using T = LLMProviderFactory::ProviderType;
  switch (adapter) {
    case ConnectionAdapter::none: return LLMProviderFactory::toString(T::openAICompatible);
    case ConnectionAdapter::azure: return LLMProviderFactory::toString(T::azureOpenAI);
    case ConnectionAdapter::bedrock: return LLMProviderFactory::toString(T::bedrock);
  }
  return LLMProviderFactory::toString(T::openAICompatible);
}

namespace custom_servers_json {

namespace {

using json::Json;
using json::OrderedJson;

OrderedJson encodeServer(const CustomServer& s) {
  OrderedJson o;
  o["id"] = s.id.toString();
  o["name"] = s.name;
  o["baseURL"] = s.baseURL;
  o["defaultModel"] = s.defaultModel;
  o["requiresKey"] = s.requiresKey;
  o["adapter"] = connection_adapter::toString(s.adapter);
  o["savedAt"] = iso8601::formatInternetDateTime(s.savedAt);
  if (s.bedrock) {
    OrderedJson b;
    b["region"] = s.bedrock->region;
    b["credentialMode"] = bedrock_credential_mode::toString(s.bedrock->credentialMode);
    if (s.bedrock->profileName) b["profileName"] = *s.bedrock->profileName;
    o["bedrock"] = std::move(b);
  }
  return o;
}

[[noreturn]] void fail(const std::string& message) { throw CustomServerDecodingError(message); }

CustomServer decodeServer(const Json& o) {
  if (!o.is_object()) fail("A server is not an object.");
  CustomServer s;
  const std::string id = json::requireString(o, "id");
  auto uuid = Uuid::parse(id);
  if (!uuid) fail("The server id \"" + id + "\" is not a UUID.");
  s.id = *uuid;
  s.name = json::requireString(o, "name");
  s.baseURL = json::requireString(o, "baseURL");
  s.defaultModel = json::requireString(o, "defaultModel");
  s.requiresKey = json::requireBool(o, "requiresKey");
  const std::string adapter = json::requireString(o, "adapter");
  auto parsedAdapter = connection_adapter::parse(adapter);
  if (!parsedAdapter) fail("Unknown adapter \"" + adapter + "\".");
  s.adapter = *parsedAdapter;
  const std::string savedAt = json::requireString(o, "savedAt");
  auto date = iso8601::parseInternetDateTime(savedAt);
  if (!date) fail("The date \"" + savedAt + "\" is not an ISO 8601 date and time.");
  s.savedAt = *date;
  if (auto it = o.find("bedrock"); it != o.end() && !it->is_null()) {
    if (!it->is_object()) fail("The value of \"bedrock\" is not an object.");
    BedrockServerConfig b;
    b.region = json::requireString(*it, "region");
    const std::string mode = json::requireString(*it, "credentialMode");
    auto parsedMode = bedrock_credential_mode::parse(mode);
    if (!parsedMode) fail("Unknown credential mode \"" + mode + "\".");
    b.credentialMode = *parsedMode;
    b.profileName = json::optionalString(*it, "profileName");
    s.bedrock = std::move(b);
  }
  return s;
}

}  // namespace

std::string encode(const CustomServerStoreFile& file) {
  OrderedJson doc;
  doc["schemaVersion"] = file.schemaVersion;
  OrderedJson servers = OrderedJson::array();
  for (const auto& s : file.servers) servers.push_back(encodeServer(s));
  doc["servers"] = std::move(servers);
  return json::dump(doc);
}

CustomServerStoreFile decode(std::string_view text) {
  try {
    const Json doc = json::parse(text);
    if (!doc.is_object()) fail("The file is not a JSON object.");
    CustomServerStoreFile file;
    file.schemaVersion = json::requireInt(doc, "schemaVersion");
    for (const auto& s : json::requireArray(doc, "servers")) file.servers.push_back(decodeServer(s));
    return file;
  } catch (const json::JsonError& e) {
    throw CustomServerDecodingError(e.what());
  }
}

}  // namespace custom_servers_json
}  // namespace korvex
