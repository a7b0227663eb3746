#pragma once
// A raw socket server on 127.0.0.1 for what cpp-httplib cannot do: it
// answers every request with a status line and then one header line at a
// time, `interval` apart, never finishing the header block, so the client's
// idle clock never runs out. It notes when a client closes its side.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvex::testing {

class HeaderTrickleServer {
 public:
  // `firstLineAfter`: how long after the request the status line comes.
  explicit HeaderTrickleServer(std::chrono::milliseconds interval = std::chrono::milliseconds(50),
                               std::chrono::milliseconds firstLineAfter = std::chrono::milliseconds(0));
  ~HeaderTrickleServer();
  HeaderTrickleServer(const HeaderTrickleServer&) = delete;
  HeaderTrickleServer& operator=(const HeaderTrickleServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "") const;
  int accepted() const { return accepted_.load(); }
  // Connections whose client went away while headers were still trickling.
  int closedByClient() const { return closedByClient_.load(); }

 private:
  void serve(int fd);
  std::chrono::milliseconds interval_;
  std::chrono::milliseconds firstLineAfter_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> closedByClient_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace korvex::testing
