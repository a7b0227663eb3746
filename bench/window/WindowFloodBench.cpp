// A flood in the real window: Korvex's main window on the desktop's own
// platform (xcb; scripts/bench-window runs it under Xvfb with a window
// manager and a session bus of its own), its first pane's shell told to
// `cat` 20 MB of 256-colour text, timed from the command's start mark to the
// end of the paint after the last byte was parsed. Before and after it, the
// same `cat` on a bare pty of the pane's size, read as fast as possible and
// drawn nowhere: the ratio compares rates of the same moment on a shared
// machine. Also per round: the longest gap between two paints of the pane
// while it floods (the window must stay alive), the paints' count and cost,
// the engine's own rate on the same bytes, and how busy the main thread was
// (its processor time over the flood's). Targets: window / pty ≥ 0.9, gap
// ≤ 50 ms.
//
// Its own program: the window must be the real one on a real display, where
// `korvex-bench` runs Qt offscreen. Rounds are repetitions
// (--benchmark_repetitions); each prints its figures, then their mean,
// median, min and max. One flood before the first round warms the caches
// (the file's pages, the glyphs). The window keeps the size it opens with,
// or takes --window-size=WIDTHxHEIGHT.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QSize>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/AppState.hpp"
#include "App/QtMainQueue.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/PtyProcess.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/Terminal.hpp"
#include "UI/MainTerminalWindow.hpp"
#include "UI/QtApplicationWindows.hpp"
#include "UI/QtSafetyDialogs.hpp"
#include "support/EventLoop.hpp"
#include "support/PaintClock.hpp"
#include "support/RawPty.hpp"

namespace {

using korvex::bench::Clock;
using korvex::bench::ms;
using korvex::bench::pumpUntil;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t kFloodBytes = 20'000'000;

// The flood's last line, found in the bytes the parser was handed: the
// moment the last byte is parsed, whatever the shell prints after.
constexpr std::string_view kEndLine = "korvex-flood-end\n";

// Words in the 256 colours, foreground and now and then background, bold
// here and there, 80 columns a line: a coloured listing or a build log.
// Exactly `bytes` long, ending with `kEndLine`.
std::string colouredFlood(std::size_t bytes) {
  std::string out;
  out.reserve(bytes);
  std::string line;
  for (std::size_t i = 0;; ++i) {
    line.clear();
    int cols = 0;
    for (std::size_t w = 0; cols < 72; ++w) {
      const std::size_t n = (i * 37 + w * 11) % 256;
      line += "\x1b[";
      if (w % 5 == 0) line += "1;";
      line += "38;5;" + std::to_string(n);
      if (w % 7 == 3) line += ";48;5;" + std::to_string(255 - n);
      line += "m";
      const std::string word = "item" + std::to_string((i * 13 + w) % 10007);
      line += word;
      line += "\x1b[0m ";
      cols += static_cast<int>(word.size()) + 1;
    }
    line += '\n';
    if (out.size() + line.size() + kEndLine.size() > bytes) break;
    out += line;
  }
  if (const std::size_t left = bytes - kEndLine.size() - out.size(); left > 0) out += std::string(left - 1, '.') + '\n';
  out += kEndLine;
  return out;
}

// A home and XDG folders of the run's own, so that the window never reads
// or writes the user's; removed at exit.
struct Scratch {
  fs::path root;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "korvex-window-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    for (const char* sub : {"home", "run", "config", "data", "state", "cache"}) fs::create_directories(root / sub);
    ::chmod((root / "run").c_str(), 0700);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    std::ofstream(flood(), std::ios::binary) << colouredFlood(kFloodBytes);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path flood() const { return root / "flood.txt"; }
};

// The window's first pane, watched: its paints, the parse of the flood's
// last line, and its shell's command marks, each hook handing on to the
// application's own and given back to it at the end.
class WatchedPane {
 public:
  explicit WatchedPane(korvex::ShellSession& shell)
      : shell_(shell),
        appParsed_(shell.terminal().onParsed),
        appStart_(shell.onCommandStart),
        appFinished_(shell.onCommandFinished) {
    shell_.terminalView().installEventFilter(&paints);
    shell_.terminal().onParsed = [this] {
      const std::string_view end = kEndLine.substr(0, kEndLine.size() - 1);  // the pty ends it with "\r\n"
      if (started && !lastByteParsed && shell_.terminalView().parsedTail().find(end) != std::string::npos)
        lastByteParsed = Clock::now();
      if (appParsed_) appParsed_();  // the view's frame, which may paint now
    };
    shell_.onCommandStart = [this](const std::optional<korvex::CommandMarkToken>& token) {
      started = Clock::now();
      if (appStart_) appStart_(token);
    };
    shell_.onCommandFinished = [this](std::int32_t code, std::optional<std::int64_t> seq) {
      finished = Clock::now();
      if (appFinished_) appFinished_(code, seq);
    };
  }
  ~WatchedPane() {
    shell_.terminalView().removeEventFilter(&paints);
    shell_.terminal().onParsed = appParsed_;
    shell_.onCommandStart = appStart_;
    shell_.onCommandFinished = appFinished_;
  }
  WatchedPane(const WatchedPane&) = delete;
  WatchedPane& operator=(const WatchedPane&) = delete;

