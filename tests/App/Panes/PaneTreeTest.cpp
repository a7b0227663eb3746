#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "App/Panes/PaneGeometry.hpp"
#include "App/Panes/PaneNode.hpp"

namespace korvex {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Ids {
  Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random(), n = Uuid::random();
};

PaneNode L(const Uuid& id) { return PaneNode::leaf(id); }
PaneNode V(double r, PaneNode a, PaneNode b) {
  return PaneNode::split(SplitAxis::vertical, r, std::move(a), std::move(b));
}
PaneNode H(double r, PaneNode a, PaneNode b) {
  return PaneNode::split(SplitAxis::horizontal, r, std::move(a), std::move(b));
}

double storedRatio(const PaneNode& n) { return n.asSplit()->ratio; }

TEST(PaneNodeTest, ClampRatio) {
  const struct {
    double in, out;
  } cases[] = {
      {kNaN, 0.1}, {-kInf, 0.1}, {kInf, 0.9}, {1.5, 0.9}, {2, 0.9},       {0.5, 0.5},
      {0.1, 0.1},  {0.9, 0.9},   {0.0, 0.1},  {-3, 0.1},  {0.09999, 0.1}, {0.90001, 0.9},
  };
  for (const auto& c : cases) EXPECT_EQ(PaneNode::clampRatio(c.in), c.out) << c.in;
}

TEST(PaneNodeTest, LeafOrderContainsAndEquality) {
  Ids i;
  const PaneNode t = V(0.5, L(i.a), H(0.3, L(i.b), L(i.c)));
  EXPECT_EQ(t.leafIDs(), (std::vector<Uuid>{i.a, i.b, i.c}));
  EXPECT_TRUE(t.contains(i.c));
  EXPECT_FALSE(t.contains(i.d));
  EXPECT_EQ(t, V(0.5, L(i.a), H(0.3, L(i.b), L(i.c))));
  EXPECT_NE(t, V(0.5, L(i.a), V(0.3, L(i.b), L(i.c))));  // axis
  EXPECT_NE(t, V(0.5, L(i.a), H(0.4, L(i.b), L(i.c))));  // ratio
  EXPECT_NE(t, V(0.5, H(0.3, L(i.b), L(i.c)), L(i.a)));  // order
  EXPECT_NE(L(i.a), V(0.5, L(i.a), L(i.b)));
  EXPECT_NE(V(kNaN, L(i.a), L(i.b)), V(kNaN, L(i.a), L(i.b)));  // ratios compare as doubles
}

TEST(PaneNodeTest, Splitting) {
  Ids i;
  // The only leaf: the old pane first, the new one second.
  EXPECT_EQ(L(i.a).splitting(i.a, SplitAxis::horizontal, i.n, 0.5), H(0.5, L(i.a), L(i.n)));
  // A nested leaf takes the requested axis; the outer split keeps its own.
  const PaneNode t = V(0.3, L(i.a), L(i.b));
  EXPECT_EQ(t.splitting(i.b, SplitAxis::horizontal, i.n, 0.5), V(0.3, L(i.a), H(0.5, L(i.b), L(i.n))));
  // The requested ratio is clamped; the others stay as stored.
  EXPECT_EQ(storedRatio(L(i.a).splitting(i.a, SplitAxis::vertical, i.n, 2)), 0.9);
  EXPECT_EQ(storedRatio(L(i.a).splitting(i.a, SplitAxis::vertical, i.n, kNaN)), 0.1);
  EXPECT_EQ(V(0.97, L(i.a), L(i.b)).splitting(i.a, SplitAxis::vertical, i.n, 0.5),
            V(0.97, V(0.5, L(i.a), L(i.n)), L(i.b)));
  // No such leaf: an equal tree.
  EXPECT_EQ(t.splitting(i.d, SplitAxis::vertical, i.n, 0.5), t);
}

TEST(PaneNodeTest, SettingRatio) {
  Ids i;
  const PaneNode t = V(0.5, L(i.a), H(0.5, L(i.b), L(i.c)));
  const struct {
    PanePath path;
    double ratio;
    PaneNode expected;
  } cases[] = {
      {{}, 0.7, V(0.7, L(i.a), H(0.5, L(i.b), L(i.c)))},
      {{}, 0, V(0.1, L(i.a), H(0.5, L(i.b), L(i.c)))},
      {{PaneSlot::second}, 0.95, V(0.5, L(i.a), H(0.9, L(i.b), L(i.c)))},
      {{PaneSlot::first}, 0.2, t},                                     // names a leaf
      {{PaneSlot::second, PaneSlot::first, PaneSlot::first}, 0.2, t},  // runs on past one
  };
  for (const auto& c : cases) EXPECT_EQ(t.settingRatio(c.path, c.ratio), c.expected) << c.path.size();
  EXPECT_EQ(L(i.a).settingRatio({}, 0.3), L(i.a));
  EXPECT_EQ(t, V(0.5, L(i.a), H(0.5, L(i.b), L(i.c))));  // the input is untouched
}

TEST(PaneNodeTest, RemovingLeafCollapsesTheParent) {
  Ids i;
  EXPECT_FALSE(L(i.a).removingLeaf(i.a));
  EXPECT_EQ(L(i.a).removingLeaf(i.b), L(i.a));
  // The surviving sibling keeps its own shape and ratio.
  const PaneNode t = V(0.3, L(i.a), H(0.8, L(i.b), L(i.c)));
  EXPECT_EQ(t.removingLeaf(i.a), H(0.8, L(i.b), L(i.c)));
  EXPECT_EQ(t.removingLeaf(i.b), V(0.3, L(i.a), L(i.c)));
  EXPECT_EQ(t.removingLeaf(i.c), V(0.3, L(i.a), L(i.b)));
  EXPECT_EQ(t.removingLeaf(i.d), t);
  EXPECT_EQ(V(0.3, H(0.6, L(i.a), L(i.b)), L(i.c)).removingLeaf(i.b), V(0.3, L(i.a), L(i.c)));
}

TEST(PaneNodeTest, FrameLayout) {
  Ids i;
  using D = PaneFrameLayout::Divider;
  const Rect window{0, 0, 800, 600};

  auto one = L(i.a).frameLayout(window, 6);
  EXPECT_EQ(one.leaves, (std::vector<PaneFrameLayout::Leaf>{{i.a, window}}));
  EXPECT_TRUE(one.dividers.empty());

  auto pair = V(0.5, L(i.a), L(i.b)).frameLayout(window, 6);
  EXPECT_EQ(pair.leaves, (std::vector<PaneFrameLayout::Leaf>{{i.a, {0, 0, 400, 600}}, {i.b, {400, 0, 400, 600}}}));
  EXPECT_EQ(pair.dividers, (std::vector<D>{{{}, SplitAxis::vertical, {397, 0, 6, 600}, window}}));

  // Nested: bars in pre-order, paths from the root, stacked halves below.
  auto nested = V(0.25, H(0.5, L(i.a), L(i.b)), H(0.75, L(i.c), L(i.d))).frameLayout(window, 4);
  EXPECT_EQ(
      nested.leaves,
      (std::vector<PaneFrameLayout::Leaf>{
          {i.a, {0, 0, 200, 300}}, {i.b, {0, 300, 200, 300}}, {i.c, {200, 0, 600, 450}}, {i.d, {200, 450, 600, 150}}}));
  EXPECT_EQ(nested.dividers,
            (std::vector<D>{{{}, SplitAxis::vertical, {198, 0, 4, 600}, window},
                            {{PaneSlot::first}, SplitAxis::horizontal, {0, 298, 200, 4}, {0, 0, 200, 600}},
                            {{PaneSlot::second}, SplitAxis::horizontal, {200, 448, 600, 4}, {200, 0, 600, 600}}}));

  // Stored ratios out of range lay out clamped and stay as stored.
  for (const auto& [stored, effective] :
       std::vector<std::pair<double, double>>{{0.95, 0.9}, {0.02, 0.1}, {kNaN, 0.1}}) {
    const PaneNode t = V(stored, L(i.a), L(i.b));
    EXPECT_EQ(t.frameLayout(window, 6).leaves[0].rect.width, 800 * effective) << stored;
    EXPECT_TRUE(storedRatio(t) == stored || std::isnan(stored));
  }

  // The given path prefixes every divider path.
  auto sub = V(0.5, L(i.a), L(i.b)).frameLayout({10, 20, 100, 50}, 2, {PaneSlot::second});
  EXPECT_EQ(sub.dividers[0].path, (PanePath{PaneSlot::second}));
  EXPECT_EQ(sub.leaves[1].rect, (Rect{60, 20, 50, 50}));
}

// --- Focus by direction --------------------------------------------------------

TEST(PaneGeometryTest, NearestByDirection) {
  Ids i;
  using F = FocusDirection;
  // Left half a; right half split into b (top) and c (bottom) at 0.5.
  const std::map<Uuid, Rect> halves{{i.a, {0, 0, 400, 600}}, {i.b, {400, 0, 400, 300}}, {i.c, {400, 300, 400, 300}}};
  // A 2×2 grid from nested splits: a b / c d.
  const std::map<Uuid, Rect> grid{
      {i.a, {0, 0, 400, 300}}, {i.b, {400, 0, 400, 300}}, {i.c, {0, 300, 400, 300}}, {i.d, {400, 300, 400, 300}}};
  const struct {
    const std::map<Uuid, Rect>* frames;
    Uuid from;
    F direction;
    std::optional<Uuid> expected;
  } cases[] = {
      {&halves, i.b, F::left, i.a}, {&halves, i.c, F::left, i.a}, {&halves, i.b, F::down, i.c},
      {&halves, i.c, F::up, i.b},   {&halves, i.b, F::right, {}}, {&halves, i.a, F::left, {}},
      {&halves, i.a, F::up, i.b},   {&halves, i.a, F::down, i.c},  // diagonal    {&grid, i.a, F::right, i.b},
      {&grid, i.a, F::down, i.c},   {&grid, i.d, F::up, i.b},     {&grid, i.d, F::left, i.c},
      {&grid, i.c, F::right, i.d},  {&grid, i.b, F::down, i.d},   {&grid, i.a, F::up, {}},
      {&halves, i.d, F::right, {}},  // the focused pane has no frame
  };
  for (const auto& c : cases) EXPECT_EQ(PaneGeometry::nearest(c.from, *c.frames, c.direction), c.expected);
  // From the left half both right panes are equally near: either may come back.
  auto right = PaneGeometry::nearest(i.a, halves, F::right);
  EXPECT_TRUE(right == i.b || right == i.c);
}

// The frames the pane view reports: a nested tree laid out, then moved across.
TEST(PaneGeometryTest, FocusAcrossNestedSplits) {
  Ids i;
  // a | (b / (c | d)) in 800×600.
  const PaneNode tree = V(0.5, L(i.a), H(0.5, L(i.b), V(0.5, L(i.c), L(i.d))));
  std::map<Uuid, Rect> frames;
  for (const auto& leaf : tree.frameLayout({0, 0, 800, 600}, 6).leaves) frames[leaf.id] = leaf.rect;
  const struct {
    Uuid from;
    FocusDirection direction;
    std::optional<Uuid> expected;
  } cases[] = {
      {i.d, FocusDirection::left, i.c},
      {i.d, FocusDirection::up, i.b},
      {i.c, FocusDirection::left, i.a},
      {i.c, FocusDirection::right, i.d},
      {i.a, FocusDirection::right, i.c},  // the nearest centre, not the top pane
      {i.d, FocusDirection::right, std::nullopt},
      {i.b, FocusDirection::up, std::nullopt},
      // c's centre lies left of b's and nearer than a's: what the eye sees, not the tree.
      {i.b, FocusDirection::left, i.c},
  };
  for (const auto& c : cases) EXPECT_EQ(PaneGeometry::nearest(c.from, frames, c.direction), c.expected);
  const auto below = PaneGeometry::nearest(i.b, frames, FocusDirection::down);  // c and d at one distance
  EXPECT_TRUE(below == i.c || below == i.d);
}

TEST(PaneGeometryTest, CentresDecideNotEdges) {
  Ids i;
  EXPECT_EQ(PaneGeometry::nearest(i.a, {}, FocusDirection::left), std::nullopt);
  const std::map<Uuid, Rect> alone{{i.a, {0, 0, 10, 10}}};
  for (auto d : {FocusDirection::left, FocusDirection::right, FocusDirection::up, FocusDirection::down})
    EXPECT_EQ(PaneGeometry::nearest(i.a, alone, d), std::nullopt);
  // The same centre x is never left or right, however far it lies.
  const std::map<Uuid, Rect> column{{i.a, {0, 0, 100, 100}}, {i.b, {0, 5000, 100, 100}}};
  EXPECT_EQ(PaneGeometry::nearest(i.a, column, FocusDirection::right), std::nullopt);
  EXPECT_EQ(PaneGeometry::nearest(i.a, column, FocusDirection::down), i.b);
  // Diagonal panes count for both sides; the nearest centre wins even over a
  // pane that shares a longer edge.
  const std::map<Uuid, Rect> spread{{i.a, {0, 0, 100, 1000}}, {i.b, {100, 0, 900, 1000}}, {i.c, {110, 400, 20, 20}}};
  EXPECT_EQ(PaneGeometry::nearest(i.a, spread, FocusDirection::right), i.c);
  EXPECT_EQ(PaneGeometry::nearest(i.a, spread, FocusDirection::down), std::nullopt);
  const std::map<Uuid, Rect> diagonal{{i.a, {100, 100, 10, 10}}, {i.b, {0, 0, 10, 10}}};
  EXPECT_EQ(PaneGeometry::nearest(i.a, diagonal, FocusDirection::left), i.b);
  EXPECT_EQ(PaneGeometry::nearest(i.a, diagonal, FocusDirection::up), i.b);
  // A NaN frame is never a candidate; a standardized negative size is read.
  const std::map<Uuid, Rect> odd{{i.a, {0, 0, 10, 10}}, {i.b, {kNaN, 0, 10, 10}}, {i.c, {40, 10, -20, -10}}};
  EXPECT_EQ(PaneGeometry::nearest(i.a, odd, FocusDirection::right), i.c);
  EXPECT_EQ(PaneGeometry::nearest(i.a, odd, FocusDirection::up), std::nullopt);
}

}  // namespace
}  // namespace korvex
