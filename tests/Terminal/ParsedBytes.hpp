#pragma once
// A pane's parse that counts the bytes it is handed, for tests that check
// every byte the child printed arrived.

#include <cstddef>
#include <string_view>

#include "Terminal/ProcessTerminal.hpp"

namespace korvex {

inline void countParsedBytes(ProcessTerminal& pt, std::size_t& bytes) {
  pt.dataReceived = [&pt, &bytes](std::string_view b) {
    bytes += b.size();
    pt.terminal().feed(b);
  };
}

}  // namespace korvex
