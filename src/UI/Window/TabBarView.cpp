/*
 * Shows the workspace's tabs as a scrolling strip of row widgets with a new-tab button after the
 * last one. A presentation is made from the workspace layout and passed to sync, which reuses the
 * row widgets by tab id, drops those whose tab is gone and lays the rest out again in order.
 * Clicks go from a row to the strip's callbacks with the tab's id; nothing here changes the
 * selection or closes a tab by itself. The strip then waits for the next sync to show the result.
 */
#include "UI/Window/TabBarView.hpp"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "App/Sessions/Session.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

// Builds one row per tab whose session can still be found. Numbers come from the position in the
// layout, not from the rows: if the second of three tabs has no session, the rows are numbered 1
// and 3.
TabBarPresentation TabBarPresentation::make(const WorkspaceLayout& layout, const DirectoryLookup& directoryFor) {
  TabBarPresentation out;
  // The last remaining tab cannot be closed. Tabs without a row still count here.
  const bool canClose = layout.tabs.size() >= 2;
  for (std::size_t i = 0; i < layout.tabs.size(); ++i) {
    const auto& tab = layout.tabs[i];
    const auto directory = directoryFor(tab.focusedSessionID);
    // Tests only the outer optional. A session that exists but has reported no directory passes,
    // and its title is made with the fallback.
    if (!directory) continue;
    out.rows.push_back(Row{tab.id, static_cast<int>(i + 1), Session::title(*directory, Session::titleFallback),
                           layout.activeTabID && *layout.activeTabID == tab.id, canClose});
  }
  return out;
}

// ---- a row

TabRowWidget::TabRowWidget(QWidget* parent) : QWidget(parent) {
  // Makes Qt repaint the row when the pointer enters or leaves.
  setAttribute(Qt::WA_Hover);
  setMinimumWidth(minWidth);
  setMaximumWidth(maxWidth);
  setFixedHeight(TabBarView::height);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->setSpacing(6);
  number_ = new QLabel(this);
  number_->setFont(ViewStyle::captionFont(2, true));
  number_->setMinimumWidth(12);
  number_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  title_ = new QLabel(this);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The title's own length must not widen the row, so its size hint is ignored; it takes the space
  // left over and apply() cuts the text to fit.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The close slot keeps its width whether or not the button shows, so the
  // title never moves.
  auto* slot = new QWidget(this);
  slot->setFixedWidth(16);
  auto* slotLayout = new QHBoxLayout(slot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  close_ = new QToolButton(slot);
  close_->setAutoRaise(true);
  close_->setFixedSize(16, 16);
  ViewStyle::setSymbol(close_, "xmark");
  close_->setFont(ViewStyle::captionFont(2));
  close_->setToolTip("Close tab");
  close_->setAccessibleName("Close tab");
  slotLayout->addWidget(close_);
  connect(close_, &QToolButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  layout->addWidget(number_);
  layout->addWidget(title_, 1);
  layout->addWidget(slot);
}

void TabRowWidget::sync(const TabBarPresentation::Row& row) {
  row_ = row;
  apply();
}

// Brings the labels and close button in line with row_, hovering_ and the current width. It runs
// after a change to any of these, so it must stay cheap and repeatable.
void TabRowWidget::apply() {
  const QPalette& pal = palette();
  number_->setText(QString::number(row_.number));
  QPalette numberPal = number_->palette();
  numberPal.setColor(QPalette::WindowText,
                     row_.isActive ? pal.color(QPalette::Highlight) : ViewStyle::secondaryText(pal));
  number_->setPalette(numberPal);
  // The font is set before the text is measured, because the active tab's bold title needs more
  // room than a plain one.
  QFont titleFont = ViewStyle::captionFont(1);
  titleFont.setBold(row_.isActive);
  title_->setFont(titleFont);
  QPalette titlePal = title_->palette();
  titlePal.setColor(QPalette::WindowText,
                    row_.isActive ? pal.color(QPalette::WindowText) : ViewStyle::secondaryText(pal));
  title_->setPalette(titlePal);
  const QString full = QString::fromStdString(row_.title);
  // Cut from the full title and not from the label's present text, so a row that grows shows more
  // again. The tooltip keeps the whole title.
  title_->setText(title_->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, title_->width())));
  setToolTip(full);
  // The active tab keeps its close button visible and other tabs show it under the pointer; with
  // canClose false it stays hidden in both cases.
  close_->setVisible(row_.canClose && (hovering_ || row_.isActive));
  update();
}