  int rows() const { return shell_.terminal().terminal().rows(); }
  int cols() const { return shell_.terminal().terminal().cols(); }

  void run(const std::string& line) {
    started.reset();
    finished.reset();
    lastByteParsed.reset();
    paints.clear();
    shell_.terminal().send(line + "\n");
  }

  korvex::bench::PaintClock paints;
  std::optional<Clock::time_point> started, finished, lastByteParsed;

 private:
  korvex::ShellSession& shell_;
  const std::function<void()> appParsed_;
  const std::function<void(const std::optional<korvex::CommandMarkToken>&)> appStart_;
  const std::function<void(std::int32_t, std::optional<std::int64_t>)> appFinished_;
};

WatchedPane* pane = nullptr;
const Scratch* scratch = nullptr;

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The engine alone on the bytes the pane parses (the pty's line discipline
// turns each newline into a return and a newline), fed in the reader's
// chunks: what the main thread must at least spend.
double engineTime(const std::string& file, int rows, int cols) {
  std::string data;
  data.reserve(file.size() + file.size() / 64);
  for (char c : file) {
    if (c == '\n') data += '\r';
    data += c;
  }
  korvex::Terminal terminal(rows, cols);
  const auto start = Clock::now();
  constexpr std::size_t chunk = korvex::PtyProcess::kChunkBytes;
  for (std::size_t off = 0; off < data.size(); off += chunk) terminal.feed(std::string_view(data).substr(off, chunk));
  return ms(Clock::now() - start) / 1000;
}

double mainThreadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_CatInWindowAgainstPty(benchmark::State& state) {
  const std::string path = scratch->flood().string();
  const double megabytes = static_cast<double>(fs::file_size(path)) / 1e6;
  std::string data;
  {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (auto _ : state) {
    const double engineSeconds = engineTime(data, pane->rows(), pane->cols());
    const auto before = korvex::bench::catThroughPty(path, pane->rows(), pane->cols());
    pumpUntil([] { return false; }, 200ms);  // the machine settles; the pane is quiet
    const double cpuBefore = mainThreadSeconds();
    pane->run("cat " + quoted(path));
    if (!pumpUntil([] { return pane->finished.has_value(); }, 120s) || !pane->started || !pane->lastByteParsed) {
      state.SkipWithError("the flood did not end");
      return;
    }
    const double busy = mainThreadSeconds() - cpuBefore;
    if (!pumpUntil([] { return pane->paints.paintEndAfter(*pane->lastByteParsed).has_value(); }, 5s)) {
      state.SkipWithError("the end of the flood was never painted");
      return;
    }
    const auto start = *pane->started;
    const auto drawn = *pane->paints.paintEndAfter(*pane->lastByteParsed);
    pumpUntil([] { return false; }, 200ms);
    const auto after = korvex::bench::catThroughPty(path, pane->rows(), pane->cols());
    const double seconds = ms(drawn - start) / 1000;
    state.SetIterationTime(seconds);
    // The pty's rate around the window's flood: the mean of the two.
    const double ptyRate = 2 * megabytes / (before.seconds + after.seconds);
    const double windowRate = megabytes / seconds;
    state.counters["pty_MB/s"] = ptyRate;
    state.counters["window_MB/s"] = windowRate;
    state.counters["window/pty"] = windowRate / ptyRate;
    // The same up to the parse of the last byte, before its paint.
    state.counters["parsed/pty"] = megabytes / (ms(*pane->lastByteParsed - start) / 1000) / ptyRate;
    state.counters["engine_MB/s"] = megabytes / engineSeconds;
    state.counters["main_busy"] = busy / ms(*pane->finished - start) * 1000;
    state.counters["end_to_prompt_ms"] = ms(*pane->finished - *pane->lastByteParsed);
    state.counters["longest_paint_gap_ms"] = pane->paints.longestPaintGap(start, drawn);
    std::vector<double> costs;
    for (std::size_t i = 0; i < pane->paints.starts.size(); ++i)
      if (pane->paints.starts[i] >= start && pane->paints.ends[i] <= drawn)
        costs.push_back(ms(pane->paints.ends[i] - pane->paints.starts[i]));
    double sum = 0;
    for (double c : costs) sum += c;
    state.counters["paints"] = static_cast<double>(costs.size());
    state.counters["paint_mean_ms"] = costs.empty() ? 0 : sum / static_cast<double>(costs.size());
    state.counters["paint_max_ms"] = costs.empty() ? 0 : *std::max_element(costs.begin(), costs.end());
    state.counters["pane_cols"] = pane->cols();
    state.counters["pane_rows"] = pane->rows();
  }
}

BENCHMARK(BM_CatInWindowAgainstPty)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace

int main(int argc, char* argv[]) {
  std::optional<QSize> windowSize;
  for (int i = 1; i < argc; ++i) {
    int w = 0, h = 0;
    if (std::sscanf(argv[i], "--window-size=%dx%d", &w, &h) != 2) continue;
    windowSize = QSize(w, h);
    std::copy(argv + i + 1, argv + argc + 1, argv + i);
    --argc;
    break;
  }
  // Twelve rounds unless told otherwise: on a shared machine one round's
  // ratio swings by a tenth either way, their median far less.
  std::vector<char*> args(argv, argv + argc);
  std::string rounds = "--benchmark_repetitions=12";
  if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::string_view(a).starts_with("--benchmark_repetitions"); }))
    args.push_back(rounds.data());
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "korvex-window-bench: no DISPLAY; scripts/bench-window runs it under Xvfb\n");
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  const Scratch files;
  scratch = &files;

  QApplication app(argc, argv);
  korvex::QtMainQueue main(&app);
  korvex::QtApplicationWindows windows;
  korvex::MainTerminalWindow window;
  windows.setMainWindow(&window);
  korvex::QtSafetyDialogs safetyDialogs(&window, main);
  korvex::AppState state(korvex::AppState::Environment::live(main, &window, &windows, &safetyDialogs));
  window.follow(state);
  if (windowSize) window.resize(*windowSize);
  window.show();
  if (state.sessions().empty()) state.newSession();

  korvex::Session* session = nullptr;
  const bool ready = pumpUntil(
      [&] {
        session = state.focusedSession();
        if (!session) return false;
        korvex::ShellSession& shell = session->shell();
        return shell.hasAuthenticatedIntegration() && shell.promptReadiness() == korvex::PromptReadiness::ready &&
               shell.terminalView().isVisible();
      },
      30s);
  int code = 0;
  if (!ready) {
    std::fprintf(stderr, "korvex-window-bench: the window's shell did not come up\n");
    code = 1;
  } else {
    WatchedPane watched(session->shell());
    pane = &watched;
    pumpUntil([] { return false; }, 500ms);  // the first prompt is drawn
    watched.run("cat " + quoted(files.flood().string()));
    pumpUntil([] { return pane->finished.has_value(); }, 120s);
    benchmark::RunSpecifiedBenchmarks();
    pane = nullptr;
  }
  benchmark::Shutdown();
  state.terminate();
  return code;
}
