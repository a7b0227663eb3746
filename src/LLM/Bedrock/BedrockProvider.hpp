#pragma once
// The provider of an Amazon Bedrock connection: the conversation of its
// connection, every request sent to ConverseStream signed with Signature
// Version 4, the event-stream answer decoded as it arrives. A one-shot
// request is the same stream collected, so both kinds share one path. The
// credentials are fixed at creation; a changed connection gets a new
// provider.

#include <optional>
#include <string>

#include "LLM/Bedrock/BedrockCredentials.hpp"
#include "LLM/Bedrock/BedrockEventStream.hpp"
#include "LLM/Clients/ChatMessage.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "LLM/Providers/ConversationProvider.hpp"

namespace korvex {

class BedrockProvider final : public ConversationProvider<ChatMessage> {
 public:
  static constexpr int contextWindow = 8192;
  static constexpr std::size_t maxErrorBodyBytes = 65'536;

  // `runtimeBaseURL` replaces the region's endpoint (tests point it at a
  // loopback server); the signature still names the region.
  BedrockProvider(std::string region, ResolvedCredentials credentials, std::string modelIdentifier,
                  std::optional<std::string> runtimeBaseURL = std::nullopt,
                  std::optional<std::string> systemPrompt = std::nullopt);

  const std::string& region() const { return region_; }
  const std::string& runtimeBaseURL() const { return runtimeBaseURL_; }

  // The detail of a failed answer, from its (redacted) body.
  static LLMClientError httpError(int status, const std::optional<std::string>& redactedBody);
  // The failure of a stream that an exception event (the service's, or a
  // damaged frame's) ends, in words that name the connection.
  static LLMClientError streamFailure(const BedrockStreamEvent::Exception& exception);

 protected:
  ChatOpener openChat(std::optional<std::string> system, std::vector<ChatMessage> messages, int maxTokens,
                      double temperature) override;
  bool failureTextWhenNothingCame() const override { return true; }

 private:
  std::string region_;
  ResolvedCredentials credentials_;
  std::string runtimeBaseURL_;
};

// A signed Bedrock request: content type (for a body), the host, and the
// signature's headers, those that carry credentials marked so.
http::Request signedBedrockRequest(const std::string& method, const std::string& url, const std::string& body,
                                   const ResolvedCredentials& credentials, const std::string& region);

}  // namespace korvex
