#pragma once
// Runs a program to its end with both output streams captured, for the
// outside tools that reach a model or a credential. The child leads a process
// group of its own, so stopping it (cancel, time limit, quit) reaches what it
// started too: SIGTERM to the group, a bounded wait, then SIGKILL. Output is
// read as it comes, so neither pipe can stall the child, and kept only up to
// a cap.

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
    std::chrono::milliseconds grace{2'000};  // between SIGTERM and SIGKILL
    std::size_t maxCapturedBytes = 1 << 20;  // per stream
    bool captureStderr = true;
    // When set, standard output goes here as it arrives instead of into
    // `Result::out`; answering false stops the run.
    std::function<bool(std::string_view)> onStdout;
  };
  struct Result {
    int exitStatus = -1;  // -1 when it ended by a signal
    bool timedOut = false;
    bool cancelled = false;
    bool outputTruncated = false;  // a stream went past its cap
    std::string out;
    std::string err;
  };

  // Nothing when the program cannot be started.
  static std::optional<Result> run(const Options& options, std::stop_token stop = {});

  // Every group still running is stopped; called once at quit.
  static void stopAll();
};

}  // namespace korvex
