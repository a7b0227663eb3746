#include "UI/InputBar/CommandField.hpp"

#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// QLineEdit's own inset between its contents rectangle and the first glyph.
constexpr int lineEditTextInset = 2;

QLabel* makeGhostLabel(QWidget* parent, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setFocusPolicy(Qt::NoFocus);
  label->setAccessibleName(QString());
  auto palette = label->palette();
  // Faint: the text colour mixed well into the background, whatever the theme.
  const auto text = parent->palette().color(QPalette::Text);
  const auto back = parent->palette().color(QPalette::Window);
  const auto mix = [](int a, int b) { return (a * 2 + b * 3) / 5; };
  const QColor faint(mix(text.red(), back.red()), mix(text.green(), back.green()), mix(text.blue(), back.blue()));
  palette.setColor(QPalette::WindowText, faint);
  palette.setColor(QPalette::Text, faint);
  label->setPalette(palette);
  label->hide();
  return label;
}

}  // namespace

CommandField::CommandField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  auto palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  auto mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(font().pointSizeF());
  setFont(mono);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The toolkit would cut a longer line and run the rest: the model refuses
  // what cannot be sent whole instead.
  setMaxLength(std::numeric_limits<int>::max());

  ghost_ = makeGhostLabel(this, Qt::AlignLeft);
  ghost_->setFont(mono);
  hint_ = makeGhostLabel(this, Qt::AlignRight);
  auto small = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  small.setPointSizeF(std::max(1.0, font().pointSizeF() - 2));
  hint_->setFont(small);

  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (onTextEdited) onTextEdited(text.toStdString());
  });
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { layoutGhost(); });
}

void CommandField::sync(const CommandFieldPresentation& p) {
  const auto mode = p.hidden ? QLineEdit::Password : QLineEdit::Normal;
  if (echoMode() != mode) setEchoMode(mode);
  const auto text = QString::fromStdString(p.text);
  if (this->text() != text) {
    QSignalBlocker block(this);
    setText(text);
    setCursorPosition(static_cast<int>(text.size()));  // model edits leave the caret at the end
  }
  const auto placeholder = QString::fromStdString(p.placeholder);
  if (placeholderText() != placeholder) setPlaceholderText(placeholder);
  if (p.ghost)
    ghostRequest_ = GhostRequest{*p.ghost, p.text, p.ghostHint};
  else
    ghostRequest_.reset();
  layoutGhost();
  focusRequest_ = p.focusRequest;
  caretToEnd_ = p.caretToEnd;
  if (p.focusRequest) QTimer::singleShot(0, this, [this] { focusStep(); });
}

void CommandField::focusStep() {
  if (!focusRequest_) return;
  // Not in a shown window yet: the request stays and a later sync tries again.
  if (!isVisible() || !window()->isVisible()) return;
  const bool focusing = !hasFocus();
  if (focusing) setFocus(Qt::OtherFocusReason);
  if (focusing || caretToEnd_) end(false);
  if (caretToEnd_) {
    caretToEnd_ = false;
    if (onCaretToEndDone) onCaretToEndDone();
  }
  focusRequest_ = false;
  if (onFocusRequestDone) onFocusRequestDone();
}

bool CommandField::ghostShown() const { return ghost_->isVisible(); }

void CommandField::hideGhost() {
  ghost_->hide();
  hint_->hide();
  setAccessibleDescription(QString());
}

void CommandField::layoutGhost() {
  if (!ghostRequest_) return hideGhost();
  const auto full = QString::fromStdString(ghostRequest_->full);
  const auto typed = QString::fromStdString(ghostRequest_->typed);
  if (!full.startsWith(typed) || full == typed) return hideGhost();
  if (!hasFocus() || composing_ || text() != typed || cursorPosition() != typed.size()) return hideGhost();

  QStyleOptionFrame option;
  initStyleOption(&option);
  auto area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  area.adjust(lineEditTextInset, 0, -lineEditTextInset, 0);
  const int typedWidth = fontMetrics().horizontalAdvance(typed);
  if (typedWidth >= area.width() - 4) return hideGhost();

  int hintWidth = 0;
  const auto& hint = ghostRequest_->hint;
  if (hint && !hint->empty()) {
    const auto hintText = QString::fromStdString(*hint);
    hint_->setText(hintText);
    hintWidth = hint_->fontMetrics().horizontalAdvance(hintText) + 8;
    hint_->setGeometry(area.right() + 1 - hintWidth, area.top(), hintWidth, area.height());
  }
  const auto rest = full.mid(typed.size());
  const int free = area.width() - typedWidth - hintWidth;
  if (fontMetrics().horizontalAdvance(rest) > free) return hideGhost();

  ghost_->setText(rest);
  ghost_->setGeometry(area.left() + typedWidth, area.top(), std::max(0, free), area.height());
  ghost_->show();
  hint_->setVisible(hintWidth > 0);
  auto help = QStringLiteral("Suggestion: ") + full;
  if (hintWidth > 0) help += QStringLiteral(" (") + QString::fromStdString(*hint) + QStringLiteral(")");
  setAccessibleDescription(help + QStringLiteral(". Press the right arrow to accept."));
}

