/*
 * Builds, sends and bounds the HTTP calls of the model clients, and turns failed answers into
 * errors. A streamed chat runs from streamChat through streamLines, which hands the lines of a 200
 * body to the client's parser; the text found goes out through yieldPiece. Lists and other whole
 * answers go through fetchWhole. Both routes use the redirect guard's shared session and throw
 * when it refused a redirect. Neither route looks at keys, so a caller whose request carries one
 * must call requireSafeTransport first, as listDataField does for its pages.
 */
#include "LLM/Clients/ModelHttp.hpp"

#include <algorithm>
#include <ctime>

#include "LLM/Clients/EgressRedirectGuard.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Json.hpp"
#include "Platform/Log.hpp"
#include "Platform/PercentEncoding.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex::ModelHttp {

// Edits the parsed path alone, so a query on the base stays behind the new path: "/v1?x=1" with
// "models" becomes "/v1/models?x=1". The fragment is dropped because it is no part of an HTTP
// request. An address that does not parse gets the path joined on as plain text.
std::string endpoint(const std::string& baseURL, std::string_view path) {
  auto url = Url::parse(baseURL);
  if (!url) return baseURL + "/" + std::string(path);
  if (url->path.empty() || url->path.back() != '/') url->path += '/';
  url->path += path;
  url->fragment.reset();
  return url->toString().value_or(baseURL + "/" + std::string(path));
}

void requireSafeTransport(const std::string& url, bool carriesKey) {
  if (!carriesKey) return;
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->scheme) return;  // curl refuses it anyway
  std::string scheme = *parsed->scheme;
  // Schemes are case-insensitive, so "HTTP" has to match too. The cast matters because
  // std::tolower is undefined for a negative char.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http") return;
  const std::string host = parsed->host.value_or("");
  // Plain http to this computer passes, since the key does not leave it.
  if (EgressRedirectPolicy::isLoopback(host)) return;
  throw LLMClientError::insecureTransport(host.empty() ? "that server" : host);
}

http::Request jsonRequest(std::string method, std::string url, std::vector<http::Header> headers,
                          const nlohmann::json& body) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", "application/json"});
  // The caller's headers are added after Content-Type and replace nothing, so a second
  // Content-Type from a caller would stand beside the first.
  for (auto& h : headers) request.headers.push_back(std::move(h));
  request.body = json::dump(body);
  // A default: a client with its own time-out must set it after this call, as OllamaClient does.
  request.timeout = requestTimeout;
  return request;
}

std::optional<std::string> bodyText(std::string_view body) {
  // Checked before redaction, so the error ends up with either proper text or no body at all.
  if (!text::isValidUtf8(body)) return std::nullopt;
  return SecretRedactor::redact(body);
}

// The handlers share this function's locals by reference: onResponse stores the status, and onData
// uses it to choose between feeding lines and gathering an error body. The result is settled once
// http::perform has returned.
StreamResult streamLines(const http::Request& request, std::stop_token stop,
                         const std::function<bool(std::string_view)>& onLine, std::size_t maxBytes) {
  StreamResult result;
  std::size_t received = 0;
  http::LineReader reader(maxLineBytes);
  std::string raw;
  bool stoppedByLine = false;
  http::Handlers handlers;
  handlers.onResponse = [&](const http::Response& head) {
    // Looked at on the head, before any body byte is taken as an answer.
    if (auto refused = EgressRedirectGuard::refusedRedirect(&head)) throw *refused;
    result.status = head.status;
    result.retryAfter = head.header("Retry-After");
    return true;
  };
  handlers.onData = [&](std::string_view bytes) {
    // Counts raw bytes for any status, including lines that yield no text, so the bound holds for
    // a stream of empty events too.
    received += bytes.size();
    if (received > maxBytes)
      throw http::Error(http::Error::Code::responseTooLarge, "The server's answer is longer than Korvex reads.");
    if (result.status == 200) {
      if (!reader.feed(bytes, onLine)) {
        // Remembered so that the reader is not finished below, which could hand onLine more after
        // it said stop.
        stoppedByLine = true;
        return false;
      }
      return true;
    }
    // Tested before appending, so `raw` never grows past maxBodyBytes: a body of exactly 16 MiB is
    // kept, one more byte throws.
    if (raw.size() + bytes.size() > maxBodyBytes)
      throw http::Error(http::Error::Code::responseTooLarge, "The server's answer is larger than Korvex reads.");
    raw.append(bytes);
    return true;
  };
  try {
    http::perform(EgressRedirectGuard::shared().session(), request, stop, handlers);
  } catch (const http::Error& e) {
    // A cancel becomes a normal result, whose status is still -1 if no head had arrived; other
    // transport errors go on to the caller.
    if (e.code() != http::Error::Code::cancelled) throw;
    result.cancelled = true;
    return result;
  }
  if (result.status == 200) {
    if (!stoppedByLine && !stop.stop_requested()) reader.finish(onLine);
    // A stop that comes just as the body ends still counts as a cancel, which keeps streamChat
    // from reporting a cut-off answer.
    result.cancelled = stop.stop_requested();
    return result;
  }
  // Line breaks are removed with nothing put in their place. The text is not redacted here;
  // callers pass it through bodyText before it enters an error.
  std::string joined;
  joined.reserve(raw.size());
  for (char c : raw)
    if (c != '\r' && c != '\n') joined += c;
  result.errorBody = std::move(joined);
  return result;
}

