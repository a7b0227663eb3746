#include "Platform/CapturedRun.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "Platform/Process.hpp"

namespace korvex {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The groups of the runs still going. Slots of atomics, not a container, so
// the fatal-signal handler can read them without a lock or an allocation.
// `liveLock` orders spawning and reaping against `stopAll`: a leader is
// reaped (and its id freed) only under it.
constexpr std::size_t maxLiveGroups = 256;
std::atomic<pid_t> gLiveGroups[maxLiveGroups];
std::mutex liveLock;

void registerGroup(pid_t group) {
  for (auto& slot : gLiveGroups) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) return;
  }
}
void unregisterGroup(pid_t group) {
  for (auto& slot : gLiveGroups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

void signalGroup(pid_t group, int sig) { ::kill(-group, sig); }

// True once the leader has ended; it stays unreaped (a zombie), so its id,
// and with it the group's, cannot be taken by another process. The pidfd
// answers even if another part of the program reaped it.
bool leaderEnded(pid_t pid, int pidfd) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) return true;
  }
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

int millisUntil(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 100));
}

// Waits for the leader to end, until `until` or a stop request.
bool waitLeader(pid_t pid, int pidfd, Clock::time_point until, std::stop_token* stop = nullptr) {
  for (;;) {
    if (leaderEnded(pid, pidfd)) return true;
    if (Clock::now() >= until || (stop && stop->stop_requested())) return false;
    pollfd p{pidfd, POLLIN, 0};
    if (pidfd >= 0)
      ::poll(&p, 1, millisUntil(until));
    else
      ::usleep(static_cast<useconds_t>(std::max(1, millisUntil(until))) * 1000);
  }
}

