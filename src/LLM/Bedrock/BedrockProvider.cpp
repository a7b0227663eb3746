/*
 * Signs requests to the service, runs a chat as a stream of text pieces, and turns failures into
 * messages for the user. openChat builds and signs the request, and the opener it returns performs
 * it: the head sets the status, the body goes either to FrameBuffer or to a capped error text, and
 * the checks after the transfer decide how it ended. Order matters there: cancellation comes
 * first, then a wrong clock, then the HTTP status, then completeness. signedBedrockRequest also
 * serves the model listing.
 */
#include "LLM/Bedrock/BedrockProvider.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "LLM/Bedrock/BedrockEventStream.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Bedrock/SigV4.hpp"
#include "LLM/Clients/EgressRedirectGuard.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

namespace {

// Falls back to the part before the first "#" when nothing follows it, so "ns#" gives "ns" and a
// lone "#" stays as it is.
std::string typeFrom(const std::string& raw) {
  // "namespace#ValidationException" names its type after the last "#".
  std::string type = raw;
  if (const auto hash = raw.find('#'); hash != std::string::npos) {
    const std::string after = raw.substr(hash + 1);
    const std::string before = raw.substr(0, hash);
    type = !after.empty() ? after : (!before.empty() ? before : raw);
  }
  return type;
}

// A signature the service refused while its clock and ours are this far
// apart is refused for the time it carries, not for the credentials.
constexpr std::chrono::minutes clockTolerance{5};

// How far the service's clock (its answer's "Date") is ahead of ours.
std::optional<std::chrono::seconds> clockOffset(const std::optional<std::string>& date) {
  // A missing date, or one that does not match the format to its last character, gives nothing,
  // and clockOff then leaves the failure to httpError. timegm reads the fields as UTC, so the
  // local time zone does not shift the result.
  if (!date) return std::nullopt;
  std::tm tm{};
  const std::string value = text::trimmed(*date);
  const char* end = strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end || *end != '\0') return std::nullopt;
  const auto theirs = std::chrono::system_clock::from_time_t(timegm(&tm));
  return std::chrono::duration_cast<std::chrono::seconds>(theirs - std::chrono::system_clock::now());
}

// Looks at 401 and 403 only, and gives nothing while the clocks are less than five minutes apart.
// Minutes are rounded up: a service date 430 seconds ahead of ours gives (430 + 59) / 60 = 8, and
// a positive offset means this computer is behind.
std::optional<LLMClientError> clockOff(int status, const std::optional<std::string>& date) {
  if (status != 401 && status != 403) return std::nullopt;
  const auto offset = clockOffset(date);
  if (!offset || (*offset<clockTolerance&& * offset> - clockTolerance)) return std::nullopt;
  const long long minutes = (std::abs(offset->count()) + 59) / 60;
  return LLMClientError::toolFailed(
      "Bedrock", "This computer\u2019s clock is " + std::to_string(minutes) +
                     (minutes == 1 ? " minute " : " minutes ") + (offset->count() > 0 ? "behind" : "ahead of") +
                     " the service\u2019s, so it refused the request\u2019s signature. Set the date and time to "
                     "update automatically, then try again.");
}

}  // namespace

// The URL, method, body and headers given to SigV4::sign must be the ones sent, or the service
// computes another signature and refuses the request. That is why in.headers is copied into the
// request unchanged and nothing signed may be altered afterwards.
http::Request signedBedrockRequest(const std::string& method, const std::string& url, const std::string& body,
                                   const ResolvedCredentials& credentials, const std::string& region) {
  SigV4::Input in;
  in.method = method;
  in.url = url;
  const auto parsed = Url::parse(url);
  const std::string host = parsed && parsed->host ? *parsed->host : "";
  if (method == "POST") in.headers["content-type"] = "application/json";
  if (!host.empty()) in.headers["host"] = host;
  in.payload = body;
  in.accessKeyID = credentials.accessKeyID;
  in.secretAccessKey = credentials.secretAccessKey;
  in.sessionToken = credentials.sessionToken;
  in.region = region;
  in.service = "bedrock";
  // The signature carries this moment, so a request should be sent soon after it is built.
  in.timestamp = std::chrono::system_clock::now();
  http::Request request;
  request.method = method;
  request.url = url;
  request.body = body;
  request.timeout = ModelHttp::requestTimeout;
  for (const auto& [name, value] : in.headers) request.headers.push_back({name, value});
  for (const auto& [name, value] : SigV4::sign(in))
    request.headers.push_back({name, value, name == "Authorization" || name == "x-amz-security-token"});
  return request;
}

