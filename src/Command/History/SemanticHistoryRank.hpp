#pragma once
// Ranks the history for a query in two lists: the entries that match its
// letters (by match tier, then the current directory, then closeness of
// meaning, then recency) and a short list of other entries close to it in
// meaning. Pure: it is handed the query's vector and a lookup of each entry's
// stored vector, and makes no request and takes no lock.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Command/History/HistoryEntry.hpp"
#include "Command/History/HistoryVectorizer.hpp"

namespace korvex::SemanticHistoryRank {

inline constexpr float defaultThreshold = 0.15f;
inline constexpr float defaultRelatedRatio = 0.8f;
inline constexpr int defaultRelatedCap = 5;

struct Result {
  std::vector<HistoryEntry> lexical;
  std::vector<HistoryEntry> related;
  friend bool operator==(const Result&, const Result&) = default;
};

// An entry's stored vector, or null; the pointer need only live for the call.
using VectorLookup = std::function<const EmbeddingVector*(const HistoryEntry&)>;

// `entries` oldest first.
Result rank(const std::vector<HistoryEntry>& entries, std::string_view query,
            const std::optional<EmbeddingVector>& queryVector, const VectorLookup& vectorFor,
            const std::optional<std::string>& currentDirectory, float threshold = defaultThreshold,
            float relatedRatio = defaultRelatedRatio, int relatedCap = defaultRelatedCap);

// 0 for an empty first vector, different lengths or a zero vector.
float cosine(const EmbeddingVector& a, const EmbeddingVector& b);

}  // namespace korvex::SemanticHistoryRank
