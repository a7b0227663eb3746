#pragma once
// One command the user sent to a shell, as the history hands it to readers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace korvex {

struct HistoryEntry {
  std::string command;  // as sent to the shell
  bool isTranslated = false;
  std::optional<std::string> originalInput;  // the plain-language request, when translated
  std::optional<std::int32_t> exitCode;      // absent until the shell reports the end
  std::optional<std::string> cwd;
  std::optional<std::chrono::system_clock::time_point> timestamp;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

}  // namespace korvex
