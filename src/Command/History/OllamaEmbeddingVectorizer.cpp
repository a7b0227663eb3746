/*
 * Sends texts through the transport batch by batch and puts each returned vector back at the
 * position of its text. Callers see trouble as empty slots and as the stored readiness, not as an
 * exception from the transport. A failed request ends the call and starts the cooldown; an answer
 * of the right count clears it.
 */
#include "Command/History/OllamaEmbeddingVectorizer.hpp"

#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

namespace {

const Log& log() {
  static const Log instance("semantic");
  return instance;
}

}  // namespace

// A batch size below 1 becomes 1, because the loop in vectors() advances by it and would not end
// at zero.
OllamaEmbeddingVectorizer::OllamaEmbeddingVectorizer(std::shared_ptr<EmbeddingTransport> transport, int batchSize,
                                                     std::chrono::duration<double> cooldown, Clock now)
    : transport_(std::move(transport)),
      batchSize_(static_cast<std::size_t>(batchSize < 1 ? 1 : batchSize)),
      cooldown_(cooldown),
      now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })) {}

std::string OllamaEmbeddingVectorizer::embedURL(const std::string& base) {
  return OllamaHTTPEmbeddingTransport::embedURL(base);
}

bool OllamaEmbeddingVectorizer::isAvailable() const {
  std::lock_guard guard(lock_);
  // Once the cooldown is over this turns true, but the failure time and the readiness stay until a
  // request succeeds or a reset. With a cooldown of 30 seconds, a failure at second 100 blocks
  // calls until second 130.
  if (!lastFailureAt_) return true;
  return now_() - *lastFailureAt_ >= cooldown_;
}

SemanticReadiness OllamaEmbeddingVectorizer::readiness() const {
  std::lock_guard guard(lock_);
  return lastReadiness_;
}

void OllamaEmbeddingVectorizer::resetAvailability() {
  std::lock_guard guard(lock_);
  lastFailureAt_.reset();
  lastReadiness_ = SemanticReadiness::untried;
}

void OllamaEmbeddingVectorizer::noteFailure(std::exception_ptr error) {
  // The clock and the classification run before the lock, which then covers just the two fields
  // that must change together.
  const auto at = now_();
  const SemanticReadiness kind = SemanticReadinessRules::classify(error);
  std::lock_guard guard(lock_);
  lastFailureAt_ = at;
  lastReadiness_ = kind;
}

std::optional<EmbeddingVector> OllamaEmbeddingVectorizer::vector(const std::string& text) {
  // vectors() returns one slot per text even when it fails, so there is a front to take.
  return vectors({text}).front();
}

std::vector<std::optional<EmbeddingVector>> OllamaEmbeddingVectorizer::vectors(const std::vector<std::string>& texts) {
  std::vector<std::optional<EmbeddingVector>> result(texts.size());
  if (texts.empty() || !isAvailable()) return result;
  // Maps the sent texts back to their slots: for "ls", a blank and "pwd" it holds 0 and 2, so the
  // second vector lands in slot 2.
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (!text::trimWhitespaceAndNewlines(texts[i]).empty()) positions.push_back(i);

  for (std::size_t start = 0; start < positions.size(); start += batchSize_) {
    const std::size_t end = std::min(positions.size(), start + batchSize_);
    std::vector<std::string> batch;
    batch.reserve(end - start);
    // What leaves is the text with its secrets taken out; the caller's key
    // for it stays the key of the text itself.
    for (std::size_t k = start; k < end; ++k) batch.push_back(SecretRedactor::redact(texts[positions[k]]));
    std::vector<EmbeddingVector> answer;
    try {
      answer = transport_->embed(batch);
    } catch (const std::exception& e) {
      log().warning(std::string("An embedding request failed: ") + SecretRedactor::redact(e.what()));
      noteFailure(std::current_exception());
      // Vectors from earlier batches are kept; the remaining batches are not sent.
      return result;
    } catch (...) {
      noteFailure(std::current_exception());
      return result;
    }
    // Without equal counts a vector cannot be paired with its text, so this batch stays empty and
    // the next one still goes out.
    if (answer.size() != batch.size()) continue;
    // A vector of another length than `modelDim` is dropped alone; its neighbours are kept.
    for (std::size_t k = 0; k < answer.size(); ++k)
      if (answer[k].size() == static_cast<std::size_t>(modelDim)) result[positions[start + k]] = std::move(answer[k]);
    std::lock_guard guard(lock_);
    lastFailureAt_.reset();
    lastReadiness_ = SemanticReadiness::ready;
  }
  return result;
}

}  // namespace korvex
