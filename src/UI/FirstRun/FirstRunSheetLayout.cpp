/*
 * Builds the frame and the reusable pieces of the first-run sheet: a scrolling content area over a
 * footer that stays in place, plus the header, the cloud consent block and a "More…" row. The
 * layout wraps the two widgets it is given, watches them for layout and size changes, and measures
 * again on the next turn of the event loop. Each measurement goes through fit(), which decides the
 * scroll height and whether the divider shows, and the surrounding window is then resized to
 * match. The smaller widgets hold no application state; they report clicks through callbacks
 * passed in by their creator.
 */
#include "UI/FirstRun/FirstRunSheetLayout.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace FirstRunStyle {

// Word wrap makes the label's height depend on its width, which is why relayout() measures with
// heightForWidth() before it trusts a size hint.
QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(ViewStyle::captionFont());
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  ViewStyle::tint(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

// A button's "&" marks a mnemonic; the titles here mean the character.
QString literal(const QString& text) { return QString(text).replace("&", "&&"); }

QPushButton* linkButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(literal(text), parent);
  button->setFlat(true);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(ViewStyle::captionFont());
  button->setStyleSheet(ViewStyle::linkButtonStyle(button->palette()));
  // The plain text rather than the doubled form: a title "A & B" is set as "A && B" to draw
  // correctly, while its accessible name stays "A & B".
  button->setAccessibleName(text);
  return button;
}

QPushButton* smallButton(const QString& text, QWidget* parent, bool prominent) {
  auto* button = new QPushButton(literal(text), parent);
  button->setAutoDefault(false);
  button->setAccessibleName(text);
  setProminent(button, prominent);
  return button;
}

// Prominent is the platform's default-button look; Return is routed by the
// sheet itself, so the look never decides which button answers it.
void setProminent(QPushButton* button, bool prominent) {
  // Buttons inside a QDialog are auto-default unless told otherwise, and a focused one would then
  // take over the default role and its look.
  button->setAutoDefault(false);
  button->setDefault(prominent);
}

}  // namespace FirstRunStyle

// The footer gets its full height first and the content takes what is left of tallest. Heights
// round up so that no fraction of a pixel is cut off, and both results are at least 1. If tallest
// were 600, a footer of 119.5 would leave 480: content of 480 fits exactly without scrolling,
// while 480.2 becomes 481 and yields {480, true}.
FirstRunSheetLayout::Fit FirstRunSheetLayout::fit(double contentHeight, double footerHeight) {
  const int room = std::max(1, tallest - static_cast<int>(std::ceil(footerHeight)));
  const int content = std::max(1, static_cast<int>(std::ceil(contentHeight)));
  return {std::min(room, content), room < content};
}

FirstRunSheetLayout::FirstRunSheetLayout(QWidget* content, QWidget* footer, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Created without a parent because setWidget() below hands its ownership to the scroll area.
  paddedContent_ = new QWidget;
  auto* contentBox = new QVBoxLayout(paddedContent_);
  contentBox->setContentsMargins(24, 24, 24, 4);
  contentBox->addWidget(content);
  paddedContent_->setFixedWidth(width);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(paddedContent_);
  // Tab goes from control to control; the area itself never holds the keyboard.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFixedWidth(width);
  column->addWidget(scroll_);

  // Laid over the scroll area's bottom edge while the content scrolls.
  divider_ = ViewStyle::separatorLine(scroll_);
  // The line is a child of the scroll area, not of the scrolled widget, so it keeps its place
  // while the content moves. relayout() positions it and decides when it shows.
  divider_->hide();

  paddedFooter_ = new QWidget(this);
  auto* footerBox = new QVBoxLayout(paddedFooter_);
  footerBox->setContentsMargins(24, 12, 24, 24);
  footerBox->addWidget(footer);
  paddedFooter_->setFixedWidth(width);
  paddedFooter_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  column->addWidget(paddedFooter_);

  // Both the padded wrappers and the widgets inside them are watched, so a change is noticed at
  // either level.
  paddedContent_->installEventFilter(this);
  paddedFooter_->installEventFilter(this);
  content->installEventFilter(this);
  footer->installEventFilter(this);
  setFixedWidth(width);
  // A provisional fit gives the scroll area a definite height before relayout() replaces it with
  // measured values.
  fit_ = fit(tallest, 120);
  scroll_->setFixedHeight(fit_.scrollHeight);
  relayout();
}

// Asks isHidden() rather than isVisible(), so the answer is right even before the sheet itself is
// on screen.
bool FirstRunSheetLayout::showsDivider() const { return !divider_->isHidden(); }

