/*
 * Composes the consent wording by swapping one phrase of the general message for the connection's
 * own destination. Command-line tools get a separate text, because requests travel through the
 * user's own sign-in rather than a key.
 */
#include "App/AIConnection/CloudConsent.hpp"

#include "Platform/Text.hpp"

namespace korvex::CloudConsentAlertPlan {

namespace {
// Must stay word for word a part of message. Otherwise find returns npos in messageTo and replace
// throws std::out_of_range.
constexpr std::string_view kGenericDestination = "to that provider using your API key";
constexpr const char* kEveryConnection = "Your OK applies to every cloud connection in Korvex.";
}  // namespace

std::optional<std::string> destination(LLMProviderFactory::ProviderType type,
                                       const std::optional<std::string>& connectionName) {
  using LLMProviderFactory::ProviderType;
  switch (type) {
    case ProviderType::openAI: return "to OpenAI using your API key";
    case ProviderType::anthropic: return "to Anthropic using your API key";
    case ProviderType::azureOpenAI: return "to Microsoft Azure using your Azure key";
    case ProviderType::bedrock: return "to Amazon Bedrock (AWS) using your AWS credentials";
    case ProviderType::openAICompatible: {
      if (!connectionName) return std::nullopt;
      const std::string name(text::trimWhitespaceAndNewlines(*connectionName));
      // These placeholders come from ChipConnectionName and tell the user nothing about where
      // requests go, so the general message is used instead. A name such as " Lab " is trimmed and
      // gives "to Lab".
      if (name.empty() || name == "Custom server" || name == "Saved connection") return std::nullopt;
      return "to " + name;
    }
    case ProviderType::ollama:
    case ProviderType::mlx:
    case ProviderType::claudeCodeCLI:
    case ProviderType::codexCLI: return std::nullopt;
  }
  return std::nullopt;
}

// Any tool other than claudeCode reads as Codex, so a new tool needs its own case here.
std::string cliMessage(CLITool tool) {
  const std::string name = tool == CLITool::claudeCode ? "Claude Code" : "Codex";
  const std::string vendor = tool == CLITool::claudeCode ? "Anthropic" : "OpenAI";
  return name + " sends your request — and, for a fix, the relevant command and its output — to " + vendor +
         " through your own " + name + " sign-in. Obvious secrets are redacted first, and nothing is stored " +
         "by Korvex. Local Ollama models stay fully on your computer. " + kEveryConnection;
}

namespace {
std::string messageTo(const std::string& phrase) {
  std::string text = message;
  text.replace(text.find(kGenericDestination), kGenericDestination.size(), phrase);
  return text;
}
}  // namespace

std::string alertMessage(const std::optional<LLMProviderFactory::ProviderType>& type,
                         const std::optional<std::string>& connectionName) {
  if (!type) return message;
  // Asked before destination, which returns none for the command-line kinds and would lead to the
  // general message.
  if (const auto tool = LLMProviderFactory::cliTool(*type)) return cliMessage(*tool);
  const auto phrase = destination(*type, connectionName);
  if (!phrase) return message;
  return messageTo(*phrase) + " " + kEveryConnection;
}

std::string footerMessage(LLMProviderFactory::ProviderType type, const std::optional<std::string>& connectionName) {
  using LLMProviderFactory::ProviderType;
  if (const auto tool = LLMProviderFactory::cliTool(type)) return cliMessage(*tool);
  const bool vendor = type == ProviderType::openAI || type == ProviderType::anthropic;
  const auto phrase = destination(type, vendor ? std::nullopt : connectionName);
  return (phrase ? messageTo(*phrase) : std::string(message)) + " " + kEveryConnection;
}

}  // namespace korvex::CloudConsentAlertPlan
