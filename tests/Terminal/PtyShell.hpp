#pragma once
// A shell on a real pseudo-terminal for the integration-script tests: the
// child is started from a launch plan, its output collected on a thread, and
// the OSC 7 and OSC 133 strings it prints are picked out in order.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Terminal/ShellIntegration.hpp"

namespace korvex::testing {

class PtyShell {
 public:
  PtyShell(const ShellLaunchPlan& plan, const std::string& directory, int columns = 200, int rows = 50);
  ~PtyShell();
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  void send(std::string_view bytes);
  // The OSC payloads seen so far ("133;D;0;…", "7;file://…"), in order.
  std::vector<std::string> oscs() const;
  std::vector<std::string> marks() const;  // only the 133 payloads, without "133;"
  std::string output() const;
  // Waits until `done` holds for the marks seen so far; false on timeout.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits for the n-th mark (counting from 1) that starts with `prefix`.
  bool waitForMark(std::string_view prefix, int count = 1,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits until `done` holds for every OSC payload seen so far.
  bool waitForOscs(const std::function<bool(const std::vector<std::string>&)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));
  bool waitForOutput(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  int countMarks(std::string_view prefix) const;
  pid_t pid() const { return pid_; }
  int fd() const { return fd_; }

 private:
  void readLoop();
  void scan(char byte);

  int fd_ = -1;
  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  std::vector<std::string> oscs_;
  int state_ = 0;  // 0 ground, 1 escape, 2 string
  std::string current_;
  bool eof_ = false;
  std::atomic<bool> stop_{false};
};

}  // namespace korvex::testing
