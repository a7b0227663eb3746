/*
 * Binds the shared conversation code to an Ollama client: the constructor fixes model, prompt and
 * host, and each message list becomes a chat that opens only when called.
 */
#include "LLM/Providers/OllamaProvider.hpp"

#include "LLM/Engines/OllamaLifecycle.hpp"

namespace korvex {

// An empty systemPrompt counts as given and yields no system message; only an absent one falls
// back to the configured prompt.
OllamaProvider::OllamaProvider(std::string modelIdentifier, std::optional<std::string> host,
                               std::optional<std::string> systemPrompt, ModelHttp::SessionConfiguration configuration)
    : ConversationProvider(std::move(modelIdentifier),
                           systemPrompt ? *systemPrompt : ProviderPrompts::configuredSystemPrompt(), contextWindow,
                           false),
      client_(std::make_shared<const OllamaClient>(host ? *host : OllamaLifecycle::ownedHost(), configuration)) {}

OllamaProvider::ChatOpener OllamaProvider::openChat(std::optional<std::string>, std::vector<OllamaMessage> messages,
                                                    int maxTokens, double temperature) {
  return [client = client_, model = modelName(), messages = std::move(messages), maxTokens, temperature] {
    return client->chatStream(model, messages, temperature, maxTokens);
  };
}

}  // namespace korvex