WholeResult fetchWhole(const http::Request& request, std::stop_token stop) {
  auto answer = http::fetch(EgressRedirectGuard::shared().session(), request, stop, maxBodyBytes);
  // The head comes back together with the body, so a refused redirect is found after the read and
  // the body is dropped. Other statuses are returned, and the caller must check them.
  if (auto refused = EgressRedirectGuard::refusedRedirect(&answer.head)) throw *refused;
  return {answer.head.status, std::move(answer.body), answer.head.header("Retry-After")};
}

std::optional<long long> retryAfterSeconds(std::string_view value, std::chrono::system_clock::time_point now) {
  constexpr long long week = 7LL * 86400;
  const std::string v(text::trimWhitespace(value));
  if (v.empty()) return std::nullopt;
  // Digits alone count as seconds; "-5" or "1.5" goes on to the date parser and fails there.
  if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Keeps std::stoll from overflowing. A week is 604800, six digits, so a longer number is out
    // of range anyway, unless it is padded with zeros.
    if (v.size() > 7) return std::nullopt;
    const long long seconds = std::stoll(v);
    return seconds <= week ? std::optional<long long>(seconds) : std::nullopt;
  }
  // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT" (the other two old forms
  // are not sent by the servers Korvex talks to).
  std::tm tm{};
  const char* end = strptime(v.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // strptime stops after the last character it matched, so anything left over makes the value
  // unreadable.
  if (!end || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC, which GMT calls for; mktime would shift them by the local time
  // zone.
  const auto at = std::chrono::system_clock::from_time_t(timegm(&tm));
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(at - now).count();
  // A date 90 seconds ahead gives 90. The cast above cuts towards zero, so a date less than a
  // second past still gives 0.
  if (seconds < 0 || seconds > week) return std::nullopt;
  return seconds;
}

LLMClientError statusError(int status, std::optional<std::string> body, const std::optional<std::string>& retryAfter) {
  // The body is moved only on the path that returns, so a 429 with an unreadable "Retry-After"
  // still has it for badStatus.
  if (status == 429 && retryAfter)
    if (auto seconds = retryAfterSeconds(*retryAfter)) return LLMClientError::rateLimited(std::move(body), seconds);
  return LLMClientError::badStatus(status, std::move(body));
}

namespace {
// Reads JSON and keeps nothing: only where a parse failed matters.
struct FailurePlace : nlohmann::json_sax<nlohmann::json> {
  // Stays npos when the parse meets no error, which notAModelList tells apart from a real
  // position.
  std::size_t at = std::string::npos;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    at = position;
    return false;
  }
};
}  // namespace

LLMClientError notAModelList(std::string_view body) {
  // JSON that breaks off at its very end is a list cut short, not a page
  // from the wrong server.
  FailurePlace place;
  // The last argument turns strict parsing off: text after a complete first value is no error and
  // leaves `at` unset.
  nlohmann::json::sax_parse(body, &place, nlohmann::json::input_format_t::json, false);
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(body);
  const bool json = !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
  // The position counts bytes from the start of the untrimmed body, so it is compared with that
  // size. The nine bytes {"data":[ fail at their end and count as cut off; a page starting with
  // "<" does not, wherever it fails.
  if (json && place.at != std::string::npos && place.at >= body.size()) return LLMClientError::answerCutOff();
  return LLMClientError::notModelList();
}

namespace {
void logCut(std::string_view client, std::size_t listed) {
  logFailure(client,
             "listed " + std::to_string(listed) + " models; the first " + std::to_string(maxModels) + " are kept");
}
}  // namespace

ModelList cutModelList(std::vector<std::string> names, std::string_view client) {
  ModelList list{std::move(names), 0};
  // Counted before the resize below, so 12000 names give `listed` 12000 and 10000 kept names. The
  // parameter is already moved from, hence the count of list.names.
  list.listed = list.names.size();
  if (list.listed <= maxModels) return list;
  logCut(client, list.listed);
  list.names.resize(maxModels);
  return list;
}

namespace {
// The address with `query` added to any query it has.
std::string withQuery(const std::string& url, const std::string& query) {
  auto parsed = Url::parse(url);
  if (!parsed) return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
  // An empty query is replaced rather than extended, so no stray "&" comes first: "a=1" becomes
  // "a=1&limit=1000", while "" becomes "limit=1000".
  parsed->query = parsed->query && !parsed->query->empty() ? *parsed->query + "&" + query : query;
  return parsed->toString().value_or(url);
}
}  // namespace