// The room for the title changes with the row, so it has to be cut again.
void TabRowWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  apply();
}

// An active row gets a tint and a 2-pixel line along its top. The hover tint applies only to
// inactive rows, so the two never mix.
void TabRowWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  QColor fill = Qt::transparent;
  if (row_.isActive) {
    fill = pal.color(QPalette::Highlight);
    fill.setAlphaF(0.20f);
  } else if (hovering_) {
    fill = pal.color(QPalette::WindowText);
    fill.setAlphaF(0.06f);
  }
  p.fillRect(rect(), fill);
  if (row_.isActive) p.fillRect(QRect(0, 0, width(), 2), pal.color(QPalette::Highlight));
}

void TabRowWidget::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  apply();
  QWidget::enterEvent(event);
}

void TabRowWidget::leaveEvent(QEvent* event) {
  hovering_ = false;
  apply();
  QWidget::leaveEvent(event);
}

// Selects on press, without waiting for the release. Presses on the close button are taken by the
// button and do not reach this handler, so closing a tab does not also select it.
void TabRowWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onSelect) onSelect();
  QWidget::mousePressEvent(event);
}

// ---- the strip

TabBarView::TabBarView(QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  // Leaves the viewport and the strip unfilled so that the bar background painted by paintEvent
  // shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  // Wheel events arrive at the viewport and not at this widget, hence the filter.
  scroll_->viewport()->installEventFilter(this);
  strip_ = new QWidget(scroll_);
  strip_->setAutoFillBackground(false);
  stripLayout_ = new QHBoxLayout(strip_);
  stripLayout_->setContentsMargins(0, 0, 0, 0);
  stripLayout_->setSpacing(0);
  newTab_ = new QToolButton(strip_);
  newTab_->setAutoRaise(true);
  ViewStyle::setSymbol(newTab_, "plus");
  newTab_->setToolTip("New tab (Ctrl+Shift+T)");
  newTab_->setAccessibleName("New tab");
  newTab_->setFixedHeight(height);
  newTab_->setStyleSheet("QToolButton { padding-left: 8px; padding-right: 8px; }");
  connect(newTab_, &QToolButton::clicked, this, [this] {
    if (onNewTab) onNewTab();
  });
  // These two stay at the end of the layout: sync inserts rows from index 0, which pushes the
  // button along after the last tab, and the stretch absorbs the spare width.
  stripLayout_->addWidget(newTab_);
  stripLayout_->addStretch(1);
  scroll_->setWidget(strip_);
  outer->addWidget(scroll_, 1);
  overflow_ = new QToolButton(this);
  overflow_->setAutoRaise(true);
  ViewStyle::setSymbol(overflow_, "chevron.down");
  overflow_->setToolTip("All tabs");
  overflow_->setAccessibleName("All tabs");
  overflow_->setFixedHeight(height);
  overflow_->hide();
  connect(overflow_, &QToolButton::clicked, this, &TabBarView::showOverflowMenu);
  outer->addWidget(overflow_);
}

TabRowWidget* TabBarView::rowWidget(const Uuid& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->second;
}

