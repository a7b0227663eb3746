/*
 * Turns the settings record into JSON text and back, and supplies the values used where nothing is
 * stored. Decoding parses the bytes, then hands each section to its own fromJson; the first breach
 * throws, so a caller gets a complete record or none. Encoding walks the same tree through the
 * toJson methods. A field therefore has to appear in both directions, or its value is lost at the
 * next save.
 */
#include "Configuration/Configuration.hpp"

#include <cstdlib>

#include <unistd.h>

#include "Platform/Json.hpp"
#include "Platform/Paths.hpp"

namespace korvex {

namespace {

using json::Json;
using json::JsonError;

// Treats a missing key and a stored null alike. The pointer refers into `object`, so it must not
// outlive it or a change to it.
const Json* present(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

bool isExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

}  // namespace

// Built on first use, so the default initialiser of `systemPrompt` can call this at any point of
// start-up. The reference stays good while the process runs.
const std::string& LLMConfiguration::defaultSystemPrompt() {
  static const std::string prompt =
      "You are an expert terminal command translator. Your task is to convert natural language instructions "
      "into executable terminal commands for Linux.\n\nGuidelines:\n- Respond ONLY with the command, without any "
      "explanation or markdown formatting\n- If multiple commands are needed, use && to chain them or ; to "
      "separate them\n- If you're unsure about a command, provide the most likely interpretation\n- For dangerous "
      "operations (rm -rf, etc.), include appropriate safeguards\n- For complex tasks, use appropriate flags and "
      "options";
  return prompt;
}

// The first five fields are required, so their defaults never survive a successful read. The rest
// are optional, and a missing one keeps its default.
LLMConfiguration LLMConfiguration::fromJson(const Json& v) {
  if (!v.is_object()) throw JsonError(JsonError::Kind::wrongType, "llm", "The \"llm\" section is not an object.");
  LLMConfiguration c;
  c.providerType = json::requireString(v, "providerType");
  c.modelIdentifier = json::requireString(v, "modelIdentifier");
  c.systemPrompt = json::requireString(v, "systemPrompt");
  c.maxTokens = json::requireInt(v, "maxTokens");
  c.temperature = json::requireNumber(v, "temperature");
  c.baseURL = json::optionalString(v, "baseURL");
  // A missing map stays none, while {} becomes a map that is set but empty and is written back as
  // {}. One bad entry rejects the whole record: {"ollama": 3} throws for the path
  // "lastModelByProvider.ollama".
  if (const Json* map = present(v, "lastModelByProvider")) {
    if (!map->is_object())
      throw JsonError(JsonError::Kind::wrongType, "lastModelByProvider", "\"lastModelByProvider\" is not an object.");
    std::map<std::string, std::string> models;
    for (auto it = map->begin(); it != map->end(); ++it) {
      if (!it.value().is_string())
        throw JsonError(JsonError::Kind::wrongType, "lastModelByProvider." + it.key(), "A model name is not text.");
      models[it.key()] = it.value().get<std::string>();
    }
    c.lastModelByProvider = std::move(models);
  }
  // A malformed id throws instead of reading as none, because none is how an absent id looks and
  // toJson would then drop the key.
  if (auto id = json::optionalString(v, "activeCustomServerID")) {
    c.activeCustomServerID = Uuid::parse(*id);
    if (!c.activeCustomServerID)
      throw JsonError(JsonError::Kind::wrongType, "activeCustomServerID", "\"activeCustomServerID\" is not a UUID.");
  }
  // A missing flag reads as false, and toJson writes it regardless, so the key appears in the file
  // after the next save.
  c.activeCustomServerRequiresKey = json::optionalBool(v, "activeCustomServerRequiresKey").value_or(false);
  c.activeBedrockCredentialMode = json::optionalString(v, "activeBedrockCredentialMode");
  c.activeBedrockProfileName = json::optionalString(v, "activeBedrockProfileName");
  if (auto level = json::optionalString(v, "cloudContextLevel"))
    c.cloudContextLevel = cloud_context_level::decodeTolerant(*level);
  c.escalationConnectionID = json::optionalString(v, "escalationConnectionID");
  c.escalationModel = json::optionalString(v, "escalationModel");
  c.activePresetID = json::optionalString(v, "activePresetID");
  return c;
}

// An unset optional leaves its key out and is not written as null, so it reads back as none.
Json LLMConfiguration::toJson() const {
  Json o = Json::object();
  o["providerType"] = providerType;
  o["modelIdentifier"] = modelIdentifier;
  o["systemPrompt"] = systemPrompt;
  o["maxTokens"] = maxTokens;
  o["temperature"] = temperature;
  if (baseURL) o["baseURL"] = *baseURL;
  if (lastModelByProvider) o["lastModelByProvider"] = *lastModelByProvider;
  if (activeCustomServerID) o["activeCustomServerID"] = activeCustomServerID->toString();
  o["activeCustomServerRequiresKey"] = activeCustomServerRequiresKey;
  if (activeBedrockCredentialMode) o["activeBedrockCredentialMode"] = *activeBedrockCredentialMode;
  if (activeBedrockProfileName) o["activeBedrockProfileName"] = *activeBedrockProfileName;
  if (cloudContextLevel) o["cloudContextLevel"] = cloud_context_level::toString(*cloudContextLevel);
  if (escalationConnectionID) o["escalationConnectionID"] = *escalationConnectionID;
  if (escalationModel) o["escalationModel"] = *escalationModel;
  if (activePresetID) o["activePresetID"] = *activePresetID;
  return o;
}

// Also runs whenever a TerminalConfiguration is default-constructed, including at the start of
// fromJson. $SHELL must begin with "/": a bare "bash" would be looked up in the current directory
// by the access check, not along PATH. The last choice is returned unchecked, so the result is
// never empty.
std::string TerminalConfiguration::defaultShell() {
  // The user's own shell, as every Linux terminal starts it: $SHELL, then the
  // password database; zsh only where neither names one.
  if (const char* env = std::getenv("SHELL"); env && env[0] == '/' && isExecutable(env)) return env;
  if (auto login = paths::loginShellFromPasswordDatabase(); login && isExecutable(*login)) return *login;
  if (isExecutable("/bin/zsh")) return "/bin/zsh";
  return "/bin/sh";
}

TerminalConfiguration TerminalConfiguration::fromJson(const Json& v) {
  if (!v.is_object())
    throw JsonError(JsonError::Kind::wrongType, "terminal", "The \"terminal\" section is not an object.");
  TerminalConfiguration c;
  c.shell = json::requireString(v, "shell");
  c.theme = json::requireString(v, "theme");
  c.fontSize = json::requireNumber(v, "fontSize");
  c.maxHistorySize = json::requireInt(v, "maxHistorySize");
  return c;
}

Json TerminalConfiguration::toJson() const {
  // nlohmann makes an object of this list because each inner pair begins with text; otherwise it
  // would build an array.
  return Json{{"shell", shell}, {"theme", theme}, {"fontSize", fontSize}, {"maxHistorySize", maxHistorySize}};
}

// migratingSecurityDefaults assigns this same section, so a change here also changes what earlier
// settings are turned into.
SecurityConfiguration Configuration::defaultSecurity() {
  return SecurityConfiguration(/*enforce*/ true, /*dryRun*/ false, /*allowCritical*/ true,
                               /*confirmHighRisk*/ false, {});
}

Configuration Configuration::defaultConfiguration() { return Configuration{{}, {}, defaultSecurity()}; }

// Braced initialisers run from left to right, so with several faulty sections the error names the
// first in the order llm, terminal, security.
Configuration Configuration::fromJson(const Json& v) {
  if (!v.is_object()) throw JsonError(JsonError::Kind::wrongType, "", "The settings are not a JSON object.");
  return Configuration{LLMConfiguration::fromJson(json::requireObject(v, "llm")),
                       TerminalConfiguration::fromJson(json::requireObject(v, "terminal")),
                       SecurityConfiguration::fromJson(json::requireObject(v, "security"))};
}

Json Configuration::toJson() const {
  return Json{{"llm", llm.toJson()}, {"terminal", terminal.toJson()}, {"security", security.toJson()}};
}

std::string Configuration::encode() const { return json::dump(toJson()); }

// Errors from parsing and from the section rules both pass through to the caller; nothing is
// caught here.
Configuration Configuration::decode(std::string_view bytes) { return fromJson(json::parse(bytes)); }

}  // namespace korvex
