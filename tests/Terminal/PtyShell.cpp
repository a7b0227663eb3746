/*
 * Runs a program on a pseudo-terminal and lets a test type into it and wait for what it prints.
 * One reader thread appends each chunk to output_ and feeds it byte by byte to scan(), which
 * collects finished OSC strings in oscs_. mutex_ guards both, and changed_ is signalled after each
 * chunk so that waiting methods test their condition again. Queries cover the whole session since
 * launch, not just what followed the last send().
 */
#include "Terminal/PtyShell.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace korvex::testing {

PtyShell::PtyShell(const ShellLaunchPlan& plan, const std::string& directory, int columns, int rows) {
  std::vector<std::string> argvStrings{plan.executable};
  argvStrings.insert(argvStrings.end(), plan.arguments.begin(), plan.arguments.end());
  std::vector<char*> argv, envp;
  // argv and envp point into these strings, so neither string vector may change once its pointers
  // are taken. Both are finished before the fork, which leaves the child only chdir, execve and
  // _exit to call.
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = plan.environment;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(126);
    ::execve(plan.executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  reader_ = std::thread([this] { readLoop(); });
}

PtyShell::~PtyShell() {
  if (pid_ > 0) {
    // The shell leads its own session: its whole process group goes.
    ::kill(-pid_, SIGHUP);
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // A background process may still hold the terminal open, so the reader may see no hangup; stop_
  // then ends it after at most one 200 ms poll. The descriptor is closed last because the reader
  // uses it until the join.
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
}

void PtyShell::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyShell::readLoop() {
  char buf[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, 200);
    if (r < 0 && errno == EINTR) continue;
    if (stop_) break;
    if (r == 0) continue;
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    // Once no process holds the child's side, Linux fails the read with EIO instead of returning
    // 0, so both count as the end.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(mutex_);
      eof_ = true;
      changed_.notify_all();
      break;
    }
    std::lock_guard lock(mutex_);
    output_.append(buf, static_cast<std::size_t>(n));
    for (ssize_t i = 0; i < n; ++i) scan(buf[i]);
    changed_.notify_all();
  }
}

void PtyShell::scan(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  switch (state_) {
    case 0:
      if (b == 0x1B) state_ = 1;
      break;
    case 1:
      if (b == ']') {
        current_.clear();
        state_ = 2;
      } else if (b != 0x1B) {
        state_ = 0;
      }
      break;
    default:
      if (b == 0x07 || b == 0x1B) {
        oscs_.push_back(current_);
        state_ = b == 0x1B ? 1 : 0;
      } else if (b == 0x18) {
        state_ = 0;
      } else if (b >= 0x20) {
        current_.push_back(byte);
      }
  }
}

std::vector<std::string> PtyShell::oscs() const {
  std::lock_guard lock(mutex_);
  return oscs_;
}

std::vector<std::string> PtyShell::marks() const {
  std::vector<std::string> out;
  for (const auto& o : oscs())
    if (o.rfind("133;", 0) == 0) out.push_back(o.substr(4));
  return out;
}

std::string PtyShell::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

// `done` runs with mutex_ held, so it must not call oscs(), marks() or output(), which lock it
// again.
bool PtyShell::waitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    std::vector<std::string> marks;
    for (const auto& o : oscs_)
      if (o.rfind("133;", 0) == 0) marks.push_back(o.substr(4));
    if (done(marks)) return true;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // The last chunk may have arrived just as the deadline passed, so the marks are built and
      // judged once more.
      marks.clear();
      for (const auto& o : oscs_)
        if (o.rfind("133;", 0) == 0) marks.push_back(o.substr(4));
      return done(marks);
    }
  }
}

bool PtyShell::waitForOscs(const std::function<bool(const std::vector<std::string>&)>& done,
                           std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return done(oscs_); });
}

bool PtyShell::waitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return output_.find(text) != std::string::npos; });
}

int PtyShell::countMarks(std::string_view prefix) const {
  int n = 0;
  for (const auto& m : marks())
    if (m.rfind(prefix, 0) == 0) ++n;
  return n;
}

// The count runs from launch: a mark seen before the call counts too.
bool PtyShell::waitForMark(std::string_view prefix, int count, std::chrono::milliseconds timeout) {
  return waitFor(
      [&](const std::vector<std::string>& marks) {
        int n = 0;
        for (const auto& m : marks)
          if (m.rfind(prefix, 0) == 0) ++n;
        return n >= count;
      },
      timeout);
}

}  // namespace korvex::testing
