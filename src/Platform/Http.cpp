/*
 * Sends HTTP requests through libcurl on the calling thread and follows redirects itself, with a
 * fresh pair of curl handles for each hop. The callbacks record what happened in a Transfer, and
 * once the hop's loop ends, perform turns that state into a thrown Error, a further hop or the
 * returned head. Body bytes go straight to the caller's handlers; fetch is a layer over perform
 * that gathers them into one capped string. LineReader is independent of the transfer: it cuts
 * chunks into lines, keeps an unfinished line between feed calls, and needs finish after the last
 * chunk to release it.
 */
#include "Platform/Http.hpp"

#include <curl/curl.h>

#include <exception>
#include <mutex>

#include "Platform/Url.hpp"

namespace korvex::http {

namespace {

// Folds ASCII letters alone, whatever the locale; other bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The result is a view into `s`, so callers copy it before the text goes away. Line endings are
// cut at the back because curl passes header lines with theirs attached.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// curl's global setup has to come before its other calls; call_once makes threads that arrive
// together wait until it is done.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// 262144 bytes. The error text in perform spells out 256 KiB, so the two must change together.
constexpr std::size_t maxHeaderBytes = 256 << 10;

std::string lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "60 s", "0.5 s".
std::string secondsText(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  // Rounds to the nearest tenth: 1250 ms gives 13 tenths, "1.3 s", and 1960 ms gives 20, "2.0 s".
  const auto tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Besides headers the caller marked, well-known names count too, so an unmarked Authorization
// header is still dropped when a redirect leaves the origin.
bool isCredential(const Header& h) {
  if (h.credential) return true;
  const std::string name = lowercase(trimmed(h.name));
  return name == "authorization" || name == "proxy-authorization" || name == "cookie" || name == "x-api-key" ||
         name == "api-key";
}

// Goes by the method alone: a DELETE with an empty body still counts as carrying one.
bool carriesBody(const Request& r) { return r.method != "GET" && r.method != "HEAD"; }

std::string hostOf(const std::string& url) {
  auto parsed = Url::parse(url);
  return parsed && parsed->host ? *parsed->host : std::string("another address");
}

// The state one hop shares with curl's callbacks, all on the calling thread.
struct Transfer {
  CURL* easy = nullptr;
  const Session* session = nullptr;
  const Handlers* handlers = nullptr;
  // Stays the caller's address on every hop, so the redirect policy judges each target against
  // where the chain began.
  std::string firstUrl;
  std::string url;
  const Request* hop = nullptr;
  std::stop_token stop;
  std::chrono::milliseconds timeout{};
  // Moved forward by header lines, body bytes and changed progress counts; the idle time-out is
  // measured from here.
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastDown = 0, lastUp = 0;

  Response head;
  bool headDelivered = false;
  std::optional<std::string> redirectTarget;  // set when the policy lets us follow
  // A handler's refusal is not a failure: perform then returns the head as usual.
  bool stoppedByHandler = false;
  bool timedOut = false;
  // The answer's header block must be complete within the time-out of the
  // request being sent, however its lines trickle in (1xx blocks included).
  Clock::time_point requestSent = Clock::now();
  bool answerBegan = false;  // some header line arrived
  bool headComplete = false;
  bool informational = false;  // the block in progress is a 1xx one
  std::size_t headerBytes = 0;
  bool headTimedOut = false;
  bool headTooLarge = false;
  // An exception must not unwind through curl's C frames, so the callbacks park it here and
  // perform rethrows it.
  std::exception_ptr handlerError;

  // Whether the request went out too long ago and its answer's header block
  // is still not complete.
  bool headOverdue(Clock::time_point now) const { return !headComplete && now - requestSent >= timeout; }

  // Called once the final answer's head is in: at its first body bytes or
  // when the hop ends. Answers false to stop the transfer.
  bool deliverHead() {
    // Repeat calls, one for each further body chunk and one at the end of the hop, must not run
    // onResponse again.
    if (headDelivered) return !redirectTarget && !stoppedByHandler;
    headDelivered = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    head.status = code > 0 ? static_cast<int>(code) : -1;
    head.url = url;
    // 304 answers a conditional request and names no new place to go.
    if (head.status >= 300 && head.status <= 399 && head.status != 304) {
      if (auto location = head.header("Location"); location && session->redirectPolicy) {
        auto base = Url::parse(url);
        auto ref = Url::parse(trimmed(*location));
        if (base && ref) {
          auto target = base->resolve(*ref).toString();
          // The next hop repeats the method and body, so a request with a body follows just 307
          // and 308, and within one origin. A POST answered 302 is therefore handed to the caller
          // as it is. The test that originOf(url) has a value keeps two unusable addresses from
          // comparing equal.
          const bool bodyMayFollow = !carriesBody(*hop) || ((head.status == 307 || head.status == 308) && target &&
                                                            originOf(url) && originOf(url) == originOf(*target));
          if (target && bodyMayFollow && session->redirectPolicy(firstUrl, *target)) {
            redirectTarget = *target;
            // Stopping here makes onWrite return 0, so the redirect's own body doesn't reach
            // onData.
            return false;
          }
        }
      }
    }
    try {
      if (handlers->onResponse && !handlers->onResponse(head)) {
        stoppedByHandler = true;
        return false;
      }
    } catch (...) {
      handlerError = std::current_exception();
      return false;
    }
    return true;
  }
};

// curl passes one whole header line per call. Returning anything but `n` aborts the transfer with
// a write error, so the reason is left in a flag that perform reads before curl's code.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const auto now = Clock::now();
  t->lastActivity = now;
  const std::string_view line(data, n);
  t->answerBegan = true;
  t->headerBytes += n;
  if (t->headerBytes > maxHeaderBytes) {
    t->headTooLarge = true;
    return 0;
  }
  // Each line refreshes the idle clock, so that clock alone would let a slow header block run on.
  // With a 60 s time-out and a line every 5 s it would not fire; this check ends the hop at 60 s.
  if (t->headOverdue(now)) {
    t->headTimedOut = true;
    return 0;
  }
  if (line.substr(0, 5) == "HTTP/") {
    t->head.headers.clear();  // a new answer (after 1xx or a proxy's)
    const std::size_t space = line.find(' ');
    // Looks at the first digit of the status: "HTTP/1.1 103" is informational, "HTTP/1.1 200" is
    // not.
    t->informational = space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    // The blank line ends a block; a 1xx block is followed by another.
    if (t->informational) {
      // The byte count starts afresh for the next block, but requestSent does not, so a run of 1xx
      // blocks still meets the time limit.
      t->headerBytes = 0;
    } else {
      t->headComplete = true;
    }
    return n;
  }
  // Splits at the first colon, so a value may contain more of them; a line without a name is
  // skipped.
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0)
    t->head.headers.push_back(
        {std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
  return n;
}

// The head is delivered before the first bytes, so onResponse runs ahead of onData and can refuse
// the body.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->lastActivity = Clock::now();
  if (!t->deliverHead()) return 0;
  try {
    if (t->handlers->onData && !t->handlers->onData(std::string_view(data, n))) {
      t->stoppedByHandler = true;
      return 0;
    }
  } catch (...) {
    t->handlerError = std::current_exception();
    return 0;
  }
  return n;
}

// A nonzero answer makes curl abort with CURLE_ABORTED_BY_CALLBACK; perform tells a stop request
// from a time-out by the token and the flags.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->stop.stop_requested()) return 1;
  const auto now = Clock::now();
  if (dlnow != t->lastDown || ulnow != t->lastUp) {
    t->lastDown = dlnow;
    t->lastUp = ulnow;
    t->lastActivity = now;
  }
  if (now - t->lastActivity > t->timeout) {
    t->timedOut = true;
    return 1;
  }
  if (t->headOverdue(now)) {
    t->headTimedOut = true;
    return 1;
  }
  return 0;
}

// Prefers the detail curl wrote to the error buffer and falls back to its generic text when that
// is empty.
Error transportError(CURLcode code, const char* detail) {
  using C = Error::Code;
  std::string text = detail && *detail ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_CONNECT: return Error(C::cannotConnectToHost, "Could not connect to the server (" + text + ").");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error(C::cannotFindHost, "A server with the specified hostname could not be found (" + text + ").");
    case CURLE_OPERATION_TIMEDOUT: return Error(C::timedOut, "The request timed out.");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Error(C::unsupportedURL, "Unsupported URL (" + text + ").");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return Error(C::secureConnectionFailed, "A secure connection to the server could not be made (" + text + ").");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return Error(C::networkConnectionLost, "The network connection was lost (" + text + ").");
    default: return Error(C::other, "The request failed (" + text + ").");
  }
}

