// A new width on a full scroll-back: every line laid out again (a split or
// its close, a window resized, a font size changed). The buffer holds the
// given number of lines at 200 x 50, a third of them long enough to wrap;
// each iteration narrows it to 120 columns and widens it back. The time per
// held line must not grow with the scroll-back: `ns_per_line` is that time,
// the same at every size when the work is linear.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Terminal/Terminal.hpp"

namespace {

constexpr int kRows = 50;
constexpr int kCols = 200;

std::string output(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    std::string line = std::to_string(i) + " ";
    const int length = i % 3 == 0 ? 260 + i % 140 : 20 + i % 90;
    while (static_cast<int>(line.size()) < length) line += "word" + std::to_string(i % 97) + " ";
    out += line + "\r\n";
  }
  return out;
}

void BM_ResizeFullScrollBack(benchmark::State& state) {
  const int history = static_cast<int>(state.range(0));
  korvex::Terminal terminal(kRows, kCols, history);
  terminal.feed(output(history));
  const auto held = terminal.grid().primary().count();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    terminal.resize(kRows, 120);
    terminal.resize(kRows, kCols);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(terminal.grid().screenRowText(0));
  }
  state.counters["held_lines"] = held;
  state.counters["ns_per_line"] = seconds * 1e9 / static_cast<double>(state.iterations()) / 2 / held;
}

}  // namespace

BENCHMARK(BM_ResizeFullScrollBack)->Arg(2'500)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseRealTime();
