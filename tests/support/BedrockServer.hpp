#pragma once
// A fake Amazon Bedrock on loopback, speaking the service as AWS documents
// it: the runtime's ConverseStream answers in event-stream frames (with their
// CRCs, written a few bytes at a time as a slow network delivers them), the
// control plane's model and inference-profile lists, and the service's JSON
// errors. Every request's Signature Version 4 is checked against the
// signer's own answer for the same request, so a wrong one is recorded.

#include <atomic>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "LLM/Bedrock/BedrockEventStream.hpp"
#include "LLM/Bedrock/BedrockProvider.hpp"
#include "LLM/Bedrock/SigV4.hpp"
#include "support/LoopbackServer.hpp"

namespace korvex::testing {

using nlohmann::json;

inline const ResolvedCredentials creds{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "session-token",
                                       "us-west-2"};
inline const std::string model = "anthropic.claude-3-haiku-20240307-v1:0";

inline std::string frame(const std::string& eventType, const json& payload) {
  return BedrockEventStream::encodeFrame(
      {{":event-type", eventType}, {":content-type", "application/json"}, {":message-type", "event"}}, payload.dump());
}

inline std::string answerStream(const std::vector<std::string>& pieces, bool stop = true) {
  std::string out = frame("messageStart", {{"role", "assistant"}});
  for (const auto& p : pieces) out += frame("contentBlockDelta", {{"contentBlockIndex", 0}, {"delta", {{"text", p}}}});
  out += frame("contentBlockStop", {{"contentBlockIndex", 0}});
  if (stop) out += frame("messageStop", {{"stopReason", "end_turn"}});
  out += frame("metadata", {{"usage", {{"inputTokens", 3}, {"outputTokens", 2}}}, {"metrics", {{"latencyMs", 5}}}});
  return out;
}

// What the signature says against what arrived: a mismatch names the reason.
inline std::string signatureProblem(const httplib::Request& req, const std::string& service = "bedrock") {
  const std::string date = req.get_header_value("x-amz-date");
  std::tm tm{};
  if (!strptime(date.c_str(), "%Y%m%dT%H%M%SZ", &tm)) return "no x-amz-date";
  const std::string target = req.target;
  SigV4::Input in;
  in.method = req.method;
  in.url = "http://" + req.get_header_value("Host") + target;
  if (req.has_header("Content-Type")) in.headers["content-type"] = req.get_header_value("Content-Type");
  in.payload = req.body;
  in.accessKeyID = creds.accessKeyID;
  in.secretAccessKey = creds.secretAccessKey;
  if (req.has_header("x-amz-security-token")) in.sessionToken = req.get_header_value("x-amz-security-token");
  in.region = "us-west-2";
  in.service = service;
  in.timestamp = std::chrono::system_clock::from_time_t(timegm(&tm));
  const auto expected = SigV4::sign(in);
  if (req.get_header_value("Authorization") != expected.at("Authorization"))
    return "Authorization differs: " + req.get_header_value("Authorization");
  if (req.get_header_value("x-amz-content-sha256") != SigV4::hexSHA256(req.body)) return "payload hash differs";
  return "";
}

struct BedrockServer : LoopbackServer {
  std::mutex lock;
  std::vector<std::string> answers;  // one per request, in turn; the last repeats
  std::vector<int> statuses;
  std::vector<std::string> problems;
  std::vector<std::string> targets;
  std::vector<json> bodies;
  std::atomic<int> calls{0};
  std::size_t writeSize = 1;  // bytes a write
  std::string location;       // set: every failed answer carries it (a redirect)
  std::string date;           // set: every failed answer carries it as its "Date"

  BedrockServer() {
    post(R"(/model/.*/converse-stream)", [this](const httplib::Request& req, httplib::Response& res) {
      std::string answer;
      int status = 200;
      {
        std::lock_guard guard(lock);
        const std::size_t i = static_cast<std::size_t>(calls++);
        problems.push_back(signatureProblem(req));
        targets.push_back(req.target);
        bodies.push_back(json::parse(req.body, nullptr, false));
        answer = answers.empty() ? "" : answers[std::min(i, answers.size() - 1)];
        status = statuses.empty() ? 200 : statuses[std::min(i, statuses.size() - 1)];
      }
      res.status = status;
      if (status != 200) {
        if (!location.empty()) res.set_header("Location", location);
        if (!date.empty()) res.set_header("Date", date);
        res.set_content(answer, "application/json");
        return;
      }
      auto bytes = std::make_shared<std::string>(answer);
      // A few bytes a write, as a slow network would deliver them.
      res.set_chunked_content_provider("application/vnd.amazon.eventstream",
                                       [bytes, n = writeSize](std::size_t, httplib::DataSink& sink) {
                                         for (std::size_t at = 0; at < bytes->size(); at += n)
                                           if (!sink.write(bytes->data() + at, std::min(n, bytes->size() - at)))
                                             return false;
                                         sink.done();
                                         return true;
                                       });
    });
  }

  BedrockProvider provider(std::string systemPrompt = "") {
    return BedrockProvider("us-west-2", creds, model, url(), std::move(systemPrompt));
  }
};

struct BedrockControlServer : LoopbackServer {
  std::mutex lock;
  std::vector<std::string> problems;
  std::vector<std::string> tokens;
  bool endless = false;
  bool failFoundation = false;
  // Set: every request answers this status, body and Location instead.
  int failStatus = 0;
  std::string failBody;
  std::string failLocation;

  BedrockControlServer() {
    get("/foundation-models", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      if (failed(res)) return;
      if (failFoundation) {
        res.status = 403;
        return;
      }
      res.set_content(R"({"modelSummaries":[{"modelId":"amazon.nova-pro-v1:0"},{"modelId":"shared"}]})",
                      "application/json");
    });
    get("/inference-profiles", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      if (failed(res)) return;
      const std::string token = req.get_param_value("nextToken");
      std::lock_guard guard(lock);
      tokens.push_back(token);
      json page = {{"inferenceProfileSummaries",
                    json::array({{{"inferenceProfileId", "p-" + std::to_string(tokens.size())}, {"status", "ACTIVE"}},
                                 {{"inferenceProfileId", "shared"}}})}};
      if (endless || tokens.size() < 3) page["nextToken"] = "t+" + std::to_string(tokens.size()) + "/=";
      res.set_content(page.dump(), "application/json");
    });
  }
  bool failed(httplib::Response& res) const {
    if (!failStatus) return false;
    res.status = failStatus;
    if (!failLocation.empty()) res.set_header("Location", failLocation);
    res.set_content(failBody, "application/json");
    return true;
  }
  void record(const httplib::Request& req) {
    std::lock_guard guard(lock);
    problems.push_back(signatureProblem(req));
  }
};

}  // namespace korvex::testing
