#pragma once
// The provider for every server that speaks the OpenAI chat completions
// protocol: the vendor's API, compatible servers, the managed engine and,
// through the Azure adapter, Azure deployments. The system prompt is the
// first message of the conversation.

#include <memory>
#include <optional>
#include <string>

#include "LLM/Clients/ChatMessage.hpp"
#include "LLM/Clients/OpenAIClient.hpp"
#include "LLM/Providers/ConversationProvider.hpp"

namespace korvex {

class OpenAIProvider final : public ConversationProvider<ChatMessage> {
 public:
  static constexpr int contextWindow = 8192;
  OpenAIProvider(std::string modelIdentifier, std::string apiKey, std::string baseURL,
                 std::optional<OpenAIClient::HeaderMap> authHeaderOverride = std::nullopt,
                 std::optional<std::string> systemPrompt = std::nullopt,
                 ModelHttp::SessionConfiguration configuration = {});
  const OpenAIClient& client() const { return *client_; }

 protected:
  ChatOpener openChat(std::optional<std::string> system, std::vector<ChatMessage> messages, int maxTokens,
                      double temperature) override;

 private:
  std::shared_ptr<const OpenAIClient> client_;
};

}  // namespace korvex
