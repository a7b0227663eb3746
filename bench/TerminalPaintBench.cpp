// One frame of a flooded pane: a 200 x 50 view (Qt's offscreen platform)
// showing a screenful of each of the window benchmark's floods (80-column
// lines of dense ASCII, plain SGR colours, 256 colours, mixed UTF-8), every
// row damaged and painted at once, as the last frame of a scroll paints it.
// The paint runs on the main thread between parses: what it costs a frame
// the parse does not get.

#include <benchmark/benchmark.h>

#include <QWindow>

#include <chrono>
#include <string>

#include "Platform/Concurrency.hpp"
#include "Terminal/TerminalView.hpp"
#include "support/EventLoop.hpp"
#include "support/Floods.hpp"
#include "support/OffscreenApp.hpp"
#include "support/PaintClock.hpp"

namespace {

void BM_PaintFullFrame(benchmark::State& state) {
  korvex::bench::offscreenApp();
  korvex::DrainableMainQueue main;
  korvex::TerminalView view(main);
  view.resize(200 * view.cellSize().width(), 50 * view.cellSize().height());
  view.show();
  korvex::bench::pumpUntil([&] { return view.isVisible() && view.windowHandle() && view.windowHandle()->isExposed(); },
                           std::chrono::seconds(5));
  constexpr std::size_t kScreen = 16 << 10;  // more than 50 lines of each
  std::string text;
  switch (state.range(0)) {
    case 0: text = korvex::bench::denseText(kScreen, 80, "\r\n"); break;
    case 1: text = korvex::bench::plainSgrText(kScreen, 80, "\r\n"); break;
    case 2: text = korvex::bench::colour256Text(kScreen, 80, "\r\n"); break;
    default: text = korvex::bench::mixedUtf8Text(kScreen, 80, "\r\n"); break;
  }
  view.feed(text);
  view.flushFrame();
  korvex::bench::PaintClock clock;
  view.installEventFilter(&clock);
  for (auto _ : state) {
    view.terminal().grid().damageAll();
    view.flushFrame();
  }
  view.removeEventFilter(&clock);
  if (static_cast<benchmark::IterationCount>(clock.ends.size()) < state.iterations())
    state.SkipWithError("the view did not paint");
  state.counters["cols"] = view.terminal().cols();
  state.counters["rows"] = view.terminal().rows();
  static const char* const names[] = {"ascii", "sgr", "256", "utf8"};
  state.SetLabel(names[state.range(0)]);
}

}  // namespace

// 0: dense ASCII, 1: plain SGR, 2: 256 colours, 3: mixed UTF-8.
BENCHMARK(BM_PaintFullFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
