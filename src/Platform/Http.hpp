#pragma once
// The one HTTP layer of the program, over libcurl. Every request gets its own
// easy handle, driven on the calling (worker) thread through a multi handle
// so that a stop request wakes the transfer at once instead of at the next
// poll. curl never follows a redirect itself: each hop is put to the
// session's redirect policy, judged against the first address of the chain.
// Only http and https are spoken. Bodies arrive through callbacks as they
// come; `LineReader` turns them into bounded lines.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::http {

struct Header {
  std::string name;
  std::string value;
  // Sent only to the origin (scheme, host, port) the request was made for:
  // a redirect to another origin drops it. Authorization, Proxy-Authorization,
  // Cookie, x-api-key and api-key are always treated so.
  bool credential = false;
  friend bool operator==(const Header&, const Header&) = default;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // The idle time-out: the longest wait for the connection or for the next
  // bytes; a stream that keeps arriving may last longer. An answer's header
  // block, once begun, must also be complete within it.
  std::chrono::milliseconds timeout{60'000};
};

struct Response {
  int status = -1;              // -1 when no HTTP status line arrived
  std::vector<Header> headers;  // names as sent
  std::string url;              // the address that answered
  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// A transfer that did not complete. The codes are the ones callers sort by.
class Error : public std::runtime_error {
 public:
  enum class Code {
    cannotConnectToHost,
    cannotFindHost,
    networkConnectionLost,
    timedOut,
    cancelled,
    unsupportedURL,
    secureConnectionFailed,
    responseTooLarge,
    other,
  };
  Error(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
  Code code() const { return code_; }

 private:
  Code code_;
};

// Asked for every redirect: the first address of the chain and the resolved
// target. No policy means no redirect is followed. Whatever the policy, a
// request with a body follows only a 307 or 308 to the same origin (a body
// is never re-sent elsewhere, and a POST never turns into a GET); any other
// redirect is then the answer.
using RedirectPolicy = std::function<bool(const std::string& from, const std::string& to)>;

struct Session {
  RedirectPolicy redirectPolicy;
  std::size_t maxRedirects = 10;
};

// Handlers return false to stop reading; that ends the call without error.
struct Handlers {
  std::function<bool(const Response&)> onResponse;  // the final head, once
  std::function<bool(std::string_view)> onData;     // body bytes as they arrive
};

// Blocking. Sends the request, follows the redirects the policy allows, and
// hands the final answer to the handlers; an unfollowed redirect is that
// answer. Throws Error (cancelled once `stop` is requested); a hop that
// fails after a redirect says so. Returns the head.
Response perform(const Session& session, const Request& request, std::stop_token stop, const Handlers& handlers);

struct FullResponse {
  Response head;
  std::string body;
};

// Scheme, host (both lower-cased) and port, with the scheme's default port
// filled in; nothing for an address without a host.
std::optional<std::string> originOf(std::string_view url);

// The whole body; past `maxBodyBytes` it throws Error::responseTooLarge and
// keeps nothing.
FullResponse fetch(const Session& session, const Request& request, std::stop_token stop, std::size_t maxBodyBytes);

// Splits bytes into lines as they arrive: a line ends at LF, CR LF or a lone
// CR, and a line split across reads is kept whole. A line longer than the
// bound throws Error::responseTooLarge; the bound holds for the buffered part
// too, so memory stays bounded whatever the input.
class LineReader {
 public:
  explicit LineReader(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}
  // Calls `onLine` for every line completed by `bytes`; stops early (and
  // answers false) when `onLine` answers false.
  bool feed(std::string_view bytes, const std::function<bool(std::string_view)>& onLine);
  // The unterminated last line, if any.
  bool finish(const std::function<bool(std::string_view)>& onLine);

 private:
  std::size_t maxLineBytes_;
  std::string partial_;
  bool pendingCR_ = false;
};

}  // namespace korvex::http
