#pragma once
// A real HTTP server on 127.0.0.1 (cpp-httplib) on a port of its own, that
// counts and records every request it receives, and a small script of how a
// streamed answer is written: the lines, how they are cut into writes, and
// the ways it can fail on purpose. The per-vendor servers in
// ModelServers.hpp build on it.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvex::testing {

struct ReceivedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // as sent, without '?'
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// How an answer goes wrong on purpose.
enum class Fault {
  none,
  unauthorized,   // 401 with the vendor's error body
  modelNotFound,  // 404
  rateLimited,    // 429 with "Retry-After"
  serverError,    // 500
  dropMidStream,  // the connection closes after the first half of the stream
  stall,          // nothing more after the head, for `stallFor`
  redirect,       // 307 to `redirectTo`
  oversizedLine,  // one line of more than 1 MiB in the stream
  inStreamError,  // the vendor's error event inside a 200 stream
  truncated,      // the body ends cleanly after the first piece, without the vendor's end
};

// How a streamed body is cut into writes.
struct Delivery {
  bool splitEveryByte = false;  // one chunk per byte
  bool crlf = false;            // "\r\n" line ends
  std::chrono::milliseconds pauseBetweenWrites{0};
  bool linePerWrite = false;  // one write per line: with a pause, a paced stream of pieces
};

class LoopbackServer {
 public:
  // On 127.0.0.1, or another loopback address (127.0.0.2 stands for a
  // server off this computer where a rule only knows the usual names).
  explicit LoopbackServer(std::string host = "127.0.0.1");
  virtual ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://HOST:PORT" followed by `path`.
  std::string url(std::string_view path = "") const;

  std::size_t requestCount() const;  // every arrival
  // Streamed answers the client closed before their end.
  std::size_t streamsClosedByClient() const { return closedByClient_.load(); }
  // The requests of the routes, in the order their handlers ran.
  std::vector<ReceivedRequest> requests() const;
  ReceivedRequest lastRequest() const;
  void clearRecord();

  httplib::Server& server() { return server_; }
  // Routes whose requests are recorded whole, body included. Every request
  // that arrives is counted, routed or not.
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  void get(const std::string& pattern, Handler handler);
  void post(const std::string& pattern, Handler handler);
  void del(const std::string& pattern, Handler handler);
  void stop();

  // Writes `body` as a chunked stream cut as `delivery` says. With
  // `dropAfter`, the connection is closed once that many bytes are out;
  // with `stallAfter`, the server goes silent there for `stallFor`.
  void stream(httplib::Response& res, const std::string& contentType, std::string body, Delivery delivery,
              std::optional<std::size_t> dropAfter = std::nullopt, std::optional<std::size_t> stallAfter = std::nullopt,
              std::chrono::milliseconds stallFor = std::chrono::milliseconds(0));

 protected:
  void record(const httplib::Request& req);
  bool stopping() const { return stopping_.load(); }
  // Sleeps in small steps, ending early when the server stops.
  void sleepFor(std::chrono::milliseconds duration) const;

 private:
  httplib::Server server_;
  std::string host_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> closedByClient_{0};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  std::size_t arrivals_ = 0;
};

// Waits (bounded) until every background task of the program has ended.
bool waitForBackgroundTasks(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace korvex::testing
