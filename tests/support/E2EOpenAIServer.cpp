// A cloud model server of the end-to-end tests: an OpenAI-compatible server
// on a loopback address that is not this computer's usual one (127.0.0.2),
// so the program treats it as off this computer and asks for cloud consent
// before sending anything. Every chat is answered with the given pieces as
// a stream; each request is logged, so a script can see which model a
// request named. Runs until SIGTERM or SIGINT.
//
// Usage: korvex-e2e-openai-server HOST PORTFILE LOG PIECE...
//   PORTFILE  gets the port once the server listens
//   LOG       one line per request received: method, path, body
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "Platform/FileSystem.hpp"
#include "support/E2ERequestLog.hpp"
#include "support/ModelServers.hpp"

namespace {
volatile std::sig_atomic_t stopping = 0;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: korvex-e2e-openai-server HOST PORTFILE LOG PIECE...\n";
    return 2;
  }
  const std::string host = argv[1];
  const std::filesystem::path portFile = argv[2], logFile = argv[3];
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::signal(SIGINT, [](int) { stopping = 1; });

  korvex::testing::OpenAIServer server("/v1", host);
  server.models = {{"big-fixer", "e2e"}};
  server.chat.pieces.assign(argv + 4, argv + argc);
  server.chat.pings = false;
  if (const auto error = korvex::fs::writeAtomically(portFile, std::to_string(server.port()) + "\n", 0644)) {
    std::cerr << error->message << "\n";
    return 1;
  }
  std::ofstream log(logFile, std::ios::app);
  korvex::testing::logRequestsUntil(stopping, server, log);
  server.stop();
  return 0;
}