bool FirstRunSheetLayout::eventFilter(QObject* watched, QEvent* event) {
  // A part that shows, hides or rewraps a child asks for a new layout; the
  // measurement waits for that layout to settle.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
    // A burst of events leads to a single measurement. The flag is cleared before relayout() runs,
    // so that changes caused by the measurement can queue another pass. With this object as its
    // context, the timer's call is dropped if the layout is destroyed first.
    if (!relayoutQueued_) {
      relayoutQueued_ = true;
      QTimer::singleShot(0, this, [this] {
        relayoutQueued_ = false;
        relayout();
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FirstRunSheetLayout::relayout() {
  // Activating applies pending layout changes now; otherwise the heights below could be read from
  // stale geometry.
  if (auto* l = paddedContent_->layout()) l->activate();
  if (auto* l = paddedFooter_->layout()) l->activate();
  // heightForWidth() returns -1 when nothing in the layout depends on width, and the size hint is
  // used then.
  const int contentHeight = paddedContent_->layout()->heightForWidth(width) > 0
                                ? paddedContent_->layout()->heightForWidth(width)
                                : paddedContent_->sizeHint().height();
  const int footerHeight = paddedFooter_->layout()->heightForWidth(width) > 0
                               ? paddedFooter_->layout()->heightForWidth(width)
                               : paddedFooter_->sizeHint().height();
  paddedFooter_->setFixedHeight(footerHeight);
  const Fit next = fit(contentHeight, footerHeight);
  // The actual height is compared too, so a scroll area that has drifted from the recorded fit is
  // corrected, while an unchanged one is left alone.
  if (next != fit_ || scroll_->height() != next.scrollHeight) {
    fit_ = next;
    scroll_->setFixedHeight(fit_.scrollHeight);
  }
  divider_->setVisible(fit_.scrolls);
  // Occupies the last pixel row of the scroll area, and is raised so that the viewport doesn't
  // cover it.
  divider_->setGeometry(0, fit_.scrollHeight - 1, width, 1);
  divider_->raise();
  setFixedHeight(fit_.scrollHeight + footerHeight);
  // Without an enclosing window this widget is its own top level and already has its fixed size,
  // so there is nothing further to adjust.
  if (QWidget* top = window(); top && top != this) top->adjustSize();
}

FirstRunHeader::FirstRunHeader(std::function<void()> onLearnTheBasics, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* symbol = new QLabel(this);
  ViewStyle::setSymbol(symbol, "sparkles", 30);
  QFont large = symbol->font();
  large.setPointSizeF(large.pointSizeF() * 2.2);
  symbol->setFont(large);
  ViewStyle::tint(symbol, palette().color(QPalette::Highlight));
  row->addWidget(symbol, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* title = new QLabel("Welcome to Korvex", this);
  QFont bold = ViewStyle::headlineFont();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  title->setFont(bold);
  title->setAccessibleName(title->text());
  column->addWidget(title);
  auto* intro = new QLabel(
      "A real terminal that also speaks plain English: type a command and it runs; ask in plain English and AI "
      "proposes a command you approve before it runs.",
      this);
  intro->setWordWrap(true);
  ViewStyle::tint(intro, ViewStyle::secondaryText(intro->palette()));
  column->addWidget(intro);
  auto* learn = FirstRunStyle::linkButton("Learn the basics", this);
  connect(learn, &QPushButton::clicked, this, [act = std::move(onLearnTheBasics)] {
    if (act) act();
  });
  column->addWidget(learn, 0, Qt::AlignLeft);
  row->addLayout(column, 1);
}

// The block only reports an answer and neither hides nor closes itself; that is left to the owner
// of the callback. A missing primary title falls back to "Use the cloud model".
FirstRunConsentBlock::FirstRunConsentBlock(const std::string& message, const std::optional<std::string>& primaryTitle,
                                           bool claimsReturn, std::function<void(Action)> onAnswer, QWidget* parent)
    : QWidget(parent), claimsReturn_(claimsReturn), onAnswer_(std::move(onAnswer)) {
  setAccessibleName("Using a cloud model");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* title = new QLabel("Using a cloud model", this);
  QFont bold = font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  auto* text = FirstRunStyle::caption(QString::fromStdString(message), this);
  text->setObjectName("consentMessage");
  text->setAccessibleName(text->text());
  column->addWidget(text);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  notNow_ = FirstRunStyle::smallButton("Not now", this);
  notNow_->setToolTip("Escape");
  // Shares answerEscape() with the keyboard path, so a click and Escape give the same answer.
  connect(notNow_, &QPushButton::clicked, this, [this] { answerEscape(); });
  row->addWidget(notNow_);
  primary_ = FirstRunStyle::smallButton(QString::fromStdString(primaryTitle.value_or("Use the cloud model")), this,
                                        claimsReturn);
  // A click counts whatever claimsReturn_ says; that flag limits only answerReturn() and sets the
  // button's prominent look.
  connect(primary_, &QPushButton::clicked, this, [this] {
    if (onAnswer_) onAnswer_(Action::useCloud);
  });
  row->addWidget(primary_);
  column->addLayout(row);
}

void FirstRunConsentBlock::answerReturn() {
  if (claimsReturn_ && onAnswer_) onAnswer_(Action::useCloud);
}

void FirstRunConsentBlock::answerEscape() {
  if (onAnswer_) onAnswer_(Action::useLocal);
}

// The caption takes all the stretch and wraps beside the button, which stays level with its first
// line.
FirstRunMoreRow::FirstRunMoreRow(const std::string& caption, std::function<void()> onMore, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* more = FirstRunStyle::smallButton("More\u2026", this);
  connect(more, &QPushButton::clicked, this, [act = std::move(onMore)] {
    if (act) act();
  });
  row->addWidget(more, 0, Qt::AlignTop);
  row->addWidget(FirstRunStyle::caption(QString::fromStdString(caption), this), 1);
}

}  // namespace korvex
