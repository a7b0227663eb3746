/*
 * Lays out a notice as a symbol, a wrapping sentence, an optional action button and a dismiss
 * button. The constructor builds the widgets once and starts hidden; sync fills them and then
 * calls fitText, which resizing calls too, since the sentence's width depends on the room left.
 * Clicks go out through the onAction and onDismiss callbacks, which may be set later or left
 * empty.
 */
#include "UI/InputBar/NoticeLine.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// A kind outside the enumerators is shown as info, here and in tintFor.
const char* symbolFor(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::info: return "info.circle";
    case NoticeKind::warning: return "exclamationmark.triangle";
    case NoticeKind::error: return "xmark.octagon";
  }
  return "info.circle";
}

QColor tintFor(NoticeKind kind, const QPalette& palette) {
  switch (kind) {
    case NoticeKind::info: return ViewStyle::secondaryText(palette);
    case NoticeKind::warning: return ViewStyle::warning(palette);
    case NoticeKind::error: return ViewStyle::failure(palette);
  }
  return ViewStyle::secondaryText(palette);
}

QToolButton* plainSymbolButton(QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setIconSize(QSize(14, 14));
  b->setStyleSheet("QToolButton { border: none; padding: 0; }");
  return b;
}

}  // namespace

NoticeLine::NoticeLine(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 0);
  row->setSpacing(6);

  // The kind's symbol only decorates: a label, not a button.
  icon_ = new QLabel(this);
  icon_->setTextFormat(Qt::PlainText);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon_, 0, Qt::AlignVCenter);

  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setFont(ViewStyle::captionFont(0));
  // Uses the metrics of the font set just above; a line spacing of 15 gives 60 pixels.
  text_->setMaximumHeight(text_->fontMetrics().lineSpacing() * maximumLines);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  row->addWidget(text_, 0, Qt::AlignVCenter);

  action_ = new QPushButton(this);
  action_->setFlat(true);
  action_->setCursor(Qt::PointingHandCursor);
  auto semibold = ViewStyle::captionFont(0);
  semibold.setWeight(QFont::DemiBold);
  action_->setFont(semibold);
  const auto accent = palette().color(QPalette::Highlight);
  // The alpha of 38 out of 255 makes the fill about 15 per cent of the accent colour.
  action_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(%2, %3, %4, 38);"
                                        " border: none; border-radius: 9px; padding: 3px 9px; }")
                             .arg(accent.name())
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
  connect(action_, &QPushButton::clicked, this, [this] {
    if (onAction) onAction();
  });
  row->addWidget(action_, 0, Qt::AlignVCenter);

  row->addStretch(1);

  dismiss_ = plainSymbolButton(this);
  ViewStyle::setSymbol(dismiss_, "xmark.circle.fill");
  dismiss_->setToolTip("Dismiss");
  dismiss_->setAccessibleName("Dismiss");
  auto p = dismiss_->palette();
  p.setColor(QPalette::ButtonText, ViewStyle::secondaryText(palette()));
  dismiss_->setPalette(p);
  connect(dismiss_, &QToolButton::clicked, this, [this] {
    if (onDismiss) onDismiss();
  });
  row->addWidget(dismiss_, 0, Qt::AlignVCenter);

  hide();
}

void NoticeLine::sync(const std::optional<InputModel::Notice>& notice) {
  setVisible(notice.has_value());
  if (!notice) return;
  const auto tint = tintFor(notice->kind, palette());
  ViewStyle::setSymbol(icon_, symbolFor(notice->kind));
  ViewStyle::tint(icon_, tint);

  const auto text = ViewStyle::withTableSymbols(QString::fromStdString(notice->text));
  text_->setText(text);
  text_->setToolTip(text);
  auto textPalette = text_->palette();
  textPalette.setColor(QPalette::WindowText, tint);
  text_->setPalette(textPalette);

  action_->setVisible(notice->action.has_value());
  if (notice->action) action_->setText(QString::fromStdString(InputModel::Notice::label(*notice->action)));
  // Comes last because it measures the new text and checks whether the action is shown.
  fitText();
}

void NoticeLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitText();
}

// A wrapping label asks for little width; give it its text's natural width,
// as far as the row has room once the buttons are placed.
void NoticeLine::fitText() {
  int natural = 0;
  // The widest of the text's own lines decides, with 2 pixels to spare.
  for (const auto& line : text_->text().split('\n'))
    natural = std::max(natural, text_->fontMetrics().horizontalAdvance(line) + 2);
  // Margins of 12 + 12 and three gaps of 6 make 42, besides the icon and the dismiss button.
  int others = 24 + icon_->sizeHint().width() + dismiss_->sizeHint().width() + 3 * 6;
  // isHidden is used because isVisible stays false for the button until the window itself is
  // shown.
  if (!action_->isHidden()) others += action_->sizeHint().width() + 6;
  // At width 600 with 100 taken, a 300 wide sentence gets 300 and a 900 wide one gets 500 and
  // wraps. At width 120 the room would be 20, so a long sentence is given 80.
  text_->setMinimumWidth(std::min(natural, std::max(80, width() - others)));
  // Places the widgets now instead of at the next layout request.
  layout()->activate();
}

}  // namespace korvex
