// A pane under floods, as its user feels it: a real shell session in a shown
// view (Qt's offscreen platform), the program's main queue, `cat` of a flood
// file on the pty. Measured: how long a typed key takes from its key event
// to the end of the paint that shows its echo, with the pane quiet and while
// it floods with text, UTF-8 or forged command marks; the longest gap between
// paints while it floods; and how long Ctrl+C takes to bring the prompt back
// in the middle of a 100 MB flood; and the main thread's cost of 10 MB of
// forged marks alone. Figures are milliseconds; the frame is 16 ms.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "App/System/QtMainQueue.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSession.hpp"
#include "support/EventLoop.hpp"
#include "support/OffscreenApp.hpp"
#include "support/PaintClock.hpp"

namespace {

using korvex::bench::Clock;
using korvex::bench::ms;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A home, a runtime folder and the flood files, removed at exit.
struct Scratch {
  fs::path root;
  Scratch() {
    root = fs::temp_directory_path() / ("korvex-responsiveness-" + std::to_string(::getpid()));
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};
Scratch& scratch() {
  static Scratch s;
  return s;
}

QApplication& app() {
  scratch();
  return korvex::bench::offscreenApp();
}

// Lines of a 100-column pane.
std::string asciiFlood(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 128);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    for (int c = 0; c < 98; ++c) out.push_back(static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(c)) % 26));
    out += "\n";
  }
  return out;
}

// Cyrillic, Greek, CJK (two columns), accents as combining marks, and ASCII.
std::string utf8Flood(std::size_t bytes) {
  static const char* const words[] = {"привет", "κόσμος", "漢字",  "テキスト", "e\xcc\x81t\xc3\xa9",
                                      "naïve",  "data",   "日本語"};
  std::string out;
  out.reserve(bytes + 256);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    int cols = 0;
    for (std::size_t w = i; cols < 80; ++w) {
      out += words[w % 8];
      out += ' ';
      cols += 8;
    }
    out += "\n";
  }
  return out;
}

// Marks a program can print without the session's nonce, in both
// terminators, with a line of text now and then.
std::string forgedMarks(std::size_t bytes) {
  const std::string wrong(32, 'f');
  std::string out;
  out.reserve(bytes + 256);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    out += "\x1b]133;D;0;" + wrong + ";" + std::to_string(i) + "\x07";
    out += "\x1b]133;C;" + wrong + ";1;050c5d1f\x1b\\";
    out += "\x1b]133;L;" + wrong + ";0\x07\x1b]133;D;1\x07\x1b]133;C\x1b\\";
    if (i % 8 == 0) out += "forged marks " + std::to_string(i) + "\n";
  }
  return out;
}

const fs::path& floodFile(const std::string& kind) {
  static std::map<std::string, fs::path> files;
  auto& path = files[kind];
  if (path.empty()) {
    path = scratch().root / (kind + ".txt");
    const std::string data = kind == "ascii"  ? asciiFlood(100u << 20)
                             : kind == "utf8" ? utf8Flood(20u << 20)
                                              : forgedMarks(10u << 20);
    std::ofstream(path, std::ios::binary) << data;
  }
  return path;
}

// One pane: bash with its integration, 100 x 37 cells.
class Pane {
 public:
  Pane() : main_(&app()) {
    korvex::TerminalConfiguration config;
    config.shell = "/bin/bash";
    session = std::make_unique<korvex::ShellSession>(main_, config, scratch().root.string());
    auto& view = session->terminalView();
    view.installEventFilter(&paints);
    view.resize(100 * view.cellSize().width(), 37 * view.cellSize().height());
    view.show();
    view.activateWindow();
    view.setFocus();
    session->terminal().terminal().onBell = [this] { bells.push_back(Clock::now()); };
    auto& pt = session->terminal();
    pt.onParsed = [this, painter = pt.onParsed] {
      parsed.push_back(Clock::now());
      if (painter) painter();
    };
    session->onCommandStart = [this](const std::optional<korvex::CommandMarkToken>&) { started = Clock::now(); };
    session->onCommandFinished = [this](std::int32_t, std::optional<std::int64_t>) { finished = Clock::now(); };
    session->startIfNeeded();
    ready = pumpUntil(
        [&] {
          return session->hasAuthenticatedIntegration() && session->promptReadiness() == korvex::PromptReadiness::ready;
        },
        15s);
    session->enterDirectTyping();  // keys go to the shell, not the input line
  }
  ~Pane() {
    typists_.clear();  // every key posted while the view is there
    session->shutdown();
    pumpUntil([] { return false; }, 100ms);
    session.reset();
  }

  bool pumpUntil(const std::function<bool()>& done, Clock::duration limit) {
    return korvex::bench::pumpUntil(done, limit);
  }

