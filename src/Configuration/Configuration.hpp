#pragma once
// The one record of the user's lasting settings: the AI connection and its
// request parameters, the terminal, and the safety gate. A plain value: every
// holder has its own copy, and a change reaches the rest of the system only
// as a whole new record handed to the settings manager. Stored as
// "config.json" in the data folder.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "KorvexCore/CloudContextLevel.hpp"
#include "KorvexSafety/Gate/SecurityConfiguration.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

struct LLMConfiguration {
  // The built-in system prompt of the command translator.
  static const std::string& defaultSystemPrompt();

  std::string providerType = "ollama";  // a provider type's stored text
  std::string modelIdentifier;          // empty: none chosen yet
  std::string systemPrompt = defaultSystemPrompt();
  std::int64_t maxTokens = 4096;
  double temperature = 0.7;
  std::optional<std::string> baseURL;  // in normalised form
  std::optional<std::map<std::string, std::string>> lastModelByProvider;
  std::optional<Uuid> activeCustomServerID;
  bool activeCustomServerRequiresKey = false;
  std::optional<std::string> activeBedrockCredentialMode;
  std::optional<std::string> activeBedrockProfileName;
  std::optional<CloudContextLevel> cloudContextLevel;  // none: not chosen, readers use commands only
  std::optional<std::string> escalationConnectionID;
  std::optional<std::string> escalationModel;
  std::optional<std::string> activePresetID;

  // Throws json::JsonError on any breach of a strict rule.
  static LLMConfiguration fromJson(const nlohmann::json& value);
  nlohmann::json toJson() const;

  friend bool operator==(const LLMConfiguration&, const LLMConfiguration&) = default;
};

struct TerminalConfiguration {
  // $SHELL when it names an executable, else the login shell from the
  // password database, else "/bin/zsh" where it is installed, else "/bin/sh".
  static std::string defaultShell();

  std::string shell = defaultShell();
  std::string theme = "Dark";
  double fontSize = 12.0;
  std::int64_t maxHistorySize = 10000;

  static TerminalConfiguration fromJson(const nlohmann::json& value);
  nlohmann::json toJson() const;

  friend bool operator==(const TerminalConfiguration&, const TerminalConfiguration&) = default;
};

struct Configuration {
  LLMConfiguration llm;
  TerminalConfiguration terminal;
  SecurityConfiguration security;

  // Enforces the gate, no dry run, allows critical commands, does not ask
  // for high-risk ones, no host profiles and no pack.
  static Configuration defaultConfiguration();
  static SecurityConfiguration defaultSecurity();

  // Throws json::JsonError for a missing section or any strict breach.
  static Configuration fromJson(const nlohmann::json& value);
  nlohmann::json toJson() const;
  // The file's bytes, and their reading with the size and nesting limits.
  std::string encode() const;
  static Configuration decode(std::string_view bytes);
};

}  // namespace korvex
