/*
 * Drives a PaneTreeView with synthetic mouse events and checks where panes and dividers land. The
 * Tree fixture owns the state: the view asks it for leaf widgets, reports a wanted ratio during a
 * drag, and is then synced with the updated node. A drag therefore runs from event to ratio to new
 * node to new geometry, and the tests read that last step in pixels of a 600 by 400 area.
 */
#include "UI/Window/PaneTreeView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <set>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

// Gives a distinct, repeatable identifier for a small number: id(3) ends in 000000000003.
Uuid id(int n) {
  return Uuid::parse(QString("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar('0')).toStdString()).value();
}

// A pane stand-in that shows its number.
class Swatch : public QWidget {
 public:
  explicit Swatch(int n) : n_(n) {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromHsv((n_ * 70) % 360, 90, 230));
    p.drawText(rect(), Qt::AlignCenter, QString::number(n_));
  }

 private:
  int n_;
};

struct Tree {
  Tree(PaneNode start, const std::set<int>& missing = {}) : node(std::move(start)) {
    for (int i = 1; i <= 4; ++i)
      if (!missing.count(i)) panes[id(i)] = std::make_unique<Swatch>(i);
    // The callbacks are set before the first sync, which already needs leafView to find the panes
    // and onFrames to fill frames.
    view.leafView = [this](const Uuid& s) -> QWidget* {
      auto it = panes.find(s);
      return it == panes.end() ? nullptr : it->second.get();
    };
    view.onSetRatio = [this](const PanePath& path, double ratio) {
      reported.push_back(ratio);
      node = node.settingRatio(path, ratio);
      view.sync(node);
    };
    view.onFrames = [this](const std::map<Uuid, Rect>& f) { frames = f; };
    view.resize(600, 400);
    view.sync(node);
    view.show();
  }
  ~Tree() {
    // The view is declared after panes, so it is destroyed first and would delete any swatch still
    // parented to it, which panes would then delete a second time.
    for (auto& [id, pane] : panes) pane->setParent(nullptr);
  }
  QRect geometryOf(int n) { return panes.at(id(n))->geometry(); }
  void drag(DividerHandle* handle, std::vector<QPoint> path) {
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(at), handle->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(handle, &e);
    };
    // Positions are in the tree's coordinates, mapped as the handle moves.
    send(QEvent::MouseButtonPress, handle->mapFromParent(path.front()), Qt::LeftButton);
    for (std::size_t i = 1; i < path.size(); ++i)
      send(QEvent::MouseMove, handle->mapFromParent(path[i]), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, handle->mapFromParent(path.back()), Qt::NoButton);
  }
  bool app_ = (testing::widgetApp(), true);
  PaneNode node;
  std::map<Uuid, std::unique_ptr<Swatch>> panes;
  PaneTreeView view;
  std::vector<double> reported;
  std::map<Uuid, Rect> frames;
};

TEST(PaneTreeViewTest, OneLeafFillsTheAreaWithoutADivider) {
  Tree t(PaneNode::leaf(id(1)));
  EXPECT_EQ(t.geometryOf(1), t.view.rect());
  EXPECT_TRUE(t.view.dividers().empty());
  EXPECT_EQ(t.frames.size(), 1u);
}

TEST(PaneTreeViewTest, DraggingPastTheEdgeStopsAtTenAndNinetyPercentAndMovesOnlyItsOwnSplit) {
  // 1 | (2 over 3)
  Tree t(PaneNode::split(SplitAxis::vertical, 0.5, PaneNode::leaf(id(1)),
                         PaneNode::split(SplitAxis::horizontal, 0.5, PaneNode::leaf(id(2)), PaneNode::leaf(id(3)))));
  ASSERT_EQ(t.view.dividers().size(), 2u);
  // These pointers are used across several syncs, so the test relies on sync keeping the same
  // handles alive while only ratios change.
  auto* outer = t.view.dividers()[0];
  auto* inner = t.view.dividers()[1];
  EXPECT_EQ(outer->cursor().shape(), Qt::SplitHCursor);
  EXPECT_EQ(inner->cursor().shape(), Qt::SplitVCursor);
  EXPECT_TRUE(testing::savePicture(t.view, "pane-tree-nested"));

  // A click without movement changes nothing.
  t.drag(outer, {QPoint(300, 200), QPoint(300, 200)});
  EXPECT_TRUE(t.reported.empty());

  t.drag(outer, {QPoint(300, 200), QPoint(200, 200), QPoint(-500, 200)});
  EXPECT_LT(t.reported.back(), 0);  // the view reports; the layout clamps
  // The ratio is held at 0.1, and 0.1 * 600 = 60. The opposite drag below stops at 0.9 * 600 =
  // 540.
  EXPECT_EQ(t.geometryOf(1).width(), 60);
  EXPECT_EQ(t.geometryOf(2).x(), 60);
  EXPECT_EQ(t.geometryOf(2).height(), 200);  // the inner split kept its ratio
  t.drag(outer, {QPoint(60, 200), QPoint(2000, 200)});
  EXPECT_EQ(t.geometryOf(1).width(), 540);

  const QRect one = t.geometryOf(1);
  // Panes 2 and 3 now span x = 540 to 600, so x = 570 lies on the inner divider, which sits at y =
  // 0.5 * 400 = 200.
  t.drag(inner, {QPoint(570, 200), QPoint(570, 100)});
  EXPECT_EQ(t.geometryOf(2).height(), 100);  // the boundary follows the pointer
  EXPECT_EQ(t.geometryOf(1), one);
  t.drag(inner, {QPoint(570, 100), QPoint(570, 9000)});
  EXPECT_EQ(t.geometryOf(2).height(), 360);
  EXPECT_EQ(t.frames.at(id(2)).height, 360);  // frames follow each layout
  EXPECT_TRUE(testing::savePicture(t.view, "pane-tree-dragged"));
}

TEST(PaneTreeViewTest, AMissingSessionLeavesAGapAndAFlatSplitDividesByOne) {
  Tree t(PaneNode::split(SplitAxis::vertical, 0.5, PaneNode::leaf(id(1)), PaneNode::leaf(id(2))), {2});
  EXPECT_EQ(t.geometryOf(1), QRect(0, 0, 300, 400));
  EXPECT_EQ(t.frames.size(), 2u);  // the gap keeps its frame
  // The area is only 0.5 wide, so the divisor becomes 1: (13 - 10) / 1 = 3.0, where dividing by
  // the real width would give 6. The result is not clamped here.
  PaneFrameLayout::Divider flat{{}, SplitAxis::vertical, {}, Rect{10, 0, 0.5, 30}};
  EXPECT_DOUBLE_EQ(PaneTreeView::dragRatio(flat, QPointF(13, 5)), 3.0);
}

}  // namespace
}  // namespace korvex
