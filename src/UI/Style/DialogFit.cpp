#include "UI/Style/DialogFit.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace korvex::DialogFit {

namespace {

QRect availableArea(const QWidget* widget) {
  const QWidget* anchor = widget->parentWidget() ? widget->parentWidget()->window() : widget;
  QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

void fitMessageBox(QMessageBox* box) {
  auto* info = box->findChild<QLabel*>("qt_msgbox_informativelabel");
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  const QRect area = availableArea(box);
  if (!info || !grid || area.isEmpty()) return;
  // What the rest of the box takes: title, buttons, margins; the text gets what is left.
  const int room = std::max(120, area.height() * 2 / 3 - 120);
  info->setWordWrap(true);
  const int width = std::min(info->sizeHint().width(), area.width() / 2);
  if (info->heightForWidth(width) <= room) return;
  const int index = grid->indexOf(info);
  int row = 0, column = 0, rows = 1, columns = 1;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  grid->removeWidget(info);
  auto* scroll = new QScrollArea(box);
  scroll->setObjectName("messageScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  info->setTextInteractionFlags(info->textInteractionFlags() | Qt::TextSelectableByMouse);
  scroll->setWidget(info);
  scroll->setMinimumWidth(width + scroll->verticalScrollBar()->sizeHint().width());
  scroll->setFixedHeight(room);
  scroll->setAccessibleName(info->text().left(80));
  grid->addWidget(scroll, row, column, rows, columns);
}

void keepOnScreen(QWidget* window) {
  const QRect area = availableArea(window);
  if (area.isEmpty()) return;
  QRect frame = window->frameGeometry();
  if (frame.width() > area.width() || frame.height() > area.height()) {
    const QSize margins = frame.size() - window->size();
    window->resize(std::min(window->width(), area.width() - margins.width()),
                   std::min(window->height(), area.height() - margins.height()));
    frame = window->frameGeometry();
  }
  QPoint at = frame.topLeft();
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
  if (at != frame.topLeft()) window->move(at);
}

namespace {

void centre(QWidget* sheet, const QWidget* window) {
  const QWidget* top = window->window();
  const QRect over = top->frameGeometry();
  QRect frame = sheet->frameGeometry();
  // Before it is mapped a sheet has no frame yet: the window manager will frame it as
  // it framed its window.
  if (!sheet->isVisible()) {
    const QRect inner = top->geometry();
    frame = sheet->geometry().marginsAdded(QMargins(inner.left() - over.left(), inner.top() - over.top(),
                                                    over.right() - inner.right(), over.bottom() - inner.bottom()));
  }
  frame.moveCenter(over.center());
  sheet->move(frame.topLeft());
  keepOnScreen(sheet);
}

// A window manager places a window when it maps it, after the program asked for a
// place; the widget's show is where its native window exists, its first expose where it
// stands where the window manager put it, frame and all.
class ExposeWatch final : public QObject {
 public:
  ExposeWatch(QWidget* widget, QObject* context, std::function<void()> then)
      : QObject(widget), widget_(widget), context_(context), then_(std::move(then)) {
    if (!watchHandle()) widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Show) {
      widget_->removeEventFilter(this);
      watchHandle();
    } else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed()) {
      handle_->removeEventFilter(this);
      // Once the expose has reached the window itself and its geometry is settled.
      QTimer::singleShot(0, this, [this] {
        if (context_) then_();
        deleteLater();
      });
    }
    return false;
  }

 private:
  bool watchHandle() {
    handle_ = widget_->windowHandle();
    if (handle_) handle_->installEventFilter(this);
    return handle_;
  }

  QWidget* widget_;
  QPointer<QWindow> handle_;
  QPointer<QObject> context_;
  std::function<void()> then_;
};

// A sheet whose content grows or shrinks (a door found, a check ended) stays
// centred on its window.
class CentredOver final : public QObject {
 public:
  CentredOver(QWidget* sheet, const QWidget* window) : QObject(sheet), sheet_(sheet), over_(window) {
    setObjectName("centredOver");
    sheet->installEventFilter(this);
  }
  void follow(const QWidget* window) { over_ = window; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == sheet_ && event->type() == QEvent::Resize && sheet_->isVisible() && over_) centre(sheet_, over_);
    return false;
  }

 private:
  QWidget* sheet_;
  QPointer<const QWidget> over_;
};

}  // namespace

void placeOver(QWidget* sheet, const QWidget* window) {
  if (!window) return;
  sheet->adjustSize();
  centre(sheet, window);
  if (auto* follower = static_cast<CentredOver*>(sheet->findChild<QObject*>("centredOver", Qt::FindDirectChildrenOnly)))
    follower->follow(window);
  else
    new CentredOver(sheet, window);
  // Until it is mapped its frame is a guess: centre the real one.
  if (!sheet->isVisible())
    whenExposed(sheet, sheet, [sheet, over = QPointer<const QWidget>(window)] {
      if (over) centre(sheet, over);
    });
}

void openInside(QWidget* window, QSize wanted) {
  const QRect area = availableArea(window);
  if (area.isEmpty()) {
    window->resize(wanted);
    return;
  }
  // The frame is unknown before the window manager draws it: room for a title bar and
  // thin borders, corrected once the window is mapped.
  const QMargins frame(4, 32, 4, 4);
  window->resize(wanted.boundedTo(area.size().shrunkBy(frame)));
  QRect outer(QPoint(), window->size().grownBy(frame));
  outer.moveCenter(area.center());
  window->move(outer.topLeft());
  whenExposed(window, window, [window] { keepOnScreen(window); });
}

bool exposed(const QWidget* window) {
  return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

void whenExposed(QWidget* window, QObject* context, std::function<void()> then) {
  if (exposed(window)) {
    then();
    return;
  }
  new ExposeWatch(window, context, std::move(then));
}

}  // namespace korvex::DialogFit
