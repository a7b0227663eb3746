// The application model's vector store and the upkeep of its index: the
// embedding client speaks to the local model server this program owns, and
// the vectors live beside the history in the data folder.
#include "App/AppState.hpp"
#include "Command/History/OllamaEmbeddingVectorizer.hpp"
#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"

namespace korvex {

void AppState::buildSemanticIndex() {
  const std::string host = environment_.ollamaHost.empty() ? OllamaLifecycle::ownedHost() : environment_.ollamaHost;
  auto transport = std::make_shared<OllamaHTTPEmbeddingTransport>(host, OllamaEmbeddingVectorizer::defaultModel,
                                                                  std::chrono::seconds(10));
  auto vectorizer = std::make_shared<OllamaEmbeddingVectorizer>(std::move(transport), 64, std::chrono::seconds(30));
  auto store = std::make_shared<SemanticVectorStore>(std::move(vectorizer),
                                                     environment_.dataFolder / "semantic-vectors.bin");
  semanticIndex_ = std::make_unique<SemanticIndexUpkeep>(SemanticIndexUpkeep::Services{
      history_.get(), std::move(store), std::make_shared<OllamaClient>(host), environment_.main,
      [this] {
        for (Session* s : sessions()) s->inputModel().historyCleared();
      },
      [this]() -> std::optional<std::string> {
        const Session* focused = focusedSession();
        if (!focused) return std::nullopt;
        return focused->shell().currentDirectory();
      }});
}

}  // namespace korvex
