/*
 * Checks the ranking that splits history into lexical matches and entries related by meaning. Most
 * cases feed it hand-made vectors with known cosines through a lookup function, so the expected
 * order follows from plain numbers. The cosine function is tested by itself against degenerate
 * input and a reference sum. The last test runs the full path: a store embeds the history through
 * a loopback server, a lookup is built over its snapshot, and the query's vector is ranked against
 * that.
 */
#include "Command/History/SemanticHistoryRank.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Command/History/OllamaEmbeddingVectorizer.hpp"
#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "Command/History/SemanticLookup.hpp"
#include "Command/History/SemanticVectorStore.hpp"
#include "support/EmbeddingServer.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
namespace Rank = SemanticHistoryRank;

// The fields are filled by position, so these helpers depend on the order of members in
// HistoryEntry. The second one marks the entry as translated and stores the request it came from.
HistoryEntry typed(std::string command, std::optional<std::string> cwd = std::nullopt) {
  return {std::move(command), false, std::nullopt, {}, std::move(cwd), {}};
}
HistoryEntry asked(std::string command, std::string request) {
  return {std::move(command), true, std::move(request), {}, {}, {}};
}

std::vector<std::string> commands(const std::vector<HistoryEntry>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(e.command);
  return out;
}

// A vector whose cosine with the unit vector e0 is `c`.
EmbeddingVector at(float c) { return {c, std::sqrt(1 - c * c), 0}; }

// Stored vectors by command.
struct Vectors {
  // A command missing here stands for an entry that has not been embedded.
  std::map<std::string, EmbeddingVector> byCommand;
  Rank::VectorLookup lookup() const {
    // The function captures this and hands out pointers into the map, so the Vectors object must
    // outlive the ranking call. A null pointer means that the entry has no vector.
    return [this](const HistoryEntry& e) -> const EmbeddingVector* {
      auto it = byCommand.find(e.command);
      return it == byCommand.end() ? nullptr : &it->second;
    };
  }
};

const std::optional<EmbeddingVector> e0 = EmbeddingVector{1, 0, 0};

