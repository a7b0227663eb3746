/*
 * Builds requests for an OpenAI-style server and leaves the transport to ModelHttp. The model list
 * and the owner list share one fetch and differ only in the field they read. A chat runs as a
 * stream body that sends the request, has readStreamLine turn lines into text or end marks, and
 * rebuilds the request when a 400 names a field it can change. The blocking chat collects that
 * same stream.
 */
#include "LLM/Clients/OpenAIClient.hpp"

#include <algorithm>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

namespace {

// The status an error object inside a stream stands for: its numeric code
// when it has one, else its documented type or code.
int statusOfStreamError(const nlohmann::json& error) {
  if (error.is_object()) {
    if (auto code = error.find("code"); code != error.end()) {
      if (code->is_number_integer()) {
        const auto value = code->get<long long>();
        // A number outside 400 to 599, such as 0, is no HTTP error status, so it falls through to
        // the names below.
        if (value >= 400 && value <= 599) return static_cast<int>(value);
      }
    }
    // "code" is read before "type", so the narrower name wins: code "model_not_found" with type
    // "invalid_request_error" gives 404, not 400.
    for (const char* key : {"code", "type"}) {
      const std::string name = text::asciiLowercase(json::lenientString(error, key).value_or(""));
      if (name == "invalid_api_key" || name == "authentication_error" || name == "invalid_authentication") return 401;
      if (name == "permission_error" || name == "permission_denied") return 403;
      if (name == "model_not_found" || name == "not_found_error" || name == "not_found") return 404;
      if (name == "rate_limit_exceeded" || name == "rate_limit_error" || name == "insufficient_quota") return 429;
      if (name == "invalid_request_error" || name == "context_length_exceeded") return 400;
    }
  }
  // An error that is no object, or whose names are unknown, counts as a server fault.
  return 500;
}

}  // namespace

const std::string& OpenAIClient::defaultBaseURL() {
  static const std::string url = "https://api.openai.com/v1";
  return url;
}

OpenAIClient::OpenAIClient(std::string apiKey, std::string baseURL, std::optional<HeaderMap> authHeaderOverride,
                           ModelHttp::SessionConfiguration configuration)
    : apiKey_(std::move(apiKey)),
      baseURL_(std::move(baseURL)),
      authHeaderOverride_(std::move(authHeaderOverride)),
      configuration_(configuration) {}

std::vector<http::Header> OpenAIClient::authHeaders() const {
  std::vector<http::Header> headers;
  // An override replaces the bearer header altogether; an empty map therefore sends no
  // authentication header.
  if (authHeaderOverride_) {
    for (const auto& [name, value] : *authHeaderOverride_) headers.push_back({name, value, true});
  } else {
    headers.push_back({"Authorization", "Bearer " + apiKey_, true});
  }
  return headers;
}

// Must mirror authHeaders: with an override the constructor's key is not sent, so it does not
// count here. Header values that are all empty carry no key either.
bool OpenAIClient::carriesKey() const {
  if (!authHeaderOverride_) return !apiKey_.empty();
  return std::any_of(authHeaderOverride_->begin(), authHeaderOverride_->end(),
                     [](const auto& pair) { return !pair.second.empty(); });
}

ModelHttp::ModelList OpenAIClient::listField(const char* field, std::stop_token stop) const {
  return ModelHttp::listDataField(ModelHttp::endpoint(baseURL_, "models"), authHeaders(), carriesKey(),
                                  configuration_.requestTimeout, stop, field, "OpenAI models");
}

ModelHttp::ModelList OpenAIClient::modelList(std::stop_token stop) const {
  auto ids = listField("id", std::move(stop));
  // Only the names are reordered; the rest of the list stays as fetched.
  std::sort(ids.names.begin(), ids.names.end());
  return ids;
}

std::vector<std::string> OpenAIClient::listModels(std::stop_token stop) const {
  return modelList(std::move(stop)).names;
}

std::vector<std::string> OpenAIClient::listModelOwners(std::stop_token stop) const {
  return listField("owned_by", std::move(stop)).names;
}

