// The application model's connection offerings: what the AI chip's menu can
// switch to, and the background refresh of the cloud connectors' model lists.

#include <QPointer>

#include "AI/APIKeyStore.hpp"
#include "App/AppState.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "LLM/ModelListing.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

// Both the refresh below and outside callers store through here. The equality check means a
// refresh that brings back the same lists emits no signal.
void AppState::setConnectionOfferings(ConnectionOfferings offerings) {
  if (offerings == offerings_) return;
  offerings_ = std::move(offerings);
  emit requestsChanged();
}

// Picks the providers and reads their keys on the calling thread, then lists models in the
// background, so the worker holds only copies of the configuration.
void AppState::refreshCloudModels() {
  ConfigurationManager* manager = environment_.configurationManager;
  if (!manager || !environment_.main) return;
  using LLMProviderFactory::ProviderType;
  const LLMConfiguration llm = manager->getConfiguration().llm;
  APIKeyStore* keys = environment_.keys;
  auto readKey = [keys](const std::string& account) {
    return keys ? keys->displayKeyOutcome(account) : APIKeyStore::KeyReadOutcome::notFound();
  };
  struct Listing {
    ProviderType type;
    std::string key;
  };
  std::vector<Listing> listings;
  for (ProviderType type : {ProviderType::anthropic, ProviderType::openAI, ProviderType::openAICompatible}) {
    // Listed only while it is the configured provider, because the base URL handed to the worker
    // comes from that same configuration.
    if (type == ProviderType::openAICompatible && llm.providerType != "openai_compatible") continue;
    const auto key = ConnectionSwitcher::modelRefreshKey(type, llm, readKey, customServerStore_->servers());
    if (key && !key->empty()) listings.push_back({type, *key});
  }
  if (listings.empty()) return;
  // A refresh under way gives way to this one.
  modelRefresh_.reset();
  modelRefresh_.emplace([listings, baseURL = llm.baseURL, main = environment_.main,
                         consent = environment_.route.cloudConsentGiven,
                         self = QPointer<AppState>(this)](std::stop_token stop) {
    for (const auto& l : listings) {
      if (stop.stop_requested()) return;
      const ListingOutcome outcome = ModelListing::listAvailableModelsResult(l.type, l.key, baseURL, stop, consent);
      // Asked again because the stop may have come during the listing; an overtaken result is then
      // not posted.
      if (stop.stop_requested()) return;
      // A failed listing becomes an empty list, which replaces whatever the menu held for that
      // provider.
      auto models = outcome.succeeded() ? ConnectionSwitcher::chatModels(outcome.models, l.type)
                                        : std::vector<std::string>{};
      // Each provider is posted on its own, so a slow one doesn't hold back the others. The update
      // starts from the offerings current at that moment, which keeps the other providers'
      // entries.
      main->post([self, raw = LLMProviderFactory::toString(l.type), models = std::move(models)] {
        if (!self) return;
        ConnectionOfferings next = self->connectionOfferings();
        next.cloudModelsByProvider[raw] = models;
        self->setConnectionOfferings(std::move(next));
      });
    }
  });
}

}  // namespace korvex
