#pragma once
// The provider for the Anthropic messages API. The system prompt never
// enters the conversation: the protocol carries it beside the messages, and
// it still counts towards the fill level.

#include <memory>
#include <optional>
#include <string>

#include "LLM/Clients/AnthropicClient.hpp"
#include "LLM/Clients/ChatMessage.hpp"
#include "LLM/Providers/ConversationProvider.hpp"

namespace korvex {

class AnthropicProvider final : public ConversationProvider<ChatMessage> {
 public:
  static constexpr int contextWindow = 8192;
  // `systemPrompt` none: the configured one.
  AnthropicProvider(std::string modelIdentifier, std::string apiKey, std::string baseURL,
                    std::optional<std::string> systemPrompt = std::nullopt,
                    ModelHttp::SessionConfiguration configuration = {});
  const AnthropicClient& client() const { return *client_; }

 protected:
  ChatOpener openChat(std::optional<std::string> system, std::vector<ChatMessage> messages, int maxTokens,
                      double temperature) override;

 private:
  std::shared_ptr<const AnthropicClient> client_;
};

}  // namespace korvex
