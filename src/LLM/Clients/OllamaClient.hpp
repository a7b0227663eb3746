#pragma once
// The local model server's HTTP API: whether it answers and which version it
// runs, the installed models, deleting and pulling a model, and a chat whose
// answer streams back as newline-delimited JSON. The creator passes the
// address; the client has no address logic of its own.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "LLM/Clients/ModelHttp.hpp"
#include "LLM/Clients/TextStream.hpp"
#include "Platform/AsyncStream.hpp"

namespace korvex {

struct OllamaMessage {
  std::string role;
  std::string content;
  friend bool operator==(const OllamaMessage&, const OllamaMessage&) = default;
};

class OllamaError : public std::exception {
 public:
  // pullFailed: the server reported a failure inside a pull's 200 answer,
  // or the answer ended before the pull's "success".
  // foreignListener: another user's program holds the server's loopback port.
  enum class Kind { badStatus, embeddingOnlyModel, notReachable, pullFailed, foreignListener };
  static OllamaError badStatus(int status) { return OllamaError(Kind::badStatus, status, ""); }
  static OllamaError embeddingOnlyModel(std::string model) {
    return OllamaError(Kind::embeddingOnlyModel, 0, std::move(model));
  }
  static OllamaError notReachable() { return OllamaError(Kind::notReachable, 0, ""); }
  // `message`: the server's own words (redacted), or what went wrong.
  static OllamaError pullFailed(std::string message) { return OllamaError(Kind::pullFailed, 0, std::move(message)); }
  static OllamaError foreignListener(std::string refusal) {
    return OllamaError(Kind::foreignListener, 0, std::move(refusal));
  }
  static OllamaError pullCutOff() {
    return pullFailed("the connection closed before the download finished. Try again.");
  }

  Kind kind() const { return kind_; }
  int status() const { return status_; }
  const std::string& model() const { return model_; }  // for pullFailed: the message
  const std::string& errorDescription() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  friend bool operator==(const OllamaError& a, const OllamaError& b) {
    return a.kind_ == b.kind_ && a.status_ == b.status_ && a.model_ == b.model_;
  }

 private:
  OllamaError(Kind kind, int status, std::string model);
  Kind kind_;
  int status_;
  std::string model_;
  std::string text_;
};

// One progress value of a model pull.
struct OllamaPullProgress {
  std::string status;
  std::optional<std::int64_t> completed;  // bytes done
  std::optional<std::int64_t> total;      // bytes in all
  // Nothing without both counts or with a total not above 0; at most 1.
  std::optional<double> fraction() const;
  friend bool operator==(const OllamaPullProgress&, const OllamaPullProgress&) = default;
};

// The interface through which the local-engine code drives the server.
class OllamaServing {
 public:
  virtual ~OllamaServing() = default;
  virtual bool isReachable() const = 0;
  virtual std::optional<std::string> versionString() const = 0;
  virtual std::vector<std::string> listModels() const = 0;
  virtual AsyncStream<OllamaPullProgress> pull(std::string model) const = 0;
  // Why nothing is sent to the server (its port is another user's); none: no reason.
  virtual std::optional<std::string> peerRefusal() const { return std::nullopt; }
};

class OllamaClient final : public OllamaServing {
 public:
  using PullProgress = OllamaPullProgress;
  using PullStream = AsyncStream<PullProgress>;

  explicit OllamaClient(std::string baseURL, ModelHttp::SessionConfiguration configuration = {});
  const std::string& baseURL() const { return baseURL_; }
  // Why nothing is sent to the address: its loopback port is another
  // user's. Asked afresh before every request.
  std::optional<std::string> peerRefusal() const override;

  // Status 200 from the version endpoint within 2 s; a refused peer never answers.
  bool isReachable() const override;
  std::optional<std::string> version() const;
  std::optional<std::string> versionString() const override { return version(); }
  std::vector<std::string> listModels() const override;  // sorted; throws
  // The same, with how many the server listed.
  ModelHttp::ModelList modelList() const;
  void deleteModel(const std::string& name) const;
  PullStream pullModel(std::string name) const;
  PullStream pull(std::string model) const override { return pullModel(std::move(model)); }
  TextStream chatStream(std::string model, std::vector<OllamaMessage> messages, double temperature,
                        int numPredict) const;
  // One line of a chat answer; an "error" line throws its failure.
  static ModelHttp::LineEvent readChatLine(std::string_view line);
  std::string chat(std::string model, std::vector<OllamaMessage> messages, double temperature, int numPredict) const;

  static constexpr std::chrono::milliseconds probeTimeout{2000};

 private:
  // Throws foreignListener for a refused peer.
  void checkPeer() const;
  std::string baseURL_;
  ModelHttp::SessionConfiguration configuration_;
};

}  // namespace korvex
