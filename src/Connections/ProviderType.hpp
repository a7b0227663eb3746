#pragma once
// The provider type of a connection, on its own so that the settings and the
// saved servers can name it without pulling in the routing code. The raw
// texts are stored in "config.json" and compared exactly.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::LLMProviderFactory {

enum class ProviderType {
  ollama,
  openAI,
  anthropic,
  openAICompatible,
  azureOpenAI,
  bedrock,
  claudeCodeCLI,
  codexCLI,
  mlx,
};

inline constexpr std::array<ProviderType, 9> allProviderTypes = {
    ProviderType::ollama,           ProviderType::openAI,      ProviderType::anthropic,
    ProviderType::openAICompatible, ProviderType::azureOpenAI, ProviderType::bedrock,
    ProviderType::claudeCodeCLI,    ProviderType::codexCLI,    ProviderType::mlx};

inline std::string_view rawValue(ProviderType type) {
  switch (type) {
    case ProviderType::ollama: return "ollama";
    case ProviderType::openAI: return "openai";
    case ProviderType::anthropic: return "anthropic";
    case ProviderType::openAICompatible: return "openai_compatible";
    case ProviderType::azureOpenAI: return "azure_openai";
    case ProviderType::bedrock: return "bedrock";
    case ProviderType::claudeCodeCLI: return "claude_code_cli";
    case ProviderType::codexCLI: return "codex_cli";
    case ProviderType::mlx: return "mlx";
  }
  return "ollama";
}

inline std::string toString(ProviderType type) { return std::string(rawValue(type)); }

// Exact and case-sensitive: "OpenAI" names no type.
inline std::optional<ProviderType> parse(std::string_view raw) {
  for (ProviderType type : allProviderTypes)
    if (rawValue(type) == raw) return type;
  return std::nullopt;
}

inline std::string_view displayName(ProviderType type) {
  switch (type) {
    case ProviderType::ollama: return "Local (Ollama)";
    case ProviderType::openAI: return "OpenAI";
    case ProviderType::anthropic: return "Anthropic (Claude)";
    case ProviderType::openAICompatible: return "OpenAI-compatible";
    case ProviderType::azureOpenAI: return "Azure OpenAI";
    case ProviderType::bedrock: return "Amazon Bedrock";
    case ProviderType::claudeCodeCLI: return "Claude Code (your subscription)";
    case ProviderType::codexCLI: return "Codex (your subscription)";
    case ProviderType::mlx: return "MLX (managed)";
  }
  return "Local (Ollama)";
}

}  // namespace korvex::LLMProviderFactory
