/*
 * Fits dialogs into the usable area of the screen. Long informative text in a message box is moved
 * into a scroll area, and a window that is too large or partly outside is shrunk and then shifted.
 * A sheet placed over a window is centred first and then goes through the same correction. The
 * screen is taken from the parent's window where there is one.
 */
#include "UI/DialogFit.hpp"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace korvex::DialogFit {

namespace {

QRect availableArea(const QWidget* widget) {
  const QWidget* anchor = widget->parentWidget() ? widget->parentWidget()->window() : widget;
  QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

void fitMessageBox(QMessageBox* box) {
  // Found by the object name Qt gives it, so the informative text must be set before this call;
  // without it the box stays as it is.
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
  // The cell is read before the label is removed, so the scroll area can take the same place.
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  grid->removeWidget(info);
  auto* scroll = new QScrollArea(box);
  scroll->setObjectName("messageScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  info->setTextInteractionFlags(info->textInteractionFlags() | Qt::TextSelectableByMouse);
  scroll->setWidget(info);
  // Room for the scroll bar is added, so it doesn't narrow the text.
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
    // resize() sets the size without the window frame, so the frame's share is taken off the area
    // first.
    const QSize margins = frame.size() - window->size();
    window->resize(std::min(window->width(), area.width() - margins.width()),
                   std::min(window->height(), area.height() - margins.height()));
    frame = window->frameGeometry();
  }
  QPoint at = frame.topLeft();
  // QRect::right() is left + width - 1, hence the + 1: an area of 0 to 999 and a frame 300 wide
  // allow x up to 700. The inner max keeps clamp's bounds in order when the frame is still too
  // wide, and it then sits at the left edge.
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
  if (at != frame.topLeft()) window->move(at);
}

namespace {

void centre(QWidget* sheet, const QWidget* window) {
  const QRect over = window->window()->frameGeometry();
  QRect frame = sheet->frameGeometry();
  frame.moveCenter(over.center());
  sheet->move(frame.topLeft());
  keepOnScreen(sheet);
}

}  // namespace

void placeOver(QWidget* sheet, const QWidget* window) {
  if (!window) return;
  // Sized first, since centring depends on the final size.
  sheet->adjustSize();
  centre(sheet, window);
}


}  // namespace korvex::DialogFit
