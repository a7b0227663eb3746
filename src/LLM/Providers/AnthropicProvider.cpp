/*
 * Connects the shared conversation logic to the Anthropic client. The base class calls openChat()
 * for a function that starts the request, and the client is shared and constant.
 */
#include "LLM/Providers/AnthropicProvider.hpp"

namespace korvex {

AnthropicProvider::AnthropicProvider(std::string modelIdentifier, std::string apiKey, std::string baseURL,
                                     std::optional<std::string> systemPrompt,
                                     ModelHttp::SessionConfiguration configuration)
    : ConversationProvider(std::move(modelIdentifier),
                           systemPrompt ? *systemPrompt : ProviderPrompts::configuredSystemPrompt(), contextWindow,
                           true),
      client_(std::make_shared<const AnthropicClient>(std::move(apiKey), std::move(baseURL), configuration)) {}

AnthropicProvider::ChatOpener AnthropicProvider::openChat(std::optional<std::string> system,
                                                          std::vector<ChatMessage> messages, int maxTokens,
                                                          double temperature) {
  // The function owns copies of its inputs and a share of the client, so it stays valid after the
  // provider is gone. No request starts until it is called.
  return [client = client_, model = modelName(), system = std::move(system), messages = std::move(messages), maxTokens,
          temperature] { return client->chatStream(model, system, messages, temperature, maxTokens); };
}

}  // namespace korvex
