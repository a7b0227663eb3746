// A stand-in for the managed engine's server binary, packed into the tests'
// release archives where the real release keeps it: it takes "--host",
// "--port" and "--hf-repo", refuses any request without the key of
// LLAMA_API_KEY, prints its model download as "model download: N%" lines on
// standard error before it listens, then serves the OpenAI-compatible model
// list and chat (streamed or not) under "/v1". Runs until SIGTERM.
//
//   FAKE_LLAMA_DOWNLOAD_STEPS     progress lines before it listens (default 4)
//   FAKE_LLAMA_STEP_MS            the pause between them (default 50)
//   FAKE_LLAMA_EXIT_EARLY         exit with status 3 instead of listening
//   FAKE_LLAMA_ANSWER             the command every chat answers with
//   FAKE_LLAMA_PID_FILE           gets the process id once it listens
//   FAKE_LLAMA_LOG                gets one line per start (the model) and one per
//                                 chat request ("chat" and the model)
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

httplib::Server* server = nullptr;

std::string env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", model;
  int port = 8080;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--host")
      host = argv[i + 1];
    else if (flag == "--port")
      port = std::atoi(argv[i + 1]);
    else if (flag == "--hf-repo")
      model = argv[i + 1];
    else {
      std::cerr << "unknown argument " << flag << "\n";
      return 2;
    }
  }
  const std::string key = env("LLAMA_API_KEY", "");
  if (const char* log = std::getenv("FAKE_LLAMA_LOG")) std::ofstream(log, std::ios::app) << model << "\n";
  const int steps = std::atoi(env("FAKE_LLAMA_DOWNLOAD_STEPS", "4").c_str());
  const int stepMs = std::atoi(env("FAKE_LLAMA_STEP_MS", "50").c_str());
  for (int i = 1; i <= steps; ++i) {
    std::cerr << "model download: " << (i * 100 / steps) << "%\n" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  if (std::getenv("FAKE_LLAMA_EXIT_EARLY")) return 3;

  httplib::Server s;
  server = &s;
  std::signal(SIGTERM, [](int) {
    if (server) server->stop();
  });
  s.set_pre_routing_handler([key](const httplib::Request& req, httplib::Response& res) {
    if (!key.empty() && req.get_header_value("Authorization") == "Bearer " + key)
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 401;
    res.set_content(R"({"error":{"code":401,"message":"Invalid API Key","type":"authentication_error"}})",
                    "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.Get("/v1/models", [model](const httplib::Request&, httplib::Response& res) {
    nlohmann::json body = {{"object", "list"},
                           {"data", {{{"id", model}, {"object", "model"}, {"created", 0}, {"owned_by", "llamacpp"}}}}};
    res.set_content(body.dump(), "application/json");
  });
  s.Post("/v1/chat/completions", [model](const httplib::Request& req, httplib::Response& res) {
    if (const char* log = std::getenv("FAKE_LLAMA_LOG")) std::ofstream(log, std::ios::app) << "chat " << model << "\n";
    const auto request = nlohmann::json::parse(req.body, nullptr, false);
    const std::string answer = env("FAKE_LLAMA_ANSWER", "echo \"hello from the managed engine\"");
    if (request.is_object() && request.value("stream", false)) {
      nlohmann::json chunk = {
          {"id", "c1"},
          {"object", "chat.completion.chunk"},
          {"model", model},
          {"choices",
           {{{"index", 0}, {"delta", {{"role", "assistant"}, {"content", answer}}}, {"finish_reason", nullptr}}}}};
      nlohmann::json last = {
          {"id", "c1"},
          {"object", "chat.completion.chunk"},
          {"model", model},
          {"choices", {{{"index", 0}, {"delta", nlohmann::json::object()}, {"finish_reason", "stop"}}}}};
      res.set_content("data: " + chunk.dump() + "\n\ndata: " + last.dump() + "\n\ndata: [DONE]\n\n",
                      "text/event-stream");
      return;
    }
    nlohmann::json body = {
        {"id", "c1"},
        {"object", "chat.completion"},
        {"model", model},
        {"choices",
         {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", answer}}}, {"finish_reason", "stop"}}}}};
    res.set_content(body.dump(), "application/json");
  });
  if (!s.bind_to_port(host, port)) {
    std::cerr << "couldn't bind to " << host << ":" << port << "\n";
    return 1;
  }
  std::cerr << "main: server is listening on http://" << host << ":" << port << "\n" << std::flush;
  if (const char* pidFile = std::getenv("FAKE_LLAMA_PID_FILE")) std::ofstream(pidFile) << ::getpid() << "\n";
  s.listen_after_bind();
  return 0;
}
