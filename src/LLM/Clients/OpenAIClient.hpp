#pragma once
// The OpenAI chat completions protocol, for the vendor's API, any compatible
// server, the managed engine and (with its own key header) Azure
// deployments: the model list, its owners, and a chat streamed back as
// server-sent events. A compatible server that refuses the token-limit field
// or the temperature gets up to two more tries, each with the field it named
// changed.

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "LLM/Clients/ChatMessage.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "LLM/Clients/TextStream.hpp"
#include "Platform/Http.hpp"

namespace korvex {

class OpenAIClient {
 public:
  using HeaderMap = std::map<std::string, std::string>;
  static const std::string& defaultBaseURL();

  OpenAIClient(std::string apiKey, std::string baseURL, std::optional<HeaderMap> authHeaderOverride = std::nullopt,
               ModelHttp::SessionConfiguration configuration = {});

  const std::string& apiKey() const { return apiKey_; }
  const std::string& baseURL() const { return baseURL_; }
  const std::optional<HeaderMap>& authHeaderOverride() const { return authHeaderOverride_; }

  std::vector<std::string> listModels(std::stop_token stop = {}) const;  // sorted
  // Sorted, with how many the server listed.
  ModelHttp::ModelList modelList(std::stop_token stop = {}) const;
  std::vector<std::string> listModelOwners(std::stop_token stop = {}) const;  // server's order
  TextStream chatStream(std::string model, std::vector<ChatMessage> messages, double temperature, int maxTokens) const;
  // One line of the event stream; an error payload throws its failure.
  static ModelHttp::LineEvent readStreamLine(std::string_view line);

  std::string chat(std::string model, std::vector<ChatMessage> messages, double temperature, int maxTokens) const;

 private:
  std::vector<http::Header> authHeaders() const;
  bool carriesKey() const;
  ModelHttp::ModelList listField(const char* field, std::stop_token stop) const;

  std::string apiKey_;
  std::string baseURL_;
  std::optional<HeaderMap> authHeaderOverride_;
  ModelHttp::SessionConfiguration configuration_;
};

}  // namespace korvex
