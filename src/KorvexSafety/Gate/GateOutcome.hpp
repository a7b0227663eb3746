#pragma once
// The verdict on one command or file write. Ordered, so that combining several
// sources of strictness is taking their maximum.

#include <optional>

namespace korvex {

enum class GateOutcome : int {
  allow = 0,    // run or write without asking
  confirm = 1,  // only after the user confirms
  block = 2,    // refuse
};

constexpr int rawValue(GateOutcome outcome) { return static_cast<int>(outcome); }

// Nothing for an integer outside 0…2.
constexpr std::optional<GateOutcome> gateOutcomeFromRawValue(long long raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<GateOutcome>(raw);
}

}  // namespace korvex
