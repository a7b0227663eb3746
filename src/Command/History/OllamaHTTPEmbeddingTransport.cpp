/*
 * Posts one batch of texts as JSON to an embedding server on this computer and turns the reply
 * into vectors, or throws. embed() settles whether the address may be used before it builds
 * anything, runs the fetch under a Deadline, and hands the body to parse(). Outcomes it can name
 * become a Failure with a kind; other HTTP errors pass through unchanged. The status and the body
 * are weighed together at the end, since an error status may come with a message worth keeping.
 */
#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "LLM/Clients/EgressRedirectGuard.hpp"
#include "LLM/Clients/LoopbackListener.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "Platform/Http.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

namespace {

const json::Limits replyLimits{ModelHttp::maxBodyBytes, 16};

std::string describe(OllamaHTTPEmbeddingTransport::Failure::Kind kind, const std::optional<int>& status,
                     const std::string& message) {
  using Kind = OllamaHTTPEmbeddingTransport::Failure::Kind;
  switch (kind) {
    case Kind::http: return "The embedding server answered HTTP " + std::to_string(status.value_or(0)) + ".";
    case Kind::server: return "The embedding server reported: " + message;
    case Kind::badResponse: return "The embedding server's reply could not be read.";
    case Kind::timedOut: return "The embedding server did not answer in time.";
    case Kind::notOnThisComputer: return "The embedding server is not on this computer.";
  }
  return {};
}

// Stops a transfer once its deadline passes, so a server that trickles bytes
// cannot hold the caller past it.
class Deadline {
 public:
  explicit Deadline(std::chrono::steady_clock::time_point at)
      : watchdog_([this, at](std::stop_token done) {
          std::unique_lock lock(mutex_);
          // The predicate is constantly false, so a spurious wake-up goes back to waiting and the
          // wait ends only at the deadline or on a stop request. Both return false, which is why
          // the stop request is tested next: it means the transfer ended first.
          if (!ready_.wait_until(lock, done, at, [] { return false; })) {
            if (!done.stop_requested()) {
              // Set before the stop, so whoever sees the cancellation and asks passed() gets true.
              // Stop callbacks run on this thread with the mutex held, so none of them may call
              // passed().
              passed_ = true;
              source_.request_stop();
            }
          }
        }) {}
  // The stop request wakes the watchdog at once; without it a quick reply would wait out the rest
  // of the deadline in the join.
  ~Deadline() {
    watchdog_.request_stop();
    watchdog_.join();
  }
  std::stop_token token() const { return source_.get_token(); }
  bool passed() {
    std::lock_guard lock(mutex_);
    return passed_;
  }

 private:
  std::stop_source source_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  bool passed_ = false;
  std::jthread watchdog_;  // last: it starts once the rest exists
};

}  // namespace

// The base is initialized first, so describe() reads the message before it is moved into its
// field.
OllamaHTTPEmbeddingTransport::Failure::Failure(Kind kind, std::optional<int> status, std::string message)
    : std::runtime_error(describe(kind, status, message)), kind_(kind), status_(status), message_(std::move(message)) {}

OllamaHTTPEmbeddingTransport::OllamaHTTPEmbeddingTransport(std::string baseURL, std::string model,
                                                           std::chrono::milliseconds timeout)
    : baseURL_(std::move(baseURL)), model_(std::move(model)), timeout_(timeout) {}

std::string OllamaHTTPEmbeddingTransport::embedURL(const std::string& base) {
  return ModelHttp::endpoint(base, "api/embed");
}

// Refuses an address without a scheme or host, any scheme but http and https, and one that carries
// a user or password even when its host is loopback.
bool OllamaHTTPEmbeddingTransport::isOnThisComputer(std::string_view baseURL) {
  const auto url = Url::parse(baseURL);
  if (!url || !url->scheme || !url->host) return false;
  const std::string scheme = text::asciiLowercase(*url->scheme);
  if (scheme != "http" && scheme != "https") return false;
  if (url->user || url->password) return false;
  return EgressRedirectPolicy::isLoopback(*url->host);
}

std::vector<EmbeddingVector> OllamaHTTPEmbeddingTransport::parse(std::string_view body) {
  const auto document = json::tryParse(body, replyLimits);
  if (!document || !document->is_object()) throw Failure::badResponse();
  // Looked at before the vectors, so a reply holding both counts as an error. An "error" that is
  // not a string is passed over, and the vectors decide.
  if (auto error = document->find("error"); error != document->end() && error->is_string())
    throw Failure::server(std::nullopt, error->get<std::string>());
  const auto embeddings = document->find("embeddings");
  if (embeddings == document->end() || !embeddings->is_array()) throw Failure::badResponse();
  std::vector<EmbeddingVector> vectors;
  vectors.reserve(embeddings->size());
  // One bad element fails the whole reply: [[0.1, 0.2]] gives one vector of two floats, while
  // [[0.1, null]] throws. Vector lengths are not compared here; the vectorizer drops those that do
  // not fit its model.
  for (const auto& inner : *embeddings) {
    if (!inner.is_array()) throw Failure::badResponse();
    EmbeddingVector vector;
    vector.reserve(inner.size());
    for (const auto& value : inner) {
      if (!value.is_number()) throw Failure::badResponse();
      vector.push_back(value.get<float>());
    }
    vectors.push_back(std::move(vector));
  }
  return vectors;
}

std::vector<EmbeddingVector> OllamaHTTPEmbeddingTransport::embed(const std::vector<std::string>& texts) {
  // Nothing leaves for an address off this computer, whatever it was set to.
  if (!isOnThisComputer(baseURL_)) throw Failure::notOnThisComputer();
  // Nor to a loopback port that another user's program holds.
  if (auto refusal = LoopbackListener::refusalFor(baseURL_)) throw Failure::server(std::nullopt, std::move(*refusal));
  nlohmann::json input = nlohmann::json::array();
  // By default the JSON library throws when it serializes invalid UTF-8, so one command with
  // broken bytes would otherwise fail its whole batch.
  for (const auto& t : texts) input.push_back(text::repairUtf8(t));
  auto request = ModelHttp::jsonRequest("POST", embedURL(baseURL_), {},
                                        {{"model", model_}, {"input", std::move(input)}});
  request.timeout = timeout_;

  // Counts from here over the whole transfer, with `grace` added to the request's own timeout.
  Deadline deadline(std::chrono::steady_clock::now() + timeout_ + grace);
  ModelHttp::WholeResult answer;
  try {
    answer = ModelHttp::fetchWhole(request, deadline.token());
  } catch (const http::Error& e) {
    if (e.code() == http::Error::Code::responseTooLarge) throw Failure::badResponse();
    // A cancellation counts as a timeout only when the deadline caused it.
    if (e.code() == http::Error::Code::cancelled && deadline.passed()) throw Failure::timedOut();
    throw;
  }
  // A refusal without a body is still the status's: a 404 says the model
  // (or the endpoint) is missing, not that the reply was unreadable.
  if (answer.body.empty()) throw answer.status >= 400 ? Failure::http(answer.status) : Failure::badResponse();
  // parse() knows no status, so it is added here. A 404 whose body has an "error" string keeps
  // that message along with 404; a 500 with an unreadable page becomes a plain HTTP 500 failure.
  // Below 400 the failure from parse() goes on as it is.
  try {
    return parse(answer.body);
  } catch (const Failure& failure) {
    if (answer.status < 400) throw;
    if (failure.kind() == Failure::Kind::server) throw Failure::server(answer.status, failure.message());
    throw Failure::http(answer.status);
  }
}

}  // namespace korvex
