#pragma once
// Which models a connection offers, asked before it is used; and a race that
// bounds a listing by a time limit, the first outcome winning. A listing for
// the cloud sends nothing while the user's cloud consent is missing.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Connections/ProviderType.hpp"

namespace korvex {

struct ListingOutcome {
  std::vector<std::string> models;
  std::exception_ptr error{};  // set: the listing failed
  // How many models the server listed; past `models.size()` when the list
  // was cut to what a picker holds.
  std::size_t listed = 0;
  bool succeeded() const { return !error; }
  // The server's count when the list was cut; none otherwise.
  std::optional<std::size_t> cutFrom() const {
    return listed > models.size() ? std::optional<std::size_t>(listed) : std::nullopt;
  }
};

namespace ModelListing {

// Missing inputs are no error: an empty success, nothing sent.
// `cloudConsentGiven` none: the user default.
ListingOutcome listAvailableModelsResult(LLMProviderFactory::ProviderType type,
                                         const std::optional<std::string>& apiKey,
                                         const std::optional<std::string>& baseURL, std::stop_token stop = {},
                                         std::function<bool()> cloudConsentGiven = nullptr);
std::vector<std::string> listAvailableModels(LLMProviderFactory::ProviderType type,
                                             const std::optional<std::string>& apiKey,
                                             const std::optional<std::string>& baseURL,
                                             std::function<bool()> cloudConsentGiven = nullptr);
// The local model server at the address this program owns; empty on failure.
std::vector<std::string> listOllamaModels();

// A model that only computes embeddings and cannot chat.
bool isEmbeddingModel(LLMProviderFactory::ProviderType type, const std::string& name);
// The chat model to use from a list: the active one when it is listed and
// can chat, else the first listed model that can chat, else none. An
// embedding model is never chosen.
std::optional<std::string> chatModelChoice(LLMProviderFactory::ProviderType type,
                                           const std::vector<std::string>& models, const std::string& active);

}  // namespace ModelListing

namespace ListingRace {
// The operation's outcome when it comes within `limit`, else none; the
// operation's stop token fires once the race is decided.
std::optional<ListingOutcome> run(std::chrono::milliseconds limit,
                                  std::function<ListingOutcome(std::stop_token)> operation);
}  // namespace ListingRace

}  // namespace korvex