bool CommandField::isInterrupt(const QKeyEvent& event) {
  // Control alone: Control-Shift-C and the like are other shortcuts. Qt names
  // the Control key ControlModifier on Linux (MetaModifier only on macOS).
  return event.key() == Qt::Key_C && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool CommandField::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Control-C would otherwise be the window's copy shortcut, or the line
    // edit's own copy.
    auto* key = static_cast<QKeyEvent*>(e);
    if (isInterrupt(*key)) {
      e->accept();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress) {
    // Tab reaches the focus chain before keyPressEvent; completion wants it.
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
      if (onComplete && onComplete()) return true;
      return QLineEdit::event(e);
    }
  }
  return QLineEdit::event(e);
}

void CommandField::keyPressEvent(QKeyEvent* e) {
  if (isInterrupt(*e)) {
    if (onInterrupt) onInterrupt();
    return e->accept();
  }
  if (onScrollKey && onScrollKey(e->key(), e->modifiers())) return e->accept();
  if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return QLineEdit::keyPressEvent(e);
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (e->modifiers() & Qt::ShiftModifier) break;
      if (onSubmit) onSubmit();
      return e->accept();
    case Qt::Key_Escape:
      if (ghostShown()) {
        if (onDismissGhost) onDismissGhost();
      } else if (onCancel) {
        onCancel();
      }
      return e->accept();
    case Qt::Key_Up:
      if (e->modifiers() == Qt::NoModifier && onHistoryUp && onHistoryUp()) return e->accept();
      break;
    case Qt::Key_Down:
      if (e->modifiers() == Qt::NoModifier && onHistoryDown && onHistoryDown()) return e->accept();
      break;
    case Qt::Key_Right:
      if (e->modifiers() == Qt::NoModifier && cursorPosition() == text().size() && ghostShown() && ghostRequest_ &&
          onAcceptGhost && onAcceptGhost(ghostRequest_->full))
        return e->accept();
      break;
    default: break;
  }
  QLineEdit::keyPressEvent(e);
}

void CommandField::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (onFocused) onFocused();
  layoutGhost();
}

void CommandField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  hideGhost();  // a suggestion is never drawn in an unfocused field
}

void CommandField::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  layoutGhost();
}

std::vector<QRect> CommandField::lineBreakMarks() const {
  std::vector<QRect> marks;
  if (echoMode() != QLineEdit::Normal) return marks;
  const QString t = text();
  if (!t.contains(u'\n') && !t.contains(u'\r')) return marks;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  // The text is one unwrapped run in the field's font: a break's column is
  // the caret's, moved by the width of the text between them. The caret's
  // rectangle starts 5 px before the caret.
  QString shown = t;
  shown.replace(u'\n', u' ').replace(u'\r', u' ');
  const QFontMetrics metrics = fontMetrics();
  const int caret = cursorPosition();
  const int caretX = cursorRect().left() + 5;
  const auto columnOf = [&](qsizetype i) {
    return caretX + metrics.horizontalAdvance(shown.left(i)) - metrics.horizontalAdvance(shown.left(caret));
  };
  for (qsizetype i = 0; i < t.size(); ++i) {
    // CR LF is one break, marked once.
    if (t[i] != u'\n' && !(t[i] == u'\r' && (i + 1 == t.size() || t[i + 1] != u'\n'))) continue;
    const int x = columnOf(i);
    const QRect cell(x, area.top(), metrics.horizontalAdvance(u' '), area.height());
    if (cell.intersects(area)) marks.push_back(cell.intersected(area));
  }
  return marks;
}

void CommandField::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  const auto marks = lineBreakMarks();
  if (marks.empty()) return;
  QPainter painter(this);
  const QString glyph = ViewStyle::symbolGlyph("return");
  // The mark takes a space's cell: a glyph wider than that is drawn smaller, whole.
  QFont small = font();
  const int wide = QFontMetrics(small).horizontalAdvance(glyph);
  if (wide > marks.front().width() && wide > 0)
    small.setPointSizeF(std::max(4.0, small.pointSizeF() * marks.front().width() / wide));
  painter.setFont(small);
  // Quieter than the text, plainer than the suggestion's faint rest.
  painter.setPen(ViewStyle::secondaryText(palette()));
  for (const QRect& cell : marks) {
    painter.setClipRect(cell);
    painter.drawText(cell, Qt::AlignCenter, glyph);
  }
}

void CommandField::inputMethodEvent(QInputMethodEvent* e) {
  QLineEdit::inputMethodEvent(e);
  composing_ = !e->preeditString().isEmpty();
  layoutGhost();
}

}  // namespace korvex
