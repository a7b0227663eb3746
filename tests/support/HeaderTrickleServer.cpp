/*
 * Accepts connections on a raw loopback socket and feeds them HTTP header lines that never reach
 * the closing blank line. An acceptor thread polls the listener and starts one thread per
 * connection in serve(), which reads the request head, sends the status line and then trickles.
 * The loops of these threads watch stopping_, which the destructor sets before it joins them. The
 * counters are atomic because those threads write them while a test reads.
 */
#include "support/HeaderTrickleServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace korvex::testing {

namespace {

// Whether the peer has closed: readable with nothing to read.
bool peerClosed(int fd) {
  char buffer[4096];
  // Request bytes still queued would hide the end of the stream, so they are drained until recv
  // gives 0 (closed) or would block (still open). Other errors, such as a reset, count as closed.
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  }
}

}  // namespace

HeaderTrickleServer::HeaderTrickleServer(std::chrono::milliseconds interval, std::chrono::milliseconds firstLineAfter)
    : interval_(interval), firstLineAfter_(firstLineAfter) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
    throw std::runtime_error("bind");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms limit lets the loop notice stopping_ even when no client connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

HeaderTrickleServer::~HeaderTrickleServer() {
  stopping_ = true;
  // The acceptor is joined first, so no thread can be added to connections_ once the list has been
  // taken.
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  ::close(listener_);
}

std::string HeaderTrickleServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HeaderTrickleServer::serve(int fd) {
  // The request's head and whatever body came with it are read and dropped.
  std::string head;
  char buffer[4096];
  while (!stopping_ && head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  std::this_thread::sleep_for(firstLineAfter_);
  const std::string start = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  bool ok = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(start.size());
  const std::string line = "X-Slow: a\r\n";
  // A header block that never ends, one whole line at a time (each resets
  // an idle clock); bounded so a client that never gives up cannot hold the
  // test for ever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (ok && !stopping_ && std::chrono::steady_clock::now() < until) {
    if (peerClosed(fd)) {
      ++closedByClient_;
      break;
    }
    ok = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    // A failed send also means the client has gone; it ends the loop as well, so a connection is
    // counted at most once.
    if (!ok) ++closedByClient_;
    std::this_thread::sleep_for(interval_);
  }
  ::close(fd);
}

}  // namespace korvex::testing