// Owns the header list as well, because curl reads it during the transfer without copying it. A
// copy of this struct would free both twice.
struct EasyHandle {
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

struct MultiHandle {
  CURLM* multi = curl_multi_init();
  ~MultiHandle() {
    if (multi) curl_multi_cleanup(multi);
  }
};

}  // namespace

// Fills in the default port and lowercases scheme and host, so an https address without a port
// equals the same one with 443. Other schemes without a port get -1. Nothing when there is no
// host.
std::optional<std::string> originOf(std::string_view text) {
  auto url = Url::parse(text);
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  const std::string scheme = lowercase(url->scheme.value_or(""));
  int port = url->port ? *url->port : scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
  return scheme + "://" + lowercase(*url->host) + ":" + std::to_string(port);
}

// With repeated headers the first one wins.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equalsIgnoringCase(h.name, name)) return h.value;
  return std::nullopt;
}

// Throws Error for cancellation, time-outs, oversized headers and transport failures, and passes
// on what a handler throws. An HTTP status such as 404 is an ordinary result.
Response perform(const Session& session, const Request& request, std::stop_token stop, const Handlers& handlers) {
  globalInit();
  // A copy, since redirects change its address and drop headers while `request` keeps the
  // originals.
  Request hop = request;
  for (std::size_t redirects = 0;; ++redirects) {
    if (stop.stop_requested()) throw Error(Error::Code::cancelled, "The request was cancelled.");
    EasyHandle e;
    MultiHandle m;
    if (!e.easy || !m.multi) throw Error(Error::Code::other, "The request could not be prepared.");
    CURL* easy = e.easy;

    Transfer t;
    t.easy = easy;
    t.session = &session;
    t.handlers = &handlers;
    t.firstUrl = request.url;
    t.url = hop.url;
    t.hop = &hop;
    t.stop = stop;
    t.timeout = hop.timeout;
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // curl must hand back the 3xx answer itself, or deliverHead could not consult the policy.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Without this a proxy's CONNECT reply would reach onHeader, and its blank line would mark the
    // head complete too early.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(hop.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    if (hop.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      // The explicit size lets a body contain zero bytes. curl keeps just the pointer, so hop.body
      // must not change until the transfer ends.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body.c_str());
      if (hop.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
    // A name with nothing after the colon removes the header: curl then doesn't send "Expect:
    // 100-continue" and wait before the body.
    e.headers = curl_slist_append(e.headers, "Expect:");
    for (const auto& h : hop.headers) e.headers = curl_slist_append(e.headers, (h.name + ": " + h.value).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, e.headers);

    t.requestSent = t.lastActivity = Clock::now();
    curl_multi_add_handle(m.multi, easy);
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    {
      CURLM* multi = m.multi;
      // Cuts the poll short when another thread requests a stop. The enclosing block ends its life
      // before the multi handle goes, and its destructor waits for a wake-up still running.
      std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
      int running = 1;
      while (true) {
        if (curl_multi_perform(m.multi, &running) != CURLM_OK) {
          result = CURLE_FAILED_INIT;
          break;
        }
        int queued = 0;
        if (CURLMsg* msg = curl_multi_info_read(m.multi, &queued); msg && msg->msg == CURLMSG_DONE) {
          result = msg->data.result;
          break;
        }
        if (!running) break;
        // Checked after the finished message, so a transfer already complete keeps its result.
        if (stop.stop_requested()) {
          cancelled = true;
          break;
        }
        // Waits at most 100 ms, which bounds how late the time-out checks below can run.
        curl_multi_poll(m.multi, nullptr, 0, 100, nullptr);
        // The idle clock also runs while curl is silent.
        const auto now = Clock::now();
        if (now - t.lastActivity > t.timeout) {
          t.timedOut = true;
          break;
        }
        if (t.headOverdue(now)) {
          t.headTimedOut = true;
          break;
        }
      }
    }
    curl_multi_remove_handle(m.multi, easy);

    // Comes first because curl reports a handler's exception as a mere write error; the flags
    // below precede curl's code for the same reason.
    if (t.handlerError) std::rethrow_exception(t.handlerError);
    if (cancelled || (result == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested()))
      throw Error(Error::Code::cancelled, "The request was cancelled.");
    // A hop after a redirect names it: its address is not one the user typed.
    auto failure = [&](Error e) {
      if (redirects == 0) return e;
      return Error(e.code(),
                   "The server redirected the request to " + hostOf(hop.url) + ", where it failed: " + e.what());
    };
    if (t.headTooLarge)
      throw failure(Error(Error::Code::responseTooLarge,
                          "The server's reply headers are longer than 256 KiB, more than Korvex reads."));
    if (t.headTimedOut)
      throw failure(Error(Error::Code::timedOut, "The server didn\u2019t finish sending its reply headers within " +
                                                     secondsText(t.timeout) + "."));
    if (t.timedOut)
      throw failure(
          Error(Error::Code::timedOut, (t.answerBegan ? "The server stopped answering: nothing arrived for "
                                                      : "The server didn\u2019t answer: nothing arrived for ") +
                                           secondsText(t.timeout) + "."));
    // An answer without a body doesn't reach onWrite, so its head is delivered here. After a write
    // error this is usually a repeat call that does nothing.
    if (result == CURLE_OK || result == CURLE_WRITE_ERROR) {
      t.deliverHead();
      if (t.handlerError) std::rethrow_exception(t.handlerError);
    }
    // With maxRedirects at 5, the first five redirects are followed and a redirect from the sixth
    // request becomes the answer.
    if (t.redirectTarget && redirects < session.maxRedirects) {
      // Keys go only to the origin they were given for.
      if (originOf(hop.url) != originOf(*t.redirectTarget))
        std::erase_if(hop.headers, [](const Header& h) { return isCredential(h); });
      // Headers dropped above stay dropped for the rest of the chain, even if a later hop returns
      // to the first origin.
      hop.url = *t.redirectTarget;
      continue;
    }
    if (t.redirectTarget) {
      // Too many hops: the last redirect is the answer.
      t.redirectTarget.reset();
      // deliverHead returned before onResponse when it accepted the redirect, so the handler hears
      // of this answer here. No body follows, so its reply doesn't matter.
      if (handlers.onResponse) handlers.onResponse(t.head);
      return t.head;
    }
    if (t.stoppedByHandler) return t.head;
    if (result == CURLE_OPERATION_TIMEDOUT)
      throw failure(Error(Error::Code::timedOut,
                          "The server didn\u2019t accept the connection within " + secondsText(t.timeout) + "."));
    if (result != CURLE_OK) throw failure(transportError(result, errorText));
    return t.head;
  }
}

// Sets no onResponse, so error answers have their bodies collected too.
FullResponse fetch(const Session& session, const Request& request, std::stop_token stop, std::size_t maxBodyBytes) {
  FullResponse out;
  Handlers handlers;
  handlers.onData = [&](std::string_view bytes) {
    // Tested before appending, so the body stays within the limit: with a limit of 10, 8 bytes
    // held and 3 arriving, it throws.
    if (out.body.size() + bytes.size() > maxBodyBytes) {
      out.body.clear();
      out.body.shrink_to_fit();
      throw Error(Error::Code::responseTooLarge, "The server's answer is larger than " + std::to_string(maxBodyBytes) +
                                                     " bytes, more than Korvex reads.");
    }
    out.body.append(bytes);
    return true;
  };
  out.head = perform(session, request, stop, handlers);
  return out;
}

// Accepts LF, CR and CRLF as line endings. The view given to onLine is valid just for that call.
// False means onLine asked to stop, and the rest of `bytes` is dropped.
bool LineReader::feed(std::string_view bytes, const std::function<bool(std::string_view)>& onLine) {
  std::size_t i = 0;
  // A CR that ended the previous chunk already ended its line, so an LF here belongs to it. "a\r"
  // then "\nb\n" gives "a" and "b" with no empty line between.
  if (pendingCR_ && !bytes.empty()) {
    pendingCR_ = false;
    if (bytes[0] == '\n') i = 1;
  }
  while (i < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      // The limit spans chunks: with a limit of 8, 5 bytes kept and 4 more without an ending, it
      // throws.
      if (partial_.size() + (bytes.size() - i) > maxLineBytes_) {
        partial_.clear();
        throw Error(Error::Code::responseTooLarge, "A line of the server's answer is longer than " +
                                                       std::to_string(maxLineBytes_) +
                                                       " bytes, more than Korvex reads.");
      }
      partial_.append(bytes.substr(i));
      return true;
    }
    const std::string_view piece = bytes.substr(i, end - i);
    if (partial_.size() + piece.size() > maxLineBytes_) {
      partial_.clear();
      throw Error(Error::Code::responseTooLarge, "A line of the server's answer is longer than " +
                                                     std::to_string(maxLineBytes_) + " bytes, more than Korvex reads.");
    }
    bool go;
    if (partial_.empty()) {
      go = onLine(piece);
    } else {
      partial_.append(piece);
      std::string line;
      // Emptied before onLine runs, so a handler that throws or stops leaves no old text to be
      // joined to the next line.
      line.swap(partial_);
      go = onLine(line);
    }
    i = end + 1;
    if (bytes[end] == '\r') {
      if (i < bytes.size()) {
        if (bytes[i] == '\n') ++i;
      } else {
        pendingCR_ = true;
      }
    }
    // Acted on after the line ending is consumed, so pendingCR_ is right even when stopping.
    if (!go) return false;
  }
  return true;
}

// Delivers a last line that had no ending; when the input ended with one, there is nothing left
// and onLine is not called.
bool LineReader::finish(const std::function<bool(std::string_view)>& onLine) {
  pendingCR_ = false;
  if (partial_.empty()) return true;
  std::string line;
  line.swap(partial_);
  return onLine(line);
}

}  // namespace korvex::http
