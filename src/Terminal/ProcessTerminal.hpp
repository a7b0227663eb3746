#pragma once
// A terminal bound to a child process on a pty. What the child prints is
// parsed on a thread of the pane's own, as it arrives, while the main thread
// paints, takes input or sleeps (EngineGate says who holds the engine);
// what the terminal answers or encodes goes to the child through the pty's
// write queue.
//
// The main thread sees the stream as if it had parsed it itself: the
// engine's calls to its handlers (the title, the bell, the OSC strings its
// owner registered for) reach it in stream order, and the parser waits
// after each registered OSC string until the main thread has run its
// handler, so a handler finds the engine as that string left it; the main
// thread then parses the rest of that read itself, so that what the shell
// printed at once (a finish, the next prompt, its report of the line) is
// handled in one turn, as the reads were before. A parser far ahead of a
// main thread that has not come round stops, and with it the reader and then
// the child; the child's exit comes after its last byte was parsed and every
// handler ran.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Terminal/PtyProcess.hpp"
#include "Terminal/Terminal.hpp"

namespace korvex {

class ProcessTerminal : private Terminal::Relay {
 public:
  ProcessTerminal(MainQueue& main, int rows = 24, int cols = 80);
  ~ProcessTerminal() override;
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
  // Main thread: parses everything already read from the pty now, after the
  // handlers still due: a quit must not leave an exit status that arrived
  // unread.
  void drainBacklog();

  // The last bytes parsed (at most `kParsedTailBytes`), and what was read
  // and not yet parsed (a string whose handler has not run yet counts as
  // not parsed), oldest first: together they find marks that straddle the
  // two.
  static constexpr std::size_t kParsedTailBytes = 512;
  const std::string& parsedTail() const { return parsedTail_; }
  std::vector<std::string> unparsedChunks() const;
  // Every byte parsed, from the pty or `feed`.
  std::uint64_t parsedBytes() const { return parsedBytes_; }

  // Main thread, after each batch was parsed and its handlers ran.
  std::function<void()> onParsed;
  std::function<void(std::optional<int>)> onExit;

  // A slice: what the parser feeds between two looks at whether the main
  // thread waits for the engine.
  static constexpr std::size_t kSliceBytes = 4u << 10;
  // What the parser reads past a main thread that has not taken the last
  // batch before it waits for it.
  static constexpr std::size_t kFarAheadBytes = 8u << 20;

 private:
  struct Event {
    enum class Kind { title, bell, osc } kind;
    int code = 0;
    std::string payload;
  };
  // What the reader and the main thread use to wake the parser; shared, so
  // that a reader outliving the pane finds it alive. `owner` is the pane
  // while it lives, read and cleared under the engine gate.
  struct Wake {
    std::mutex mutex;
    std::condition_variable_any ready;
    bool signalled = false;
    void signal();
    ProcessTerminal* owner = nullptr;
    std::atomic<bool> gone{false};
  };
  // On the reader thread: a read that the parser would take alone (an echo,
  // a prompt) is parsed there and then, when the engines are free, which
  // saves the parser's wake-up; the rest waits for the parser.
  static void readerRead(const std::shared_ptr<Wake>& wake, std::size_t read);
  enum class Slice { more, idle, held };

  void titleChanged(const std::string& title) override;
  void bell() override;
  void oscString(int code, std::string_view payload) override;
  void reply(std::string_view bytes) override;

  void parseLoop(const std::stop_token& stop);
  Slice parseSlice(std::size_t turnBytes);
  void post(bool now);
  void deliver();
  void runEvents();
  void resumeParser();  // after the notice or a handler it waited for
  void keepTail(std::string_view bytes);
  void feedHere(std::string_view bytes);
  bool feedPendingHere();  // what the parser took and left, if any

  MainQueue& main_;
  Terminal terminal_;
  PtyProcess process_;
  std::shared_ptr<ProcessTerminal*> self_;
  std::shared_ptr<Wake> wake_;

  // Guarded by the engine gate.
  std::string parsedTail_;
  std::uint64_t parsedBytes_ = 0;
  std::string pending_;  // taken from the reader, not yet parsed from `pendingAt_`
  std::size_t pendingAt_ = 0;
  std::string held_;  // parsed up to a registered string whose handler waits
  bool holding_ = false;
  std::deque<Event> events_;
  bool posted_ = false;
  bool stalled_ = false;  // the parser waits for the main thread's notice
  std::size_t sincePost_ = 0;
  std::chrono::steady_clock::time_point lastPost_{};

  std::jthread parser_;  // last: it stops before the rest goes
};

}  // namespace korvex
