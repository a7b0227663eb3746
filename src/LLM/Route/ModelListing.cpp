/*
 * Asks a provider which models it offers, picks a chat model from the answer, and bounds a slow
 * listing by a time limit. A listing checks the inputs its provider needs, then cloud consent, and
 * then moves the client's answer into a ListingOutcome; an exception on that path is stored in the
 * outcome. ListingRace::run puts such a call on a spawned task and waits for it, with the mutex,
 * the decision and the stop source shared by both sides in one Race.
 */
#include "LLM/Route/ModelListing.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Configuration/AppDefaults.hpp"
#include "LLM/Bedrock/BedrockListing.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Clients/AnthropicClient.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "LLM/Clients/OpenAIClient.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace ModelListing {

using LLMProviderFactory::hasKey;
using LLMProviderFactory::isUsableAddress;

ListingOutcome listAvailableModelsResult(ProviderType type, const std::optional<std::string>& apiKey,
                                         const std::optional<std::string>& baseURL, std::stop_token stop,
                                         std::function<bool()> cloudConsentGiven) {
  // The lambda puts off reading the default until a cloud listing asks for it; a listing that
  // breaks off earlier or stays local never reads it.
  if (!cloudConsentGiven)
    cloudConsentGiven = [] { return AppDefaults::store().boolean(DefaultsKeys::cloudConsentGiven); };
  ListingOutcome outcome;
  try {
    // Call this after the input checks and before the client is built: a throw here lands in
    // outcome.error, while a missing key or address stays an empty success.
    auto cloud = [&](const std::optional<std::string>& address) {
      if (!LocalDestination::isLocal(type, address) && !cloudConsentGiven())
        throw LLMClientError::cloudConsentRequired();
    };
    auto take = [&outcome](ModelHttp::ModelList list) {
      outcome.models = std::move(list.names);
      outcome.listed = list.listed;
    };
    switch (type) {
      case ProviderType::ollama: take(OllamaClient(OllamaLifecycle::ownedHost()).modelList()); break;
      case ProviderType::openAI:
        if (!hasKey(apiKey)) break;
        cloud(std::nullopt);
        take(OpenAIClient(*apiKey, OpenAIClient::defaultBaseURL()).modelList(stop));
        break;
      case ProviderType::anthropic:
        if (!hasKey(apiKey)) break;
        cloud(std::nullopt);
        take(AnthropicClient(*apiKey, AnthropicClient::defaultBaseURL()).modelList(stop));
        break;
      case ProviderType::openAICompatible:
        if (!hasKey(apiKey) || !isUsableAddress(baseURL)) break;
        cloud(baseURL);
        take(OpenAIClient(*apiKey, *baseURL).modelList(stop));
        break;
      case ProviderType::mlx:
        if (!isUsableAddress(baseURL)) break;
        take(OpenAIClient(LLMProviderFactory::mlxKey(), *baseURL).modelList(stop));
        break;
      case ProviderType::bedrock: {
        if (!hasKey(apiKey)) break;
        const auto keys = BedrockCredentials::decodeStaticBlob(*apiKey);
        const auto region = LLMProviderFactory::bedrockRegionCandidate(baseURL);
        // Both values are dereferenced below, so an undecodable blob or an unusable region has to
        // end here, as a missing input.
        if (!std::holds_alternative<BedrockStaticBlob>(keys) || !region || !BedrockRequest::isValidRegion(*region))
          break;
        cloud(baseURL);
        outcome.models = BedrockListing::listModels(*region, std::get<BedrockStaticBlob>(keys), stop);
        outcome.listed = outcome.models.size();
        break;
      }
      case ProviderType::azureOpenAI:
      case ProviderType::claudeCodeCLI:
      case ProviderType::codexCLI: break;
    }
  } catch (...) {
    outcome.models.clear();
    // A count left beside an emptied list would read as a cut: 40 listed and 0 held makes cutFrom
    // return 40.
    outcome.listed = 0;
    outcome.error = std::current_exception();
  }
  return outcome;
}

std::vector<std::string> listAvailableModels(ProviderType type, const std::optional<std::string>& apiKey,
                                             const std::optional<std::string>& baseURL,
                                             std::function<bool()> cloudConsentGiven) {
  // The error is dropped here, so an empty result can mean a failure, a missing input or a server
  // without models.
  return listAvailableModelsResult(type, apiKey, baseURL, {}, std::move(cloudConsentGiven)).models;
}

std::vector<std::string> listOllamaModels() {
  try {
    return OllamaClient(OllamaLifecycle::ownedHost()).listModels();
  } catch (...) {
    return {};
  }
}

bool isEmbeddingModel(ProviderType type, const std::string& name) {
  if (OllamaModelCatalog::isEmbeddingOnly(name)) return true;
  if (type == ProviderType::ollama) return false;
  // Cloud lists mix embedding models ("text-embedding-3-small", "embed-v4.0")
  // in with chat models.
  return text::lowercase(name).find("embed") != std::string::npos;
}

// With an embedding model first, then A and B, an active B gives B, while an active name that is
// absent or an embedding model gives A.
std::optional<std::string> chatModelChoice(ProviderType type, const std::vector<std::string>& models,
                                           const std::string& active) {
  for (const auto& m : models)
    if (m == active && !isEmbeddingModel(type, m)) return m;
  for (const auto& m : models)
    if (!isEmbeddingModel(type, m)) return m;
  return std::nullopt;
}

}  // namespace ModelListing

namespace ListingRace {

std::optional<ListingOutcome> run(std::chrono::milliseconds limit,
                                  std::function<ListingOutcome(std::stop_token)> operation) {
  struct Race {
    std::mutex lock;
    std::condition_variable ready;
    bool decided = false;
    std::optional<ListingOutcome> decision;
    std::stop_source stop;
    void finish(std::optional<ListingOutcome> outcome) {
      {
        std::lock_guard guard(lock);
        if (decided) return;  // the first outcome wins
        decided = true;
        decision = std::move(outcome);
      }
      // Stop callbacks run inside request_stop, so the lock is released first; a callback that
      // needed it would deadlock otherwise.
      stop.request_stop();
      ready.notify_all();
    }
  };
  // Shared ownership keeps the Race alive for a task that outlasts this call, so whatever the
  // operation refers to must outlast the call too.
  auto race = std::make_shared<Race>();
  tasks::spawn([race, operation = std::move(operation)] {
    ListingOutcome outcome;
    try {
      outcome = operation(race->stop.get_token());
    } catch (...) {
      outcome.error = std::current_exception();
    }
    race->finish(std::move(outcome));
  });
  std::unique_lock guard(race->lock);
  // Testing decided also covers a task that finished before the wait began, whose notification
  // nobody heard.
  if (!race->ready.wait_for(guard, limit, [&] { return race->decided; })) {
    // finish takes the same mutex, which one thread can't lock twice. If the operation finishes in
    // this gap, its outcome stands and is returned in spite of the limit.
    guard.unlock();
    race->finish(std::nullopt);
    guard.lock();
  }
  return race->decision;
}

}  // namespace ListingRace

}  // namespace korvex
