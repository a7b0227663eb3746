/*
 * Draws the status rows of the agent views and holds the rules for their symbols, colours and
 * fonts. A constructor creates a row's child widgets once, owned by the row through Qt's parent
 * link; sync or setText then rewrites them in place, so a row can be reused for any later state.
 * Plan states and risk colours pass through AgentLook, which turns them into symbol names and
 * palette colours. The rows also put their text into the accessible name, so a screen reader gets
 * the message from the row itself. Apart from the capsule's colour, the rows store nothing but
 * pointers to their widgets.
 */
#include "UI/Agent/AgentStatusRows.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>

#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace AgentLook {

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

// The switch has no default, so a compiler can warn when a colour is added without a case. The
// return after it covers a value outside the enumeration and falls back to the warning colour.
QColor colourOf(RiskStyle::Color colour, const QPalette& palette) {
  switch (colour) {
    case RiskStyle::Color::green: return ViewStyle::success(palette);
    case RiskStyle::Color::orange: return ViewStyle::warning(palette);
    case RiskStyle::Color::red: return ViewStyle::failure(palette);
  }
  return ViewStyle::warning(palette);
}

// Returns a string literal, so the pointer stays valid for good. An unexpected state is drawn like
// a pending item, here and in planSymbolColour.
const char* planSymbol(AgentPlan::ItemState state) {
  switch (state) {
    case AgentPlan::ItemState::done: return "checkmark.circle.fill";
    case AgentPlan::ItemState::active: return "arrow.right.circle.fill";
    case AgentPlan::ItemState::pending: return "circle";
  }
  return "circle";
}

QColor planSymbolColour(AgentPlan::ItemState state, const QPalette& palette) {
  switch (state) {
    case AgentPlan::ItemState::done: return ViewStyle::success(palette);
    case AgentPlan::ItemState::active: return accent(palette);
    case AgentPlan::ItemState::pending: return ViewStyle::secondaryText(palette);
  }
  return ViewStyle::secondaryText(palette);
}

void stylePlanText(QLabel* label, AgentPlan::ItemState state) {
  QFont font = label->font();
  // Set in both directions, so a label that once showed a done item loses its line when reused for
  // another.
  font.setStrikeOut(state == AgentPlan::ItemState::done);
  label->setFont(font);
  ViewStyle::setTextColour(label, state == AgentPlan::ItemState::active ? label->palette().color(QPalette::WindowText)
                                                                        : ViewStyle::secondaryText(label->palette()));
}

QFont calloutFont(bool monospaced) {
  QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
  // Half a point below the application font, but at least 6: 13 gives 12.5, and 6.2 gives 6. A
  // font sized in pixels reports -1 as its point size, which also ends up at 6 instead of an
  // invalid negative size.
  font.setPointSizeF(std::max(6.0, QApplication::font().pointSizeF() - 0.5));
  return font;
}

// Installs the layout on the widget, which then owns it. The widget must not have a layout yet,
// because Qt refuses a second one. Callers that want padding set their own margins afterwards.
QHBoxLayout* bareRow(QWidget* on, int spacing) {
  auto* r = new QHBoxLayout(on);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(spacing);
  return r;
}

}  // namespace AgentLook

namespace {

QLabel* wrappingText(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);  // model words are shown verbatim
  l->setWordWrap(true);
  l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return l;
}

QHBoxLayout* row(QWidget* on, int spacing) { return AgentLook::bareRow(on, spacing); }

// Must be called from the widget's own paintEvent, as Qt requires for painting on a widget. The
// half-pixel inset keeps the smoothed edge inside the widget's bounds.
void paintRounded(QWidget* w, const QColor& fill, qreal radius) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.fillPath(path, fill);
}

// Takes the colour by value, so the caller's stored colour keeps its own opacity.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

}  // namespace

RiskTierCapsule::RiskTierCapsule(QWidget* parent) : QWidget(parent) {
  auto* r = row(this, 3);
  r->setContentsMargins(6, 2, 6, 2);
  symbol_ = ViewStyle::symbolMark(this, "checkmark", QColor());
  label_ = new QLabel(this);
  label_->setFont(ViewStyle::captionFont(2));
  r->addWidget(symbol_);
  r->addWidget(label_);
  setObjectName("Risk capsule");
  // Gives the capsule a full look and a fixed size before its owner first calls sync; until here
  // the symbol has an invalid colour.
  sync(RiskStyle(RiskAssessment::Tier::safe, std::nullopt));
}

void RiskTierCapsule::sync(const RiskStyle& style) {
  // Kept for paintEvent, which tints the background with the same colour as the symbol and label.
  colour_ = AgentLook::colourOf(style.color, palette());
  ViewStyle::setSymbol(symbol_, style.glyph.c_str());
  symbol_->setStyleSheet(ViewStyle::symbolStyle(colour_));
  label_->setText(QString::fromStdString(style.label));
  ViewStyle::setTextColour(label_, colour_);
  setAccessibleName("Risk: " + QString::fromStdString(style.label));
  // Its whole label always shows; the path beside it gives way.
  setFixedSize(layout()->sizeHint());
  // Two tiers can need the same size, in which case resizing alone would not repaint the new tint.
  update();
}

QString RiskTierCapsule::labelText() const { return label_->text(); }

// A radius of half the height makes the ends fully round: a height of 18 gives 9.
void RiskTierCapsule::paintEvent(QPaintEvent*) { paintRounded(this, withAlpha(colour_, 0.20), height() / 2.0); }

