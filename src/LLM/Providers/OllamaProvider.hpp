#pragma once
// The provider for the local model server. It needs no key; without a host
// it talks to the loopback server this program uses.

#include <memory>
#include <optional>
#include <string>

#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Providers/ConversationProvider.hpp"

namespace korvex {

class OllamaProvider final : public ConversationProvider<OllamaMessage> {
 public:
  static constexpr int contextWindow = 4096;
  explicit OllamaProvider(std::string modelIdentifier, std::optional<std::string> host = std::nullopt,
                          std::optional<std::string> systemPrompt = std::nullopt,
                          ModelHttp::SessionConfiguration configuration = {});
  const OllamaClient& client() const { return *client_; }

 protected:
  ChatOpener openChat(std::optional<std::string> system, std::vector<OllamaMessage> messages, int maxTokens,
                      double temperature) override;

 private:
  std::shared_ptr<const OllamaClient> client_;
};

}  // namespace korvex
