/*
 * Downloads the embedding model, backfills the vector store from the command history and ranks
 * searches, all on spawned tasks that post their results to the main queue. A task carries a weak
 * pointer to alive_, and its posted work touches the fields only while that pointer still locks. A
 * finished download feeds the rest: it makes the store available again, starts a backfill and
 * raises the generation. The lookup built by one search is carried to the next through lookup_.
 */
#include "App/SemanticIndexUpkeep.hpp"

#include "LLM/Clients/OllamaClient.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Concurrency.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

SemanticIndexUpkeep::SemanticIndexUpkeep(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

SemanticIndexUpkeep::~SemanticIndexUpkeep() = default;

// A missing or non-positive total gives no fraction, which also rules out a division by zero. 50
// of 200 gives 0.25, and 210 of 200 is cut to 1.0.
std::optional<double> SemanticIndexUpkeep::progressOf(std::optional<std::int64_t> completed,
                                                      std::optional<std::int64_t> total) {
  if (!total || *total <= 0 || !completed) return std::nullopt;
  const double fraction = static_cast<double>(*completed) / static_cast<double>(*total);
  return fraction > 1.0 ? 1.0 : fraction;
}

void SemanticIndexUpkeep::pullSemanticModel() {
  // An engaged progress value doubles as the running mark: it is set to 0.0 before the task
  // starts, so a second call returns here until the final report clears it.
  if (semanticModelPullProgress_) return;
  semanticModelPullFailed_ = false;
  semanticModelPullFailure_.reset();
  semanticModelPulled_ = false;
  semanticModelPullProgress_ = 0.0;
  emit changed();
  tasks::spawn([this, alive = std::weak_ptr<int>(alive_), ollama = services_.ollama, main = services_.main] {
    // Posts run only while this object lives; `this` is read only there.
    auto report = [alive, main](std::function<void()> work) {
      main->post([alive, work = std::move(work)] {
        if (alive.lock()) work();
      });
    };
    bool failed = false;
    std::string reason;
    try {
      auto stream = ollama->pull(embeddingModel);
      while (auto line = stream.next()) {
        if (auto fraction = progressOf(line->completed, line->total))
          report([this, value = *fraction] {
            // A fraction that runs after the progress was cleared is dropped; storing it would
            // engage the value again and block later downloads.
            if (!semanticModelPullProgress_) return;
            semanticModelPullProgress_ = value;
            emit changed();
          });
      }
    } catch (const std::exception& e) {
      failed = true;
      reason = SecretRedactor::redact(text::repairUtf8(e.what()));
    } catch (...) {
      // Something other than a std::exception has no text to show, so the failure is flagged while
      // the reason stays unset.
      failed = true;
    }
    report([this, failed, reason = std::move(reason)] {
      if (failed) {
        semanticModelPullFailed_ = true;
        if (!reason.empty()) semanticModelPullFailure_ = reason;
        semanticModelPullProgress_.reset();
        emit changed();
        return;
      }
      semanticModelPulled_ = true;
      // The refresh below returns at once while the store is unavailable, so availability is reset
      // first.
      services_.store->resetAvailability();
      refreshSemanticIndex();
      ++semanticIndexGeneration_;
      semanticModelPullProgress_.reset();
      emit changed();
    });
  });
}

void SemanticIndexUpkeep::refreshSemanticIndex() {
  if (!services_.store->isAvailable()) return;
  if (semanticBackfillInFlight_) return;
  semanticBackfillInFlight_ = true;
  // The entries are copied before the task starts, so it works on its own list and does not read
  // the live history.
  std::vector<HistoryEntry> entries = services_.history->entries();
  tasks::spawn([this, alive = std::weak_ptr<int>(alive_), store = services_.store, main = services_.main,
                entries = std::move(entries)] {
    if (!alive.lock()) return;
    const int added = store->backfill(entries);
    main->post([this, alive, added] {
      if (!alive.lock()) return;
      // Cleared even when nothing was added, or no later refresh would get past the check above.
      semanticBackfillInFlight_ = false;
      if (added > 0) ++semanticIndexGeneration_;
      emit changed();
    });
  });
}

void SemanticIndexUpkeep::clearHistory() {
  services_.history->clearHistory();
  services_.store->clear();
  lookup_.reset();
  if (services_.withdrawSuggestions) services_.withdrawSuggestions();
  emit changed();
}

std::vector<CommandHistory::Summary> SemanticIndexUpkeep::historyEntries() const {
  return services_.history->getHistory();
}

std::vector<HistoryEntry> SemanticIndexUpkeep::historyRankable() const { return services_.history->entries(); }

std::optional<std::string> SemanticIndexUpkeep::activeDirectory() const {
  return services_.activeDirectory ? services_.activeDirectory() : std::nullopt;
}

void SemanticIndexUpkeep::search(std::string query, std::function<void(SearchAnswer)> done) {
  const std::uint64_t serial = ++searchSerial_;
  tasks::spawn([this, alive = std::weak_ptr<int>(alive_), store = services_.store, main = services_.main, serial,
                lookup = lookup_, entries = services_.history->entries(), cwd = activeDirectory(),
                query = std::move(query), done = std::move(done)]() mutable {
    const auto queryVector = store->queryVector(query);
    if (const auto snapshot = store->snapshot(); !lookup || lookup->snapshot() != snapshot)
      lookup = std::make_shared<const SemanticLookup>(snapshot, entries);
    SearchAnswer answer{query, SemanticHistoryRank::rank(entries, query, queryVector, std::cref(*lookup), cwd),
                        store->readiness()};
    main->post([this, alive, serial, lookup = std::move(lookup), answer = std::move(answer),
                done = std::move(done)]() mutable {
      if (!alive.lock()) return;
      // Kept before the serial is compared, so a superseded search still passes on its lookup.
      // With searches 1 and 2 started, answer 1 finds searchSerial_ at 2 and its `done` is not
      // called.
      lookup_ = std::move(lookup);
      if (serial != searchSerial_) return;
      done(std::move(answer));
    });
  });
}

}  // namespace korvex
