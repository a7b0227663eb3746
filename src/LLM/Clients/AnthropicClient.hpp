#pragma once
// The Anthropic messages protocol: the models a key may use, and a chat
// streamed back as server-sent events. Immutable after creation; every call
// has its own request and, for a stream, its own producer task, which a
// consumer that lets the stream go cancels together with the request.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "LLM/Clients/ChatMessage.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "LLM/Clients/TextStream.hpp"

namespace korvex {

class AnthropicClient {
 public:
  static const std::string& defaultBaseURL();
  static constexpr const char* version = "2023-06-01";

  AnthropicClient(std::string apiKey, std::string baseURL, ModelHttp::SessionConfiguration configuration = {});

  const std::string& apiKey() const { return apiKey_; }
  const std::string& baseURL() const { return baseURL_; }

  // Sorted ascending. Throws.
  std::vector<std::string> listModels(std::stop_token stop = {}) const;
  // The same, with how many the server listed.
  ModelHttp::ModelList modelList(std::stop_token stop = {}) const;
  // Messages with the role "system" travel only as `system`, which is left
  // out when absent or empty.
  TextStream chatStream(std::string model, std::optional<std::string> system, std::vector<ChatMessage> messages,
                        double temperature, int maxTokens) const;
  // One line of the event stream; an "error" event throws its failure.
  static ModelHttp::LineEvent readStreamLine(std::string_view line);

  std::string chat(std::string model, std::optional<std::string> system, std::vector<ChatMessage> messages,
                   double temperature, int maxTokens) const;

 private:
  std::string apiKey_;
  std::string baseURL_;
  ModelHttp::SessionConfiguration configuration_;
};

}  // namespace korvex
