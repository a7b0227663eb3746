// Ranking by meaning over 100,000 history entries with 384-value vectors, as
// the history search does it: the lexical tiers of every entry, and for each
// entry with a stored vector its similarity to the query. The first search on
// a snapshot builds its lookup (a key hashed per text); later searches reuse
// it. The split below shows what the keys, the similarity and the tiers cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Command/History/HistorySearch.hpp"
#include "Command/History/SemanticHistoryRank.hpp"
#include "Command/History/SemanticLookup.hpp"
#include "Command/History/SemanticVectorCodec.hpp"

namespace {

using korvex::EmbeddingVector;
using korvex::HistoryEntry;
using korvex::SemanticVectorMap;
namespace Codec = korvex::SemanticVectorCodec;
namespace Rank = korvex::SemanticHistoryRank;

constexpr int entries = 100'000;

EmbeddingVector randomUnit(std::mt19937& random) {
  std::normal_distribution<float> normal;
  EmbeddingVector v(384);
  double norm = 0;
  for (float& x : v) {
    x = normal(random);
    norm += double(x) * x;
  }
  for (float& x : v) x = static_cast<float>(x / std::sqrt(norm));
  return v;
}

struct Corpus {
  std::vector<HistoryEntry> history;
  korvex::SemanticVectorStore::Snapshot snapshot;
  std::vector<const EmbeddingVector*> vectors;
  EmbeddingVector query;

  Corpus() {
    static const char* const verbs[] = {
        "git status",        "git commit -am",      "make -j8",      "ls -la",      "cd ~/src/",
        "docker compose up", "kubectl get pods -n", "grep -rn TODO", "ssh deploy@", "cargo build --release",
        "python3 -m pytest", "vim notes/",          "rsync -av ./ "};
    std::mt19937 random(7);
    SemanticVectorMap map;
    history.reserve(entries);
    map.reserve(entries);
    for (int i = 0; i < entries; ++i) {
      HistoryEntry e;
      e.command = std::string(verbs[i % 13]) + " item" + std::to_string(i);
      e.cwd = "/home/user/project" + std::to_string(i % 17);
      map.emplace(Codec::key(*Codec::embedText(e)), randomUnit(random));
      history.push_back(std::move(e));
    }
    snapshot = std::make_shared<const SemanticVectorMap>(std::move(map));
    for (const auto& e : history) vectors.push_back(&snapshot->at(Codec::key(*Codec::embedText(e))));
    query = randomUnit(random);
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

// The first search on a snapshot: the lookup is built, then the ranking.
void BM_RankFirstSearch(benchmark::State& state, const char* query) {
  const auto& c = corpus();
  const std::optional<EmbeddingVector> q = c.query;
  for (auto _ : state) {
    const korvex::SemanticLookup lookup(c.snapshot, c.history);
    benchmark::DoNotOptimize(Rank::rank(c.history, query, q, std::cref(lookup), "/home/user/project3"));
  }
  state.SetItemsProcessed(state.iterations() * entries);
}

// Every later keystroke.
void BM_RankNextSearch(benchmark::State& state, const char* query) {
  const auto& c = corpus();
  const std::optional<EmbeddingVector> q = c.query;
  const korvex::SemanticLookup lookup(c.snapshot, c.history);
  for (auto _ : state)
    benchmark::DoNotOptimize(Rank::rank(c.history, query, q, std::cref(lookup), "/home/user/project3"));
  state.SetItemsProcessed(state.iterations() * entries);
}

void BM_CosineAlone(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    float best = -2;
    for (const auto* v : c.vectors) best = std::max(best, Rank::cosine(c.query, *v));
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * entries);
}

void BM_KeysAlone(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state)
    for (const auto& e : c.history) benchmark::DoNotOptimize(Codec::key(*Codec::embedText(e)));
  state.SetItemsProcessed(state.iterations() * entries);
}

void BM_TiersAlone(benchmark::State& state, const char* query) {
  const auto& c = corpus();
  const std::string needle = korvex::HistorySearch::needleOf(query);
  for (auto _ : state)
    for (const auto& e : c.history) benchmark::DoNotOptimize(korvex::HistorySearch::entryTier(e, needle));
  state.SetItemsProcessed(state.iterations() * entries);
}

}  // namespace

BENCHMARK_CAPTURE(BM_RankFirstSearch, meaning, "show me how I freed disk space")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RankNextSearch, meaning, "show me how I freed disk space")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RankNextSearch, prefix_git, "git")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CosineAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeysAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiersAlone, meaning, "show me how I freed disk space")->Unit(benchmark::kMillisecond);
