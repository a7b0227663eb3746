#pragma once
// An entry's stored vector in one snapshot of the vector store, the way the
// ranking asks for it: by the entry's embed text and that text's key. The
// keys of the history's texts are hashed once, when the lookup is built, so
// a search per keystroke hashes none; a text the lookup has not seen is
// looked up by its key.

#include <string>
#include <unordered_map>
#include <vector>

#include "Command/History/HistoryEntry.hpp"
#include "Command/History/SemanticVectorStore.hpp"

namespace korvex {

class SemanticLookup {
 public:
  // Indexes the texts of `entries`; the snapshot is kept alive.
  SemanticLookup(SemanticVectorStore::Snapshot snapshot, const std::vector<HistoryEntry>& entries);

  const SemanticVectorStore::Snapshot& snapshot() const { return snapshot_; }
  // Null when the entry has no embed text or no stored vector.
  const EmbeddingVector* operator()(const HistoryEntry& entry) const;

 private:
  SemanticVectorStore::Snapshot snapshot_;
  std::unordered_map<std::string, const EmbeddingVector*> byText_;
};

}  // namespace korvex
