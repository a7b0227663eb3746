#pragma once
// One finished command as the assistant sees it. The session keeps only the
// head of the output: enough to explain a failure, bounded per record so the
// ring of a session stays small.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Text.hpp"

namespace korvex {

struct CommandRecord {
  std::string command;                   // as submitted; may be empty
  std::optional<std::int32_t> exitCode;  // absent when unknown
  std::optional<double> durationSeconds;
  std::optional<std::string> cwd;
  std::string output;

  // The most output characters a session stores with a record.
  static constexpr std::size_t storedOutputCharacters = 4000;
  // The first `storedOutputCharacters` characters of captured output, cut on
  // a character boundary.
  static std::string storedOutput(std::string_view captured) {
    return std::string(text::graphemePrefix(captured, storedOutputCharacters));
  }

  friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

}  // namespace korvex
