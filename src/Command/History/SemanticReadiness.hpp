#pragma once
// Whether search by meaning works and, when it does not, why: the embedding
// client derives it from the errors of its requests, the vector store passes
// it on, and the views turn it into something the user can act on.

#include <exception>
#include <optional>
#include <string_view>

namespace korvex {

enum class SemanticReadiness { untried, ready, modelMissing, modelCannotEmbed, engineUnreachable, unknown };

namespace SemanticReadinessRules {

enum class Offer { pullModel, setUpLocalAI };

// Any error of an embedding request.
SemanticReadiness classify(std::exception_ptr error);
std::optional<Offer> offer(SemanticReadiness readiness);
// The readiness a server's error text stands for.
SemanticReadiness messageReadiness(std::string_view message);

}  // namespace SemanticReadinessRules

}  // namespace korvex
