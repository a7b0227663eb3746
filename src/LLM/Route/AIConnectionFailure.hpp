#pragma once
// Recognises a request to a local engine that failed because nothing
// answers on this computer, and says so in one plain sentence with an offer
// of the AI setup; every other failure keeps its own text.

#include <exception>
#include <optional>
#include <string>

#include "Connections/ProviderType.hpp"

namespace korvex::AIConnectionFailure {

struct Outcome {
  std::string text;
  bool wantsSetupAction = false;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::optional<Outcome> classify(LLMProviderFactory::ProviderType providerType, std::exception_ptr error);
// No connection was made, or the one made was lost.
bool isConnectionFailure(std::exception_ptr error);
bool isLocalEngine(LLMProviderFactory::ProviderType providerType);

}  // namespace korvex::AIConnectionFailure
