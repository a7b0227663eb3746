#pragma once
// Loopback servers that speak each model vendor's wire format as the vendor
// documents it, one per format, for every test that needs a model on the
// other end: the Anthropic messages API, the OpenAI chat completions API
// (and the compatible servers and Azure deployments that speak it) and the
// local model server's API. Each streams its answer as the vendor does
// (events with pings, "[DONE]", NDJSON), can cut it at every byte or end
// lines with "\r\n", and can fail on purpose (see `Fault`). Set the public
// fields before a request is made.

#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackServer.hpp"

namespace korvex::testing {

struct ChatScript {
  std::vector<std::string> pieces = {"Hello", ", world"};
  Fault fault = Fault::none;
  Delivery delivery;
  bool pings = true;         // the vendor's keep-alive events between pieces
  std::string redirectTo;    // where Fault::redirect points
  int redirectStatus = 307;  // and with which status
  std::chrono::milliseconds stallFor{3000};
  std::string errorMessage = "Overloaded";  // the text of an in-stream error
};

// The 1 MiB-and-more line of Fault::oversizedLine.
inline constexpr std::size_t oversizedLineBytes = (1 << 20) + 64;

class AnthropicServer : public LoopbackServer {
 public:
  AnthropicServer();
  std::string baseURL() const { return url("/v1"); }

  std::vector<std::string> models = {"claude-sonnet-4-5", "claude-haiku-4-5", "claude-opus-4-1"};
  std::size_t pageSize = 20;  // models a page, whatever "limit" asks
  Fault listFault = Fault::none;
  ChatScript chat;

  // The event stream of a whole answer, as the server writes it.
  static std::string eventStream(const ChatScript& script);
};

class OpenAIServer : public LoopbackServer {
 public:
  // Serves under `prefix` ("/v1" like the vendor; Azure deployments use
  // "/openai/deployments/NAME").
  explicit OpenAIServer(std::string prefix = "/v1", std::string host = "127.0.0.1");
  std::string baseURL() const { return url(prefix_); }

  std::vector<std::pair<std::string, std::string>> models = {
      {"gpt-4o-mini", "openai"}, {"gpt-4o", "system"}, {"text-embedding-3-small", "openai-internal"}};
  Fault listFault = Fault::none;
  ChatScript chat;
  // Answers given, in order, to the next chat requests before `chat` is
  // used: a status and a body.
  std::deque<std::pair<int, std::string>> scriptedChatAnswers;
  // Replies streamed, in order, to the next chat requests (after the
  // scripted answers above), each as one piece; `chat` once they run out.
  std::deque<std::string> scriptedReplies;

  static std::string eventStream(const ChatScript& script);

 private:
  std::string prefix_;
  std::mutex scriptMutex_;
};

class OllamaServer : public LoopbackServer {
 public:
  OllamaServer();
  std::string baseURL() const { return url(""); }

  std::string version = "0.5.7";
  std::chrono::milliseconds versionDelay{0};
  std::vector<std::string> models = {"qwen2.5-coder:7b", "llama3.2:latest", "nomic-embed-text:latest"};
  Fault listFault = Fault::none;
  ChatScript chat;
  // Replies streamed as one piece each: a request takes the first one
  // whose text (the first of the pair; empty for any) its body holds, so
  // a conversation is answered in order whatever else asks between; `chat`
  // when none fits.
  void scriptReplies(std::deque<std::pair<std::string, std::string>> replies);
  // The lines of a pull's answer.
  std::vector<std::string> pullLines = {R"({"status":"pulling manifest"})",
                                        R"({"status":"downloading","digest":"sha256:abc","total":200,"completed":50})",
                                        R"({"status":"success"})"};

  static std::string ndjson(const ChatScript& script);

 private:
  std::mutex scriptMutex_;
  std::deque<std::pair<std::string, std::string>> scriptedReplies_;
};

}  // namespace korvex::testing
