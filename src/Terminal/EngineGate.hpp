#pragma once
// Who may touch the terminal engines (their grids, modes and parsers): the
// main thread, or one pane's parser thread for a slice of its bytes.
//
// The main thread holds them whenever it runs: its own code, every event
// and every piece of posted work. It lets them go only where it is known to
// be away from them: while its event loop sleeps, and inside an `Opened`
// scope (a paint drawing from its copy, a test that sleeps). A parser takes
// them between slices and gives them up as soon as the main thread asks, so
// main-thread code reads and changes an engine as it always has, and a
// flood is parsed while the main thread paints or sleeps.
//
// Everything an engine holds is guarded by this gate; what else the parsers
// and the main thread share says so where it is kept.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace korvex {

class EngineGate {
 public:
  // The one gate; first asked for on the main thread, which then holds it.
  static EngineGate& instance();

  // A parser's side. `enter` waits until the main thread lets go (false if
  // `stop` came first); `leave` ends the slice.
  bool enter(const std::stop_token& stop);
  // At once, or false.
  bool tryEnter();
  void leave();
  // The main thread waits for the gate: the parser should leave soon.
  bool mainWaiting() const { return mainWaiting_.load(std::memory_order_relaxed); }

  // The main thread's side; each does nothing when it is so already.
  void close();  // waits for a parser's slice to end
  void open();
  bool heldByMain() const { return mainHolds_; }

  // Main thread: the engines are the parsers' until the scope ends, and the
  // main thread's again after it.
  class Opened {
   public:
    Opened() { EngineGate::instance().open(); }
    ~Opened() { EngineGate::instance().close(); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
  };

  // Main thread, with an application object: the gate opens while the event
  // loop sleeps and closes for every event. Once per application object.
  static void followEventLoop();

 private:
  EngineGate() = default;

  enum class Owner { main, parser, none };
  std::mutex mutex_;
  std::condition_variable_any changed_;
  Owner owner_ = Owner::main;
  std::atomic<bool> mainWaiting_{false};
  bool mainHolds_ = true;  // main thread only
};

}  // namespace korvex
