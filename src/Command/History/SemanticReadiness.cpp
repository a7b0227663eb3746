/*
 * Reduces a failed embedding request to one readiness value, and that value to the step the user
 * can be offered. `classify` rethrows the stored exception to sort it by type, then by status, and
 * falls back on the server's wording when the status decides nothing.
 */
#include "Command/History/SemanticReadiness.hpp"

#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "Platform/Http.hpp"
#include "Platform/Text.hpp"

namespace korvex::SemanticReadinessRules {

// The missing-model phrases are tested first, so they win in a message that holds both kinds.
SemanticReadiness messageReadiness(std::string_view message) {
  const std::string lower = text::lowercase(message);
  if (lower.find("not found") != std::string::npos || lower.find("try pulling") != std::string::npos)
    return SemanticReadiness::modelMissing;
  if (lower.find("does not support embeddings") != std::string::npos) return SemanticReadiness::modelCannotEmbed;
  return SemanticReadiness::unknown;
}

SemanticReadiness classify(std::exception_ptr error) {
  using Failure = OllamaHTTPEmbeddingTransport::Failure;
  if (!error) return SemanticReadiness::unknown;
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    switch (failure.kind()) {
      case Failure::Kind::http:
        // An empty status equals no number, so a failure without one passes both tests.
        if (failure.status() == 404) return SemanticReadiness::modelMissing;
        if (failure.status() == 501) return SemanticReadiness::modelCannotEmbed;
        return SemanticReadiness::unknown;
      case Failure::Kind::server:
        if (failure.status() == 501) return SemanticReadiness::modelCannotEmbed;
        if (failure.status() == 404) return SemanticReadiness::modelMissing;
        return messageReadiness(failure.message());
      case Failure::Kind::timedOut:
      // An address off this computer is no local model server: set one up.
      case Failure::Kind::notOnThisComputer: return SemanticReadiness::engineUnreachable;
      case Failure::Kind::badResponse: return SemanticReadiness::unknown;
    }
  } catch (const http::Error& e) {
    // A reply too large to read is a malformed one, not an absent server.
    if (e.code() == http::Error::Code::responseTooLarge) return SemanticReadiness::unknown;
    // Other transfer errors count as no server answering, which leads to the set-up offer.
    return SemanticReadiness::engineUnreachable;
  } catch (...) {
  }
  // Reached by exceptions of other types, which are swallowed here rather than passed on.
  return SemanticReadiness::unknown;
}

std::optional<Offer> offer(SemanticReadiness readiness) {
  switch (readiness) {
    case SemanticReadiness::modelMissing: return Offer::pullModel;
    case SemanticReadiness::engineUnreachable: return Offer::setUpLocalAI;
    default: return std::nullopt;
  }
}

}  // namespace korvex::SemanticReadinessRules
