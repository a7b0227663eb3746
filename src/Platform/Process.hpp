#pragma once
// A child process with its standard output on a pipe, tracked by pidfd so a
// reused pid is never signalled, and stopped (SIGTERM, a bounded wait,
// SIGKILL) and reaped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

namespace process {

// A pidfd for `pid`, or -1. A signal sent through it never reaches a process
// that reused the pid.
int pidfdOpen(pid_t pid);
bool pidfdSignal(int pidfd, int sig);

// Sends `sig` to every live process of session `sid`, each through a pidfd
// opened before its session is checked, so a pid reused meanwhile is never
// signalled. Answers how many it reached; signal 0 only counts them.
int signalSession(pid_t sid, int sig);

// Starts `executable` as the leader of a new process group with default
// signal handling, standard input from the null device, standard output on
// `stdoutFd` and standard error on `stderrFd` (-1: the null device).
std::optional<pid_t> spawnGroupLeader(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment, int stdoutFd, int stderrFd,
                                      const std::string& workingDirectory);

// Starts `executable` as the leader of a new session (so it has no
// controlling terminal and cannot read or stop on the user's), with default
// signal handling and SIGKILL as its parent-death signal. The death signal
// follows the calling thread: it must stay until the child is reaped.
// Standard input comes from `stdinFd` (-1: the null device), output and error
// as in `spawnGroupLeader`. Nothing when the program cannot be started.
std::optional<pid_t> spawnSessionLeader(const std::string& executable, const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment, int stdinFd, int stdoutFd,
                                        int stderrFd, const std::string& workingDirectory);

}  // namespace process

class ChildProcess {
 public:
  struct Options {
    std::string executable;                // a path, not looked up
    std::vector<std::string> arguments;    // after argv[0]
    std::vector<std::string> environment;  // "NAME=value", the whole environment
  };

  // Standard input and error go to the null device. Nothing when the
  // program cannot be started.
  static std::optional<ChildProcess> spawn(const Options& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  int stdoutFd() const { return stdout_; }
  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the child to end, at most `timeout`; true when it has ended.
  bool waitForExit(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL when it is still there after `grace`; reaps it.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(100));
  void closeStdout();

 private:
  ChildProcess(pid_t pid, int pidfd, int out) : pid_(pid), pidfd_(pidfd), stdout_(out) {}
  void reap();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int stdout_ = -1;
  bool reaped_ = false;
};

}  // namespace korvex
