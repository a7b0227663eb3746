#pragma once
// Turns a saved Bedrock connection into the keys its requests are signed
// with: the stored static keys, the AWS_* environment, the shared
// credentials and config files, or the AWS command-line tool's export for
// single sign-on and role profiles. Every call resolves afresh; nothing is
// cached, written or logged, and no key value ever enters an error.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "Connections/CustomServer.hpp"

namespace korvex {

struct ResolvedCredentials {
  std::string accessKeyID;
  std::string secretAccessKey;
  std::optional<std::string> sessionToken;
  std::string region;
  friend bool operator==(const ResolvedCredentials&, const ResolvedCredentials&) = default;
};

struct BedrockStaticBlob {
  std::string accessKeyID;
  std::string secretAccessKey;
  std::optional<std::string> sessionToken;
  friend bool operator==(const BedrockStaticBlob&, const BedrockStaticBlob&) = default;
};

struct BedrockCredentialError {
  enum class Kind {
    missingProfile,
    cliFailed,
    unsupportedProfileKind,
    missingKeys,
    malformedBlob,
    cliUnavailable,
    // A credentials or config file that is not in the file's grammar: a
    // bracket left open, a line in the profile that is no setting.
    malformedFile,
  };
  Kind kind;
  std::string payload;  // the profile name, the tool's error line or the file
  // The reason shown inside "Amazon Bedrock (…)".
  std::string reason() const;
  friend bool operator==(const BedrockCredentialError&, const BedrockCredentialError&) = default;
};

template <class T>
using CredentialResult = std::variant<T, BedrockCredentialError>;

struct ExportOutput {
  std::string out;
  std::string err;
  int exit = 0;
};

// What resolution may touch, so tests can stand in for each source.
struct BedrockCredentialSeams {
  std::function<std::optional<std::string>(const std::string& path)> readFile;
  std::map<std::string, std::string> environment;
  std::function<std::optional<ExportOutput>(const std::string& profile)> exportCredentials;
  std::string home;

  static BedrockCredentialSeams live();
};

namespace BedrockCredentials {

CredentialResult<ResolvedCredentials> resolve(const BedrockServerConfig& config,
                                              const std::function<std::optional<std::string>()>& keychainBlob,
                                              const BedrockCredentialSeams& seams);

CredentialResult<BedrockStaticBlob> decodeStaticBlob(const std::string& text);
std::string encodeStaticBlob(const BedrockStaticBlob& blob);
CredentialResult<BedrockStaticBlob> parseProfile(const std::string& iniText, const std::string& profile);

// The settings of one section; nothing when no header names it. `section`
// is the bracketed name as written (a config file's "profile NAME").
CredentialResult<std::optional<std::map<std::string, std::string>>> iniSection(const std::string& text,
                                                                               const std::string& section);

// The files the AWS tools read, with AWS_SHARED_CREDENTIALS_FILE and
// AWS_CONFIG_FILE honoured.
std::string credentialsFilePath(const BedrockCredentialSeams& seams);
std::string configFilePath(const BedrockCredentialSeams& seams);

}  // namespace BedrockCredentials

namespace BedrockCLICredentials {

// Runs "aws configure export-credentials --profile P --format process";
// nothing when the tool is missing, cannot start or overruns its time limit.
std::optional<ExportOutput> exportCredentials(const std::string& profile);
CredentialResult<BedrockStaticBlob> decodeExportedCredentials(const std::string& out);
// The tool's first error line with anything that looks like a key redacted.
std::string firstErrorLine(const std::string& err);

}  // namespace BedrockCLICredentials

}  // namespace korvex
