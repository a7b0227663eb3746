#pragma once
// What the vector store and the search need of an embedding client (vectors
// for texts, and whether requests may be made now), and the one request to an
// embedding service that such a client is built over.

#include <optional>
#include <string>
#include <vector>

#include "Command/History/SemanticReadiness.hpp"

namespace korvex {

using EmbeddingVector = std::vector<float>;

class HistoryVectorizer {
 public:
  virtual ~HistoryVectorizer() = default;
  virtual bool isAvailable() const = 0;
  virtual int dim() const = 0;
  virtual SemanticReadiness readiness() const {
    return isAvailable() ? SemanticReadiness::ready : SemanticReadiness::unknown;
  }
  virtual void resetAvailability() {}
  virtual std::optional<EmbeddingVector> vector(const std::string&) { return std::nullopt; }
  // The same length and order as `texts`. Never throws.
  virtual std::vector<std::optional<EmbeddingVector>> vectors(const std::vector<std::string>& texts) {
    std::vector<std::optional<EmbeddingVector>> out;
    out.reserve(texts.size());
    for (const auto& text : texts) out.push_back(vector(text));
    return out;
  }
};

class EmbeddingTransport {
 public:
  virtual ~EmbeddingTransport() = default;
  // One vector per text, in order, or throws.
  virtual std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) = 0;
};

}  // namespace korvex
