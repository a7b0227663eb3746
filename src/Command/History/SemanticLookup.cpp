/*
 * Resolves each distinct embed text of the history to a pointer into the snapshot's map, so later
 * calls need only a text comparison. The pointers stay valid because the snapshot is held as long
 * as they are.
 */
#include "Command/History/SemanticLookup.hpp"

#include "Command/History/SemanticVectorCodec.hpp"

namespace korvex {

namespace {

const EmbeddingVector* byKey(const SemanticVectorMap& map, const std::string& text) {
  const auto it = map.find(SemanticVectorCodec::key(text));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

SemanticLookup::SemanticLookup(SemanticVectorStore::Snapshot snapshot, const std::vector<HistoryEntry>& entries)
    : snapshot_(std::move(snapshot)) {
  byText_.reserve(entries.size());
  for (const auto& entry : entries) {
    auto text = SemanticVectorCodec::embedText(entry);
    if (!text || byText_.contains(*text)) continue;
    const EmbeddingVector* vector = byKey(*snapshot_, *text);
    // A null is stored too, so a text without a vector is not hashed again on each search.
    byText_.emplace(std::move(*text), vector);
  }
}

const EmbeddingVector* SemanticLookup::operator()(const HistoryEntry& entry) const {
  const auto text = SemanticVectorCodec::embedText(entry);
  if (!text) return nullptr;
  if (const auto known = byText_.find(*text); known != byText_.end()) return known->second;
  return byKey(*snapshot_, *text);
}

}  // namespace korvex
