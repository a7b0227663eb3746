/*
 * Turns a message into one line of text and sends it to standard error in a single call. `write`
 * drops messages below the threshold before any formatting, and one lock is shared by all Log
 * objects.
 */
#include "Platform/Log.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "Platform/Text.hpp"

namespace korvex {

namespace {
const char* levelName(Log::Level l) {
  switch (l) {
    case Log::Level::debug: return "debug";
    case Log::Level::info: return "info";
    case Log::Level::warning: return "warning";
    case Log::Level::error: return "error";
  }
  return "info";
}
}  // namespace

Log::Level Log::threshold() {
  // Read once per process; even an empty KORVEX_DEBUG counts as set.
  static const Level t = std::getenv("KORVEX_DEBUG") ? Level::debug : Level::info;
  return t;
}

std::string Log::format(Level level, std::string_view category, std::string_view message) {
  std::string line;
  line.reserve(message.size() + 48);
  line += kSubsystem;
  line += '[';
  line += category;
  line += "] ";
  line += levelName(level);
  line += ": ";
  // One message, one line: control characters would forge or break lines.
  for (char c : text::repairUtf8(message)) {
    // Without the cast, the bytes of non-ASCII characters would be negative where char is signed,
    // and would be blanked as control characters.
    const auto u = static_cast<unsigned char>(c);
    line += (u < 0x20 || u == 0x7F) ? ' ' : c;
  }
  return line;
}

void Log::write(Level level, std::string_view message) const {
  if (level < threshold()) return;
  std::string line = format(level, category_, message);
  line += '\n';
  static std::mutex m;
  std::lock_guard lock(m);
  // One write per line so lines from threads never interleave.
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace korvex
