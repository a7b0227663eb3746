#pragma once
// Directional focus moves follow what the user sees, not the split tree: the
// neighbour is the nearest pane centre strictly on the asked side of the
// focused pane's centre, whether or not the two frames share an edge.

#include <map>
#include <optional>

#include "App/Panes/Rect.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

enum class FocusDirection { left, right, up, down };

namespace PaneGeometry {

// Nothing when `frames` has no frame for `from` or no pane lies that way. Of
// panes at exactly the same distance the one visited first (lowest id) wins.
std::optional<Uuid> nearest(const Uuid& from, const std::map<Uuid, Rect>& frames, FocusDirection direction);

}  // namespace PaneGeometry

}  // namespace korvex