FileWriteNotice::FileWriteNotice(const char* systemImage, QWidget* parent) : QWidget(parent) {
  auto* r = row(this, 6);
  r->setContentsMargins(7, 4, 7, 4);
  auto* symbol = ViewStyle::symbolMark(this, systemImage, ViewStyle::warning(palette()));
  text_ = wrappingText(this);
  text_->setFont(ViewStyle::captionFont());
  // Aligned to the top, so the symbol stays beside the first line when the text wraps.
  r->addWidget(symbol, 0, Qt::AlignTop);
  r->addWidget(text_, 1);
}

void FileWriteNotice::setText(const std::string& text) {
  text_->setText(QString::fromStdString(text));
  setAccessibleName(text_->text());
}

QString FileWriteNotice::text() const { return text_->text(); }

void FileWriteNotice::paintEvent(QPaintEvent*) {
  paintRounded(this, withAlpha(ViewStyle::warning(palette()), 0.15), 5);
}

AgentApprovalStatusLine::AgentApprovalStatusLine(QWidget* parent) : QWidget(parent) {
  auto* r = row(this, 6);
  auto* symbol = ViewStyle::symbolMark(this, "pause.circle.fill", ViewStyle::warning(palette()));
  // The message reaches assistive tools through the row's accessible name, set in setText, so the
  // symbol carries no name of its own.
  symbol->setAccessibleName({});
  text_ = wrappingText(this);
  text_->setFont(ViewStyle::captionFont());
  r->addWidget(symbol, 0, Qt::AlignTop);
  r->addWidget(text_, 1);
}

void AgentApprovalStatusLine::setText(const std::string& text) {
  text_->setText(QString::fromStdString(text));
  setAccessibleName(text_->text());
}

QString AgentApprovalStatusLine::text() const { return text_->text(); }

AgentThinkingStatusRow::AgentThinkingStatusRow(QWidget* parent) : QWidget(parent) {
  auto* r = row(this, 6);
  pause_ = ViewStyle::symbolMark(this, "pause.circle", ViewStyle::secondaryText(palette()));
  spinner_ = new QProgressBar(this);
  // An empty range from 0 to 0 puts the bar in Qt's busy mode, which shows activity without a
  // percentage.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(28, 6);
  spinner_->setAccessibleName("Working");
  text_ = wrappingText(this);
  text_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(text_, ViewStyle::secondaryText(palette()));
  r->addWidget(pause_);
  r->addWidget(spinner_);
  r->addWidget(text_, 1);
}

// Exactly one of the two marks is left showing. Both exist from construction, so call this before
// the row is first shown, or they appear side by side.
void AgentThinkingStatusRow::sync(const std::string& text, bool isPaused) {
  pause_->setVisible(isPaused);
  spinner_->setVisible(!isPaused);
  text_->setText(QString::fromStdString(text));
  setAccessibleName(text_->text());
}

QString AgentThinkingStatusRow::text() const { return text_->text(); }
// Asks isHidden, not isVisible, because the latter is also false while a parent is hidden. The
// answer therefore reflects the last sync even when the bar is off screen.
bool AgentThinkingStatusRow::showsSpinner() const { return !spinner_->isHidden(); }

FoldedPlanRow::FoldedPlanRow(QWidget* parent) : QWidget(parent) {
  auto* r = row(this, 6);
  auto* heading = new QLabel("Plan", this);
  heading->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(heading, ViewStyle::secondaryText(palette()));
  symbol_ = ViewStyle::symbolMark(this, "circle", ViewStyle::secondaryText(palette()));
  // Created as an ElidedLabel but stored as a QLabel pointer; the static_casts in sync and text
  // rely on this being the object behind item_.
  item_ = new ElidedLabel({}, Qt::ElideRight, 1, this);
  item_->setFont(ViewStyle::captionFont());
  item_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  more_ = new QLabel(this);
  more_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(more_, ViewStyle::secondaryText(palette()));
  more_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);  // the item text gives way first
  r->addWidget(heading);
  r->addWidget(symbol_);
  r->addWidget(item_, 1);
  r->addWidget(more_);
  r->addStretch(0);
}

// Here otherCount is the number of plan items besides the one shown. At 0 the counter is hidden,
// though its text is still written.
void FoldedPlanRow::sync(const AutopilotPanelModel::PlanItem& item, std::int64_t otherCount) {
  ViewStyle::setSymbol(symbol_, AgentLook::planSymbol(item.state));
  symbol_->setStyleSheet(ViewStyle::symbolStyle(AgentLook::planSymbolColour(item.state, palette())));
  static_cast<ElidedLabel*>(item_)->setFullText(QString::fromStdString(item.text));
  AgentLook::stylePlanText(item_, item.state);
  more_->setVisible(otherCount >= 1);
  more_->setText("+" + QString::number(otherCount) + " more");
  // Re-measured after each text change, so a longer count such as +12 is not clipped when the row
  // is narrow.
  more_->setMinimumWidth(more_->sizeHint().width());
  setAccessibleName("Plan: " + QString::fromStdString(item.text));
  setAccessibleDescription(QString::fromStdString(accessibilityValue(item, otherCount)));
}

// Uses the full item text, not the shortened one on screen. With the item "Run tests" and two
// others it returns "Plan Run tests +2 more"; with no others the counter is left out.
QString FoldedPlanRow::text() const {
  QString t = "Plan " + static_cast<ElidedLabel*>(item_)->fullText();
  if (!more_->isHidden()) t += " " + more_->text();
  return t;
}

// Starts from the item's own accessibility value and, from one other item up, appends the count: 2
// adds ", 2 more items". It is static, so it needs no widget.
std::string FoldedPlanRow::accessibilityValue(const AutopilotPanelModel::PlanItem& item, std::int64_t otherCount) {
  std::string value = item.accessibilityValue();
  if (otherCount >= 1) value += ", " + std::to_string(otherCount) + " more items";
  return value;
}

}  // namespace korvex