ModelList listDataField(const std::string& url, const std::vector<http::Header>& headers, bool carriesKey,
                        std::chrono::milliseconds timeout, std::stop_token stop, const char* field,
                        std::string_view client, bool followPages) {
  // A paged listing ("has_more" and "last_id") is followed to its end, or
  // to what a picker holds.
  constexpr int maxPages = 50;
  constexpr const char* pageSize = "limit=1000";
  std::vector<std::string> values;
  std::size_t listed = 0;
  std::string next = followPages ? withQuery(url, pageSize) : url;
  // The time-out and the key check apply to each page's request. The page limit ends the loop even
  // if the server keeps announcing more.
  for (int page = 0; page < maxPages; ++page) {
    http::Request request;
    request.url = next;
    request.headers = headers;
    request.timeout = timeout;
    requireSafeTransport(request.url, carriesKey);
    auto answer = fetchWhole(request, stop);
    if (answer.status != 200) {
      logFailure(client, "HTTP " + std::to_string(answer.status));
      throw statusError(answer.status, bodyText(answer.body), answer.retryAfter);
    }
    const auto document = json::tryParse(answer.body, {maxBodyBytes, 64});
    if (!document) {
      logFailure(client, "a 200 answer that is not JSON");
      throw notAModelList(answer.body);
    }
    // JSON of another shape ends the listing with what earlier pages gave, without an error.
    if (!document->is_object()) break;
    if (document->contains("data") && (*document)["data"].is_array()) {
      for (const auto& element : (*document)["data"]) {
        // contains must come before the lookup, because operator[] on a const object needs the key
        // to exist. Skipped elements are not counted as listed.
        if (!element.is_object() || !element.contains(field) || !element[field].is_string()) continue;
        // Counting goes on after the stored names reach maxModels, so `listed` covers the further
        // pages too.
        if (++listed <= maxModels) values.push_back(element[field].get<std::string>());
      }
    }
    const auto more = document->find("has_more");
    const auto last = document->find("last_id");
    // Each test guards the next one's access. Without a usable "last_id" the next request could
    // not move past this page, so the loop ends.
    if (!followPages || more == document->end() || !more->is_boolean() || !more->get<bool>() ||
        last == document->end() || !last->is_string() || last->get<std::string>().empty())
      break;
    // Built from the original address, so cursors do not pile up from page to page. Encoding keeps
    // a cursor such as "a&b" one value, "a%26b".
    next = withQuery(url, std::string(pageSize) + "&after_id=" + percentEncodeUnreserved(last->get<std::string>()));
  }
  if (listed > maxModels) logCut(client, listed);
  return {std::move(values), listed};
}

std::optional<std::string_view> eventData(std::string_view line) {
  // The result is a view into the caller's line and lives no longer than it. A bare "data:" gives
  // an empty payload, not nothing.
  if (line.substr(0, 5) != "data:") return std::nullopt;
  line.remove_prefix(5);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

void yieldPiece(AsyncStream<std::string>::Continuation& out, std::size_t& yielded, const std::string& piece) {
  if (piece.empty()) return;
  // Counted before the yield, so the piece that crosses the bound is not delivered.
  yielded += piece.size();
  if (yielded > maxStreamedTextBytes)
    throw http::Error(http::Error::Code::responseTooLarge, "The answer is longer than Korvex reads.");
  out.yield(piece);
}

// Joins a line parser to the output stream. A status other than 200 is returned rather than
// thrown, so each client can choose its own error.
StreamResult streamChat(const http::Request& request, AsyncStream<std::string>::Continuation& out,
                        LineEvent (*readLine)(std::string_view), std::size_t& yielded) {
  bool complete = false;
  auto result = streamLines(request, out.stopToken(), [&](std::string_view line) {
    if (out.isCancelled()) return false;
    const auto event = readLine(line);
    yieldPiece(out, yielded, event.text);
    // Once set, it stays set: a finish reason on an early line still counts if the body closes
    // without the end marker.
    complete = complete || event.complete || event.end;
    return !event.end;
  });
  // The pieces are already out by now, so this error is what tells the reader they are not a whole
  // answer. A cancelled call is exempt.
  if (result.status == 200 && !result.cancelled && !out.isCancelled() && !complete) {
    logFailure("Model chat", "the answer was cut off: the body ended before the protocol's end");
    throw LLMClientError::answerCutOff();
  }
  return result;
}

std::string collect(AsyncStream<std::string> stream) {
  std::string answer;
  while (auto piece = stream.next()) answer += *piece;
  return answer;
}

void logFailure(std::string_view client, std::string_view what) {
  static const Log log("models");
  // Server text is outside bytes: repaired and redacted, then cut to a
  // line's worth. Only the first 64 KiB are read; a key cut there lies far
  // past what the line keeps.
  const std::string repaired = text::repairUtf8(what.substr(0, 65536));
  // Redaction must come before the shortening below, which could otherwise leave part of a key
  // that no longer looks like one.
  std::string line = SecretRedactor::redact(std::string(client) + ": " + repaired);
  // The test counts bytes while the cut counts whole graphemes, so no character is split.
  if (line.size() > 1000) line = std::string(text::graphemePrefix(line, 500)) + "\u2026";
  log.warning(line);
}

}  // namespace korvex::ModelHttp
