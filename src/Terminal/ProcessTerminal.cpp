#include "Terminal/ProcessTerminal.hpp"

#include <algorithm>

namespace korvex {

namespace {
// Small enough that a slow stream (dense escape sequences) overshoots the
// budget by little; the reader joins the pty's reads (about 4 KiB each)
// into chunks of at most this much.
constexpr std::size_t kSliceBytes = 16u << 10;
constexpr std::size_t kMinBacklog = 32u << 10;
// Timing below this much parsing says little about the rate; a backlog at
// its smallest limit still gives that much, so the limit can grow again.
constexpr std::size_t kRateSample = kMinBacklog / 2;
constexpr std::size_t kMaxBacklog = 1u << 20;
}  // namespace

ProcessTerminal::ProcessTerminal(MainQueue& main, int rows, int cols) : terminal_(rows, cols), process_(main) {
  terminal_.onOutput = [this](std::string_view bytes) { process_.write(bytes); };
  process_.onData = [this] { drain(); };
  process_.onExit = [this](std::optional<int> status) {
    if (onExit) onExit(status);
  };
}

bool ProcessTerminal::start(PtyProcess::Options options) {
  options.rows = terminal_.rows();
  options.cols = terminal_.cols();
  return process_.start(options);
}

void ProcessTerminal::drain() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // The time since the last drain counts as time away when output waited
  // through it: chunks were left, or the reader has stopped at the limit.
  // The longest lately, forgotten an eighth a drain.
  if (lastDrainEnd_ != Clock::time_point{}) {
    const bool waited = leftOver_ || process_.readerHeld();
    const Clock::duration away = waited ? std::min<Clock::duration>(start - lastDrainEnd_, kLongestAway)
                                        : Clock::duration{};
    away_ = std::max(away, away_ - away_ / 8);
  }
  leftOver_ = false;
  std::size_t bytes = 0;
  for (;;) {
    const auto chunks = process_.takeChunks(kSliceBytes);
    if (chunks.empty()) break;
    for (const auto& chunk : chunks) {
      if (dataReceived)
        dataReceived(chunk);
      else
        terminal_.feed(chunk);
      bytes += chunk.size();
    }
    if (Clock::now() - start >= kParseBudget) {
      process_.offerAgain();
      leftOver_ = true;
      break;
    }
  }
  lastDrainEnd_ = Clock::now();
  if (bytes == 0) return;
  const std::chrono::duration<double> elapsed = lastDrainEnd_ - start;
  if (bytes >= kRateSample && elapsed.count() > 0) {
    const double perSecond = static_cast<double>(bytes) / elapsed.count();
    const double limit = perSecond * std::chrono::duration<double>(kBacklogTime + away_).count();
    process_.setBacklogLimit(std::clamp(static_cast<std::size_t>(limit), kMinBacklog, kMaxBacklog));
  }
  if (onParsed) onParsed();
}

void ProcessTerminal::drainBacklog() {
  bool any = false;
  for (auto chunks = process_.takeChunks(kSliceBytes); !chunks.empty(); chunks = process_.takeChunks(kSliceBytes)) {
    for (const auto& chunk : chunks) {
      if (dataReceived)
        dataReceived(chunk);
      else
        terminal_.feed(chunk);
    }
    any = true;
  }
  if (any && onParsed) onParsed();
}

void ProcessTerminal::feed(std::string_view text) {
  terminal_.feed(text);
  if (onParsed) onParsed();
}

void ProcessTerminal::resize(int rows, int cols, int pixelWidth, int pixelHeight) {
  terminal_.resize(rows, cols);
  process_.resize(terminal_.rows(), terminal_.cols(), pixelWidth, pixelHeight);
}

}  // namespace korvex
