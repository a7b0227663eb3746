/*
 * Turns a chat request into an HTTP request for the Anthropic messages endpoint and the event
 * stream that answers it into pieces of text. chatStream builds the body inside a producer task
 * and hands each received line to readStreamLine, which yields text, an end mark or an exception;
 * chat gathers that same stream into one string. The model list takes a separate, non-streaming
 * path that shares the headers. Failures inside a stream that began with status 200 and failures
 * by HTTP status both end as LLMClientError.
 */
#include "LLM/Clients/AnthropicClient.hpp"

#include <algorithm>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "Platform/Json.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

namespace {

// The status an in-stream error event stands for, by its documented type.
int statusOfErrorType(const std::string& type) {
  if (type == "invalid_request_error") return 400;
  if (type == "authentication_error") return 401;
  if (type == "permission_error") return 403;
  if (type == "not_found_error") return 404;
  if (type == "request_too_large") return 413;
  if (type == "rate_limit_error") return 429;
  if (type == "overloaded_error") return 529;
  return 500;  // api_error and anything new
}

std::vector<http::Header> authHeaders(const std::string& key) {
  return {{"x-api-key", key, true}, {"anthropic-version", AnthropicClient::version}};
}

}  // namespace

const std::string& AnthropicClient::defaultBaseURL() {
  static const std::string url = "https://api.anthropic.com/v1";
  return url;
}

AnthropicClient::AnthropicClient(std::string apiKey, std::string baseURL, ModelHttp::SessionConfiguration configuration)
    : apiKey_(std::move(apiKey)), baseURL_(std::move(baseURL)), configuration_(configuration) {}

ModelHttp::ModelList AnthropicClient::modelList(std::stop_token stop) const {
  auto ids = ModelHttp::listDataField(ModelHttp::endpoint(baseURL_, "models"), authHeaders(apiKey_), !apiKey_.empty(),
                                      configuration_.requestTimeout, std::move(stop), "id", "Anthropic models", true);
  // Sorts in place, so listModels, which takes its names from here, has the same ascending order.
  std::sort(ids.names.begin(), ids.names.end());
  return ids;
}

std::vector<std::string> AnthropicClient::listModels(std::stop_token stop) const {
  return modelList(std::move(stop)).names;
}

// An empty event without the end mark means "nothing to show, keep reading"; it answers lines
// without data, unparsable JSON and event types not handled here, so new event types do not break
// a running chat.
ModelHttp::LineEvent AnthropicClient::readStreamLine(std::string_view line) {
  const auto data = ModelHttp::eventData(line);
  if (!data) return {};
  auto event = json::tryParse(*data, {ModelHttp::maxLineBytes, 64});
  if (!event || !event->is_object()) return {};
  const auto type = json::lenientString(*event, "type");
  if (!type) return {};
  if (*type == "content_block_delta") {
    const auto delta = event->find("delta");
    if (delta == event->end() || !delta->is_object()) return {};
    // A delta without a "text" string, such as one carrying other content, becomes empty text
    // instead of an error.
    return {json::lenientString(*delta, "text").value_or(""), false};
  }
  if (*type == "message_stop") return {"", true};
  if (*type == "error") {
    // Both stay empty when the event has no "error" object; the empty type then maps to status
    // 500.
    std::string errorType, message;
    if (auto error = event->find("error"); error != event->end() && error->is_object()) {
      errorType = json::lenientString(*error, "type").value_or("");
      message = json::lenientString(*error, "message").value_or("");
    }
    ModelHttp::logFailure("Anthropic chat", "error event " + errorType + ": " + message);
    // Throwing the matching status gives the user the same text as an HTTP failure:
    // "overloaded_error" becomes 529, which is reported as a server error.
    throw LLMClientError::badStatus(statusOfErrorType(errorType), SecretRedactor::redact(message));
  }
  return {};
}

TextStream AnthropicClient::chatStream(std::string model, std::optional<std::string> system,
                                       std::vector<ChatMessage> messages, double temperature, int maxTokens) const {
  // Copies the key, address and timeout instead of capturing this, so the stream may outlive the
  // client that started it.
  return TextStream::start([key = apiKey_, base = baseURL_, timeout = configuration_.requestTimeout,
                            model = std::move(model), system = std::move(system), messages = std::move(messages),
                            temperature, maxTokens](TextStream::Continuation& out) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& m : messages)
      if (m.role != "system") list.push_back({{"role", m.role}, {"content", m.content}});
    nlohmann::json body = {{"model", model},
                           {"max_tokens", maxTokens},
                           {"temperature", temperature},
                           {"stream", true},
                           {"messages", std::move(list)}};
    if (system && !system->empty()) body["system"] = *system;
    auto request = ModelHttp::jsonRequest("POST", ModelHttp::endpoint(base, "messages"), authHeaders(key), body);
    request.timeout = timeout;
    // Must come before streamChat: the request already carries the key in its headers, and this
    // check has to be able to stop it by throwing.
    ModelHttp::requireSafeTransport(request.url, !key.empty());

    std::size_t yielded = 0;
    auto result = ModelHttp::streamChat(request, out, &readStreamLine, yielded);
    // A cancelled stream ends quietly whatever its status, because its consumer no longer wants an
    // answer.
    if (result.cancelled || result.status == 200) return;
    ModelHttp::logFailure("Anthropic chat", "HTTP " + std::to_string(result.status) + ": " + result.errorBody);
    throw ModelHttp::statusError(result.status, ModelHttp::bodyText(result.errorBody).value_or(""), result.retryAfter);
  });
}

std::string AnthropicClient::chat(std::string model, std::optional<std::string> system,
                                  std::vector<ChatMessage> messages, double temperature, int maxTokens) const {
  // Uses the streaming request here too, so the body rules and failures are those of chatStream.
  return ModelHttp::collect(
      chatStream(std::move(model), std::move(system), std::move(messages), temperature, maxTokens));
}

}  // namespace korvex
