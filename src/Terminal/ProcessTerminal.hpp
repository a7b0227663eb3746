#pragma once
// A terminal bound to a child process on a pty: what the child prints is
// taken from the reader's backlog on the main queue and parsed there, in
// batches (one notice however many reads it covers); what the terminal
// answers or encodes goes to the child through the pty's write queue.
//
// A flood must not starve input and painting: each turn of the event loop
// parses for a few milliseconds at most and leaves the rest for the next
// turn, and the reader's backlog is held to what the parser gets through in
// about as long, measured as it goes, so that an interrupt or a typed key's
// echo waits behind little more than one such slice. It also holds what
// arrives while the main thread is kept from the parser (a paint, other
// panes): with less room the child would wait for every frame, and a flood
// would go at the pace of the paints instead of the pty's.

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "Terminal/PtyProcess.hpp"
#include "Terminal/Terminal.hpp"

namespace korvex {

class ProcessTerminal {
 public:
  ProcessTerminal(MainQueue& main, int rows = 24, int cols = 80);
  ProcessTerminal(const ProcessTerminal&) = delete;
  ProcessTerminal& operator=(const ProcessTerminal&) = delete;

  Terminal& terminal() { return terminal_; }
  const Terminal& terminal() const { return terminal_; }
  PtyProcess& process() { return process_; }
  const PtyProcess& process() const { return process_; }

  // The pty gets the terminal's size.
  bool start(PtyProcess::Options options);
  void send(std::string_view bytes) { process_.write(bytes); }
  // Resizes the grid and tells the child (SIGWINCH through the pty).
  void resize(int rows, int cols, int pixelWidth = 0, int pixelHeight = 0);
  void terminate() { process_.terminate(); }
  // Feeds text as if the child had printed it; nothing reaches the pty.
  void feed(std::string_view text);
  // Parses everything already read from the pty now, without the per-turn
  // budget: a quit must not leave an exit status that arrived unread.
  void drainBacklog();

  // Each slice read from the pty, in order, on the main thread; the default
  // (when unset) parses it. A replacement must hand it to `terminal().feed`.
  std::function<void(std::string_view)> dataReceived;
  // After each batch was parsed.
  std::function<void()> onParsed;

  static constexpr std::chrono::milliseconds kParseBudget{3};
  // The backlog's limit, in parse time at the rate last measured, beyond the
  // longest time the parser was lately kept away while output waited (at
  // most `kLongestAway`).
  static constexpr std::chrono::milliseconds kBacklogTime{2};
  static constexpr std::chrono::milliseconds kLongestAway{50};
  std::function<void(std::optional<int>)> onExit;

 private:
  void drain();

  Terminal terminal_;
  PtyProcess process_;
  std::chrono::steady_clock::time_point lastDrainEnd_{};
  bool leftOver_ = false;  // the last drain left chunks for the next
  std::chrono::steady_clock::duration away_{};
};

}  // namespace korvex
