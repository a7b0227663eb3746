/*
 * Lays a split tree out as pixel rectangles, places the owner's views in them and keeps one
 * draggable handle per divider. A new tree or a resize ends in layOut, which gets the frames from
 * the tree, moves the views, reuses or replaces handles and then reports the frames. A drag runs
 * the other way: the handle maps the pointer to tree coordinates, and the tree view turns it into
 * a ratio for onSetRatio. No ratio is stored here, so panes move only when a changed tree comes
 * back through sync.
 */
#include "UI/Window/PaneTreeView.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

DividerHandle::DividerHandle(SplitAxis axis, QWidget* parent) : QWidget(parent), axis_(axis) {
  setCursor(axis == SplitAxis::horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
  setAttribute(Qt::WA_NoSystemBackground);
}

void DividerHandle::paintEvent(QPaintEvent*) {
  // The band is invisible yet takes the pointer over all of it; the line
  // runs level through its middle.
  QPainter p(this);
  p.setPen(QPen(ViewStyle::separator(palette()), 1));
  const qreal y = height() / 2.0;
  p.drawLine(QPointF(0, y), QPointF(width(), y));
}

void DividerHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressedAt_ = event->position();
  dragging_ = false;
}

void DividerHandle::mouseMoveEvent(QMouseEvent* event) {
  // Empty unless the left button went down on this handle, so other moves are ignored.
  if (!pressedAt_) return;
  const QPointF moved = event->position() - *pressedAt_;
  // A click without movement changes nothing; a drag starts past one point.
  if (!dragging_ && std::hypot(moved.x(), moved.y()) < 1) return;
  dragging_ = true;
  // Parent coordinates, because the handle itself moves under the pointer as the split follows the
  // drag.
  if (onDrag) onDrag(*this, mapToParent(event->position()));
}

void DividerHandle::mouseReleaseEvent(QMouseEvent*) {
  pressedAt_.reset();
  dragging_ = false;
}

PaneTreeView::PaneTreeView(QWidget* parent) : QWidget(parent) {}

// Rounds the edges, not the sizes, so neighbours meet without a gap or overlap: widths 100.5 and
// 99.5 from x 0 become 0 to 101 and 101 to 200.
QRect PaneTreeView::pixelRect(const Rect& r) {
  const int left = static_cast<int>(std::lround(r.minX()));
  const int top = static_cast<int>(std::lround(r.minY()));
  const int right = static_cast<int>(std::lround(r.minX() + r.absWidth()));
  const int bottom = static_cast<int>(std::lround(r.minY() + r.absHeight()));
  return QRect(left, top, right - left, bottom - top);
}

// With a split starting at x 100 and 400 wide, a pointer at 300 gives 0.5 and one at 60 gives
// -0.1. The extent is at least 1, so a collapsed split never divides by zero.
double PaneTreeView::dragRatio(const PaneFrameLayout::Divider& d, QPointF at) {
  const bool stacked = d.axis == SplitAxis::horizontal;
  const double offset = stacked ? at.y() - d.splitRect.minY() : at.x() - d.splitRect.minX();
  double extent = stacked ? d.splitRect.absHeight() : d.splitRect.absWidth();
  if (extent <= 1) extent = 1;
  return offset / extent;
}

void PaneTreeView::sync(const PaneNode& node) {
  node_ = node;
  layOut();
}

void PaneTreeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void PaneTreeView::layOut() {
  if (!node_) return;
  const auto layout = node_->frameLayout(Rect{0, 0, double(width()), double(height())}, dividerThickness);
  std::vector<QPointer<QWidget>> placed;
  std::map<Uuid, Rect> frames;
  for (const auto& leaf : layout.leaves) {
    frames[leaf.id] = leaf.rect;
    QWidget* view = leafView ? leafView(leaf.id) : nullptr;
    if (!view) continue;
    // Reparenting hides a widget, so the show below has to come after it.
    if (view->parentWidget() != this) view->setParent(this);
    view->setGeometry(pixelRect(leaf.rect));
    view->show();
    placed.push_back(view);
  }
  // Views that left this tree are the owner's to place elsewhere or delete.
  for (const auto& old : placed_)
    if (old && std::find(placed.begin(), placed.end(), old) == placed.end() && old->parentWidget() == this) old->hide();
  placed_ = std::move(placed);

  while (dividers_.size() > layout.dividers.size()) {
    delete dividers_.back();
    dividers_.pop_back();
  }
  for (std::size_t i = 0; i < layout.dividers.size(); ++i) {
    const auto& d = layout.dividers[i];
    if (i == dividers_.size() || dividers_[i]->axis() != d.axis) {
      auto* handle = new DividerHandle(d.axis, this);
      // Reads the handle's own divider at drag time, since `d` belongs to this layout pass and is
      // gone by then.
      handle->onDrag = [this](const DividerHandle& h, QPointF at) {
        if (onSetRatio) onSetRatio(h.divider.path, dragRatio(h.divider, at));
      };
      if (i == dividers_.size()) {
        dividers_.push_back(handle);
      } else {
        // Swapping a handle mid-drag would drop the drag: only an axis change does it.
        delete dividers_[i];
        dividers_[i] = handle;
      }
    }
    // Reused handles are matched by index, so path and split rectangle must be refreshed on every
    // pass.
    dividers_[i]->divider = d;
    dividers_[i]->setGeometry(pixelRect(d.rect));
    dividers_[i]->show();
    dividers_[i]->raise();  // above the panes, overlapping each by half
  }
  if (onFrames) onFrames(frames);
}

}  // namespace korvex
