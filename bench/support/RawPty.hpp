#pragma once
// The rate the machine's pty sets: `cat` of a file on a pty of a given size,
// read in 64 KiB reads as fast as the reader can, nothing parsed or drawn.
// What any terminal on this machine can reach at best.

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace korvex::bench {

struct PtyRead {
  std::size_t bytes = 0;
  double seconds = 0;  // from the fork to the end of the pty
};

inline PtyRead catThroughPty(const std::string& path, int rows, int cols) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  std::vector<char> buffer(1 << 16);
  PtyRead out;
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return out;
  if (pid == 0) {
    ::execl("/bin/cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (;;) {
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n > 0) {
      out.bytes += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO: cat is gone and the pty is drained
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(master);
  int status;
  ::waitpid(pid, &status, 0);
  return out;
}

}  // namespace korvex::bench
