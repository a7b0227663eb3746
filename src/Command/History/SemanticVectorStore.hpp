#pragma once
// One embedding vector for each distinct text of the command history, kept in
// "semantic-vectors.bin". The map is immutable once published: a backfill
// builds a new one and swaps it in, so a snapshot for ranking is a shared
// pointer, never a copy, and never holds the lock while vectors are compared.
// A clear raises the generation, which every backfill and queued write checks
// before it commits, so a clear wins over all work that started before it.
// File writes and removals run on a serial queue of the store's own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Command/History/HistoryEntry.hpp"
#include "Command/History/HistoryVectorizer.hpp"
#include "Command/History/SemanticVectorCodec.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class SemanticVectorStore final {
 public:
  using Snapshot = std::shared_ptr<const SemanticVectorMap>;
  // Past this the file is set aside unread: 12 + 1,602 bytes an entry puts
  // more than 300,000 history texts below it.
  static constexpr std::size_t maximumFileBytes = std::size_t(512) << 20;

  SemanticVectorStore(std::shared_ptr<HistoryVectorizer> vectorizer, std::optional<std::filesystem::path> fileURL);
  ~SemanticVectorStore();  // finishes the queued file work
  SemanticVectorStore(const SemanticVectorStore&) = delete;
  SemanticVectorStore& operator=(const SemanticVectorStore&) = delete;

  int dim() const { return dim_; }
  std::size_t count() const;
  std::uint64_t generation() const;
  const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
  // Where a file that could not be used was moved at load, when it was.
  const std::optional<std::filesystem::path>& setAsideTo() const { return setAsideTo_; }

  bool isAvailable() const { return vectorizer_->isAvailable(); }
  SemanticReadiness readiness() const { return vectorizer_->readiness(); }
  void resetAvailability() { vectorizer_->resetAvailability(); }

  Snapshot snapshot() const;
  std::optional<EmbeddingVector> vector(const HistoryEntry& entry) const;
  // At most one request; the result is not stored.
  std::optional<EmbeddingVector> queryVector(const std::string& query) const;
  // Blocks while it embeds; answers how many vectors it added.
  int backfill(const std::vector<HistoryEntry>& entries);
  void clear();
  void flush();

 private:
  void load();
  void persist(Snapshot map, std::uint64_t epoch);

  std::shared_ptr<HistoryVectorizer> vectorizer_;
  int dim_;
  std::optional<std::filesystem::path> fileURL_;
  std::optional<std::filesystem::path> setAsideTo_;
  mutable std::mutex lock_;
  Snapshot map_;
  std::uint64_t generation_ = 0;
  // Last: destroyed first, so its pending work finishes while the rest lives.
  std::unique_ptr<SerialQueue> ioQueue_;
};

}  // namespace korvex
