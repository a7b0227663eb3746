#pragma once
// What a fixed command may share from its fix card: the command that failed,
// its exit code and the command that fixed it.

#include <cstdint>
#include <optional>
#include <string>

namespace korvex {

struct FixShare {
  std::optional<std::string> failingCommand;
  std::optional<std::int32_t> exitCode;
  std::string fixedCommand;
  friend bool operator==(const FixShare&, const FixShare&) = default;
};

}  // namespace korvex
