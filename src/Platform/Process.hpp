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

// This process's environment, "NAME=value" each.
std::vector<std::string> currentEnvironment();

// Starts `executable` as the leader of a new process group with default
// signal handling, standard input from the null device, standard output on
// `stdoutFd` and standard error on `stderrFd` (-1: the null device).
std::optional<pid_t> spawnGroupLeader(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment, int stdoutFd, int stderrFd,
                                      const std::string& workingDirectory);

// Starts `executable` under a guard that leads a new session (so neither
// has a controlling terminal and the program cannot read or stop on the
// user's). The program runs with default signal handling in a process group
// of its own; the guard, whose pid is answered, stays until it exits, then
// ends every process the program left (its group, and as their subreaper
// any that left it, `setsid` ones too) and exits as the program did: by the
// same exit code, or the same signal. SIGTERM to the guard stops the
// program (SIGTERM to its group, up to `grace`, then SIGKILL to all of it),
// and so does the end of `lifelineFd`'s other end, which the caller holds:
// however Korvex ends, even by SIGKILL, the program's tree ends with it.
// Standard input comes from `stdinFd` (-1: the null device), output and error
// as in `spawnGroupLeader`. Nothing when the program cannot be started.
std::optional<pid_t> spawnSessionLeader(const std::string& executable, const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment, int stdinFd, int stdoutFd,
                                        int stderrFd, const std::string& workingDirectory, int lifelineFd,
                                        std::chrono::milliseconds grace);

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
