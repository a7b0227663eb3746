// The palette's rows for one keystroke over 100,000 history entries: the
// action filter, the ranked history cut to fifty rows and the row records,
// for a blank query (the newest fifty), a prefix typed by many entries, and
// one that only an action's title holds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "UI/Palette/CommandPaletteView.hpp"
#include "support/HistoryCorpus.hpp"

namespace {

using korvex::HistoryEntry;

std::vector<HistoryEntry> corpus() { return korvex::bench::historyCorpus(); }

void BM_PaletteRows(benchmark::State& state, const char* query) {
  const auto history = corpus();
  const auto actions = korvex::PaletteCatalog::actions();
  korvex::CommandPaletteView::Inputs in;
  in.actions = &actions;
  in.history = &history;
  in.query = query;
  in.currentDirectory = "/home/user/project3";
  for (auto _ : state) benchmark::DoNotOptimize(korvex::CommandPaletteView::deriveRows(in));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(history.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_PaletteRows, blank, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteRows, prefix_git, "git")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaletteRows, action_split, "split")->Unit(benchmark::kMillisecond);
