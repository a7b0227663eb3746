#pragma once
// Runs a program to its end with both output streams captured, for the
// outside tools that reach a model or a credential. The program runs under a
// guard of its own session (see process::spawnSessionLeader), so it has no
// controlling terminal (a question on /dev/tty fails instead of reaching or
// stopping on the user's terminal), and every process it starts, `setsid`
// ones included, ends with the run: at its exit, on cancel, time limit or
// quit (SIGTERM, a bounded wait, then SIGKILL), and when Korvex itself is
// killed (the guard's lifeline ends). The pipes are drained for a bounded
// time after the exit, so a detached child holding the output open cannot
// hold the run. Output is read as it comes, so no pipe can stall the child,
// and a stream past its cap stops the run. A program that stops to ask for
// input, or one that has closed its output with a whole answer but does not
// exit, is stopped at once rather than waited for.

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
    // When set, asked once standard output has closed while the program
    // still runs (after a short settling time): true says what came is a
    // whole answer, and the program is ended there instead of waited for.
    std::function<bool(const std::string& out)> wholeWhenOutputCloses;
    // A line the program leaves open that reads as a question for the user
    // (a password, a passphrase, a yes or no), followed by this much
    // silence, stops the run: nothing will ever answer it. Zero: not watched.
    std::chrono::milliseconds inputPromptQuiet{0};
  };
  struct Result {
    int exitStatus = -1;  // -1 when it ended by a signal
    bool timedOut = false;
    bool cancelled = false;
    bool outputTruncated = false;              // a stream went past its cap; the run was stopped there
    bool heldAfterAnswer = false;              // ended after a whole answer, by wholeWhenOutputCloses
    std::optional<std::string> askedForInput;  // the question it stopped on
    std::string out;
    std::string err;
  };

  // Nothing when the program cannot be started.
  static std::optional<Result> run(const Options& options, std::stop_token stop = {});

  // Every group still running is stopped: SIGTERM, up to `grace` for the
  // programs to end, then SIGKILL. Called once at quit.
  static void stopAll(std::chrono::milliseconds grace = std::chrono::milliseconds(2'000));

  // Tells every guard still running to end its program's tree now.
  // Async-signal-safe: the fatal-signal handler calls it.
  static void killAllNow() noexcept;

  // Whether an unfinished line of output asks the user for something.
  static bool looksLikeInputPrompt(std::string_view line);
};

}  // namespace korvex
