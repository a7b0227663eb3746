// The palette's ranked search and the browser's filter over 100,000 history
// entries (ten times the default cap), for a short query typed as a prefix,
// one that matches mostly as a subsequence, and one with a non-ASCII letter.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Command/History/HistorySearch.hpp"
#include "support/HistoryCorpus.hpp"

namespace {

using korvex::HistoryEntry;

std::vector<HistoryEntry> corpus() { return korvex::bench::historyCorpus(); }

void BM_RankHistory(benchmark::State& state, const char* query) {
  const auto entries = corpus();
  const std::optional<std::string> cwd = "/home/user/project3";
  for (auto _ : state) benchmark::DoNotOptimize(korvex::HistorySearch::rank(entries, query, cwd));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

void BM_FilterHistory(benchmark::State& state, const char* query) {
  const auto entries = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(korvex::HistorySearch::search(entries, query));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_RankHistory, prefix_git, "git")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RankHistory, subsequence_gsi, "gsi")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RankHistory, accented_cafe, "caf\u00e9")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterHistory, substring_item42, "item42")->Unit(benchmark::kMillisecond);
