#pragma once
// The few texts the risk popover shows for a blast radius: a headline with
// the verb and the count, the first item lines, how many more there are, and
// a warning naming the targets that were not listed at all. A pure value rule.

#include <optional>
#include <string>
#include <vector>

#include "KorvexSafety/Gate/DryRunPreview.hpp"

namespace korvex {

struct BlastRadiusDisplay {
  static constexpr int maxLines = 8;

  std::string headline;
  std::vector<std::string> lines;
  std::optional<std::string> overflowNote;

  static BlastRadiusDisplay resolve(const DryRunPreview::BlastRadius& radius, int cap);
  static std::optional<std::string> unenumerableNote(const std::vector<std::string>& unexpanded);
  friend bool operator==(const BlastRadiusDisplay&, const BlastRadiusDisplay&) = default;
};

}  // namespace korvex
