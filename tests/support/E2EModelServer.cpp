// The local model server of the end-to-end test: the loopback server that
// speaks the local model server's API, answering every chat with the given
// pieces as a stream, and a settings file that chooses that server and its
// model for the real program. Runs until SIGTERM or SIGINT.
//
// Usage: korvex-e2e-model-server SETTINGS MODEL PORTFILE LOG PIECE...
// (KORVEX_E2E_MODEL_FAULT=truncated cuts every answer off; KORVEX_E2E_PAUSE_MS
// paces the pieces.)
//   SETTINGS  the program's settings file, written (its folder made) first
//   PORTFILE  gets the port once the server listens
//   LOG       one line per request received: method, path, body
// The environment's KORVEX_E2E_SERVER_VERSION, when set, is the version the
// server reports; KORVEX_E2E_EXTRA_MODELS, a count of further models it
// lists after MODEL.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "Configuration/Configuration.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "Platform/FileSystem.hpp"
#include "support/E2ERequestLog.hpp"
#include "support/ModelServers.hpp"

namespace {

volatile std::sig_atomic_t stopping = 0;

// Whole or absent: the script and the program never read half a file.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  if (const auto error = korvex::fs::writeAtomically(path, text, 0644)) {
    std::cerr << error->message << "\n";
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: korvex-e2e-model-server SETTINGS MODEL PORTFILE LOG PIECE...\n";
    return 2;
  }
  const std::filesystem::path settings = argv[1], portFile = argv[3], logFile = argv[4];
  const std::string model = argv[2];

  // Any thread may take the signal; the loop below sees the flag.
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::signal(SIGINT, [](int) { stopping = 1; });

  korvex::Configuration configuration = korvex::Configuration::defaultConfiguration();
  configuration.llm.providerType = "ollama";
  configuration.llm.modelIdentifier = model;
  std::filesystem::create_directories(settings.parent_path());
  writeFile(settings, configuration.encode());

  korvex::testing::OllamaServer server;
  server.models = {model};
  if (const char* extra = std::getenv("KORVEX_E2E_EXTRA_MODELS"); extra && *extra)
    for (int i = 0, n = std::atoi(extra); i < n; ++i) {
      const std::string number = std::to_string(100'000 + i);
      server.models.push_back("zz-listed-" + number + ":latest");
    }
  // KORVEX_E2E_SERVER_VERSION plays a server older (or newer) than the minimum.
  const char* version = std::getenv("KORVEX_E2E_SERVER_VERSION");
  server.version = version && *version ? version : korvex::OllamaLifecycle::minimumVersion;
  server.chat.pieces.assign(argv + 5, argv + argc);
  server.chat.pings = false;
  // KORVEX_E2E_PAUSE_MS: the pause between the pieces of a streamed answer.
  if (const char* pause = std::getenv("KORVEX_E2E_PAUSE_MS"); pause && *pause) {
    server.chat.delivery.pauseBetweenWrites = std::chrono::milliseconds(std::atoi(pause));
    server.chat.delivery.linePerWrite = true;
  }
  // KORVEX_E2E_MODEL_FAULT=truncated: every answer ends after its first
  // piece, without the end marker.
  if (const char* fault = std::getenv("KORVEX_E2E_MODEL_FAULT"); fault && std::string(fault) == "truncated")
    server.chat.fault = korvex::testing::Fault::truncated;
  // KORVEX_E2E_REPLIES names a file of replies, each ended by a line "---"
  // and opened by a line "WHEN <text>": the text a request must hold to be
  // given that reply (see OllamaServer::scriptReplies).
  if (const char* replies = std::getenv("KORVEX_E2E_REPLIES"); replies && *replies) {
    std::ifstream in(replies);
    std::deque<std::pair<std::string, std::string>> script;
    std::string line, when, reply;
    while (std::getline(in, line)) {
      if (line == "---") {
        script.emplace_back(when, reply);
        when.clear();
        reply.clear();
      } else if (reply.empty() && when.empty() && line.rfind("WHEN ", 0) == 0) {
        when = line.substr(5);
      } else {
        reply += line + "\n";
      }
    }
    server.scriptReplies(std::move(script));
  }
  // KORVEX_E2E_WIRE=openai serves the OpenAI chat completions API under "/v1"
  // instead (an OpenAI-compatible server); the settings still choose the
  // local model server.
  std::unique_ptr<korvex::testing::OpenAIServer> compatible;
  if (const char* wire = std::getenv("KORVEX_E2E_WIRE"); wire && std::string(wire) == "openai") {
    compatible = std::make_unique<korvex::testing::OpenAIServer>();
    compatible->models = {{model, "system"}};
    compatible->chat = server.chat;
    server.stop();
  }
  korvex::testing::LoopbackServer& served = compatible ? *compatible
                                                       : static_cast<korvex::testing::LoopbackServer&>(server);
  writeFile(portFile, std::to_string(served.port()) + "\n");

  std::ofstream log(logFile, std::ios::app);
  korvex::testing::logRequestsUntil(stopping, served, log);
  served.stop();
  return 0;
}
