/*
 * Drives an Ollama server over HTTP: short blocking calls for the version, the model list and
 * deletion, and streams for pulling and chatting. Each request is preceded by a check that its
 * loopback port is not held by another user's program. The stream lambdas copy the address,
 * time-out and arguments instead of capturing the client, so a stream does not depend on the
 * client object staying alive. Both streams read newline-delimited JSON through ModelHttp, where a
 * 200 head does not yet mean success: the final line decides.
 */
#include "LLM/Clients/OllamaClient.hpp"

#include <algorithm>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/LoopbackListener.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

namespace {

// Uses the line reader's own size cap, so a line that the reader lets through is not refused here
// for its length.
const json::Limits lineLimits{ModelHttp::maxLineBytes, 64};

// The integer part of a JSON number, or nothing.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  // Integers skip the double below, which cannot hold every whole number above 2^53.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double value = it->get<double>();
  // Casting a double outside the int64 range is undefined, and 9.2e18 lies just inside that range.
  // Written as a negation so that NaN is refused as well. A value of 1.9 then becomes 1.
  if (!(value > -9.2e18 && value < 9.2e18)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

OllamaError::OllamaError(Kind kind, int status, std::string model)
    : kind_(kind), status_(status), model_(std::move(model)) {
  // The text is built once here, so what() can return a pointer to it without allocating. The
  // cases read model_, because the parameter has been moved from.
  switch (kind_) {
    case Kind::badStatus: text_ = "Ollama returned HTTP " + std::to_string(status_) + "."; break;
    case Kind::embeddingOnlyModel:
      text_ = model_ +
              " is an embeddings model and can't chat \u2014 pick a chat model in the status bar's model menu.";
      break;
    case Kind::notReachable: text_ = "Ollama isn't reachable at the configured host."; break;
    // For this kind model_ carries the whole refusal text, not a model name.
    case Kind::foreignListener: text_ = model_; break;
    case Kind::pullFailed:
      // Only the shown text is shortened; model_ keeps the full message, and equality compares
      // that.
      text_ = "Ollama couldn\u2019t pull the model: " + std::string(text::graphemePrefix(model_, 200));
      break;
  }
}

std::optional<double> OllamaPullProgress::fraction() const {
  // A total of 0 would divide by zero. Counts of 50 and 200 give 0.25, and 250 of 200 is held at
  // 1.
  if (!total || *total <= 0 || !completed) return std::nullopt;
  const double value = static_cast<double>(*completed) / static_cast<double>(*total);
  return value > 1.0 ? 1.0 : value;
}

OllamaClient::OllamaClient(std::string baseURL, ModelHttp::SessionConfiguration configuration)
    : baseURL_(std::move(baseURL)), configuration_(configuration) {}

std::optional<std::string> OllamaClient::peerRefusal() const { return LoopbackListener::refusalFor(baseURL_); }

void OllamaClient::checkPeer() const {
  // Turns the refusal into an exception for the calls that throw; isReachable and version ask
  // peerRefusal themselves and answer without one.
  if (auto refusal = peerRefusal()) throw OllamaError::foreignListener(std::move(*refusal));
}

bool OllamaClient::isReachable() const {
  if (peerRefusal()) return false;
  http::Request request;
  request.url = ModelHttp::endpoint(baseURL_, "api/version");
  // The short probe time-out is used instead of the configured one, so a silent server does not
  // hold up the caller for long.
  request.timeout = probeTimeout;
  try {
    return ModelHttp::fetchWhole(request).status == 200;
  } catch (...) {
    return false;  // refused, timed out, redirected: not reachable
  }
}

// Folds every failure into nothing: a refused peer, a transport error, another status or an
// unexpected body look the same to the caller.
std::optional<std::string> OllamaClient::version() const {
  if (peerRefusal()) return std::nullopt;
  http::Request request;
  request.url = ModelHttp::endpoint(baseURL_, "api/version");
  request.timeout = probeTimeout;
  try {
    auto answer = ModelHttp::fetchWhole(request);
    if (answer.status != 200) return std::nullopt;
    auto document = json::tryParse(answer.body, {ModelHttp::maxBodyBytes, 64});
    if (!document || !document->is_object()) return std::nullopt;
    return json::lenientString(*document, "version");
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<std::string> OllamaClient::listModels() const { return modelList().names; }

ModelHttp::ModelList OllamaClient::modelList() const {
  checkPeer();
  http::Request request;
  request.url = ModelHttp::endpoint(baseURL_, "api/tags");
  request.timeout = configuration_.requestTimeout;
  auto answer = ModelHttp::fetchWhole(request);
  // The status comes first, so an error page is reported by its code and not as a broken list.
  if (answer.status != 200) throw OllamaError::badStatus(answer.status);
  const auto parsed = json::tryParse(answer.body, {ModelHttp::maxBodyBytes, 64});
  if (!parsed) throw ModelHttp::notAModelList(answer.body);
  const auto& document = *parsed;
  const auto& models = json::requireArray(document, "models");
  std::vector<std::string> names;
  names.reserve(models.size());
  // Stricter than ModelHttp::listDataField: one entry that is no object or has no string "name"
  // fails the whole list instead of being skipped.
  for (const auto& model : models) {
    if (!model.is_object())
      throw json::JsonError(json::JsonError::Kind::wrongType, "models", "A model is not an object.");
    names.push_back(json::requireString(model, "name"));
  }
  // Sorted before the cut, so a list that is too long keeps the first names in byte order, not in
  // the server's order.
  std::sort(names.begin(), names.end());
  return ModelHttp::cutModelList(std::move(names), "Ollama models");
}

void OllamaClient::deleteModel(const std::string& name) const {
  checkPeer();
  // The nested braces make the JSON object {"model": name}; the name travels in the body, so it
  // needs no URL encoding.
  auto request = ModelHttp::jsonRequest("DELETE", ModelHttp::endpoint(baseURL_, "api/delete"), {}, {{"model", name}});
  // Must follow jsonRequest, which sets the shared default.
  request.timeout = configuration_.requestTimeout;
  auto answer = ModelHttp::fetchWhole(request);
  if (answer.status != 200) throw OllamaError::badStatus(answer.status);
}

OllamaClient::PullStream OllamaClient::pullModel(std::string name) const {
  return PullStream::start([base = baseURL_, url = ModelHttp::endpoint(baseURL_, "api/pull"),
                            timeout = configuration_.requestTimeout,
                            name = std::move(name)](PullStream::Continuation& out) {
    // Checked inside the stream's own work, right before the request, so the answer is not stale
    // by the time the pull starts.
    if (auto refusal = LoopbackListener::refusalFor(base)) throw OllamaError::foreignListener(std::move(*refusal));
    auto request = ModelHttp::jsonRequest("POST", url, {}, {{"model", name}, {"stream", true}});
    request.timeout = timeout;
    bool succeeded = false;
    auto onLine = [&](std::string_view line) {
      if (out.isCancelled()) return false;
      auto object = json::tryParse(line, lineLimits);
      // A line that is not a JSON object is skipped and the pull goes on.
      if (!object || !object->is_object()) return true;
      // The server reports a failure after its 200 head as an "error" line:
      // the pull failed, whatever came before.
      if (auto error = json::lenientString(*object, "error")) {
        ModelHttp::logFailure("Ollama pull", "error in stream: " + *error);
        // Repaired first, so redaction works on valid text. The exception passes through
        // streamLines, which catches http::Error alone, and ends the pull.
        throw OllamaError::pullFailed(SecretRedactor::redact(text::repairUtf8(*error)));
      }
      PullProgress progress;
      progress.status = json::lenientString(*object, "status").value_or("");
      progress.completed = wholeNumber(*object, "completed");
      progress.total = wholeNumber(*object, "total");
      // Must be read before `progress` is moved into the stream below. The flag is the sole proof
      // that the pull finished.
      if (progress.status == "success") succeeded = true;
      out.yield(std::move(progress));
      return true;
    };
    auto result = ModelHttp::streamLines(request, out.stopToken(), onLine);
    // Comes before the success test, since a cancelled pull has usually seen no "success" and
    // would be reported as cut off.
    if (result.cancelled || out.isCancelled()) return;
    if (result.status == 200) {
      // A 200 body that ends without "success" is a broken download, however much progress it
      // showed.
      if (!succeeded) throw OllamaError::pullCutOff();
      return;
    }
    throw OllamaError::badStatus(result.status);
  });
}

// Turns {"message":{"content":"Hi"},"done":false} into the text "Hi" with `end` false. A line with
// "done" true may carry text as well, and streamChat yields it before it stops.
ModelHttp::LineEvent OllamaClient::readChatLine(std::string_view line) {
  auto object = json::tryParse(line, lineLimits);
  // An empty event yields nothing and does not end the reading, so an unreadable line is passed
  // over.
  if (!object || !object->is_object()) return {};
  ModelHttp::LineEvent event;
  if (auto message = object->find("message"); message != object->end() && message->is_object())
    event.text = json::lenientString(*message, "content").value_or("");
  if (auto done = object->find("done"); done != object->end() && done->is_boolean() && done->get<bool>())
    event.end = true;
  // The server reports a failure that arises after its 200 head as an
  // "error" line; it is no answer.
  if (!event.end) {
    if (auto error = json::lenientString(*object, "error")) {
      ModelHttp::logFailure("Ollama chat", "error in stream: " + *error);
      // The status is 200 because the head had already arrived as a success. Throwing here means
      // that text on the same line is not yielded.
      throw LLMClientError::httpFailed("Ollama", 200, SecretRedactor::redact(*error));
    }
  }
  return event;
}

TextStream OllamaClient::chatStream(std::string model, std::vector<OllamaMessage> messages, double temperature,
                                    int numPredict) const {
  return TextStream::start([base = baseURL_, url = ModelHttp::endpoint(baseURL_, "api/chat"),
                            timeout = configuration_.requestTimeout, model = std::move(model),
                            messages = std::move(messages), temperature, numPredict](TextStream::Continuation& out) {
    // Asked when the stream's work runs, not when chatStream is called, as in pullModel.
    if (auto refusal = LoopbackListener::refusalFor(base)) throw OllamaError::foreignListener(std::move(*refusal));
    nlohmann::json list = nlohmann::json::array();
    // Keeps the caller's order, which is the order of the conversation.
    for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
    nlohmann::json body = {{"model", model},
                           {"messages", std::move(list)},
                           {"stream", true},
                           {"think", false},
                           {"options", {{"temperature", temperature}, {"num_predict", numPredict}}}};
    auto request = ModelHttp::jsonRequest("POST", url, {}, body);
    request.timeout = timeout;
    // Starts at zero because this client sends a single request per chat; the count is not carried
    // over from a retry.
    std::size_t yielded = 0;
    auto result = ModelHttp::streamChat(request, out, &readChatLine, yielded);
    // A 200 that gets here is complete, since streamChat throws for one that broke off.
    if (result.cancelled || result.status == 200) return;
    ModelHttp::logFailure("Ollama chat", "HTTP " + std::to_string(result.status));
    // Tested before the general error, so that a model known to make embeddings only gets a
    // message that says what to do. Other 400 answers fall through to badStatus.
    if (result.status == 400 && OllamaModelCatalog::isEmbeddingOnly(model))
      throw OllamaError::embeddingOnlyModel(model);
    // A rate limit says how long to wait, as the other kinds' do.
    if (result.status == 429)
      throw ModelHttp::statusError(429, ModelHttp::bodyText(result.errorBody), result.retryAfter);
    // Carries the status alone; the body the server sent is dropped.
    throw OllamaError::badStatus(result.status);
  });
}

std::string OllamaClient::chat(std::string model, std::vector<OllamaMessage> messages, double temperature,
                               int numPredict) const {
  // Blocks until the stream ends and throws its error, in which case none of the partial answer is
  // returned.
  return ModelHttp::collect(chatStream(std::move(model), std::move(messages), temperature, numPredict));
}

}  // namespace korvex
