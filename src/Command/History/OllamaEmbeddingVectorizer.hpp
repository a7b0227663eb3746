#pragma once
// The embedding client over a transport: texts go in batches, blank ones never
// leave, every text is redacted of secrets before it does, and after a failed
// request no request at all is made for the cooldown. Its readiness says why
// search by meaning does not work. Callable from any thread; the lock guards
// only the failure time and the readiness and is never held over a request.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Command/History/HistoryVectorizer.hpp"

namespace korvex {

class OllamaEmbeddingVectorizer final : public HistoryVectorizer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr const char* defaultModel = "all-minilm";
  static constexpr int modelDim = 384;

  OllamaEmbeddingVectorizer(std::shared_ptr<EmbeddingTransport> transport, int batchSize,
                            std::chrono::duration<double> cooldown, Clock now = {});

  bool isAvailable() const override;
  int dim() const override { return modelDim; }
  SemanticReadiness readiness() const override;
  void resetAvailability() override;
  std::optional<EmbeddingVector> vector(const std::string& text) override;
  std::vector<std::optional<EmbeddingVector>> vectors(const std::vector<std::string>& texts) override;

  static std::string embedURL(const std::string& base);

 private:
  void noteFailure(std::exception_ptr error);

  std::shared_ptr<EmbeddingTransport> transport_;
  std::size_t batchSize_;
  std::chrono::duration<double> cooldown_;
  Clock now_;
  mutable std::mutex lock_;
  std::optional<std::chrono::steady_clock::time_point> lastFailureAt_;
  SemanticReadiness lastReadiness_ = SemanticReadiness::untried;
};

}  // namespace korvex