// Ids must be unique within a presentation, since rows_ holds one widget for each.
void TabBarView::sync(const TabBarPresentation& presentation) {
  presentation_ = presentation;
  // Rows follow their tab's id; rows of tabs that are gone go.
  std::map<Uuid, TabRowWidget*> kept;
  // Widgets still in use move from rows_ to kept, so whatever remains in rows_ after the loop
  // belongs to tabs that are gone.
  for (const auto& row : presentation.rows) {
    auto it = rows_.find(row.id);
    TabRowWidget* widget = nullptr;
    if (it != rows_.end()) {
      widget = it->second;
      rows_.erase(it);
    } else {
      widget = new TabRowWidget(strip_);
    }
    // Copied because the callbacks outlive this loop and its reference to the row.
    const Uuid id = row.id;
    widget->onSelect = [this, id] {
      if (onSelect) onSelect(id);
    };
    widget->onClose = [this, id] {
      if (onClose) onClose(id);
    };
    widget->sync(row);
    kept.emplace(id, widget);
  }
  // Later, not now: a tab closed by its own button is still inside that
  // button's click.
  for (auto& [id, widget] : rows_) {
    // Taken out of the layout and hidden at once, so the row leaves the screen before its deletion
    // is due.
    stripLayout_->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
  }
  rows_ = std::move(kept);
  for (QWidget* s : separators_) delete s;
  separators_.clear();
  // Re-place in layout order: rows, each followed by a separator line.
  for (const auto& [id, widget] : rows_) stripLayout_->removeWidget(widget);
  // With the rows taken out, only the button and the stretch remain. Two tabs then fill index 0
  // (row), 1 (line), 2 (row) and 3 (line), and the button ends up at 4.
  int at = 0;
  for (const auto& row : presentation.rows) {
    stripLayout_->insertWidget(at++, rows_.at(row.id));
    auto* line = new QFrame(strip_);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedWidth(1);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, ViewStyle::separator(palette()));
    line->setPalette(pal);
    stripLayout_->insertWidget(at++, line);
    separators_.push_back(line);
  }
  // The scroll area fits the strip to its viewport. The minimum width stops it from squeezing the
  // strip below what the layout asks for, which gives the hidden scroll bar a range to move in.
  strip_->setMinimumWidth(strip_->sizeHint().width());
  updateOverflow();
  revealActive();
}

// The layout is activated first because scrolling to a row uses its geometry, which is out of date
// right after rows were inserted.
void TabBarView::revealActive() {
  stripLayout_->activate();
  for (const auto& row : presentation_.rows)
    if (row.isActive) scroll_->ensureWidgetVisible(rows_.at(row.id), 0, 0);
}

// The sizes used while the strip was hidden may not be the final ones, so the active row is
// brought into view again.
void TabBarView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  revealActive();
}

// Shows the menu button when the rows would not fit even at their minimum width. Each counts 120
// pixels plus 1 for its separator: eight rows and a 30-pixel button need 998, so a bar 900 wide
// shows it.
void TabBarView::updateOverflow() {
  int needed = newTab_->sizeHint().width();
  for (const auto& row : presentation_.rows) {
    (void)row;
    needed += TabRowWidget::minWidth + 1;
  }
  overflow_->setVisible(needed > width());
}

void TabBarView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateOverflow();
  revealActive();
}

void TabBarView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ViewStyle::barBackground(palette()));
}

bool TabBarView::eventFilter(QObject* watched, QEvent* event) {
  // A vertical wheel scrolls the strip sideways.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // A sideways movement wins when there is one. An ordinary wheel notch of -120 moves the strip
    // 60 pixels to the right, and the scroll bar limits the value to its range.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(bar->value() - step / 2);
    // Consumes the event so that the scroll area does not handle it as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TabBarView::showOverflowMenu() {
  QMenu menu(this);
  for (const auto& row : presentation_.rows) {
    // The number is filled in before the title, so a title that contains "%1" is not itself
    // substituted.
    QAction* action = menu.addAction(QString("%1  %2").arg(row.number).arg(QString::fromStdString(row.title)));
    action->setCheckable(true);
    action->setChecked(row.isActive);
    const Uuid id = row.id;
    connect(action, &QAction::triggered, this, [this, id] {
      if (onSelect) onSelect(id);
    });
  }
  // Blocks until the menu closes, which lets the menu live on the stack; the actions carry copied
  // ids and do not refer back to the rows.
  menu.exec(overflow_->mapToGlobal(QPoint(0, overflow_->height())));
}

}  // namespace korvex
