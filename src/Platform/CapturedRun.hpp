#pragma once
// Runs a program to its end with both output streams captured, for the
// outside tools that reach a model or a credential. The child leads a session
// of its own, so it has no controlling terminal (a question on /dev/tty fails
// instead of reaching or stopping on the user's terminal), and its process
// group holds what it starts: stopping it (cancel, time limit, quit, crash)
// reaches that too, SIGTERM to the group, a bounded wait, then SIGKILL. The
// run ends when the program itself exits: whatever it left running is ended
// with its group and the pipes are drained for a bounded time, so a detached
// child holding the output open cannot hold the run. The child dies with us
// (its parent-death signal). Output is read as it comes, so no pipe can stall
// the child, and a stream past its cap stops the run.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct CapturedRun {
  struct Options {
    std::string executable;  // a path, not looked up
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // "NAME=value", the whole environment
    std::string workingDirectory;          // empty: ours
    std::chrono::milliseconds timeLimit{60'000};
    std::chrono::milliseconds grace{2'000};  // between SIGTERM and SIGKILL, and the drain after exit
    std::size_t maxCapturedBytes = 1 << 20;  // per stream
    bool captureStderr = true;
    // Written to the child's standard input, which is then closed; without
    // it standard input is the null device.
    std::optional<std::string> input;
    // When set, standard output goes here as it arrives instead of into
    // `Result::out` (the cap still counts it); answering false stops the run.
    std::function<bool(std::string_view)> onStdout;
  };
  struct Result {
    int exitStatus = -1;  // -1 when it ended by a signal
    bool timedOut = false;
    bool cancelled = false;
    bool outputTruncated = false;  // a stream went past its cap; the run was stopped there
    std::string out;
    std::string err;
  };

  // Nothing when the program cannot be started.
  static std::optional<Result> run(const Options& options, std::stop_token stop = {});

  // Every group still running is stopped: SIGTERM, up to `grace` for the
  // programs to end, then SIGKILL. Called once at quit.
  static void stopAll(std::chrono::milliseconds grace = std::chrono::milliseconds(2'000));

  // SIGKILL to every group still running. Async-signal-safe: the fatal-signal
  // handler calls it.
  static void killAllNow() noexcept;
};

}  // namespace korvex
