/*
 * Answers embedding requests over loopback HTTP with vectors computed from the text itself, so
 * equal texts get equal vectors. A request to "/api/embed" is first logged under mutex_, then
 * takes the next scripted answer if one is queued, and reaches the model check and trigramVector
 * only when none is. A pull sets the flag that the model check reads. Handlers run on the server's
 * threads while a test scripts and reads from its own, hence the mutex and the atomics.
 */
#include "support/EmbeddingServer.hpp"

#include <cctype>
#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

namespace korvex::testing {

EmbeddingServer::EmbeddingServer() {
  post("/api/embed", [this](const httplib::Request& req, httplib::Response& res) {
    if (const int delay = delayMilliseconds.load(); delay > 0) sleepFor(std::chrono::milliseconds(delay));
    // With exceptions off, malformed JSON becomes a discarded value that is no object, so the
    // request is logged with an empty batch.
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    std::vector<std::string> inputs;
    if (body.is_object() && body.contains("input") && body["input"].is_array())
      for (const auto& t : body["input"])
        if (t.is_string()) inputs.push_back(t.get<std::string>());
    {
      // Logging comes before both failure paths, so batches() and embeddedTexts() also count
      // requests that were answered with an error.
      std::lock_guard lock(mutex_);
      batches_.push_back(inputs);
      if (!scripted_.empty()) {
        auto [status, text] = scripted_.front();
        scripted_.pop_front();
        res.status = status;
        res.set_content(text, "application/json");
        return;
      }
    }
    const std::string model = body.is_object() && body.contains("model") && body["model"].is_string()
                                  ? body["model"].get<std::string>()
                                  : "";
    if (!hasModel.load() || model != "all-minilm") {
      res.status = 404;
      res.set_content(R"({"error":"model \")" + model + R"(\" not found, try pulling it first"})", "application/json");
      return;
    }
    nlohmann::json embeddings = nlohmann::json::array();
    for (const auto& t : inputs) embeddings.push_back(trigramVector(t));
    res.set_content(nlohmann::json{{"model", model}, {"embeddings", embeddings}}.dump(), "application/json");
  });
  post("/moved/api/embed", [this](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", redirectTo);
  });
  post("/slow/api/embed", [this](const httplib::Request&, httplib::Response& res) {
    const std::string reply = nlohmann::json{{"embeddings", {trigramVector("ls")}}}.dump();
    stream(res, "application/json", reply, Delivery{true, false, std::chrono::milliseconds(50)});
  });
  post("/api/pull", [this](const httplib::Request&, httplib::Response& res) {
    hasModel = true;
    res.set_content("{\"status\":\"pulling manifest\"}\n{\"status\":\"downloading\",\"total\":200,\"completed\":50}\n"
                    "{\"status\":\"downloading\",\"total\":200,\"completed\":200}\n{\"status\":\"success\"}\n",
                    "application/x-ndjson");
  });
}

std::vector<float> EmbeddingServer::trigramVector(const std::string& text) {
  std::string padded = " ";
  for (unsigned char c : text) padded.push_back(static_cast<char>(c < 0x80 ? std::tolower(c) : c));
  padded.push_back(' ');
  std::vector<float> v(dim, 0.0f);
  // "ls" is padded to " ls ", which gives the trigrams " ls" and "ls "; an empty text is two
  // spaces, shorter than a trigram, and stays a zero vector.
  for (std::size_t i = 0; i + 3 <= padded.size(); ++i) {
    std::uint32_t hash = 2166136261u;
    // FNV-1a over three bytes; the unsigned product wraps by definition, so a trigram keeps its
    // bucket on any platform.
    for (std::size_t k = i; k < i + 3; ++k) hash = (hash ^ static_cast<unsigned char>(padded[k])) * 16777619u;
    v[hash % dim] += 1.0f;
  }
  double norm = 0;
  for (float x : v) norm += static_cast<double>(x) * x;
  // A zero vector is left as it is, since dividing by its norm would fill it with NaN.
  if (norm > 0)
    for (float& x : v) x = static_cast<float>(x / std::sqrt(norm));
  return v;
}

void EmbeddingServer::script(int status, std::string body) {
  std::lock_guard lock(mutex_);
  scripted_.emplace_back(status, std::move(body));
}

std::vector<std::vector<std::string>> EmbeddingServer::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::size_t EmbeddingServer::embeddedTexts() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& b : batches_) n += b.size();
  return n;
}

}  // namespace korvex::testing
