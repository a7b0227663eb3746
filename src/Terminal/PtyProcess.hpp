#pragma once
// A child process on a pseudo-terminal. A reader thread reads the pty into a
// locked list of chunks (the backlog the parser has not taken yet) and tells
// the parser (a thread's wake, or the main queue once until that notice has
// run) that there is something to take: when the pty has nothing more for
// now, or a chunk is full, so that the parser starts on a flood's first
// bytes while the reader goes on reading the rest. The backlog is bounded: past its limit the reader stops reading, so
// a flood waits in the pty (whose own small buffer then blocks the writer) instead of piling up ahead of an interrupt
// or a typed key's echo. Writes go through a queue of their own so that a child that does not read never blocks the
// caller. The child is tracked by pidfd, so a reused pid is never signalled. Closing hangs up its process group; the
// reader waits a moment and then kills whatever of the pane's session is left, so the main thread never waits and no
// process the pane started outlives it.

#include <sys/types.h>

#include <atomic>
#include <chrono>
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

#include "Platform/Concurrency.hpp"

namespace korvex {

class PtyProcess {
 public:
  struct Options {
    std::string executable;              // a path; not looked up in PATH
    std::vector<std::string> arguments;  // after argv[0]
    // Each "NAME=value"; none inherits this process's environment.
    std::optional<std::vector<std::string>> environment;
    std::string workingDirectory;      // empty: the current one
    std::optional<std::string> argv0;  // default: the executable
    int rows = 24;
    int cols = 80;
  };

  // `main` gets the data and exit notices; it must outlive this object.
  explicit PtyProcess(MainQueue& main);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Starts the child; false (and `error()`) when no pty, descriptor or
  // thread could be made, with nothing left behind. A program that cannot be
  // run shows as an exit with status 127.
  bool start(const Options& options);
  const std::string& error() const { return error_; }

  bool running() const;
  pid_t pid() const;
  int fd() const;
  // The exit status once the child ended: its code, or 128 + the signal.
  std::optional<int> exitStatus() const;

  // Queued; written in order by the writer thread.
  void write(std::string_view bytes);
  void resize(int rows, int cols, int pixelWidth = 0, int pixelHeight = 0);
  // Hangs up the child's process group and the foreground job's (SIGHUP,
  // then SIGCONT so a stopped job hears it); whatever of the pane's session
  // is still there after `grace` is killed.
  void terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

  // Main queue: chunks were read (take them with `takeChunks`), and the
  // child ended (after its last output was offered).
  std::function<void()> onData;
  // Set before `start`: called instead of `onData`'s notice, on the reader
  // thread, for a parser thread that takes the chunks, with what was read
  // since the last call when the pty ran dry (SIZE_MAX while it keeps
  // delivering). `onData` still comes before `onExit` while chunks are left.
  void setReaderWake(std::function<void(std::size_t)> wake);
  std::function<void(std::optional<int>)> onExit;

  // The parser's side of the backlog: the oldest chunks read and not taken
  // yet, about `maxBytes` of them (at least one when there are any).
  std::vector<std::string> takeChunks(std::size_t maxBytes = SIZE_MAX);
  // Past this many unparsed bytes the reader stops reading until the parser
  // takes some; any thread.
  void setBacklogLimit(std::size_t bytes);
  // The reader stopped at the limit: what is left in the pty waits for the
  // parser, not for the reader.
  bool readerHeld() const;
  static constexpr std::size_t kDefaultBacklogLimit = 256u << 10;
  // The largest chunk that reads are joined into.
  static constexpr std::size_t kChunkBytes = 16u << 10;
  // A copy of the backlog, oldest first, under the reader's lock.
  std::vector<std::string> unparsedChunks() const;
  // Runs `work` on the reader thread after every read it started before;
  // at once on the caller's thread when the reader has stopped.
  void onReaderThread(std::function<void()> work);

 private:
  struct Shared;
  // Both hold only the shared state: the reader outlives this object.
  static void readLoop(std::stop_token stop, std::shared_ptr<Shared> shared);
  static void writeLoop(std::stop_token stop, std::shared_ptr<Shared> shared);
  bool fail(std::string what);

  std::shared_ptr<Shared> shared_;
  std::string error_;
  std::jthread reader_;
  std::jthread writer_;
};

}  // namespace korvex
