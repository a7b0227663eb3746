#pragma once
// The application model's side of search by meaning: downloading the
// embedding model with its progress, bringing the vector index up to date in
// the background (one run at a time, dropped while one runs or while the
// embedding client cools down after a failure), clearing the history
// together with its vectors, and the search itself, ranked off the main
// thread on a snapshot of the index. Its fields belong to the main thread;
// background work holds the store, never this object, and reports back
// through the main queue only while this object still exists.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Command/History/CommandHistory.hpp"
#include "Command/History/SemanticHistoryRank.hpp"
#include "Command/History/SemanticLookup.hpp"
#include "Command/History/SemanticReadiness.hpp"
#include "Command/History/SemanticVectorStore.hpp"

namespace korvex {

class MainQueue;
class OllamaServing;

class SemanticIndexUpkeep final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* embeddingModel = "all-minilm";

  struct Services {
    CommandHistory* history = nullptr;
    std::shared_ptr<SemanticVectorStore> store;
    std::shared_ptr<const OllamaServing> ollama;  // pulls the embedding model
    MainQueue* main = nullptr;
    // Every pane's inline suggestion withdrawn.
    std::function<void()> withdrawSuggestions;
    // The focused session's directory.
    std::function<std::optional<std::string>()> activeDirectory;
  };

  explicit SemanticIndexUpkeep(Services services, QObject* parent = nullptr);
  ~SemanticIndexUpkeep() override;

  int semanticIndexGeneration() const { return semanticIndexGeneration_; }
  const std::optional<double>& semanticModelPullProgress() const { return semanticModelPullProgress_; }
  bool semanticModelPullFailed() const { return semanticModelPullFailed_; }
  // Why the last download failed, in words; none when it did not.
  const std::optional<std::string>& semanticModelPullFailure() const { return semanticModelPullFailure_; }
  // The last download finished: an embedding failure since then is the
  // downloaded model's own.
  bool semanticModelPulled() const { return semanticModelPulled_; }
  bool semanticBackfillInFlight() const { return semanticBackfillInFlight_; }
  SemanticVectorStore& store() { return *services_.store; }

  void pullSemanticModel();
  void refreshSemanticIndex();
  void clearHistory();
  std::vector<CommandHistory::Summary> historyEntries() const;
  std::vector<HistoryEntry> historyRankable() const;
  std::optional<std::string> activeDirectory() const;

  struct SearchAnswer {
    std::string query;
    SemanticHistoryRank::Result result;
    SemanticReadiness readiness = SemanticReadiness::untried;
  };
  // Ranks the history for `query` with its vector, off the main thread;
  // `done` runs on the main thread unless a newer search started meanwhile.
  void search(std::string query, std::function<void(SearchAnswer)> done);

  // A pull line's progress: completed / total, at most 1; nothing when the
  // line carries no usable sizes.
  static std::optional<double> progressOf(std::optional<std::int64_t> completed, std::optional<std::int64_t> total);

 signals:
  // Any of the published fields changed.
  void changed();

 private:
  Services services_;
  int semanticIndexGeneration_ = 0;
  std::optional<double> semanticModelPullProgress_;
  bool semanticModelPullFailed_ = false;
  std::optional<std::string> semanticModelPullFailure_;
  bool semanticModelPulled_ = false;
  bool semanticBackfillInFlight_ = false;
  std::uint64_t searchSerial_ = 0;
  // The last search's lookup, reused while the store's snapshot is the same.
  std::shared_ptr<const SemanticLookup> lookup_;
  // Background work reports back only while this lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace korvex