// region_ is initialized before runtimeBaseURL_, which reads the member because the parameter has
// been moved from by then. Keep the two members declared in that order.
BedrockProvider::BedrockProvider(std::string region, ResolvedCredentials credentials, std::string modelIdentifier,
                                 std::optional<std::string> runtimeBaseURL, std::optional<std::string> systemPrompt)
    : ConversationProvider(std::move(modelIdentifier),
                           systemPrompt ? *systemPrompt : ProviderPrompts::configuredSystemPrompt(), contextWindow,
                           false),
      region_(std::move(region)),
      credentials_(std::move(credentials)),
      runtimeBaseURL_(runtimeBaseURL ? *runtimeBaseURL : BedrockRequest::runtimeBaseURL(region_)) {}

// Uses the most specific detail the body offers. A "__type" of "ns#ValidationException" with the
// message "bad" reads "ValidationException: bad"; the type alone gets the status in brackets; a
// body that yields neither is shown trimmed after the status.
LLMClientError BedrockProvider::httpError(int status, const std::optional<std::string>& redactedBody) {
  const std::string code = std::to_string(status);
  if (!redactedBody) return LLMClientError::httpFailed("Bedrock", status, "HTTP " + code);
  std::optional<std::string> type, message;
  if (const auto root = json::tryParse(*redactedBody); root && root->is_object()) {
    if (auto raw = json::lenientString(*root, "__type")) {
      const std::string t = typeFrom(*raw);
      if (!t.empty()) type = t;
    }
    message = json::lenientString(*root, "message");
    // The message key is accepted in either spelling, the lowercase one first.
    if (!message) message = json::lenientString(*root, "Message");
  }
  std::string detail;
  if (type && message)
    detail = *type + ": " + *message;
  else if (type)
    detail = *type + " (HTTP " + code + ")";
  else if (message)
    detail = "HTTP " + code + ": " + *message;
  else if (const std::string trimmed = text::trimmed(*redactedBody); !trimmed.empty())
    detail = "HTTP " + code + ": " + trimmed;
  else
    detail = "HTTP " + code;
  return LLMClientError::httpFailed("Bedrock", status, detail);
}

LLMClientError BedrockProvider::streamFailure(const BedrockStreamEvent::Exception& exception) {
  // The decoder's own findings: the bytes, not the service, went wrong.
  if (exception.type == "crcMismatch" || exception.type == "malformedFrame")
    return LLMClientError::toolFailed(
        "Bedrock", "Its answer arrived damaged (a frame failed its check), so Korvex dropped it. Try again.");
  if (exception.type == "frameTooLarge")
    return LLMClientError::toolFailed("Bedrock", "Its answer held a frame larger than 16 MiB, so Korvex dropped it.");
  // The service's exceptions in words, its own name kept beside them.
  static const std::pair<const char*, const char*> words[] = {
      {"modelStreamErrorException", "The model failed while it was answering"},
      {"internalServerException", "The service had an internal error"},
      {"throttlingException", "The service is taking too many requests right now"},
      {"serviceUnavailableException", "The service is unavailable right now"},
      {"modelTimeoutException", "The model took too long to answer"},
      {"validationException", "The service refused the request"},
  };
  std::string said = exception.type;
  // Compared without regard to case, so "ThrottlingException" matches too and is shown in the
  // table's spelling. A type that is not in the table keeps its own name as the text.
  for (const auto& [type, text] : words)
    if (text::asciiLowercase(exception.type) == text::asciiLowercase(type))
      said = std::string(text) + " (" + type + ")";
  const std::string message = exception.message ? text::trimmed(*exception.message) : "";
  return LLMClientError::toolFailed("Bedrock", message.empty() ? said + "." : said + ": " + message);
}