// The guard gives its program `grace`, then ends the rest itself; it is
// killed only if it has not ended a while after that.
constexpr milliseconds guardMargin{1'000};

void stopGroup(pid_t pid, int pidfd, milliseconds grace) {
  signalGroup(pid, SIGTERM);
  if (!waitLeader(pid, pidfd, Clock::now() + grace + guardMargin)) signalGroup(pid, SIGKILL);
}

// Output that stopped on a question waits this long after the program's
// output closed before the answer is taken as whole.
constexpr milliseconds outputSettle{250};

// The open line after the last line feed, at most this long; past it, not a
// question.
constexpr std::size_t maxPromptBytes = 160;

void keepOpenLine(std::string& open, std::string_view bytes) {
  if (const auto lf = bytes.find_last_of("\r\n"); lf != std::string_view::npos) {
    open.assign(bytes.substr(lf + 1));
  } else {
    open.append(bytes);
  }
  if (open.size() > maxPromptBytes) open.assign(maxPromptBytes + 1, ' ');  // too long to be a question
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool CapturedRun::looksLikeInputPrompt(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty() || line.size() > maxPromptBytes) return false;
  const char last = line.back();
  if (last != ':' && last != '?' && last != ']' && last != ')' && last != '>') return false;
  std::string lower(line);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::string_view asks[] = {
      "password", "passphrase",  "passcode",     "pin:",          "pin for", "token:",    "username", "user name",
      "login:",   "otp",         "code:",        "y/n",           "yes/no",  "[y/",       "(y/",      "continue?",
      "proceed?", "press enter", "press return", "press any key", "sure?",   "overwrite?"};
  for (std::string_view word : asks)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

std::optional<CapturedRun::Result> CapturedRun::run(const Options& options, std::stop_token stop) {
  int outPipe[2], errPipe[2], lifeline[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return std::nullopt;
  }
  // Held here for the run: its end, however this program ends, tells the
  // guard to end the tool's tree.
  if (::pipe2(lifeline, O_CLOEXEC) != 0) {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    return std::nullopt;
  }
  // Standard input is a socket, so a child that stops reading costs an
  // EPIPE error on our side, never a SIGPIPE.
  int input[2] = {-1, -1};
  if (options.input && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) == 0) {
    ::shutdown(input[1], SHUT_WR);
    ::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK);
  }
  std::optional<pid_t> spawned;
  {
    std::lock_guard lock(liveLock);
    spawned = process::spawnSessionLeader(options.executable, options.arguments, options.environment, input[1],
                                          outPipe[1], options.captureStderr ? errPipe[1] : -1, options.workingDirectory,
                                          lifeline[0], options.grace);
    if (spawned) registerGroup(*spawned);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ::close(lifeline[0]);
  closeFd(input[1]);
  if (!spawned) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::close(lifeline[1]);
    closeFd(input[0]);
    return std::nullopt;
  }
  if (input[0] >= 0) ::shutdown(input[0], SHUT_RD);
  const pid_t pid = *spawned;
  const int pidfd = process::pidfdOpen(pid);

  Result result;
  int fds[2] = {outPipe[0], errPipe[0]};
  std::size_t counted[2] = {0, 0};
  const std::string_view pendingInput = options.input ? std::string_view(*options.input) : std::string_view();
  std::size_t inputSent = 0;
  if (input[0] >= 0 && pendingInput.empty()) closeFd(input[0]);
  const auto deadline = Clock::now() + options.timeLimit;
  bool stopping = false;
  bool ended = false;  // the leader has exited; what is left is drained
  Clock::time_point drainUntil{};
  std::optional<Clock::time_point> outputClosedAt;
  bool askedWhole = false;
  std::string openLine[2];
  auto lastOutputAt = Clock::now();
  // A whole answer with the output closed, once the program had a moment to
  // exit by itself.
  const auto heldAfterAnswer = [&] {
    if (!options.wholeWhenOutputCloses || !options.wholeWhenOutputCloses(result.out)) return false;
    return result.heldAfterAnswer = true;
  };
  char buffer[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto now = Clock::now();
    if (!ended && fds[0] < 0 && !outputClosedAt) outputClosedAt = now;
    if (!ended && !askedWhole && outputClosedAt && now - *outputClosedAt >= outputSettle &&
        options.wholeWhenOutputCloses) {
      askedWhole = true;
      if (heldAfterAnswer()) {
        stopping = true;
        break;
      }
    }
    if (!ended && options.inputPromptQuiet.count() > 0 && now - lastOutputAt >= options.inputPromptQuiet) {
      for (const auto& line : openLine)
        if (looksLikeInputPrompt(line)) result.askedForInput = line;
      if (result.askedForInput) {
        stopping = true;
        break;
      }
    }
    if (!ended && stop.stop_requested()) {
      result.cancelled = stopping = true;
      break;
    }
    if (!ended && now >= deadline) {
      result.timedOut = stopping = true;
      break;
    }
    if (ended && now >= drainUntil) break;
    pollfd p[4];
    nfds_t n = 0;
    int which[4];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        p[n] = {fds[i], POLLIN, 0};
        which[n++] = i;
      }
    if (input[0] >= 0) {
      p[n] = {input[0], POLLOUT, 0};
      which[n++] = 2;
    }
    if (!ended && pidfd >= 0) {
      p[n] = {pidfd, POLLIN, 0};
      which[n++] = 3;
    }
    const int ready = ::poll(p, n, ended ? millisUntil(drainUntil) : 100);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < n && ready > 0 && !stopping; ++k) {
      if (!p[k].revents) continue;
      const int i = which[k];
      if (i == 3) continue;
      if (i == 2) {
        const ssize_t sent = ::send(input[0], pendingInput.data() + inputSent, pendingInput.size() - inputSent,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) inputSent += static_cast<std::size_t>(sent);
        // All of it, or a child that closed its end: either way it is done.
        if (inputSent == pendingInput.size() || (sent < 0 && errno != EAGAIN && errno != EINTR)) closeFd(input[0]);
        continue;
      }
      const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        closeFd(fds[i]);
        continue;
      }
      std::string_view bytes(buffer, static_cast<std::size_t>(got));
      lastOutputAt = Clock::now();
      keepOpenLine(openLine[i], bytes);
      const std::size_t room = options.maxCapturedBytes - std::min(options.maxCapturedBytes, counted[i]);
      counted[i] += bytes.size();
      if (bytes.size() > room) {
        result.outputTruncated = stopping = true;
        bytes = bytes.substr(0, room);
      }
      if (i == 0 && options.onStdout) {
        if (!bytes.empty() && !options.onStdout(bytes)) stopping = true;
        continue;
      }
      (i == 0 ? result.out : result.err).append(bytes);
    }
    if (stopping) break;
    if (!ended && leaderEnded(pid, pidfd)) {
      // The tool is done; what it left behind goes with its group, and the
      // output still in the pipes is read for a bounded time.
      ended = true;
      signalGroup(pid, SIGTERM);
      drainUntil = Clock::now() + options.grace;
    }
  }
  closeFd(fds[0]);
  closeFd(fds[1]);
  closeFd(input[0]);
  // A stop, or both pipes closed on a whole answer while the program
  // lingers: the group ends now.
  if (stopping ||
      (!ended && !askedWhole && options.wholeWhenOutputCloses &&
       !waitLeader(pid, pidfd, Clock::now() + outputSettle, &stop) && !stop.stop_requested() && heldAfterAnswer())) {
    stopGroup(pid, pidfd, options.grace);
  } else if (!ended && !waitLeader(pid, pidfd, deadline, &stop)) {
    // Both pipes closed but the leader lingers past the limit or a cancel.
    (stop.stop_requested() ? result.cancelled : result.timedOut) = true;
    stopGroup(pid, pidfd, options.grace);
  }
  int status = 0;
  {
    std::lock_guard lock(liveLock);
    // Leftovers of the group end with it; the leader is still unreaped here,
    // so the group id is still ours.
    signalGroup(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    unregisterGroup(pid);
  }
  ::close(lifeline[1]);
  if (pidfd >= 0) ::close(pidfd);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void CapturedRun::stopAll(std::chrono::milliseconds grace) {
  std::lock_guard lock(liveLock);
  for (auto& slot : gLiveGroups)
    if (const pid_t g = slot.load(); g > 0) signalGroup(g, SIGTERM);
  const auto until = Clock::now() + grace + guardMargin;
  for (auto& slot : gLiveGroups) {
    const pid_t g = slot.load();
    if (g > 0) waitLeader(g, -1, until);
  }
  for (auto& slot : gLiveGroups)
    if (const pid_t g = slot.load(); g > 0) signalGroup(g, SIGKILL);
}

void CapturedRun::killAllNow() noexcept {
  // SIGTERM, not SIGKILL: a guard that is killed cannot end its tool's tree.
  for (auto& slot : gLiveGroups)
    if (const pid_t g = slot.load(); g > 0) ::kill(-g, SIGTERM);
}

}  // namespace korvex
