#pragma once
// A tab's panes as a binary split tree. A leaf names one session; a split
// divides its rectangle between two children along an axis, the ratio being
// the first child's share. The tree is a value: every operation answers a new
// tree (unchanged subtrees are shared, never mutated), so the layout model
// can replace its published copy in one step. Leaf order, first child before
// second, is the order used everywhere: frames, focus cycling, capture and
// restore.

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "App/Panes/Rect.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

// `vertical`: side by side, the width divided; `horizontal`: stacked.
enum class SplitAxis { vertical, horizontal };

enum class PaneSlot { first, second };
// Slots read from the root; the empty path names the root.
using PanePath = std::vector<PaneSlot>;

struct PaneFrameLayout {
  struct Leaf {
    Uuid id;
    Rect rect;
    friend bool operator==(const Leaf&, const Leaf&) = default;
  };
  struct Divider {
    PanePath path;  // the path `settingRatio` takes to change this split
    SplitAxis axis = SplitAxis::vertical;
    Rect rect;       // the bar, centred on the split line
    Rect splitRect;  // the whole rectangle the bar divides
    friend bool operator==(const Divider&, const Divider&) = default;
  };
  std::vector<Leaf> leaves;       // in leaf order
  std::vector<Divider> dividers;  // one per split, in pre-order
  friend bool operator==(const PaneFrameLayout&, const PaneFrameLayout&) = default;
};

class PaneNode {
 public:
  struct Leaf {
    Uuid sessionID;
  };
  struct Split {
    SplitAxis axis = SplitAxis::vertical;
    double ratio = 0.5;
    std::shared_ptr<const PaneNode> first;
    std::shared_ptr<const PaneNode> second;
  };

  static constexpr double minRatio = 0.1;
  static constexpr double maxRatio = 0.9;

  static PaneNode leaf(const Uuid& sessionID);
  // Stores `ratio` as given; the operations below clamp what they set.
  static PaneNode split(SplitAxis axis, double ratio, PaneNode first, PaneNode second);

  const Leaf* asLeaf() const { return std::get_if<Leaf>(&value_); }
  const Split* asSplit() const { return std::get_if<Split>(&value_); }

  // Into 0.1…0.9; NaN and minus infinity give 0.1, plus infinity 0.9.
  static double clampRatio(double ratio);

  std::vector<Uuid> leafIDs() const;
  bool contains(const Uuid& sessionID) const;
  // The leaf `target` becomes a split of `axis`: the old pane first (left or
  // top), a new leaf `into` second. A tree without `target` comes back equal.
  PaneNode splitting(const Uuid& target, SplitAxis axis, const Uuid& into, double ratio) const;
  // The split at `path` takes the clamped ratio; a path that names a leaf, or
  // runs on past one, changes nothing.
  PaneNode settingRatio(const PanePath& path, double ratio) const;
  // Nothing when the tree was that one leaf; a split that loses a child
  // collapses into the other, which keeps its own shape and ratio.
  std::optional<PaneNode> removingLeaf(const Uuid& sessionID) const;
  // Frames of every leaf and bars of every split in `frame`. The children meet
  // exactly at the split line; each bar overlaps both by half its thickness.
  PaneFrameLayout frameLayout(const Rect& frame, double dividerThickness, const PanePath& path = {}) const;

  // Structural: equal ids, axes, ratios (as doubles) and children.
  friend bool operator==(const PaneNode& a, const PaneNode& b);

 private:
  explicit PaneNode(std::variant<Leaf, Split> value) : value_(std::move(value)) {}
  void appendLeafIDs(std::vector<Uuid>& out) const;
  void layOut(const Rect& frame, double thickness, PanePath& path, PaneFrameLayout& out) const;

  std::variant<Leaf, Split> value_;
};

}  // namespace korvex
