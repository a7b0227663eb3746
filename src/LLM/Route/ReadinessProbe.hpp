#pragma once
// Finds out whether the live connection answers: one tiny ephemeral request
// through a route built for the purpose, raced against a time-out. Never
// throws; the result is working, failed with a classified failure, or
// cancelled. The request counts in a gauge of its own, so nobody who waits
// for ordinary requests to end waits for the probe.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/LLMManager.hpp"

namespace korvex::ReadinessProbe {

inline constexpr const char* prompt = "Reply with the single word OK.";
inline constexpr int maxTokens = 16;
inline constexpr int localTimeoutSeconds = 90;
inline constexpr int cloudTimeoutSeconds = 30;

struct Request {
  LLMProviderFactory::ProviderType providerType = LLMProviderFactory::ProviderType::ollama;
  bool isLocal = false;
  std::string model;
  int timeoutSeconds = cloudTimeoutSeconds;
  friend bool operator==(const Request&, const Request&) = default;
};

// `build` answers the manager to probe or throws; `stop` cancels the probe
// (it answers cancelled at once; the request's late result goes nowhere).
ReadinessCheckOutcome run(const Request& request, const std::function<std::shared_ptr<LLMManager>()>& build,
                          std::stop_token stop = {});

}  // namespace korvex::ReadinessProbe
