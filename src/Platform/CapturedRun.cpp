#include "Platform/CapturedRun.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
  std::optional<pid_t> spawned;
  {
    // Registered before the group can exist, so stopAll never misses it.
    std::lock_guard lock(liveLock);
    spawned = process::spawnGroupLeader(options.executable, options.arguments, options.environment, outPipe[1],
                                        options.captureStderr ? errPipe[1] : -1, options.workingDirectory);
    if (spawned) liveGroups().insert(*spawned);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (!spawned) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return std::nullopt;
  }
  const pid_t pid = *spawned;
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
