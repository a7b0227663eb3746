#pragma once
// The local model server's embedding endpoint on loopback, answering with
// deterministic vectors so that ranking tests have known answers: each text
// becomes a count of its lower-cased character trigrams hashed into 384
// buckets, normalised, so texts that share words are close and others are
// not. It can lack the model until a pull brings it, and fail on purpose.

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackServer.hpp"

namespace korvex::testing {

class EmbeddingServer : public LoopbackServer {
 public:
  static constexpr int dim = 384;

  EmbeddingServer();
  // Stops serving before the fields the handlers use go.
  ~EmbeddingServer() override { stop(); }
  std::string baseURL() const { return url(""); }

  // The vector the server gives `text`.
  static std::vector<float> trigramVector(const std::string& text);

  // Whether "all-minilm" is installed; a successful pull installs it.
  std::atomic<bool> hasModel{true};
  // Answers given, in order, to the next embed requests instead of vectors:
  // a status and a body.
  void script(int status, std::string body);
  // Each embed request waits this long before it answers.
  std::atomic<int> delayMilliseconds{0};
  // "/moved/api/embed" answers 307 to this address.
  std::string redirectTo = "http://example.invalid/api/embed";
  // "/slow/api/embed" sends a whole reply one byte every 50 ms.
  // The inputs of every embed request, in order.
  std::vector<std::vector<std::string>> batches() const;
  std::size_t embeddedTexts() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<int, std::string>> scripted_;
  std::vector<std::vector<std::string>> batches_;
};

}  // namespace korvex::testing
