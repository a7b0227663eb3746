/*
 * Builds, edits and measures the split tree of a tab by recursion: a leaf answers for itself and a
 * split combines what its children answer. Edits rebuild only the nodes on the way to the change
 * and point at the existing children elsewhere, which works because children are held as pointers
 * to const nodes. `layOut` walks the same tree to turn ratios into rectangles, carrying one path
 * and one output through the whole recursion.
 */
#include "App/Panes/PaneNode.hpp"

#include <cmath>

namespace korvex {

PaneNode PaneNode::leaf(const Uuid& sessionID) { return PaneNode(Leaf{sessionID}); }

PaneNode PaneNode::split(SplitAxis axis, double ratio, PaneNode first, PaneNode second) {
  return PaneNode(Split{axis, ratio, std::make_shared<const PaneNode>(std::move(first)),
                        std::make_shared<const PaneNode>(std::move(second))});
}

// std::fmax answers the other operand when one is NaN, so NaN becomes minRatio; a clamp written
// with plain comparisons could let it through.
double PaneNode::clampRatio(double ratio) { return std::fmin(std::fmax(ratio, minRatio), maxRatio); }

void PaneNode::appendLeafIDs(std::vector<Uuid>& out) const {
  if (const Leaf* l = asLeaf()) {
    out.push_back(l->sessionID);
    return;
  }
  // The variant has just two alternatives, so a node that is not a leaf is a split and the pointer
  // can be followed unchecked. The other methods rely on this too.
  const Split& s = *asSplit();
  s.first->appendLeafIDs(out);
  s.second->appendLeafIDs(out);
}

std::vector<Uuid> PaneNode::leafIDs() const {
  std::vector<Uuid> out;
  appendLeafIDs(out);
  return out;
}

bool PaneNode::contains(const Uuid& sessionID) const {
  if (const Leaf* l = asLeaf()) return l->sessionID == sessionID;
  const Split& s = *asSplit();
  return s.first->contains(sessionID) || s.second->contains(sessionID);
}

PaneNode PaneNode::splitting(const Uuid& target, SplitAxis axis, const Uuid& into, double ratio) const {
  if (const Leaf* l = asLeaf()) {
    if (l->sessionID != target) return *this;
    return split(axis, clampRatio(ratio), *this, leaf(into));
  }
  const Split& s = *asSplit();
  // Answers a copy that shares both children, instead of rebuilding a subtree that has nothing to
  // change.
  if (!contains(target)) return *this;
  return split(s.axis, s.ratio, s.first->splitting(target, axis, into, ratio),
               s.second->splitting(target, axis, into, ratio));
}

PaneNode PaneNode::settingRatio(const PanePath& path, double ratio) const {
  const Split* s = asSplit();
  if (!s) return *this;
  if (path.empty()) return PaneNode(Split{s->axis, clampRatio(ratio), s->first, s->second});
  // Each level uses up one slot: for {second, first} the root goes to its second child with
  // {first}, and that child goes to its first with the empty path, where the ratio is set.
  const PanePath rest(path.begin() + 1, path.end());
  Split next = *s;
  if (path.front() == PaneSlot::first)
    next.first = std::make_shared<const PaneNode>(s->first->settingRatio(rest, ratio));
  else
    next.second = std::make_shared<const PaneNode>(s->second->settingRatio(rest, ratio));
  return PaneNode(std::move(next));
}

std::optional<PaneNode> PaneNode::removingLeaf(const Uuid& sessionID) const {
  if (const Leaf* l = asLeaf()) {
    if (l->sessionID == sessionID) return std::nullopt;
    return *this;
  }
  const Split& s = *asSplit();
  if (s.first->contains(sessionID)) {
    auto first = s.first->removingLeaf(sessionID);
    // An empty answer means the child was just that leaf, so the sibling takes the place of this
    // split. Removing B from split(A, split(B, C)) gives split(A, C) with the outer axis and
    // ratio.
    if (!first) return *s.second;
    return PaneNode(Split{s.axis, s.ratio, std::make_shared<const PaneNode>(std::move(*first)), s.second});
  }
  if (s.second->contains(sessionID)) {
    auto second = s.second->removingLeaf(sessionID);
    if (!second) return *s.first;
    return PaneNode(Split{s.axis, s.ratio, s.first, std::make_shared<const PaneNode>(std::move(*second))});
  }
  return *this;
}

void PaneNode::layOut(const Rect& frame, double t, PanePath& path, PaneFrameLayout& out) const {
  if (const Leaf* l = asLeaf()) {
    out.leaves.push_back({l->sessionID, frame});
    return;
  }
  const Split& s = *asSplit();
  // Clamped again here because `split` stores a ratio unchecked.
  const double m = clampRatio(s.ratio);
  const double x0 = frame.minX(), y0 = frame.minY(), w = frame.absWidth(), h = frame.absHeight();
  Rect first, second, bar;
  if (s.axis == SplitAxis::vertical) {
    first = {x0, y0, m * w, h};
    // The second size is what the first leaves over, not a product of its own. With width 1000,
    // ratio 0.3 and t 4, the panes are 300 and 700 wide and the bar runs from 298 to 302.
    second = {x0 + m * w, y0, w - m * w, h};
    bar = {x0 + m * w - t / 2, y0, t, h};
  } else {
    first = {x0, y0, w, m * h};
    second = {x0, y0 + m * h, w, h - m * h};
    bar = {x0, y0 + m * h - t / 2, w, t};
  }
  // The leaves come out in leaf order; the bars in pre-order, so this split's
  // bar goes in before its children lay theirs out.
  out.dividers.push_back({path, s.axis, bar, frame});
  // One path serves the whole walk: push for the first child, overwrite for the second, pop at the
  // end, so the caller gets it back as it was. Each divider keeps its own copy.
  path.push_back(PaneSlot::first);
  s.first->layOut(first, t, path, out);
  path.back() = PaneSlot::second;
  s.second->layOut(second, t, path, out);
  path.pop_back();
}

PaneFrameLayout PaneNode::frameLayout(const Rect& frame, double dividerThickness, const PanePath& path) const {
  PaneFrameLayout out;
  // A caller laying out a subtree passes that subtree's path, and the dividers' paths then start
  // with it. The copy is what `layOut` extends and shrinks.
  PanePath p = path;
  layOut(frame, dividerThickness, p, out);
  return out;
}

bool operator==(const PaneNode& a, const PaneNode& b) {
  if (const auto* la = a.asLeaf()) {
    const auto* lb = b.asLeaf();
    return lb && la->sessionID == lb->sessionID;
  }
  const auto* sa = a.asSplit();
  const auto* sb = b.asSplit();
  if (!sb) return false;
  return sa->axis == sb->axis && sa->ratio == sb->ratio && *sa->first == *sb->first && *sa->second == *sb->second;
}

}  // namespace korvex