// System text reaches the request through the messages whose role is "system", which
// BedrockRequest::body lifts out; the temperature is not sent. The request is signed once, when
// the opener is made, and a run of the opener sends a copy of it with that same timestamp.
BedrockProvider::ChatOpener BedrockProvider::openChat(std::optional<std::string>, std::vector<ChatMessage> messages,
                                                      int maxTokens, double) {
  const std::string url = ModelHttp::endpoint(runtimeBaseURL_,
                                              "model/" + SigV4::uriEncode(modelName()) + "/converse-stream");
  http::Request request = signedBedrockRequest("POST", url, BedrockRequest::body(messages, maxTokens), credentials_,
                                               region_);
  return [request = std::move(request)] {
    return TextStream::start([request](TextStream::Continuation& out) {
      // Stays outside 200 to 299 until a head arrives, so a transfer without one cannot pass for a
      // success. The handlers refer to these locals and must not be used after this function
      // returns.
      int status = -1;
      std::optional<std::string> date;
      BedrockEventStream::FrameBuffer frames;
      std::string errorBody;  // a failed answer's first bytes
      std::size_t yielded = 0;
      bool stopped = false;
      http::Handlers handlers;
      handlers.onResponse = [&](const http::Response& head) {
        if (auto refused = EgressRedirectGuard::refusedRedirect(&head)) throw *refused;
        status = head.status;
        date = head.header("Date");
        return true;
      };
      handlers.onData = [&](std::string_view bytes) {
        if (status < 200 || status > 299) {
          // Adds only what still fits: with 65,000 bytes held, a chunk of 1,000 adds 536. The
          // inner min keeps the subtraction from going below zero.
          errorBody.append(bytes.substr(0, maxErrorBodyBytes - std::min(maxErrorBodyBytes, errorBody.size())));
          return errorBody.size() < maxErrorBodyBytes;
        }
        for (auto& event : frames.feed(bytes)) {
          if (auto* delta = std::get_if<BedrockStreamEvent::ContentBlockDelta>(&event.value)) {
            ModelHttp::yieldPiece(out, yielded, delta->text);
          } else if (auto* stop = std::get_if<BedrockStreamEvent::MessageStop>(&event.value)) {
            (void)stop;
            // Reading goes on after this, since further frames such as metadata may follow; the
            // flag only proves that the model finished.
            stopped = true;
          } else if (auto* e = std::get_if<BedrockStreamEvent::Exception>(&event.value)) {
            // Text from earlier frames has already been yielded by now, so a failure can follow a
            // partial answer.
            throw streamFailure(*e);
          }
        }
        return true;
      };
      try {
        http::perform(EgressRedirectGuard::shared().session(), request, out.stopToken(), handlers);
      } catch (const http::Error& e) {
        // Cancelling is the reader's choice, so the stream ends without an error.
        if (e.code() == http::Error::Code::cancelled) return;
        throw;
      }
      // Must come before the checks below, or a stopped stream would be reported as a cut-off
      // answer.
      if (out.stopToken().stop_requested()) return;
      // Comes before httpError, which would show the refusal as the service words it and not name
      // the clock.
      if (auto skewed = clockOff(status, date)) throw *skewed;
      if (status < 200 || status > 299) throw httpError(status, ModelHttp::bodyText(errorBody));
      // A body that ends inside a frame, or before the model said it was
      // done, is no whole answer.
      if (!frames.empty() || !stopped) throw LLMClientError::answerCutOff();
    });
  };
}

}  // namespace korvex
