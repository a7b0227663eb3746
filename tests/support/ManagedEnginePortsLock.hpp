#pragma once
// The managed engine binds in a fixed port range, and its stand-in (like
// any server built on cpp-httplib) binds with SO_REUSEPORT, so two test
// processes that start it at once can share a port and answer each other's
// requests. A test that starts it holds this lock for its whole life.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace korvex::testing {

class ManagedEnginePortsLock {
 public:
  ManagedEnginePortsLock()
      : fd_(::open("/tmp/korvex-tests-managed-engine-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~ManagedEnginePortsLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ManagedEnginePortsLock(const ManagedEnginePortsLock&) = delete;
  ManagedEnginePortsLock& operator=(const ManagedEnginePortsLock&) = delete;

 private:
  int fd_;
};

}  // namespace korvex::testing
