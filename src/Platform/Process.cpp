#include "Platform/Process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvex {

namespace process {

int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool pidfdSignal(int pidfd, int sig) { return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0; }

namespace {

// The session of a live process, from /proc/PID/stat; nothing for one that
// is gone or a zombie (a signal no longer reaches it).
std::optional<pid_t> liveSessionOf(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buffer[n] = '\0';
  // The name in parentheses may hold anything, parentheses too.
  const char* close = std::strrchr(buffer, ')');
  char state = 0;
  int ppid = 0, group = 0, session = 0;
  if (!close || std::sscanf(close + 1, " %c %d %d %d", &state, &ppid, &group, &session) != 4) return std::nullopt;
  if (state == 'Z' || state == 'X') return std::nullopt;
  return static_cast<pid_t>(session);
}

}  // namespace

int signalSession(pid_t sid, int sig) {
  if (sid <= 0) return 0;
  DIR* dir = ::opendir("/proc");
  if (!dir) return 0;
  std::vector<pid_t> members;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (liveSessionOf(static_cast<pid_t>(pid)) == sid) members.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  int reached = 0;
  for (pid_t pid : members) {
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) continue;
    // The pidfd holds the process it was opened on: if the pid was reused
    // before it, the check below sees the newcomer's session.
    if (liveSessionOf(pid) == sid && pidfdSignal(pidfd, sig)) ++reached;
    ::close(pidfd);
  }
  return reached;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace process

using process::pidfdOpen;
using process::pidfdSignal;

namespace process {

namespace {

// The argument and environment vectors of an exec, owning their strings.
struct ExecVectors {
  ExecVectors(const std::string& executable, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment)
      : strings{executable}, env(environment) {
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    for (auto& a : strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> strings, env;
  std::vector<char*> argv, envp;
};

}  // namespace

std::optional<pid_t> spawnGroupLeader(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment, int stdoutFd, int stderrFd,
                                      const std::string& workingDirectory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (stderrFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A child of its own process group, and default signal handling.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  ExecVectors vectors(executable, arguments, environment);
  auto& argv = vectors.argv;
  auto& envp = vectors.envp;

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  return pid;
}

namespace {

// The guard's side: everything below runs in a forked child of a threaded
// program, so it makes system calls only (no allocation, no locks).
volatile sig_atomic_t gGuardTerm = 0;
void guardOnTerm(int) { gGuardTerm = 1; }

void guardSleep(long millis) {
  timespec t{millis / 1000, (millis % 1000) * 1'000'000};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// SIGKILL to each child of this (single-threaded) process and to its group;
// answers how many it named. An orphan of the tool's tree is reparented
// here, as the subreaper, once its parent is gone, so repeated rounds reach
// a `setsid` grandchild as well.
int guardKillChildren() {
  char path[64] = "/proc/self/task/";
  std::size_t at = std::strlen(path);
  char digits[24];
  std::size_t n = 0;
  for (long v = ::syscall(SYS_gettid); v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  while (n > 0) path[at++] = digits[--n];
  const char tail[] = "/children";
  for (const char* c = tail; *c; ++c) path[at++] = *c;
  path[at] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[4096];
  int named = 0;
  long pid = 0;
  bool inNumber = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        pid = pid * 10 + (buffer[i] - '0');
        inNumber = true;
      } else if (inNumber) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ++named;
        pid = 0;
        inNumber = false;
      }
    }
  }
  if (inNumber) {
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ++named;
  }
  ::close(fd);
  return named;
}

// Ends whatever the tool left and reaps it, for a bounded time (a process
// we may not signal, say one that became another user's, cannot hold us).
void guardEndTree(pid_t tool, int& toolStatus, bool& toolReaped) {
  ::kill(-tool, SIGKILL);
  for (int round = 0; round < 400; ++round) {
    guardKillChildren();
    int status = 0;
    const pid_t got = ::waitpid(-1, &status, WNOHANG);
    if (got < 0 && errno == ECHILD) return;
    if (got == tool) {
      toolStatus = status;
      toolReaped = true;
    }
    if (got <= 0) guardSleep(5);
  }
}

[[noreturn]] void guardExitAs(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The guard: starts the tool as a child in a group of its own and stays
// until it exits, or until it is told to stop (SIGTERM) or Korvex is gone
// (the lifeline reads end of file, whatever way Korvex ended). Then every
// process of the tool's tree ends with it, and the guard exits as the tool
// did. `lifeline` is fd 3 and `report` fd 4 here, both close-on-exec.
[[noreturn]] void runGuard(char* const* argv, char* const* envp, long graceMillis) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct sigaction term {};
  term.sa_handler = guardOnTerm;
  ::sigaction(SIGTERM, &term, nullptr);
  ::sigaction(SIGHUP, &term, nullptr);
  const pid_t guard = ::getpid();
  const pid_t tool = ::_Fork();
  if (tool < 0) {
    const int error = errno;
    while (::write(4, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  if (tool == 0) {
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != guard) ::_exit(127);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &dfl, nullptr);
    ::sigaction(SIGHUP, &dfl, nullptr);
    ::execve(argv[0], argv, envp);
    const int error = errno;
    while (::write(4, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  ::setpgid(tool, tool);
  ::close(4);
  // The tool alone holds the streams, so their end is its end.
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd < 3; ++fd) {
    if (devNull >= 0)
      ::dup2(devNull, fd);
    else
      ::close(fd);
  }
  const int toolFd = static_cast<int>(::syscall(SYS_pidfd_open, tool, 0));
  int status = 0;
  bool reaped = false;
  for (;;) {
    const pid_t got = ::waitpid(tool, &status, WNOHANG);
    if (got == tool) {
      reaped = true;
      break;
    }
    if (gGuardTerm) break;
    pollfd p[2] = {{3, POLLIN, 0}, {toolFd, POLLIN, 0}};
    const int ready = ::poll(p, toolFd >= 0 ? 2 : 1, toolFd >= 0 ? 1000 : 20);
    if (ready > 0 && p[0].revents) break;  // Korvex is gone (nothing is ever written)
  }
  if (!reaped) {
    ::kill(-tool, SIGTERM);
    for (long waited = 0; waited < graceMillis; waited += 10) {
      if (::waitpid(tool, &status, WNOHANG) == tool) {
        reaped = true;
        break;
      }
      guardSleep(10);
    }
  }
  guardEndTree(tool, status, reaped);
  guardExitAs(reaped ? status : (SIGKILL & 0x7f));
}

}  // namespace

std::optional<pid_t> spawnSessionLeader(const std::string& executable, const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment, int stdinFd, int stdoutFd,
                                        int stderrFd, const std::string& workingDirectory, int lifelineFd,
                                        std::chrono::milliseconds grace) {
  // Everything the child needs is built before the fork: after it, only
  // async-signal-safe calls.
  ExecVectors vectors(executable, arguments, environment);
  auto& argv = vectors.argv;
  auto& envp = vectors.envp;
  const char* cwd = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
  const long graceMillis = static_cast<long>(grace.count());

  // The exec's failure comes back on a close-on-exec pipe; end of file means
  // the program is running.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    const auto fail = [&](int error) {
      while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
      }
      ::_exit(127);
    };
    ::setsid();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) fail(errno);
    if (::dup2(stdinFd >= 0 ? stdinFd : devNull, 0) < 0) fail(errno);
    if (::dup2(stdoutFd >= 0 ? stdoutFd : devNull, 1) < 0) fail(errno);
    if (::dup2(stderrFd >= 0 ? stderrFd : devNull, 2) < 0) fail(errno);
    if (cwd && ::chdir(cwd) != 0) fail(errno);
    // The lifeline on 3 and the report on 4; nothing else of ours stays
    // open, so no other run's lifeline is held here.
    const int life = ::fcntl(lifelineFd, F_DUPFD_CLOEXEC, 16);
    const int rep = ::fcntl(report[1], F_DUPFD_CLOEXEC, 16);
    if (life < 0 || rep < 0) fail(errno);
    if (::dup3(life, 3, O_CLOEXEC) < 0 || ::dup3(rep, 4, O_CLOEXEC) < 0) fail(errno);
    ::syscall(SYS_close_range, 5U, ~0U, 0U);
    runGuard(argv.data(), envp.data(), graceMillis);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  return pid;
}

}  // namespace process

std::optional<ChildProcess> ChildProcess::spawn(const Options& options) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  const auto pid = process::spawnGroupLeader(options.executable, options.arguments, options.environment, pipeFds[1], -1,
                                             "");
  ::close(pipeFds[1]);
  if (!pid) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }
  // Until we reap it, the pid cannot be reused, so this names our child.
  const int pidfd = pidfdOpen(*pid);
  return ChildProcess(*pid, pidfd, pipeFds[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), stdout_(other.stdout_), reaped_(other.reaped_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
  other.stdout_ = -1;
  other.reaped_ = true;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) stop();
  closeStdout();
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ChildProcess::closeStdout() {
  if (stdout_ >= 0) ::close(stdout_);
  stdout_ = -1;
}

void ChildProcess::reap() {
  if (reaped_ || pid_ <= 0) return;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

bool ChildProcess::running() {
  if (reaped_ || pid_ <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    return false;
  }
  return r == 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (!running()) return true;
  if (pidfd_ >= 0) {
    pollfd p{pidfd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
      if (r < 0 && errno == EINTR) continue;
      break;
    }
  } else {
    ::usleep(static_cast<useconds_t>(timeout.count()) * 1000);
  }
  return !running();
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  // Not reaped yet, so the pid still names our child even without a pidfd.
  if (pidfd_ >= 0)
    pidfdSignal(pidfd_, SIGTERM);
  else
    ::kill(pid_, SIGTERM);
  if (!waitForExit(grace)) {
    if (pidfd_ >= 0)
      pidfdSignal(pidfd_, SIGKILL);
    else
      ::kill(pid_, SIGKILL);
  }
  reap();
}

}  // namespace korvex
