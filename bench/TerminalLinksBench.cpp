// OSC 8 links by the hundred thousand, as `ls --hyperlink=always` over a large
// tree prints them: 200,000 distinct links, eight to a line, at 200 x 50 with
// a scroll-back of 10,000 lines, so that the link table is full (80,000
// shown in the scroll-back against 65,535 ids) long before the end. The time
// a link must not grow with the number held: the second benchmark feeds
// only the last 20,000, after a full table, and reports their rate beside the
// whole run's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Terminal/Terminal.hpp"

namespace {

constexpr int kLinks = 200'000;
constexpr int kTail = 20'000;
constexpr int kPerLine = 8;

std::string linkLines(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) {
    const std::string name = "file-" + std::to_string(i);
    out += "\x1b]8;;file://host/srv/tree/" + name + "\x1b\\" + name + "\x1b]8;;\x1b\\  ";
    if ((i + 1) % kPerLine == 0) out += "\r\n";
  }
  return out;
}

void feedAll(korvex::Terminal& t, const std::string& data) {
  for (std::size_t off = 0; off < data.size(); off += 65536) t.feed(std::string_view(data).substr(off, 65536));
}

void BM_DistinctLinks(benchmark::State& state) {
  const std::string data = linkLines(0, kLinks);
  for (auto _ : state) {
    korvex::Terminal t(50, 200);
    feedAll(t, data);
    benchmark::DoNotOptimize(t.grid().linkCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLinks);
}

// Only the last links are timed, once the table is full.
void BM_DistinctLinksAfterAFullTable(benchmark::State& state) {
  const std::string head = linkLines(0, kLinks - kTail);
  const std::string tail = linkLines(kLinks - kTail, kLinks);
  for (auto _ : state) {
    state.PauseTiming();
    korvex::Terminal t(50, 200);
    feedAll(t, head);
    state.ResumeTiming();
    feedAll(t, tail);
    benchmark::DoNotOptimize(t.grid().linkCount());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTail);
}

}  // namespace

BENCHMARK(BM_DistinctLinks)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistinctLinksAfterAFullTable)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
