#pragma once
// A model route to a loopback OpenAI-compatible server, keyed and consented,
// whose hooks run on the test's main queue. `llm` must outlive the route.

#include <memory>
#include <string>
#include <vector>

#include "LLM/Route/LLMManager.hpp"
#include "support/ModelServers.hpp"

namespace korvex::testing {

inline std::shared_ptr<LLMManager> compatibleRoute(const OpenAIServer& server, LLMConfiguration& llm, MainQueue& main,
                                                   const std::string& model = "m") {
  llm.providerType = "openai_compatible";
  llm.modelIdentifier = model;
  llm.baseURL = server.baseURL();
  RouteEnvironment env;
  env.configuration = [&llm] { return llm; };
  env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::found("sk-test"); };
  env.cloudConsentGiven = [] { return true; };
  env.mainQueue = &main;
  return LLMManager::create(
      llm.providerType, model, "", [] { return std::vector<CustomServer>{}; }, [] { return false; }, env);
}

}  // namespace korvex::testing
