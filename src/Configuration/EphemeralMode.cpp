/*
 * Latches one process-wide choice under a mutex: the first call, whether it sets or reads, fixes
 * the answer for good.
 */
#include "Configuration/EphemeralMode.hpp"

#include <mutex>

namespace korvex::EphemeralMode {

namespace {

struct State {
  std::mutex lock;
  bool fixed = false;
  std::optional<std::filesystem::path> root;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

bool enable(const std::filesystem::path& root) {
  State& s = state();
  std::lock_guard guard(s.lock);
  if (s.fixed) return false;
  s.fixed = true;
  s.root = root;
  return true;
}

std::optional<std::filesystem::path> scratchRoot() {
  State& s = state();
  std::lock_guard guard(s.lock);
  // Reading counts as deciding; otherwise a later enable could contradict an answer already given.
  s.fixed = true;
  return s.root;
}

bool isOn() { return scratchRoot().has_value(); }

}  // namespace korvex::EphemeralMode
