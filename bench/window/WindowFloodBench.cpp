// A flood in the real window: Korvex's main window on the desktop's own
// platform (xcb; scripts/bench-window runs it under Xvfb with a window
// manager and a session bus of its own), its first pane's shell told to
// `cat` 20 MB of text, timed from the command's start mark to the end of the
// paint after the last byte was parsed. Seven floods, side by side: dense
// ASCII, words in the plain SGR colours, words in the 256 colours, mixed
// UTF-8 (accented Latin, Greek, Cyrillic, CJK, emoji, combining marks), the
// numbers one to a line that `seq` prints (a scroll every few bytes), dense
// lines fifty rows long, and `seq`'s lines in a scrolling region of the
// alternate screen.
// Before and after each, the same `cat` on a bare pty of the pane's size,
// read as fast as possible and drawn nowhere: the ratio compares rates of
// the same moment on a shared machine. Also per round: the longest gap
// between two paints of the pane while it floods (the window must stay
// alive), the paints' count and cost, the engine's own rate on the same
// bytes, and how busy the main thread was (its processor time over the
// flood's). Targets: window / pty ≥ 0.9 for every flood, gap ≤ 50 ms.
//
// Its own program: the window must be the real one on a real display, where
// `korvex-bench` runs Qt offscreen. Rounds are repetitions
// (--benchmark_repetitions; --benchmark_enable_random_interleaving=true
// mixes the floods' rounds); each prints its figures, then their mean,
// median, min and max. One flood of each kind before the first round warms
// the caches (the files' pages, the glyphs). The window keeps the size it
// opens with, or takes --window-size=WIDTHxHEIGHT, or is sized so that its
// pane has --pane-size=COLSxROWS cells.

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
#include "App/System/QtMainQueue.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/PtyProcess.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/Terminal.hpp"
#include "UI/Alerts/QtSafetyDialogs.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
#include "UI/Window/QtApplicationWindows.hpp"
#include "support/EventLoop.hpp"
#include "support/Floods.hpp"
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

enum class Flood { ascii, sgr, colour256, utf8, lines, longLines, region };
constexpr Flood kFloods[] = {Flood::ascii, Flood::sgr,       Flood::colour256, Flood::utf8,
                             Flood::lines, Flood::longLines, Flood::region};

const char* nameOf(Flood flood) {
  switch (flood) {
    case Flood::ascii: return "ascii";
    case Flood::sgr: return "sgr";
    case Flood::colour256: return "256";
    case Flood::utf8: return "utf8";
    case Flood::lines: return "lines";
    case Flood::longLines: return "long-lines";
    case Flood::region: return "region";
  }
  return "";
}

// 80 columns a line, as a listing or a log prints them, unless the flood
// is of other lines; exactly `bytes` long, ending with `kEndLine`.
std::string floodText(Flood flood, std::size_t bytes) {
  constexpr int kCols = 80;
  std::string out;
  switch (flood) {
    case Flood::ascii: out = korvex::bench::denseText(bytes, kCols, "\n"); break;
    case Flood::sgr: out = korvex::bench::plainSgrText(bytes, kCols, "\n"); break;
    case Flood::colour256: out = korvex::bench::colour256Text(bytes, kCols, "\n"); break;
    case Flood::utf8: out = korvex::bench::mixedUtf8Text(bytes, kCols, "\n"); break;
    case Flood::lines:
      // What `seq` prints: a short line, so a scroll, every few bytes.
      for (std::size_t k = 1; out.size() < bytes; ++k) out += std::to_string(k) + '\n';
      break;
    case Flood::longLines: out = korvex::bench::denseText(bytes, 50 * kCols, "\n"); break;
    case Flood::region:
      // A full-screen program's log pane: the alternate screen, a scrolling
      // region under a header, `seq`'s lines scrolling it; both undone at
      // the end, before the last line.
      out = "\x1b[?1049h\x1b[H\x1b[2Jheader\x1b[3;20r\x1b[3;1H";
      for (std::size_t k = 1; out.size() < bytes; ++k) out += std::to_string(k) + '\n';
      break;
  }
  const std::string_view leave = flood == Flood::region ? "\x1b[r\x1b[?1049l" : "";
  out.resize(out.rfind('\n', bytes - kEndLine.size() - leave.size() - 1) + 1);
  out += leave;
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
    for (Flood kind : kFloods) std::ofstream(flood(kind), std::ios::binary) << floodText(kind, kFloodBytes);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path flood(Flood kind) const { return root / (std::string("flood-") + nameOf(kind) + ".txt"); }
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
std::function<bool()> keepPaneSize = [] { return true; };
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

// Grows or shrinks the window by the cells the pane lacks or has too many.
bool sizePane(QWidget& window, WatchedPane& pane, korvex::ShellSession& shell, QSize cells) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (pane.cols() == cells.width() && pane.rows() == cells.height()) return true;
    const QSize cell = shell.terminalView().cellSize();
    window.resize(window.size() +
                  QSize((cells.width() - pane.cols()) * cell.width(), (cells.height() - pane.rows()) * cell.height()));
    pumpUntil([&] { return pane.cols() == cells.width() && pane.rows() == cells.height(); }, 3s);
  }
  return pane.cols() == cells.width() && pane.rows() == cells.height();
}


void BM_CatInWindowAgainstPty(benchmark::State& state, Flood kind) {
  const std::string path = scratch->flood(kind).string();
  const double megabytes = static_cast<double>(fs::file_size(path)) / 1e6;
  std::string data;
  {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (auto _ : state) {
    // Whatever showed or hid beside the pane since the last round.
    if (!keepPaneSize()) {
      state.SkipWithError("the pane does not take the size asked for (is the screen large enough?)");
      return;
    }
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

void registerFloods() {
  for (Flood kind : kFloods)
    benchmark::RegisterBenchmark((std::string("BM_CatInWindowAgainstPty/") + nameOf(kind)).c_str(),
                                 BM_CatInWindowAgainstPty, kind)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

}  // namespace

int main(int argc, char* argv[]) {
  std::optional<QSize> windowSize, paneSize;
  for (int i = 1; i < argc;) {
    int w = 0, h = 0;
    if (std::sscanf(argv[i], "--window-size=%dx%d", &w, &h) == 2)
      windowSize = QSize(w, h);
    else if (std::sscanf(argv[i], "--pane-size=%dx%d", &w, &h) == 2)
      paneSize = QSize(w, h);
    else {
      ++i;
      continue;
    }
    std::copy(argv + i + 1, argv + argc + 1, argv + i);
    --argc;
  }
  // Twelve rounds unless told otherwise: on a shared machine one round's
  // ratio swings by a tenth either way, their median far less.
  std::vector<char*> args(argv, argv + argc);
  std::string rounds = "--benchmark_repetitions=12";
  if (std::none_of(args.begin(), args.end(),
                   [](const char* a) { return std::string_view(a).starts_with("--benchmark_repetitions"); }))
    args.push_back(rounds.data());
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  registerFloods();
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
    if (paneSize) keepPaneSize = [&] { return sizePane(window, watched, session->shell(), *paneSize); };
    for (Flood kind : kFloods) {
      watched.run("cat " + quoted(files.flood(kind).string()));
      pumpUntil([] { return pane->finished.has_value(); }, 120s);
    }
    benchmark::RunSpecifiedBenchmarks();
    pane = nullptr;
  }
  benchmark::Shutdown();
  state.terminate();
  return code;
}