TEST(SemanticHistoryRankTest, ABlankQueryListsEverythingNewestFirst) {
  const std::vector<HistoryEntry> history = {typed("a"), typed("b"), typed("c")};
  Vectors v{{{"a", at(0.9f)}}};
  // "a" has a similarity of 0.9, yet a blank query yields no related entries. The whole history
  // comes back as lexical, reversed from its oldest-first order.
  const auto result = Rank::rank(history, " \n ", e0, v.lookup(), std::nullopt);
  EXPECT_EQ(commands(result.lexical), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(result.related.empty());
}

TEST(SemanticHistoryRankTest, LexicalOrder) {
  const std::vector<HistoryEntry> history = {
      typed("git status"),               // tier 3
      typed("echo git stash", "/here"),  // tier 2, newer, here
      asked("ls -la", "git st"),         // tier 4 through its request
  };
  // The tier outweighs both directory and age: "echo git stash" is newer than "git status" and was
  // run in /here, but still comes last. No query vector is given, so an empty lookup is enough.
  EXPECT_EQ(commands(Rank::rank(history, "Git St", std::nullopt, {}, "/here").lexical),
            (std::vector<std::string>{"ls -la", "git status", "echo git stash"}));

  // Equal tier: the current directory, then meaning, then recency.
  const std::vector<HistoryEntry> same = {typed("make a", "/here"), typed("make b"), typed("make c"), typed("make d")};
  // "make d" gets no vector on purpose, to show where such an entry lands among equals.
  Vectors v{{{"make a", at(0.1f)}, {"make b", at(0.9f)}, {"make c", at(0.5f)}}};
  // "make a" leads through its directory despite the lowest similarity, 0.1. The rest follow by
  // 0.9, 0.5 and no vector at all.
  EXPECT_EQ(commands(Rank::rank(same, "make", e0, v.lookup(), "/here").lexical),
            (std::vector<std::string>{"make a", "make b", "make c", "make d"}));
  // The stored vectors are still offered, but without a query vector there is nothing to compare
  // them with, so after the directory recency decides: d, c, b.
  EXPECT_EQ(commands(Rank::rank(same, "make", std::nullopt, v.lookup(), "/here").lexical),
            (std::vector<std::string>{"make a", "make d", "make c", "make b"}));
}

TEST(SemanticHistoryRankTest, RelatedCutOffsAndCap) {
  struct Case {
    const char* name;
    std::vector<float> similarities;  // of entries r0, r1, ... oldest first
    int cap;
    std::vector<std::string> related;
  };
  // In the first case the best is 0.9, and 0.75 stays while 0.7 goes, so the cut-off moves with
  // the best match. With eight equal similarities the five newest fill the cap. A cap of zero or
  // below gives an empty list.
  const std::vector<Case> cases = {
      {"ratio of the best", {0.9f, 0.75f, 0.7f, 0.2f}, 5, {"r0", "r1"}},
      {"threshold floor", {0.16f, 0.1f}, 5, {"r0"}},
      {"equal: newest first, capped",
       {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
       5,
       {"r7", "r6", "r5", "r4", "r3"}},
      {"cap of 0", {0.9f}, 0, {}},
      {"cap below 0", {0.9f}, -3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This entry matches the query "zzz" as text, so it belongs in the lexical list and must not
    // turn up among the related ones.
    std::vector<HistoryEntry> history = {typed("zzz match")};
    Vectors v;
    for (std::size_t i = 0; i < c.similarities.size(); ++i) {
      history.push_back(typed("r" + std::to_string(i)));
      v.byCommand["r" + std::to_string(i)] = at(c.similarities[i]);
    }
    // Neither matches the text nor has a vector, so it must appear in neither list.
    history.push_back(typed("no vector"));
    const auto result = Rank::rank(history, "zzz", e0, v.lookup(), std::nullopt, Rank::defaultThreshold,
                                   Rank::defaultRelatedRatio, c.cap);
    EXPECT_EQ(commands(result.lexical), std::vector<std::string>{"zzz match"});
    EXPECT_EQ(commands(result.related), c.related);
  }
  // Without a query vector nothing is related.
  std::vector<HistoryEntry> history = {typed("r0")};
  Vectors v{{{"r0", at(0.99f)}}};
  EXPECT_TRUE(Rank::rank(history, "q", std::nullopt, v.lookup(), std::nullopt).related.empty());
}

TEST(SemanticHistoryRankTest, Cosine) {
  const EmbeddingVector v = {0.3f, -1.25f, 7.0f, 0.001f, 2, 2, 2, 2, 2, 9};
  EXPECT_NEAR(Rank::cosine(v, v), 1.0f, 1e-6f);
  // Vectors of different length, empty vectors, a zero vector and NaN input all give exactly 0
  // instead of an error or NaN. A NaN similarity could not be ordered, since every comparison with
  // it is false.
  EXPECT_EQ(Rank::cosine(v, {1, 2}), 0.0f);
  EXPECT_EQ(Rank::cosine({}, {}), 0.0f);
  EXPECT_EQ(Rank::cosine(v, EmbeddingVector(v.size(), 0.0f)), 0.0f);
  EXPECT_EQ(Rank::cosine({NAN, 1}, {1, 1}), 0.0f);
  EXPECT_NEAR(Rank::cosine({1, 0}, {0, 1}), 0.0f, 1e-7f);
  EXPECT_NEAR(Rank::cosine({1, 1}, {-1, -1}), -1.0f, 1e-6f);
  // The same as one running double sum, for a vector of the model's length.
  EmbeddingVector a(384), b(384);
  for (int i = 0; i < 384; ++i) {
    a[static_cast<std::size_t>(i)] = std::sin(static_cast<float>(i));
    b[static_cast<std::size_t>(i)] = std::cos(static_cast<float>(i) * 0.7f);
  }
  // The reference accumulates in double, so rounding over 384 terms stays small. The final
  // comparison allows a few units in the last place, which leaves the implementation free to add
  // the terms in another order.
  double dot = 0, sa = 0, sb = 0;
  for (std::size_t i = 0; i < 384; ++i) {
    dot += double(a[i]) * b[i];
    sa += double(a[i]) * a[i];
    sb += double(b[i]) * b[i];
  }
  EXPECT_FLOAT_EQ(Rank::cosine(a, b), static_cast<float>(dot / (std::sqrt(sa) * std::sqrt(sb))));
}

// The whole path against the loopback server's deterministic vectors: the
// history is embedded into the store, the query is embedded, and the ranking
// reads the store's snapshot.
TEST(SemanticHistoryRankTest, FindsWhatWasMeantThroughTheEmbeddingServer) {
  testing::EmbeddingServer server;
  auto transport = std::make_shared<OllamaHTTPEmbeddingTransport>(server.baseURL(), "all-minilm", 10s);
  SemanticVectorStore store(std::make_shared<OllamaEmbeddingVectorizer>(transport, 64, 30s), std::nullopt);
  const std::vector<HistoryEntry> history = {
      typed("ls"),     asked("du -sh * | sort -h", "which folders take up the most disk space"), typed("git status"),
      typed("ls -la"), asked("tar czf backup.tgz src", "make an archive of the source folder"),
  };
  // All five texts differ and none is blank, so five vectors are made. The two translated entries
  // are embedded by their request, not their command.
  ASSERT_EQ(store.backfill(history), 5);
  // Built over a snapshot of the store, so it has to come after the backfill, or there would be no
  // vectors to find.
  const SemanticLookup lookup(store.snapshot(), history);
  struct Case {
    std::string query;
    std::vector<std::string> lexical;
    // Empty means that the related list is not checked for this case.
    std::string firstRelated;
  };
  const std::vector<Case> cases = {
      {"show me how I freed disk space", {}, "du -sh * | sort -h"},
      {"find what fills my disk", {}, "du -sh * | sort -h"},
      {"git st", {"git status"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto vector = store.queryVector(c.query);
    ASSERT_TRUE(vector);
    // std::cref passes the lookup by reference instead of copying it, so it has to stay alive
    // during the call.
    const auto result = Rank::rank(history, c.query, vector, std::cref(lookup), std::nullopt);
    EXPECT_EQ(commands(result.lexical), c.lexical);
    if (c.firstRelated.empty()) continue;
    ASSERT_FALSE(result.related.empty());
    EXPECT_EQ(result.related.front().command, c.firstRelated);
    // A short command that shares no meaning with the question has to fall below the cut-offs.
    for (const auto& e : result.related) EXPECT_NE(e.command, "ls");
  }
}

}  // namespace
}  // namespace korvex
