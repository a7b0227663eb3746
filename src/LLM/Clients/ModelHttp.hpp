#pragma once
// What the three HTTP chat clients share: the bounds on what they read, the
// endpoint addresses, the refusal to send a key in the clear off this
// computer, a streamed call that hands over the answer line by line, a whole
// call, and a log whose every line is redacted.

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Http.hpp"

namespace korvex::ModelHttp {

inline constexpr std::size_t maxLineBytes = 1 << 20;           // one event or line
inline constexpr std::size_t maxBodyBytes = 16 << 20;          // one whole answer body
inline constexpr std::size_t maxStreamedTextBytes = 16 << 20;  // the text one streamed chat yields
inline constexpr std::size_t maxModels = 10'000;               // one model list
// All the bytes of one streamed answer: a server that keeps a stream alive
// with pings alone cannot hold a request open for ever.
inline constexpr std::size_t maxStreamBytes = std::size_t(64) << 20;
inline constexpr std::chrono::milliseconds requestTimeout{60'000};

// What a client's requests are made with; tests shorten the time-out.
struct SessionConfiguration {
  std::chrono::milliseconds requestTimeout = ModelHttp::requestTimeout;
};

// The base address with a path appended as a path component (one "/"
// between), before any query the base carries.
std::string endpoint(const std::string& baseURL, std::string_view path);

// Throws LLMClientError::insecureTransport when a request that carries a key
// would go over plain http to a host off this computer.
void requireSafeTransport(const std::string& url, bool carriesKey);

http::Request jsonRequest(std::string method, std::string url, std::vector<http::Header> headers,
                          const nlohmann::json& body);

struct StreamResult {
  int status = -1;
  std::string errorBody;  // for a status other than 200: the body's lines joined, as sent
  bool cancelled = false;
  std::optional<std::string> retryAfter;  // the answer's "Retry-After", as sent
};

// Sends the request through the redirect guard's session. A refused redirect
// throws its LLMClientError; transport errors throw http::Error. With status
// 200 every line goes to `onLine` until it answers false; with another status
// the body is read (bounded). A stop request ends the call quietly.
StreamResult streamLines(const http::Request& request, std::stop_token stop,
                         const std::function<bool(std::string_view)>& onLine, std::size_t maxBytes = maxStreamBytes);

struct WholeResult {
  int status = -1;
  std::string body;
  std::optional<std::string> retryAfter;
};

// "Retry-After" in seconds (delta seconds or an HTTP date, against `now`);
// nothing for a value that is neither, in the past, or more than a week off.
std::optional<long long> retryAfterSeconds(
    std::string_view value, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The error of a cloud server's answer with a status other than 200, with
// its body text (see `bodyText`); a 429 says when to try again when the
// server did.
LLMClientError statusError(int status, std::optional<std::string> body, const std::optional<std::string>& retryAfter);
// A whole answer, bounded; a refused redirect throws.
WholeResult fetchWhole(const http::Request& request, std::stop_token stop = {});

// The failure of a 200 list answer that is not JSON: one cut short is
// answerCutOff, anything else notModelList.
LLMClientError notAModelList(std::string_view body);
// A model list as a picker takes it, with how many the server listed: more
// than `names` holds when the list was cut to `maxModels`.
struct ModelList {
  std::vector<std::string> names;
  std::size_t listed = 0;
};

// A list past `maxModels` keeps its first `maxModels` names (the picker holds
// no more); the log says how many the server listed, and so does the list.
ModelList cutModelList(std::vector<std::string> names, std::string_view client);

// A model list in the {"data": [{...}]} shape both cloud protocols use:
// GET `url` with `headers`; a status other than 200 throws badStatus with
// the body; the string member `field` of every element that has one, in the
// server's order (another shape gives an empty list), the first `maxModels`
// of a longer list. With `followPages`, a paged answer ("has_more" with its
// "last_id") is followed page by page.
ModelList listDataField(const std::string& url, const std::vector<http::Header>& headers, bool carriesKey,
                        std::chrono::milliseconds timeout, std::stop_token stop, const char* field,
                        std::string_view client, bool followPages = false);

// The payload of a server-sent event's "data:" line, spaces and tabs
// trimmed; nothing for any other line.
std::optional<std::string_view> eventData(std::string_view line);

// What one line of a streamed chat says: a piece of text (empty for none),
// whether it tells that the answer is complete (a finish reason: the
// protocol's end marker may still follow), and whether reading ends with it.
struct LineEvent {
  std::string text;
  bool end = false;
  bool complete = false;
  friend bool operator==(const LineEvent&, const LineEvent&) = default;
};

// Yields a non-empty piece, counting it against `maxStreamedTextBytes`;
// past that it throws http::Error::responseTooLarge.
void yieldPiece(AsyncStream<std::string>::Continuation& out, std::size_t& yielded, const std::string& piece);

// Streams a chat answer: every line read by `readLine`, its text yielded,
// until the event that ends the answer or a cancel. `yielded` counts across
// calls, so a retried request stays within the same bound. A 200 body that
// ends before the answer said it was complete throws
// LLMClientError::answerCutOff: what arrived is no whole answer.
StreamResult streamChat(const http::Request& request, AsyncStream<std::string>::Continuation& out,
                        LineEvent (*readLine)(std::string_view), std::size_t& yielded);

// Every piece of a chat stream, joined; its error is thrown.
std::string collect(AsyncStream<std::string> stream);

// Repaired, redacted and cut to one short line, then logged as a warning
// under "models".
void logFailure(std::string_view client, std::string_view what);

// The body as UTF-8 text, nothing when it is not valid UTF-8; redacted.
std::optional<std::string> bodyText(std::string_view body);

}  // namespace korvex::ModelHttp