  // A key as the window system delivers it: posted from elsewhere, handled
  // when the main thread comes to it.
  Clock::time_point pressLater(int key, Qt::KeyboardModifiers mods, const QString& text, Clock::duration after) {
    const auto at = Clock::now() + after;
    QWidget* target = &session->terminalView();
    auto* event = new QKeyEvent(QEvent::KeyPress, key, mods, text);  // made here: it finds the keyboard
    typists_.emplace_back([=] {
      std::this_thread::sleep_until(at);
      QCoreApplication::postEvent(target, event);
    });
    return at;
  }

  // A command line; the marks heard from here on are its own.
  void run(const std::string& line) {
    started.reset();
    finished.reset();
    session->terminal().send(line + "\n");
  }

  std::optional<double> paintAfter(Clock::time_point t) const { return paints.paintAfter(t); }
  double longestPaintGap(Clock::time_point from, Clock::time_point to) const {
    return paints.longestPaintGap(from, to);
  }

  std::unique_ptr<korvex::ShellSession> session;
  korvex::bench::PaintClock paints;
  std::vector<Clock::time_point> bells;
  std::vector<Clock::time_point> parsed;  // each parse step's end
  std::optional<Clock::time_point> started, finished;
  bool ready = false;

 private:
  korvex::QtMainQueue main_;
  std::vector<std::jthread> typists_;
};

struct Figures {
  std::vector<double> values;
  void report(benchmark::State& state, const std::string& name) const {
    if (values.empty()) return;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    state.counters[name + "_mean_ms"] = sum / static_cast<double>(v.size());
    state.counters[name + "_p50_ms"] = v[v.size() / 2];
    state.counters[name + "_p95_ms"] = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    state.counters[name + "_max_ms"] = v.back();
    state.counters[name + "_n"] = static_cast<double>(v.size());
  }
};

// A new pane: from the session's making to the shell's first prompt, ready
// for a line (its integration heard) and painted.
void BM_LaunchToPrompt(benchmark::State& state) {
  Figures latency;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Pane pane;
    if (!pane.ready) {
      state.SkipWithError("the shell did not come up");
      return;
    }
    const auto ready = Clock::now();
    pane.pumpUntil([&] { return !pane.paints.ends.empty() && pane.paints.ends.back() >= ready; }, 2s);
    latency.values.push_back(ms(std::max(ready, pane.paints.ends.empty() ? ready : pane.paints.ends.back()) - t0));
  }
  latency.report(state, "launch_to_prompt");
}

// At the prompt: "x" then Backspace, each until the paint that shows it.
void BM_KeyToPaintQuiet(benchmark::State& state) {
  Figures latency;
  for (auto _ : state) {
    Pane pane;
    if (!pane.ready) {
      state.SkipWithError("the shell did not come up");
      return;
    }
    pane.pumpUntil([] { return false; }, 300ms);  // the prompt is drawn
    const int home = pane.session->terminal().terminal().cursor().col;
    for (int i = 0; i < 60; ++i) {
      const bool add = i % 2 == 0;
      pane.pumpUntil([] { return false; }, 30ms);
      const auto t0 = pane.pressLater(add ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier, add ? "x" : "", 2ms);
      const int want = add ? home + 1 : home;
      const bool shown = pane.pumpUntil(
          [&] {
            const auto& t = pane.session->terminal().terminal();
            return !pane.paints.ends.empty() && pane.paints.ends.back() > t0 && t.cursor().col == want;
          },
          2s);
      if (!shown) {
        state.SkipWithError("an echo never showed");
        return;
      }
      latency.values.push_back(ms(pane.paints.ends.back() - t0));
    }
  }
  latency.report(state, "key_to_paint");
}

