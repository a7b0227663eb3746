#pragma once
// One tab's split tree drawn in the space it is given. The model owns the
// ratios and hence the frames: the view lays the leaves out from the tree's
// frame layout, places the owner's pane views there, and turns a divider drag
// into a ratio it reports (unclamped: the model and the layout clamp). The
// pane views are the owner's, so a tree can be rebuilt without touching a
// terminal.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "App/Panes/PaneNode.hpp"

namespace korvex {

class DividerHandle : public QWidget {
 public:
  DividerHandle(SplitAxis axis, QWidget* parent);
  SplitAxis axis() const { return axis_; }

  PaneFrameLayout::Divider divider;
  // The pointer in the tree's coordinates, on every change of a drag.
  std::function<void(const DividerHandle&, QPointF)> onDrag;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SplitAxis axis_;
  std::optional<QPointF> pressedAt_;
  bool dragging_ = false;
};

class PaneTreeView : public QWidget {
 public:
  static constexpr double dividerThickness = 6;
  explicit PaneTreeView(QWidget* parent = nullptr);

  // The owner's view for a leaf, or none (the leaf stays an empty gap).
  std::function<QWidget*(const Uuid& sessionID)> leafView;
  std::function<void(const PanePath&, double ratio)> onSetRatio;
  // Every pane's frame in this view's coordinates, after each layout.
  std::function<void(const std::map<Uuid, Rect>&)> onFrames;

  void sync(const PaneNode& node);
  const std::vector<DividerHandle*>& dividers() const { return dividers_; }
  // Where a drag at `location` puts the split's boundary, before clamping.
  static double dragRatio(const PaneFrameLayout::Divider& divider, QPointF location);
  static QRect pixelRect(const Rect& rect);
  // Lays out again at the current geometry, shown or not.
  void layOut();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<PaneNode> node_;
  std::vector<DividerHandle*> dividers_;
  std::vector<QPointer<QWidget>> placed_;
};

}  // namespace korvex
