#include "Platform/CapturedRun.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "Platform/Process.hpp"

namespace korvex {

namespace {

std::mutex liveLock;
std::set<pid_t>& liveGroups() {
  static std::set<pid_t> groups;
  return groups;
}

void signalGroup(pid_t group, int sig) { ::kill(-group, sig); }

// Waits for the child's pidfd to become readable (it has ended).
bool waitEnded(int pidfd, std::chrono::milliseconds timeout) {
  if (pidfd < 0) return false;
  pollfd p{pidfd, POLLIN, 0};
  int rc;
  while ((rc = ::poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
  }
  return rc > 0;
}

}  // namespace

std::optional<CapturedRun::Result> CapturedRun::run(const Options& options, std::stop_token stop) {
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  if (options.captureStderr)
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argvStrings{options.executable};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv, envp;
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = options.environment;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc;
  {
    // Registered before the group can exist, so stopAll never misses it.
    std::lock_guard lock(liveLock);
    rc = ::posix_spawn(&pid, options.executable.c_str(), &actions, &attr, argv.data(), envp.data());
    if (rc == 0) liveGroups().insert(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return std::nullopt;
  }
  const int pidfd = process::pidfdOpen(pid);

  Result result;
  int fds[2] = {outPipe[0], errPipe[0]};
  bool open[2] = {true, true};
  const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
  bool stopping = false;
  char buffer[65536];
  while (open[0] || open[1]) {
    if (stop.stop_requested()) {
      result.cancelled = true;
      stopping = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      stopping = true;
      break;
    }
    pollfd p[2];
    nfds_t n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (open[i]) {
        p[n] = {fds[i], POLLIN, 0};
        which[n++] = i;
      }
    const int ready = ::poll(p, n, 100);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < n && ready > 0; ++k) {
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int i = which[k];
      const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        open[i] = false;
        continue;
      }
      const std::string_view bytes(buffer, static_cast<std::size_t>(got));
      if (i == 0 && options.onStdout) {
        if (!options.onStdout(bytes)) {
          stopping = true;
          open[0] = open[1] = false;
        }
        continue;
      }
      std::string& sink = i == 0 ? result.out : result.err;
      const std::size_t room = options.maxCapturedBytes - std::min(options.maxCapturedBytes, sink.size());
      if (bytes.size() > room) result.outputTruncated = true;
      sink.append(bytes.substr(0, room));
    }
  }
  ::close(fds[0]);
  ::close(fds[1]);
  if (stopping) {
    // The group id stays ours until the leader is reaped below.
    signalGroup(pid, SIGTERM);
    if (!waitEnded(pidfd, options.grace)) signalGroup(pid, SIGKILL);
  } else if (!waitEnded(pidfd, std::chrono::milliseconds(std::max<long long>(
                                   0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count())))) {
    // Both pipes closed but the leader lingers past the limit.
    result.timedOut = true;
    signalGroup(pid, SIGTERM);
    if (!waitEnded(pidfd, options.grace)) signalGroup(pid, SIGKILL);
  }
  int status = 0;
  {
    std::lock_guard lock(liveLock);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    liveGroups().erase(pid);
  }
  if (pidfd >= 0) ::close(pidfd);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void CapturedRun::stopAll() {
  std::lock_guard lock(liveLock);
  for (pid_t group : liveGroups()) signalGroup(group, SIGTERM);
}

}  // namespace korvex