// An empty event means there is nothing to pass on. Lines without data, text that does not parse
// and chunks without choices are skipped this way instead of breaking off the reply.
ModelHttp::LineEvent OpenAIClient::readStreamLine(std::string_view line) {
  const auto data = ModelHttp::eventData(line);
  if (!data) return {};
  if (*data == "[DONE]") return {"", true};
  auto chunk = json::tryParse(*data, {ModelHttp::maxLineBytes, 64});
  if (!chunk || !chunk->is_object()) return {};
  // A null "error" is no failure, and a chunk that also has "choices" is read as an ordinary
  // chunk.
  if (auto error = chunk->find("error"); error != chunk->end() && !error->is_null() && !chunk->contains("choices")) {
    std::string message = error->is_string() ? error->get<std::string>()
                                             : json::lenientString(*error, "message").value_or("");
    ModelHttp::logFailure("OpenAI chat", "error in stream: " + message);
    throw LLMClientError::badStatus(statusOfStreamError(*error), SecretRedactor::redact(message));
  }
  const auto choices = chunk->find("choices");
  if (choices == chunk->end() || !choices->is_array() || choices->empty()) return {};
  const auto& first = (*choices)[0];
  if (!first.is_object()) return {};
  // A finish reason says the answer is whole; "[DONE]" may still follow.
  const bool complete = !json::lenientString(first, "finish_reason").value_or("").empty();
  const auto delta = first.find("delta");
  // A finish reason can arrive without any delta, so the mark is passed on even when there is no
  // text.
  if (delta == first.end() || !delta->is_object()) return {"", false, complete};
  return {json::lenientString(*delta, "content").value_or(""), false, complete};
}

TextStream OpenAIClient::chatStream(std::string model, std::vector<ChatMessage> messages, double temperature,
                                    int maxTokens) const {
  // The body captures values and not the client, so the stream does not depend on the client's
  // lifetime. It is mutable because a refused field changes completionTokens for the next try.
  return TextStream::start([url = ModelHttp::endpoint(baseURL_, "chat/completions"), headers = authHeaders(),
                            carriesKey = carriesKey(), timeout = configuration_.requestTimeout,
                            completionTokens = baseURL_ == defaultBaseURL(), model = std::move(model),
                            messages = std::move(messages), temperature,
                            maxTokens](TextStream::Continuation& out) mutable {
    // Stays ahead of the loop so that a refused transport throws before any header has been sent.
    ModelHttp::requireSafeTransport(url, carriesKey);
    bool sendsTemperature = true;
    std::size_t yielded = 0;
    for (int retries = 0;; ++retries) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
      nlohmann::json body = {{"model", model}, {"messages", std::move(list)}, {"stream", true}};
      // The default address starts with "max_completion_tokens", any other with "max_tokens". The
      // addresses are compared as plain strings, so even an added trailing slash selects the
      // second.
      body[completionTokens ? "max_completion_tokens" : "max_tokens"] = maxTokens;
      if (sendsTemperature) body["temperature"] = temperature;
      auto request = ModelHttp::jsonRequest("POST", url, headers, body);
      request.timeout = timeout;

      auto result = ModelHttp::streamChat(request, out, &readStreamLine, yielded);
      // A cancelled chat ends the stream without an error.
      if (result.cancelled || result.status == 200) return;
      // Retries are possible at counts 0 and 1, so a chat sends at most three requests. A server
      // that refuses "max_tokens" first and the temperature next gets the renamed limit in the
      // second request and no temperature in the third. Both changes go one way, and a 400 that
      // names neither field is thrown at once.
      if (result.status == 400 && retries < 2) {
        const std::string text = text::asciiLowercase(result.errorBody);
        const bool tokens = text.find("max_tokens") != std::string::npos ||
                            text.find("max_completion_tokens") != std::string::npos;
        const bool temp = text.find("temperature") != std::string::npos;
        if (tokens) completionTokens = true;
        if (temp) sendsTemperature = false;
        if (tokens || temp) continue;
      }
      ModelHttp::logFailure("OpenAI chat", "HTTP " + std::to_string(result.status) + ": " + result.errorBody);
      throw ModelHttp::statusError(result.status, ModelHttp::bodyText(result.errorBody).value_or(""),
                                   result.retryAfter);
    }
  });
}

std::string OpenAIClient::chat(std::string model, std::vector<ChatMessage> messages, double temperature,
                               int maxTokens) const {
  return ModelHttp::collect(chatStream(std::move(model), std::move(messages), temperature, maxTokens));
}

}  // namespace korvex
