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
      std::string body = requests[logged].body;
      for (char& c : body)
        if (c == '\n' || c == '\r') c = ' ';
      log << requests[logged].method << ' ' << requests[logged].path << ' ' << body << std::endl;
    }
  }
}

}  // namespace korvex::testing