// `cat` of a flood file (`times` over, for a flood that lasts); Ctrl+G every
// 25 ms or so, which the tty echoes as a bell behind the flood (echoctl
// off), until the flood ends. Also timed: the key event's way to the view,
// which shows whether the main thread keeps up with input.
void BM_KeyToPaintDuringFlood(benchmark::State& state, const std::string& kind, int times) {
  Figures latency, parseDelay, handled;
  for (auto _ : state) {
    const std::string path = floodFile(kind).string();
    Pane pane;
    if (!pane.ready) {
      state.SkipWithError("the shell did not come up");
      return;
    }
    std::string files;
    for (int i = 0; i < times; ++i) files += " " + path;
    pane.run("stty -echoctl; cat" + files);
    if (!pane.pumpUntil([&] { return pane.started.has_value(); }, 10s)) {
      state.SkipWithError("cat did not start");
      return;
    }
    const auto floodStart = *pane.started;
    pane.pumpUntil([&] { return pane.finished.has_value(); }, 50ms);  // stty has run
    pane.bells.clear();
    std::vector<Clock::time_point> keys;
    while (!pane.finished) {
      keys.push_back(pane.pressLater(Qt::Key_G, Qt::ControlModifier, QString(QChar(7)), 20ms));
      const std::size_t heard = pane.bells.size();
      // An echo that lands inside a mark's string ends the string, unseen.
      pane.pumpUntil([&] { return pane.finished.has_value() || pane.bells.size() > heard; }, 100ms);
      pane.pumpUntil([&] { return pane.finished.has_value(); }, 5ms);
      if (Clock::now() - floodStart > 120s) break;
    }
    if (!pane.finished) {
      state.SkipWithError("the flood did not end");
      return;
    }
    // Each key's echo is the first bell after it and before the next key
    // (one key at a time); keys echoed after the flood ended do not count.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto event = std::lower_bound(pane.paints.keys.begin(), pane.paints.keys.end(), keys[i]);
      if (event != pane.paints.keys.end() && *event < *pane.finished) handled.values.push_back(ms(*event - keys[i]));
      const auto bell = std::lower_bound(pane.bells.begin(), pane.bells.end(), keys[i]);
      if (bell == pane.bells.end() || *bell > *pane.finished || (i + 1 < keys.size() && *bell > keys[i + 1])) continue;
      if (auto p = pane.paintAfter(*bell)) {
        latency.values.push_back(ms(*bell - keys[i]) + *p);
        parseDelay.values.push_back(ms(*bell - keys[i]));
      }
    }
    const double seconds = ms(*pane.finished - floodStart) / 1000;
    state.counters["flood_MB/s"] = static_cast<double>(fs::file_size(path)) * times / seconds / 1e6;
    state.counters["flood_s"] = seconds;
    state.counters["longest_paint_gap_ms"] = pane.longestPaintGap(floodStart, *pane.finished);
    // How long parsed output waited for the paint that showed it, at worst.
    double wait = 0;
    for (auto t : pane.parsed)
      if (t > floodStart && t < *pane.finished)
        if (auto p = pane.paintAfter(t)) wait = std::max(wait, *p);
    state.counters["longest_parse_to_paint_ms"] = wait;
    Figures paint;
    for (std::size_t i = 0; i < pane.paints.starts.size(); ++i)
      if (pane.paints.starts[i] > floodStart && pane.paints.starts[i] < *pane.finished)
        paint.values.push_back(ms(pane.paints.ends[i] - pane.paints.starts[i]));
    paint.report(state, "paint");
  }
  handled.report(state, "key_to_view");
  latency.report(state, "key_to_paint");
  parseDelay.report(state, "key_to_echo_parsed");
}

// Ctrl+C a quarter of a second into `cat` of 100 MB: until the prompt's
// finish mark is handled, and until the paint after it.
void BM_InterruptDuringFlood(benchmark::State& state, const std::string& kind, int times) {
  Figures toPrompt, toPaint;
  for (auto _ : state) {
    const std::string path = floodFile(kind).string();
    std::string files;
    for (int i = 0; i < times; ++i) files += " " + path;
    for (int round = 0; round < 5; ++round) {
      Pane pane;
      if (!pane.ready) {
        state.SkipWithError("the shell did not come up");
        return;
      }
      pane.run("cat" + files);
      if (!pane.pumpUntil([&] { return pane.started.has_value(); }, 10s)) {
        state.SkipWithError("cat did not start");
        return;
      }
      const auto t0 = pane.pressLater(Qt::Key_C, Qt::ControlModifier, QString(QChar(3)), 250ms);
      if (!pane.pumpUntil([&] { return pane.finished.has_value(); }, 60s) || *pane.finished < t0) {
        state.SkipWithError("the flood ended before the interrupt");
        return;
      }
      pane.pumpUntil([] { return false; }, 100ms);
      toPrompt.values.push_back(ms(*pane.finished - t0));
      if (auto p = pane.paintAfter(*pane.finished)) toPaint.values.push_back(ms(*pane.finished - t0) + *p);
    }
  }
  toPrompt.report(state, "interrupt_to_prompt");
  toPaint.report(state, "interrupt_to_paint");
}

// The main thread's share of a forged-mark flood alone, with no pty in
// between: the marks fed to a pane's engine in one parse step (as a backlog
// parsed whole was), then every posted block handled.
void BM_ForgedMarksOnTheMainThread(benchmark::State& state) {
  app();
  const std::string marks = forgedMarks(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    korvex::DrainableMainQueue main;
    korvex::TerminalConfiguration config;
    config.shell = "/bin/bash";
    korvex::ShellSession session(main, config, std::nullopt);
    main.drain();
    session.terminalView().feed(marks);
    main.drain();
    benchmark::DoNotOptimize(session.lastExitCode());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * marks.size()));
}

}  // namespace

BENCHMARK(BM_ForgedMarksOnTheMainThread)->Arg(640 << 10)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LaunchToPrompt)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyToPaintQuiet)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_KeyToPaintDuringFlood, ascii_100MB, std::string("ascii"), 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_KeyToPaintDuringFlood, utf8_20MB_twice, std::string("utf8"), 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_KeyToPaintDuringFlood, forged_marks_10MB_ten_times, std::string("forged"), 10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_InterruptDuringFlood, ascii_100MB, std::string("ascii"), 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_InterruptDuringFlood, utf8_100MB, std::string("utf8"), 5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
