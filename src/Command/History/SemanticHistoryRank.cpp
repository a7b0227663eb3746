/*
 * Scores each history entry once against the query and sorts the results into two lists that never
 * share an entry. `rank` takes a match tier from HistorySearch and, when there is a query vector,
 * a cosine from the entry's stored vector; a positive tier sends the entry to the lexical list,
 * and a stored vector alone makes it a candidate for the related one. Candidates are then cut by a
 * floor that depends on the best of them. Both lists carry positions until the end, so entries are
 * copied only once the order is settled.
 */
#include "Command/History/SemanticHistoryRank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Command/History/HistorySearch.hpp"

namespace korvex::SemanticHistoryRank {

namespace {

// Double sums over eight interleaved lanes: the products of two floats are
// exact in double, so only the order of the additions differs from one
// running sum, far below what the float result keeps, and the lanes let the
// compiler use vector registers.
constexpr std::size_t lanes = 8;

struct Sums {
  double dot = 0, b = 0;
};

double sumOfSquares(const float* v, std::size_t n) {
  double acc[lanes] = {};
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes)
    for (std::size_t j = 0; j < lanes; ++j) acc[j] += static_cast<double>(v[i + j]) * static_cast<double>(v[i + j]);
  double total = 0;
  for (double x : acc) total += x;
  // The tail the lanes leave over: with 10 values the lanes take 0 to 7 and this loop takes 8 and
  // 9.
  for (; i < n; ++i) total += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  return total;
}

// The dot product and the second vector's sum of squares; the first
// vector's is taken once by the caller.
Sums sums(const float* a, const float* b, std::size_t n) {
  double dot[lanes] = {}, sb[lanes] = {};
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes)
    for (std::size_t j = 0; j < lanes; ++j) {
      const double x = a[i + j], y = b[i + j];
      dot[j] += x * y;
      sb[j] += y * y;
    }
  Sums s;
  for (std::size_t j = 0; j < lanes; ++j) {
    s.dot += dot[j];
    s.b += sb[j];
  }
  for (; i < n; ++i) {
    const double x = a[i], y = b[i];
    s.dot += x * y;
    s.b += y * y;
  }
  return s;
}

// Takes the two sums of squares, not the lengths: dot 6 with squares 4 and 9 gives 6 / (2 * 3) =
// 1. The negated tests turn away a NaN as well as a zero, and an infinite sum that makes the
// quotient NaN ends as 0, so callers can sort by the result.
float finish(double dot, double a, double b) {
  if (!(a > 0) || !(b > 0)) return 0;
  const float result = static_cast<float>(dot / (std::sqrt(a) * std::sqrt(b)));
  return std::isfinite(result) ? result : 0.0f;
}

// The query's sum of squares is taken once for the whole ranking.
struct Query {
  // A reference, so the query's vector must outlive this object; within `rank` it belongs to the
  // caller's argument.
  const EmbeddingVector& values;
  double squares;
  float cosine(const EmbeddingVector& other) const {
    if (values.empty() || values.size() != other.size()) return 0;
    const Sums s = sums(values.data(), other.data(), values.size());
    return finish(s.dot, squares, s.b);
  }
};

}  // namespace

float cosine(const EmbeddingVector& a, const EmbeddingVector& b) {
  if (a.empty() || a.size() != b.size()) return 0;
  const Sums s = sums(a.data(), b.data(), a.size());
  return finish(s.dot, sumOfSquares(a.data(), a.size()), s.b);
}

Result rank(const std::vector<HistoryEntry>& entries, std::string_view query,
            const std::optional<EmbeddingVector>& queryVector, const VectorLookup& vectorFor,
            const std::optional<std::string>& currentDirectory, float threshold, float relatedRatio, int relatedCap) {
  Result result;
  const std::string needle = HistorySearch::needleOf(query);
  // Without a needle nothing can be ranked, so the whole history comes back newest first and no
  // vector is looked up.
  if (needle.empty()) {
    result.lexical.assign(entries.rbegin(), entries.rend());
    return result;
  }
  std::optional<Query> q;
  if (queryVector) q.emplace(Query{*queryVector, sumOfSquares(queryVector->data(), queryVector->size())});

  struct Lexical {
    std::size_t position;
    int tier;
    bool sameCwd;
    float cosine;
  };
  struct Related {
    std::size_t position;
    float cosine;
  };
  std::vector<Lexical> lexical;
  std::vector<Related> related;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HistoryEntry& e = entries[i];
    const int tier = HistorySearch::entryTier(e, needle);
    // Null without a query vector, without a lookup function or without a stored vector; the
    // similarity is then 0 and the entry can appear only by its letters.
    const EmbeddingVector* stored = q && vectorFor ? vectorFor(e) : nullptr;
    const float similarity = stored ? q->cosine(*stored) : 0.0f;
    if (tier > 0) {
      const bool same = currentDirectory && e.cwd && *currentDirectory == *e.cwd;
      lexical.push_back({i, tier, same, similarity});
    } else if (stored) {
      related.push_back({i, similarity});
    }
  }

  // Starting at 0 keeps negative cosines from lowering the floor. With ratio 0.8 and threshold
  // 0.15, a best of 0.6 cuts at 0.48, while a best of 0.1 cuts at 0.15 and leaves nothing.
  float best = 0;
  for (const auto& r : related) best = std::max(best, r.cosine);
  const float cutOff = std::max(best * relatedRatio, threshold);
  std::erase_if(related, [cutOff](const Related& r) { return !(r.cosine >= cutOff); });

  std::sort(lexical.begin(), lexical.end(), [](const Lexical& a, const Lexical& b) {
    if (a.tier != b.tier) return a.tier > b.tier;
    if (a.sameCwd != b.sameCwd) return a.sameCwd;
    if (a.cosine != b.cosine) return a.cosine > b.cosine;
    // Positions are unique, so no two entries tie and the unstable sort still gives one fixed
    // order, later entries first.
    return a.position > b.position;
  });
  std::sort(related.begin(), related.end(), [](const Related& a, const Related& b) {
    if (a.cosine != b.cosine) return a.cosine > b.cosine;
    return a.position > b.position;
  });

  result.lexical.reserve(lexical.size());
  for (const auto& c : lexical) result.lexical.push_back(entries[c.position]);
  // The sign is tested before the cast, since a negative cap would become a huge unsigned number.
  const std::size_t cap = relatedCap > 0 ? std::min(related.size(), static_cast<std::size_t>(relatedCap)) : 0;
  for (std::size_t k = 0; k < cap; ++k) result.related.push_back(entries[related[k].position]);
  return result;
}

}  // namespace korvex::SemanticHistoryRank
