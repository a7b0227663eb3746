#include "Connections/ConnectionPreset.hpp"

namespace korvex::ConnectionPresets {

const std::vector<ConnectionPreset>& all() {
  using T = LLMProviderFactory::ProviderType;
  using A = ConnectionAdapter;
  static const std::vector<ConnectionPreset> presets = {
      {"openai", "OpenAI", T::openAI, std::nullopt, "sk-...", A::none},
      {"anthropic", "Anthropic (Claude)", T::anthropic, std::nullopt, "sk-ant-...", A::none},
      {"openrouter", "OpenRouter", T::openAICompatible, "https://openrouter.ai/api/v1", "sk-or-...", A::none},
      {"groq", "Groq", T::openAICompatible, "https://api.groq.com/openai/v1", "gsk_...", A::none},
      {"deepseek", "DeepSeek", T::openAICompatible, "https://api.deepseek.com/v1", "sk-...", A::none},
      {"mistral", "Mistral", T::openAICompatible, "https://api.mistral.ai/v1", "...", A::none},
      {"xai", "xAI (Grok)", T::openAICompatible, "https://api.x.ai/v1", "xai-...", A::none},
      {"gemini", "Gemini", T::openAICompatible, "https://generativelanguage.googleapis.com/v1beta/openai", "AIza...",
       A::none},
      {"perplexity", "Perplexity", T::openAICompatible, "https://api.perplexity.ai", "pplx-...", A::none},
      {"cerebras", "Cerebras", T::openAICompatible, "https://api.cerebras.ai/v1", "csk-...", A::none},
      {"zai", "Z AI (GLM)", T::openAICompatible, "https://api.z.ai/api/paas/v4", "...", A::none},
      {"minimax", "MiniMax", T::openAICompatible, "https://api.minimax.io/v1", "...", A::none},
      {"cohere", "Cohere", T::openAICompatible, "https://api.cohere.ai/compatibility/v1", "...", A::none},
      {"lmstudio", "LM Studio (remote)", T::openAICompatible, "http://localhost:1234/v1", "(none)", A::none},
      {"llamacpp", "llama.cpp (remote)", T::openAICompatible, "http://localhost:8080/v1", "(none)", A::none},
      {"mlx", "MLX server (remote)", T::openAICompatible, std::nullopt, "(none)", A::none},
      {"mlx-managed", "MLX (managed)", T::mlx, std::nullopt, "(none)", A::none},
      {"azure", "Azure OpenAI", T::azureOpenAI, std::nullopt, "api-key", A::azure},
      {"bedrock", "Amazon Bedrock", T::bedrock, std::nullopt, "AWS creds", A::bedrock},
      {"claude_code_cli", "Claude Code (your subscription)", T::claudeCodeCLI, std::nullopt, "(none)", A::none},
      {"codex_cli", "Codex (your subscription)", T::codexCLI, std::nullopt, "(none)", A::none},
      {"custom", "Custom OpenAI-compatible\u2026", T::openAICompatible, std::nullopt, "sk-...", A::none},
  };
  return presets;
}

}  // namespace korvex::ConnectionPresets
