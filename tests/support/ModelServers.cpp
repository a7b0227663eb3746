/*
 * Imitates three chat APIs on top of LoopbackServer, each with a model list and a chat route that
 * streams scripted pieces. A chat request first meets answerFault, which handles the faults that
 * replace the whole answer with a status. Otherwise the server's own format function builds the
 * full body as one string, with any in-stream fault already in it, and streamScript sends it,
 * cutting or stalling it after the first piece. Queued replies are taken under scriptMutex_
 * because handlers may run at the same time on several server threads.
 */
#include "support/ModelServers.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace korvex::testing {

namespace {

using nlohmann::json;

// A whole-status failure, in the vendor's error body; false when the fault
// is not one of those.
bool answerFault(Fault fault, const std::string& redirectTo, httplib::Response& res,
                 const std::function<std::string(int, const std::string&, const std::string&)>& errorBody,
                 int redirectStatus = 307) {
  // True means the response is complete and the caller must return at once. The default case
  // covers Fault::none and the faults that need a running stream, which the format functions and
  // streamScript carry out.
  switch (fault) {
    case Fault::unauthorized:
      res.status = 401;
      res.set_content(errorBody(401, "authentication_error", "invalid x-api-key"), "application/json");
      return true;
    case Fault::modelNotFound:
      res.status = 404;
      res.set_content(errorBody(404, "not_found_error", "model: no-such-model"), "application/json");
      return true;
    case Fault::rateLimited:
      res.status = 429;
      res.set_header("Retry-After", "7");
      res.set_content(errorBody(429, "rate_limit_error", "Number of requests has exceeded your rate limit"),
                      "application/json");
      return true;
    case Fault::serverError:
      res.status = 500;
      res.set_content(errorBody(500, "api_error", "Internal server error"), "application/json");
      return true;
    case Fault::redirect:
      // The status comes from the caller, so a test can try other redirect codes than 307; no body
      // is set.
      res.status = redirectStatus;
      res.set_header("Location", redirectTo);
      return true;
    default: return false;
  }
}

// Streams `lines` (each already ended) with the script's stream faults.
void streamScript(LoopbackServer& server, httplib::Response& res, const std::string& contentType,
                  const std::string& body, std::size_t afterFirstPiece, const ChatScript& script) {
  // With a first piece that ends at byte 300, dropMidStream closes the connection after 303 bytes
  // and stall goes silent after 300. Both stay empty for other faults, and the body is then sent
  // to its end.
  std::optional<std::size_t> dropAfter, stallAfter;
  if (script.fault == Fault::dropMidStream) dropAfter = afterFirstPiece + 3;  // inside the next line
  if (script.fault == Fault::stall) stallAfter = afterFirstPiece;
  // Truncation shortens the body itself instead of setting dropAfter, so the chunked transfer
  // still ends properly and only the format's own end marker is absent.
  const std::string sent = script.fault == Fault::truncated ? body.substr(0, afterFirstPiece) : body;
  server.stream(res, contentType, sent, script.delivery, dropAfter, stallAfter, script.stallFor);
}

std::string anthropicError(int, const std::string& type, const std::string& message) {
  return json{{"type", "error"}, {"error", {{"type", type}, {"message", message}}}}.dump();
}

std::string openAIError(int status, const std::string& type, const std::string& message) {
  // Only 401 and 404 carry a code; for 429 and 500 the field is present but null.
  const char* code = status == 401 ? "invalid_api_key" : status == 404 ? "model_not_found" : nullptr;
  json error = {{"message", message}, {"type", status == 401 ? "invalid_request_error" : type}, {"param", nullptr}};
  // The null case is built from nullptr because a null char pointer cannot be turned into a JSON
  // string.
  error["code"] = code ? json(code) : json(nullptr);
  return json{{"error", error}}.dump();
}

std::string ollamaError(int status, const std::string&, const std::string& message) {
  // The error is a plain string here, not an object as in the two formats above, and the type is
  // dropped. A 404 replaces the message passed in with this API's own wording.
  return json{
      {"error", status == 404 ? std::string("model \"no-such-model\" not found, try pulling it first") : message}}
      .dump();
}

std::string event(const std::string& name, const json& data) {
  // The blank line at the end is what makes a server-sent event complete; dump() escapes line
  // breaks, so the data stays on one line.
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

std::size_t firstPieceEnd(const std::string& body, const std::string& marker) {
  const auto at = body.find(marker);
  // Gives the offset just past the line that holds the marker: in "a\nfoo X\nb\n" the marker "X"
  // is at 6 and its line break at 7, so the result is 8. In an event stream this lies before the
  // blank line that closes the event. Without the marker, as when there are no pieces, half the
  // body is used.
  return at == std::string::npos ? body.size() / 2 : body.find('\n', at) + 1;
}

}  // namespace

// --- Anthropic ---------------------------------------------------------------

std::string AnthropicServer::eventStream(const ChatScript& s) {
  std::string out;
  out += event("message_start", {{"type", "message_start"},
                                 {"message",
                                  {{"id", "msg_01"},
                                   {"type", "message"},
                                   {"role", "assistant"},
                                   {"content", json::array()},
                                   {"model", "claude-sonnet-4-5"},
                                   {"stop_reason", nullptr},
                                   {"stop_sequence", nullptr},
                                   {"usage", {{"input_tokens", 25}, {"output_tokens", 1}}}}}});
  out += event("content_block_start",
               {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}});
  // Pings and comment lines carry no text, so a client has to skip them without changing the
  // answer.
  if (s.pings) out += "event: ping\ndata: {\"type\": \"ping\"}\n\n";
  for (std::size_t i = 0; i < s.pieces.size(); ++i) {
    out += event(
        "content_block_delta",
        {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", s.pieces[i]}}}});
    // The error comes after the first piece, and the remaining pieces and the normal end still
    // follow, so a client that overlooks it would receive what seems a whole answer. With no
    // pieces, no error is sent.
    if (i == 0 && s.fault == Fault::inStreamError)
      out += event("error",
                   {{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", s.errorMessage}}}});
    // Placed after the first piece too, so the client has already taken in some text when the long
    // line arrives.
    if (i == 0 && s.fault == Fault::oversizedLine)
      out += "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"" +
             std::string(oversizedLineBytes, 'x') + "\"}}\n\n";
    if (s.pings) out += ": keep-alive comment\n\n";
  }
  out += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
  out += event("message_delta", {{"type", "message_delta"},
                                 {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
                                 {"usage", {{"output_tokens", 15}}}});
  out += event("message_stop", {{"type", "message_stop"}});
  return out;
}

AnthropicServer::AnthropicServer() {
  get("/v1/models", [this](const httplib::Request& req, httplib::Response& res) {
    // The list has a fault of its own, apart from chat.fault, so a test can break one route while
    // the other works.
    if (answerFault(listFault, "", res, anthropicError)) return;
    // Pages as the vendor pages them: "after_id" names the last one seen.
    std::size_t from = 0;
    if (req.has_param("after_id")) {
      const auto after = std::find(models.begin(), models.end(), req.get_param_value("after_id"));
      // Starts after the named model; an unknown id starts at the end and gives an empty page
      // rather than the first one again.
      from = after == models.end() ? models.size() : static_cast<std::size_t>(after - models.begin()) + 1;
    }
    // With three models and a page size of 2, the first page holds models 0 and 1 and has_more is
    // true; asking after model 1 gives from 2 and to 3, and has_more is false.
    const std::size_t to = std::min(models.size(), from + pageSize);
    json data = json::array();
    for (std::size_t i = from; i < to; ++i)
      data.push_back(
          {{"type", "model"}, {"id", models[i]}, {"display_name", models[i]}, {"created_at", "2025-02-19T00:00:00Z"}});
    // An empty page has no first or last model, so both ids are null and models is not indexed.
    const json first = from < to ? json(models[from]) : json(nullptr);
    const json last = from < to ? json(models[to - 1]) : json(nullptr);
    res.set_content(
        json{{"data", data}, {"has_more", to < models.size()}, {"first_id", first}, {"last_id", last}}.dump(),
        "application/json");
  });
  post("/v1/messages", [this](const httplib::Request&, httplib::Response& res) {
    if (answerFault(chat.fault, chat.redirectTo, res, anthropicError, chat.redirectStatus)) return;
    const std::string body = eventStream(chat);
    // "text_delta" first occurs in the event of the first piece, as the events before it do not
    // contain it.
    streamScript(*this, res, "text/event-stream; charset=utf-8", body, firstPieceEnd(body, "text_delta"), chat);
  });
}

// --- OpenAI ------------------------------------------------------------------

std::string OpenAIServer::eventStream(const ChatScript& s) {
  // Builds one chunk event; finish is null while text is still coming and holds the reason in the
  // closing chunk.
  auto chunk = [](const json& delta, const json& finish) {
    return "data: " +
           json{{"id", "chatcmpl-1"},
                {"object", "chat.completion.chunk"},
                {"created", 1700000000},
                {"model", "gpt-4o-mini"},
                {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}}
               .dump() +
           "\n\n";
  };
  // The opening chunk names the role and has empty content, so a client must not take it for the
  // first piece of text.
  std::string out = chunk({{"role", "assistant"}, {"content", ""}}, nullptr);
  for (std::size_t i = 0; i < s.pieces.size(); ++i) {
    out += chunk({{"content", s.pieces[i]}}, nullptr);
    if (i == 0 && s.fault == Fault::inStreamError)
      out += "data: " +
             json{{"error",
                   {{"message", s.errorMessage}, {"type", "server_error"}, {"param", nullptr}, {"code", nullptr}}}}
                 .dump() +
             "\n\n";
    if (i == 0 && s.fault == Fault::oversizedLine)
      out += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + std::string(oversizedLineBytes, 'x') +
             "\"}}]}\n\n";
    if (s.pings) out += ": keep-alive\n\n";
  }
  // The finish reason comes in a chunk with an empty delta, so clients must cope with a missing
  // "content".
  out += chunk(json::object(), "stop");
  // This end marker is not JSON and has to be recognised before parsing.
  out += "data: [DONE]\n\n";
  return out;
}

OpenAIServer::OpenAIServer(std::string prefix, std::string host)
    : LoopbackServer(std::move(host)), prefix_(std::move(prefix)) {
  get(prefix_ + "/models", [this](const httplib::Request&, httplib::Response& res) {
    if (answerFault(listFault, "", res, openAIError)) return;
    json data = json::array();
    for (const auto& [id, owner] : models)
      data.push_back({{"id", id}, {"object", "model"}, {"created", 1686935002}, {"owned_by", owner}});
    res.set_content(json{{"object", "list"}, {"data", data}}.dump(), "application/json");
  });
  post(prefix_ + "/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
    {
      // A queued whole answer comes before everything else, the chat fault included. Returning
      // here leaves scriptedReplies untouched, so one request uses up an entry of one queue at
      // most.
      std::lock_guard lock(scriptMutex_);
      if (!scriptedChatAnswers.empty()) {
        auto [status, body] = scriptedChatAnswers.front();
        scriptedChatAnswers.pop_front();
        res.status = status;
        res.set_content(body, "application/json");
        return;
      }
    }
    // Works on a copy, so a queued reply can replace the script for this request while `chat`
    // stays as the test set it.
    ChatScript script = chat;
    {
      std::lock_guard lock(scriptMutex_);
      if (!scriptedReplies.empty()) {
        // A queued reply starts from a default script, so the fault, delivery and ping settings of
        // `chat` do not apply to it.
        script = ChatScript{};
        script.pieces = {scriptedReplies.front()};
        scriptedReplies.pop_front();
      }
    }
    if (answerFault(script.fault, script.redirectTo, res, openAIError, script.redirectStatus)) return;
    const std::string body = eventStream(script);
    streamScript(
        *this, res, "text/event-stream", body,
        firstPieceEnd(body, "\"content\":\"" + (script.pieces.empty() ? std::string() : script.pieces.front())),
        script);
  });
}

// --- Local model server ------------------------------------------------------

std::string OllamaServer::ndjson(const ChatScript& s) {
  // Builds one JSON object per line; the last one has done set to true and adds the closing
  // figures.
  auto line = [](const std::string& content, bool done) {
    json object = {{"model", "llama3.2"},
                   {"created_at", "2025-01-01T00:00:00.000000Z"},
                   {"message", {{"role", "assistant"}, {"content", content}}},
                   {"done", done}};
    if (done) {
      object["done_reason"] = "stop";
      object["total_duration"] = 4883583458;
      object["eval_count"] = 282;
    }
    return object.dump() + "\n";
  };
  std::string out;
  for (std::size_t i = 0; i < s.pieces.size(); ++i) {
    out += line(s.pieces[i], false);
    // The error is an ordinary line among the others, and the later pieces and the done line still
    // follow it.
    if (i == 0 && s.fault == Fault::inStreamError) out += json{{"error", s.errorMessage}}.dump() + "\n";
    if (i == 0 && s.fault == Fault::oversizedLine)
      out += "{\"message\":{\"role\":\"assistant\",\"content\":\"" + std::string(oversizedLineBytes, 'x') +
             "\"},\"done\":false}\n";
  }
  // The closing line has empty content, so joining the contents of the lines gives exactly the
  // pieces.
  out += line("", true);
  return out;
}

OllamaServer::OllamaServer() {
  get("/api/version", [this](const httplib::Request&, httplib::Response& res) {
    // sleepFor ends early when the server stops, so a long delay does not hold up the end of a
    // test.
    if (versionDelay.count()) sleepFor(versionDelay);
    res.set_content(json{{"version", version}}.dump(), "application/json");
  });
  get("/api/tags", [this](const httplib::Request&, httplib::Response& res) {
    if (answerFault(listFault, "", res, ollamaError)) return;
    json list = json::array();
    for (const auto& name : models)
      list.push_back({{"name", name},
                      {"model", name},
                      {"modified_at", "2025-01-01T00:00:00Z"},
                      {"size", 4683087332},
                      {"digest", "sha256:0123"},
                      {"details", {{"format", "gguf"}, {"family", "llama"}}}});
    res.set_content(json{{"models", list}}.dump(), "application/json");
  });
  del("/api/delete", [this](const httplib::Request& req, httplib::Response& res) {
    // A body that does not parse is no object, so the name stays empty and is looked up like any
    // other.
    auto body = json::parse(req.body, nullptr, false);
    const std::string name = body.is_object() ? body.value("model", "") : "";
    // A known name falls through to the default success status with an empty body. The list itself
    // is not changed, so "/api/tags" goes on naming the model.
    if (std::find(models.begin(), models.end(), name) == models.end()) {
      res.status = 404;
      res.set_content(json{{"error", "model '" + name + "' not found"}}.dump(), "application/json");
    }
  });
  post("/api/pull", [this](const httplib::Request&, httplib::Response& res) {
    std::string body;
    for (const auto& l : pullLines) body += l + "\n";
    // Progress lines use the chat script's delivery, so a test can pace or split a pull;
    // chat.fault has no effect here.
    stream(res, "application/x-ndjson", body, chat.delivery);
  });
  post("/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
    auto request = json::parse(req.body, nullptr, false);
    const std::string model = request.is_object() ? request.value("model", "") : "";
    // The refusal depends only on the name containing "embed", and it comes before the queue is
    // searched, so a refused request uses up no reply.
    if (model.find("embed") != std::string::npos) {
      res.status = 400;
      res.set_content(json{{"error", "\"" + model + "\" does not support chat"}}.dump(), "application/json");
      return;
    }
    ChatScript script = chat;
    {
      std::lock_guard lock(scriptMutex_);
      for (auto it = scriptedReplies_.begin(); it != scriptedReplies_.end(); ++it) {
        // Picks the first entry whose key occurs in the raw request body, not simply the front
        // one. With keys "fix" and "list" queued, a request that contains only "list" takes the
        // second entry and leaves "fix" for a later request.
        if (req.body.find(it->first) == std::string::npos) continue;
        script.pieces = {it->second};
        // A matched reply is sent without the chat fault but keeps the delivery settings of
        // `chat`.
        script.fault = Fault::none;
        // Erasing invalidates the iterator, so the loop must end right after it.
        scriptedReplies_.erase(it);
        break;
      }
    }
    if (answerFault(script.fault, script.redirectTo, res, ollamaError, script.redirectStatus)) return;
    const std::string body = ndjson(script);
    // The first line is the first piece, so its end is the cut point; with no pieces it is the
    // done line, and the cut point is the end of the body.
    streamScript(*this, res, "application/x-ndjson", body, body.find('\n') + 1, script);
  });
}

void OllamaServer::scriptReplies(std::deque<std::pair<std::string, std::string>> replies) {
  // Replaces the whole queue, so replies left over from an earlier call are dropped; the lock
  // keeps a running chat handler from searching it meanwhile.
  std::lock_guard lock(scriptMutex_);
  scriptedReplies_ = std::move(replies);
}

}  // namespace korvex::testing
