#pragma once
// The request log of the end-to-end model servers: until `stopping` is set,
// one line per request a server received (method, path, body with its line
// breaks made spaces), so a script can see what the program sent, and a line
// "CLOSED n" each time the program closed a streamed answer before its end
// (n of them so far).

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "support/LoopbackServer.hpp"

namespace korvex::testing {

inline void logRequestsUntil(const volatile std::sig_atomic_t& stopping, const LoopbackServer& server,
                             std::ofstream& log) {
  std::size_t logged = 0, closed = 0;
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
    if (const std::size_t now = server.streamsClosedByClient(); now > closed) {
      closed = now;
      log << "CLOSED " << closed << std::endl;
    }
  }
}

}  // namespace korvex::testing
