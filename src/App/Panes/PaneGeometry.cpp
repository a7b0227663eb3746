/*
 * Picks the pane a directional focus move goes to, by filtering the frames to the asked side and
 * keeping the smallest centre distance.
 */
#include "App/Panes/PaneGeometry.hpp"

#include <cmath>

namespace korvex::PaneGeometry {

std::optional<Uuid> nearest(const Uuid& from, const std::map<Uuid, Rect>& frames, FocusDirection direction) {
  const auto origin = frames.find(from);
  if (origin == frames.end()) return std::nullopt;
  const double ox = origin->second.midX(), oy = origin->second.midY();
  std::optional<Uuid> best;
  double bestScore = 0;
  for (const auto& [id, frame] : frames) {
    if (id == from) continue;
    const double cx = frame.midX(), cy = frame.midY();
    // A comparison with NaN is false, so such a frame is never a candidate.
    bool onSide = false;
    switch (direction) {
      case FocusDirection::left: onSide = cx < ox; break;
      case FocusDirection::right: onSide = cx > ox; break;
      case FocusDirection::up: onSide = cy < oy; break;
      case FocusDirection::down: onSide = cy > oy; break;
    }
    if (!onSide) continue;
    // Straight-line distance, with no preference for panes in the same row or column: going right
    // from (100, 100), a centre at (130, 180) scores about 85 and beats one at (200, 100), which
    // scores 100.
    const double score = std::hypot(cx - ox, cy - oy);
    if (!best || score < bestScore) {
      best = id;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace korvex::PaneGeometry
