#pragma once
// The request log of the end-to-end model servers: until `stopping` is set,
// one line per request a server received (method, path, body with its line
// breaks made spaces), so a script can see what the program sent.

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "support/LoopbackServer.hpp"

namespace korvex::testing {

inline void logRequestsUntil(const volatile std::sig_atomic_t& stopping, const LoopbackServer& server,
                             std::ofstream& log) {
  std::size_t logged = 0;
  while (!stopping) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto requests = server.requests();
    for (; logged < requests.size(); ++logged) {
      const auto& request = requests[logged];
      std::string body = request.body;
      for (char& c : body)
        if (c == '\n' || c == '\r') c = ' ';
      log << request.method << ' ' << request.path << ' ' << body;
      if (const auto auth = request.header("Authorization")) log << " authorization: " << *auth;
      log << std::endl;
    }
  }
}

}  // namespace korvex::testing
