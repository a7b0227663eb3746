/*
 * A find bar that sits between the user and a search model. Typing, Enter and the buttons call the
 * model, and its changed signal runs sync, which copies the query, the position text and the
 * button states back into the widgets. The bar keeps no search state of its own and does not hide
 * itself: closing only asks the model to dismiss. Each use of model_ checks it first, so without a
 * model the controls do nothing.
 */
#include "UI/Window/TerminalSearchOverlay.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include "Terminal/ShellSession.hpp"
#include "Terminal/TerminalSearchModel.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

TerminalSearchOverlay::TerminalSearchOverlay(TerminalSearchModel& model, QWidget* parent)
    : QWidget(parent), model_(&model) {
  // Leaves the corners outside the rounded box painted in paintEvent see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(6);
  auto* glyph = new QLabel(ViewStyle::symbolGlyph("magnifyingglass"), this);
  QPalette pal = glyph->palette();
  pal.setColor(QPalette::WindowText, ViewStyle::secondaryText(pal));
  glyph->setPalette(pal);
  row->addWidget(glyph);
  field_ = new QLineEdit(this);
  field_->setFrame(false);
  field_->setPlaceholderText("Find in terminal");
  field_->setMinimumWidth(minFieldWidth);
  // The field has the focus while typing and sees keys first, so Escape has to be caught there.
  field_->installEventFilter(this);
  row->addWidget(field_, 1);
  position_ = new QLabel(this);
  position_->setFont(ViewStyle::captionFont(1, true));
  position_->setPalette(pal);
  row->addWidget(position_);
  auto button = [&](const char* symbol, const char* tooltip, const char* name) {
    auto* b = new QToolButton(this);
    b->setAutoRaise(true);
    ViewStyle::setSymbol(b, symbol);
    b->setToolTip(QString::fromUtf8(tooltip));
    b->setAccessibleName(name);
    row->addWidget(b);
    return b;
  };
  previous_ = button("chevron.up", "Previous match (Ctrl+Shift+G)", "Previous match");
  next_ = button("chevron.down", "Next match (Ctrl+G)", "Next match");
  close_ = button("xmark", "Close (Esc)", "Close");
  // textEdited fires for the user's edits but not for setText, so a query written by sync is not
  // sent back to the model.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (model_) model_->setQuery(text.toStdString());
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (model_) model_->step(1);
  });
  connect(previous_, &QToolButton::clicked, this, [this] {
    if (model_) model_->step(-1);
  });
  connect(next_, &QToolButton::clicked, this, [this] {
    if (model_) model_->step(1);
  });
  connect(close_, &QToolButton::clicked, this, [this] {
    if (model_) model_->dismiss();
  });
  connect(&model, &TerminalSearchModel::changed, this, &TerminalSearchOverlay::sync);
  sync();
}

// Asks for the maximum width whatever the content, so the bar's preferred width does not vary with
// the position text; the height still comes from the layout.
QSize TerminalSearchOverlay::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  hint.setWidth(maxWidth);
  return hint;
}

void TerminalSearchOverlay::sync() {
  if (!model_) return;
  const QString query = QString::fromStdString(model_->query());
  // The text is replaced only when it differs, because setText moves the cursor to the end and
  // would disturb someone typing in the middle of a query.
  if (field_->text() != query) {
    const QSignalBlocker block(field_);
    field_->setText(query);
  }
  const QString label = QString::fromStdString(model_->positionLabel());
  position_->setText(label);
  // An empty label is hidden so that it takes no space in the row.
  position_->setVisible(!label.isEmpty());
  const bool any = !model_->matches().empty();
  previous_->setEnabled(any);
  next_->setEnabled(any);
  layout()->invalidate();
  layout()->activate();
}

// The focus is requested from the event loop, after the show has been handled. Using the field as
// the timer's context drops the call if the field is destroyed first.
void TerminalSearchOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Typing goes into the field at once.
  QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

// Handles Escape when the focus is on one of the buttons, whose unused keys come up to this
// widget; eventFilter covers the field.
void TerminalSearchOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && model_) {
    model_->dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TerminalSearchOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && model_) {
    model_->dismiss();
    // Stops the key here so that neither the field nor its parents act on it too.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TerminalSearchOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.94f);
  QColor edge = ViewStyle::secondaryText(palette());
  edge.setAlphaF(0.30f);
  // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the outline sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box, 8, 8);
}

}  // namespace korvex
