// The engine against the pty it reads: 100 MB of dense ASCII text, of
// coloured text and of mixed UTF-8 text through the stream layer, libvterm's
// state layer and our grid at 200 x 50, and the raw rate at which the pty
// delivers `cat` of the same bytes, in MiB/s. The engine must not be the
// bottleneck: the last benchmark reports engine rate / pty rate for each
// stream, measured in this run.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Platform/Concurrency.hpp"
#include "Terminal/EngineGate.hpp"
#include "Terminal/ProcessTerminal.hpp"
#include "Terminal/Terminal.hpp"
#include "support/Floods.hpp"
#include "support/RawPty.hpp"

namespace {

constexpr std::size_t kBytes = 100u << 20;
constexpr int kRows = 50;
constexpr int kCols = 200;

// Words in 256 colours and true colour with bold and underline, as a
// coloured `ls` or a compiler's diagnostics print them.
std::string colouredText() {
  std::string out;
  out.reserve(kBytes + 256);
  for (std::size_t i = 0; out.size() < kBytes; ++i) {
    int col = 0;
    while (col < kCols - 12) {
      const auto n = static_cast<int>(i * 31 + static_cast<std::size_t>(col)) % 256;
      if (n % 3 == 0)
        out += "\x1b[38;5;" + std::to_string(n) + "m";
      else if (n % 3 == 1)
        out += "\x1b[1;38;2;" + std::to_string(n) + ";" + std::to_string(255 - n) + ";128m";
      else
        out += "\x1b[4;3" + std::to_string(n % 8) + "m";
      out += "word";
      out += std::to_string(n);
      out += "\x1b[0m ";
      col += 5 + static_cast<int>(std::to_string(n).size());
    }
    out += "\r\n";
  }
  return out;
}

// Lines twenty rows long, as minified code or a log of JSON prints them:
// most of their text lands on rows the line wrapped onto.
constexpr int kLongLine = 20 * kCols;

const std::string& stream(int which) {
  static const std::string dense = korvex::bench::denseText(kBytes, kCols - 2, "\r\n");
  static const std::string coloured = colouredText();
  static const std::string mixed = korvex::bench::mixedUtf8Text(kBytes, kCols - 2, "\r\n");
  if (which == 3) {
    static const std::string longDense = korvex::bench::denseText(kBytes, kLongLine, "\r\n");
    return longDense;
  }
  if (which == 4) {
    static const std::string longMixed = korvex::bench::mixedUtf8Text(kBytes, kLongLine, "\r\n");
    return longMixed;
  }
  return which == 0 ? dense : which == 1 ? coloured : mixed;
}

constexpr double kMiB = 1024.0 * 1024.0;

const std::filesystem::path& streamFile(int which) {
  static std::map<int, std::filesystem::path> files;
  auto& path = files[which];
  if (path.empty()) {
    path = std::filesystem::temp_directory_path() /
           ("korvex-bench-" + std::to_string(::getpid()) + "-" + std::to_string(which));
    std::ofstream(path, std::ios::binary) << stream(which);
  }
  return path;
}

std::map<int, double> engineRate, ptyRate;

void BM_EngineThroughput(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& data = stream(which);
  double seconds = 0;
  for (auto _ : state) {
    korvex::Terminal terminal(kRows, kCols);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t off = 0; off < data.size(); off += 65536) terminal.feed(std::string_view(data).substr(off, 65536));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(terminal.grid().screenRowText(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  engineRate[which] = static_cast<double>(state.iterations() * data.size()) / seconds / kMiB;
  state.counters["MiB/s"] = engineRate[which];
}

// `cat` on a pty of the same size; the reader only reads.
void BM_PtyReadRateOfCat(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string path = streamFile(which).string();
  std::size_t total = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto read = korvex::bench::catThroughPty(path, kRows, kCols);
    total += read.bytes;
    seconds += read.seconds;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  ptyRate[which] = static_cast<double>(total) / seconds / kMiB;
  state.counters["MiB/s"] = ptyRate[which];
}

// The whole path: `cat` on the engine's own pty process, the reader and
// parser threads, and the main queue's notices.
void BM_EngineOnPtyEndToEnd(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string path = streamFile(which).string();
  double seconds = 0;
  for (auto _ : state) {
    korvex::DrainableMainQueue main;
    korvex::ProcessTerminal pt(main, kRows, kCols);
    bool exited = false;
    pt.onExit = [&](std::optional<int>) { exited = true; };
    const auto start = std::chrono::steady_clock::now();
    korvex::PtyProcess::Options o;
    o.executable = "/bin/cat";
    o.arguments = {path};
    pt.start(o);
    while (!exited) {
      if (main.drain() > 0) continue;
      const korvex::EngineGate::Opened parse;  // as an event loop that sleeps
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream(which).size()));
  state.counters["MiB/s"] = static_cast<double>(state.iterations() * stream(which).size()) / seconds / kMiB;
}

void BM_EngineOverPtyRatio(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(engineRate.size());
  static const char* const names[] = {"ascii_ratio", "coloured_ratio", "utf8_ratio"};
  for (int which : {0, 1, 2})
    if (ptyRate[which] > 0) state.counters[names[which]] = engineRate[which] / ptyRate[which];
  for (int which : {0, 1, 2}) std::filesystem::remove(streamFile(which));
}

}  // namespace

// 0: dense ASCII text, 1: coloured text, 2: mixed UTF-8 text; the engine
// alone also on 3: dense and 4: mixed UTF-8 text in long lines.
BENCHMARK(BM_EngineThroughput)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PtyReadRateOfCat)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineOnPtyEndToEnd)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineOverPtyRatio)->Iterations(1);
