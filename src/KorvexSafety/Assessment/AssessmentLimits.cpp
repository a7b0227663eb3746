#include "KorvexSafety/Assessment/AssessmentLimits.hpp"

#include <algorithm>

namespace korvex::assessment_limits {

namespace {

// Readings of a line multiply its text (comments kept and stripped, fish's
// quotes, substitutions emptied, payloads unwrapped); everyday lines stay far
// below either figure.
constexpr std::size_t kBudgetFloor = 24 << 10;
constexpr std::size_t kBudgetPerByte = 4;

struct State {
  bool active = false;
  bool reached = false;
  std::size_t times = 0;
  std::size_t remaining = 0;
};

thread_local State state;

}  // namespace

void reached() {
  state.reached = true;
  ++state.times;
}

bool charge(std::size_t bytes) {
  if (!state.active) return true;
  if (bytes > state.remaining) {
    state.remaining = 0;
    reached();
    return false;
  }
  state.remaining -= bytes;
  return true;
}

std::size_t timesReached() { return state.times; }

bool exhausted() { return state.active && state.remaining == 0; }

Scope::Scope(std::size_t lineBytes) : outermost_(!state.active) {
  if (!outermost_) return;
  state.active = true;
  state.reached = false;
  state.remaining = std::max(kBudgetFloor, lineBytes * kBudgetPerByte);
}

Scope::~Scope() {
  if (outermost_) state = State{};
}

bool Scope::wasReached() const { return state.reached; }

}  // namespace korvex::assessment_limits
