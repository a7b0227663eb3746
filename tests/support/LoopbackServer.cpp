/*
 * Runs a cpp-httplib server on its own thread and keeps a record of what clients send. The
 * constructor binds a free port and starts listening; get, post and del wrap a handler so that the
 * request is recorded before the handler answers. stream() sends a body in chosen cuts and can
 * break off or go silent at a byte offset. The stopping_ flag ends streams and sleeps early, so
 * stop() can join the thread soon. mutex_ guards the record, which server threads write and tests
 * read.
 */
#include "support/LoopbackServer.hpp"

#include <stdexcept>

#include "Platform/AsyncStream.hpp"

namespace korvex::testing {

namespace {
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) return v;
  return std::nullopt;
}

LoopbackServer::LoopbackServer(std::string host) : host_(std::move(host)) {
  // One request per connection, so an idle kept-alive connection does not hold a server thread.
  server_.set_keep_alive_max_count(1);
  server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    std::lock_guard lock(mutex_);
    // Counted before routing, so a request to an unknown path raises requestCount() but does not
    // show up in requests().
    ++arrivals_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_.bind_to_any_port(host_);
  if (port_ <= 0) throw std::runtime_error("the loopback server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Waits at most 200 times 5 ms, one second, for the listening thread to come up.
  for (int i = 0; i < 200 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
  // Set before the join: a handler in the middle of a pause or a stall sees the flag and returns,
  // where the join would otherwise wait out its whole time.
  stopping_ = true;
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://" + host_ + ":" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::record(const httplib::Request& req) {
  ReceivedRequest r;
  r.method = req.method;
  r.path = req.path;
  const auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  r.body = req.body;
  for (const auto& [n, v] : req.headers) r.headers.emplace_back(n, v);
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(r));
}

std::size_t LoopbackServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

void LoopbackServer::get(const std::string& pattern, Handler handler) {
  server_.Get(pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    record(req);
    handler(req, res);
  });
}

void LoopbackServer::post(const std::string& pattern, Handler handler) {
  server_.Post(pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    record(req);
    handler(req, res);
  });
}

void LoopbackServer::del(const std::string& pattern, Handler handler) {
  server_.Delete(pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    record(req);
    handler(req, res);
  });
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

ReceivedRequest LoopbackServer::lastRequest() const {
  std::lock_guard lock(mutex_);
  return received_.empty() ? ReceivedRequest{} : received_.back();
}

void LoopbackServer::clearRecord() {
  std::lock_guard lock(mutex_);
  received_.clear();
  arrivals_ = 0;
}

void LoopbackServer::sleepFor(std::chrono::milliseconds duration) const {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (!stopping() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void LoopbackServer::stream(httplib::Response& res, const std::string& contentType, std::string body, Delivery delivery,
                            std::optional<std::size_t> dropAfter, std::optional<std::size_t> stallAfter,
                            std::chrono::milliseconds stallFor) {
  // The line ends are converted before any cutting, so dropAfter and stallAfter count bytes of the
  // converted body.
  if (delivery.crlf) {
    std::string converted;
    for (char c : body) {
      if (c == '\n')
        converted += "\r\n";
      else
        converted += c;
    }
    body = std::move(converted);
  }
  // The provider runs after the handler has returned, so the text must be owned by the lambda and
  // not by this call.
  auto text = std::make_shared<std::string>(std::move(body));
  res.set_chunked_content_provider(
      contentType, [this, text, delivery, dropAfter, stallAfter, stallFor](std::size_t, httplib::DataSink& sink) {
        const std::size_t step = delivery.splitEveryByte ? 1 : 4096;
        std::size_t at = 0;
        while (at < text->size()) {
          if (stopping()) return false;
          if (dropAfter && at >= *dropAfter) return false;
          if (stallAfter && at >= *stallAfter) {
            sleepFor(stallFor);
            return false;
          }
          std::size_t n = std::min(step, text->size() - at);
          if (delivery.linePerWrite) {
            const std::size_t lf = text->find('\n', at);
            n = (lf == std::string::npos ? text->size() : lf + 1) - at;
          }
          // Cuts a write so that it ends exactly on the offset. With "ab\ncd\n", one line per
          // write and dropAfter 4, the writes are 3 bytes and then 1, and the next round closes
          // the connection.
          if (dropAfter) n = std::min(n, *dropAfter - at);
          if (stallAfter) n = std::min(n, *stallAfter - at);
          if (!sink.write(text->data() + at, n) || !sink.is_writable()) {
            // A write that fails because this server is stopping is not the client's doing and is
            // not counted.
            if (!stopping()) ++closedByClient_;
            return false;
          }
          at += n;
          if (delivery.pauseBetweenWrites.count()) sleepFor(delivery.pauseBetweenWrites);
        }
        // A stall offset equal to the body's size ends the loop before the check inside it can
        // run, so the stall happens here.
        if (stallAfter && at >= *stallAfter) {
          sleepFor(stallFor);
          return false;
        }
        // done() sends the last chunk that marks a complete body; the paths that return false
        // leave it out, so the client sees a broken transfer.
        sink.done();
        return true;
      });
}

bool waitForBackgroundTasks(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // The count is looked at before the clock, so with nothing running the answer is true even for a
  // limit of 0.
  while (tasks::liveCount().load() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace korvex::testing
