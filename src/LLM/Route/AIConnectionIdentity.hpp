#pragma once
// Which model connection is live: two identities are equal exactly when a
// readiness result for one also holds for the other. Derived from the live
// settings whenever needed; the key of everything readiness remembers.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Configuration/Configuration.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

struct AIConnectionIdentity {
  std::string providerType;
  std::optional<std::string> model;
  std::optional<std::string> baseURL;
  std::optional<std::string> presetID;
  std::optional<Uuid> customServerID;
  bool requiresKey = false;
  std::optional<std::string> bedrockCredentialMode;
  std::optional<std::string> bedrockProfileName;

  static AIConnectionIdentity of(const LLMConfiguration& llm);
  // The address without user name and password.
  static std::string withoutUserinfo(std::string_view address);

  nlohmann::json toJson() const;
  // Throws json::JsonError for a missing "providerType" or "requiresKey".
  static AIConnectionIdentity fromJson(const nlohmann::json& value);

  // Texts compare as canonically equivalent Unicode.
  friend bool operator==(const AIConnectionIdentity& a, const AIConnectionIdentity& b);
};

}  // namespace korvex
