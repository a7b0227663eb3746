#pragma once
// One synchronous request to the local model server's "api/embed" endpoint.
// The server is the one on this computer: a base address that is not http(s)
// on a loopback host sends nothing, and redirects go through the model
// clients' redirect guard, which keeps a loopback request on loopback. The
// wait is bounded by the time-out plus 2 s however the server dawdles, and
// the reply is read under a byte cap before it is parsed.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Command/History/HistoryVectorizer.hpp"

namespace korvex {

class OllamaHTTPEmbeddingTransport final : public EmbeddingTransport {
 public:
  class Failure : public std::runtime_error {
   public:
    enum class Kind { http, server, badResponse, timedOut, notOnThisComputer };
    static Failure http(int status) { return Failure(Kind::http, status, ""); }
    static Failure server(std::optional<int> status, std::string message) {
      return Failure(Kind::server, status, std::move(message));
    }
    static Failure badResponse() { return Failure(Kind::badResponse, std::nullopt, ""); }
    static Failure timedOut() { return Failure(Kind::timedOut, std::nullopt, ""); }
    static Failure notOnThisComputer() { return Failure(Kind::notOnThisComputer, std::nullopt, ""); }

    Kind kind() const { return kind_; }
    const std::optional<int>& status() const { return status_; }
    const std::string& message() const { return message_; }
    friend bool operator==(const Failure& a, const Failure& b) {
      return a.kind_ == b.kind_ && a.status_ == b.status_ && a.message_ == b.message_;
    }

   private:
    Failure(Kind kind, std::optional<int> status, std::string message);
    Kind kind_;
    std::optional<int> status_;
    std::string message_;
  };

  // Bytes of one reply: 64 vectors of 384 numbers fit many times over.
  static constexpr std::size_t maxReplyBytes = 16 << 20;
  static constexpr std::chrono::milliseconds grace{2000};

  OllamaHTTPEmbeddingTransport(std::string baseURL, std::string model, std::chrono::milliseconds timeout);

  const std::string& model() const { return model_; }
  const std::string& baseURL() const { return baseURL_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

  // Throws Failure, http::Error for a transfer that failed, or the redirect
  // guard's LLMClientError for a refused redirect.
  std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) override;

  // The base address with "api/embed" appended.
  static std::string embedURL(const std::string& base);
  // An http(s) address whose host is a loopback one.
  static bool isOnThisComputer(std::string_view baseURL);
  // A reply body: the vectors, or throws server(none, text) or badResponse.
  static std::vector<EmbeddingVector> parse(std::string_view body);

 private:
  std::string baseURL_;
  std::string model_;
  std::chrono::milliseconds timeout_;
};

}  // namespace korvex
