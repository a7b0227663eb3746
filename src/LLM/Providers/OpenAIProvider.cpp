/*
 * Runs the shared conversation code over an OpenAI-style client, whose key, base address and
 * headers are fixed at construction, so a request varies only in messages and limits.
 */
#include "LLM/Providers/OpenAIProvider.hpp"

namespace korvex {

OpenAIProvider::OpenAIProvider(std::string modelIdentifier, std::string apiKey, std::string baseURL,
                               std::optional<OpenAIClient::HeaderMap> authHeaderOverride,
                               std::optional<std::string> systemPrompt, ModelHttp::SessionConfiguration configuration)
    : ConversationProvider(std::move(modelIdentifier),
                           systemPrompt ? *systemPrompt : ProviderPrompts::configuredSystemPrompt(), contextWindow,
                           false),
      client_(std::make_shared<const OpenAIClient>(std::move(apiKey), std::move(baseURL), std::move(authHeaderOverride),
                                                   configuration)) {}

// The system text is ignored because the constructor passes false for systemBesideMessages: it
// already stands first in messages.
OpenAIProvider::ChatOpener OpenAIProvider::openChat(std::optional<std::string>, std::vector<ChatMessage> messages,
                                                    int maxTokens, double temperature) {
  // Holding client_ by shared pointer lets a running stream outlive this provider.
  return [client = client_, model = modelName(), messages = std::move(messages), maxTokens, temperature] {
    // Temperature precedes maxTokens here; swapped, both would still convert silently.
    return client->chatStream(model, messages, temperature, maxTokens);
  };
}

}  // namespace korvex
