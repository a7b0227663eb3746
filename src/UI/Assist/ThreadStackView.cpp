/*
 * Draws a fix conversation as a header line above a scrolling column with one row per turn. Each
 * sync rewrites the header, compares the thread's turns with the copy kept from the last sync, and
 * rebuilds the rows through turnView only when they differ. turnBadge supplies the mark that
 * answers carry after an escalation. Clicks go out through onEnd and onSaveFix and change nothing
 * here. followBottom_ ties sync to the scroll bar: sync sets it, a scroll by the user clears it.
 */
#include "UI/Assist/ThreadStackView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Text.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a command or answer that
// holds tags would be drawn as rich text.
QLabel* textLabel(QWidget* parent, const std::string& text, const QFont& font, const QColor& colour) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  ViewStyle::setTextColour(label, colour);
  return label;
}

QColor primary(const QPalette& p, float alpha) {
  QColor c = p.color(QPalette::WindowText);
  c.setAlphaF(alpha);
  return c;
}

// A run without an exit code shows a question mark: "make" with code 2 reads "ran make → exit 2",
// without one "ran make → exit ?".
std::string attemptText(const AssistThread::Attempt& a) {
  return "ran " + a.command + " \u2192 exit " + (a.exitCode ? std::to_string(*a.exitCode) : std::string("?"));
}

}  // namespace

// A missing and an empty command both read "last command".
std::string ThreadStackView::header(const std::optional<std::string>& focalCommand, int assistantTurns, int cap) {
  std::string command = focalCommand && !focalCommand->empty() ? *focalCommand : "last command";
  // Counts graphemes, not bytes, so the cut can't split an accented letter or a joined emoji. 40
  // stay whole; 41 become 40 and the ellipsis.
  if (text::graphemeCount(command) > 40) command = std::string(text::graphemePrefix(command, 40)) + "\u2026";
  return "fix: " + command + " \u00b7 turn " + std::to_string(assistantTurns) + " of " + std::to_string(cap);
}

std::optional<std::string> ThreadStackView::turnBadge(std::ptrdiff_t turnIndex,
                                                      const std::vector<AssistThread::Turn>& turns) {
  // The index is signed, so both a negative one and one past the end are refused here;
  // turns[turnIndex] below relies on it.
  if (turnIndex < 0 || static_cast<std::size_t>(turnIndex) >= turns.size()) return std::nullopt;
  for (std::size_t i = 0; i < turns.size(); ++i) {
    const auto* escalation = std::get_if<AssistThread::EscalationTurn>(&turns[i]);
    if (!escalation) continue;
    // The first escalation decides and the loop goes no further. With user, answer, escalation,
    // answer, index 1 gets no badge since 2 >= 1, and index 3 gets the connection's name. A second
    // escalation doesn't change the badge.
    if (static_cast<std::ptrdiff_t>(i) >= turnIndex) return std::nullopt;
    if (!std::holds_alternative<AssistThread::AssistantTurn>(turns[turnIndex])) return std::nullopt;
    return escalation->connectionName;
  }
  return std::nullopt;
}

ThreadStackView::ThreadStackView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  auto p = palette();
  // The primary colour at 4 % over the bar.
  QColor tint = ViewStyle::barBackground(p);
  const QColor ink = p.color(QPalette::WindowText);
  // Mixed by hand into an opaque colour: a bar channel of 1.0 with an ink channel of 0.0 gives
  // 0.96.
  tint = QColor::fromRgbF(tint.redF() * 0.96f + ink.redF() * 0.04f, tint.greenF() * 0.96f + ink.greenF() * 0.04f,
                          tint.blueF() * 0.96f + ink.blueF() * 0.04f);
  p.setColor(QPalette::Window, tint);
  // Set before the header and the button are made, because their colours are read from palette()
  // below.
  setPalette(p);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(10, 6, 10, 6);
  stack->setSpacing(4);

  auto* head = new QHBoxLayout;
  header_ = textLabel(this, "", ViewStyle::captionFont(1), ViewStyle::secondaryText(palette()));
  head->addWidget(header_);
  head->addStretch(1);
  end_ = new QToolButton(this);
  end_->setAutoRaise(true);
  // A click on the button leaves the keyboard focus where it was.
  end_->setFocusPolicy(Qt::NoFocus);
  ViewStyle::setSymbol(end_, "xmark");
  end_->setToolTip(QString::fromUtf8(endTooltip));
  end_->setAccessibleName(QString::fromUtf8(endTooltip));
  end_->setStyleSheet(ViewStyle::symbolStyle(ViewStyle::secondaryText(palette()), QColor::HexArgb));
  // onEnd is looked up at the click, so the owner may set it after construction; while it is unset
  // the click does nothing.
  connect(end_, &QToolButton::clicked, this, [this] {
    if (onEnd) onEnd();
  });
  head->addWidget(end_);
  stack->addLayout(head);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setMaximumHeight(listMaximumHeight);
  // Maximum makes the size hint the upper limit, so a short conversation isn't stretched, while
  // the maximum height above caps a long one.
  scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  scroll_->viewport()->setAutoFillBackground(false);
  content_ = new QWidget(scroll_);
  content_->setAutoFillBackground(false);
  turns_ = new QVBoxLayout(content_);
  turns_->setContentsMargins(0, 0, 0, 0);
  turns_->setSpacing(4);
  // Top only: a row aligned left keeps its size hint, and a wrapping label's
  // hint is a narrow column whose lines the row then cuts off.
  turns_->setAlignment(Qt::AlignTop);
  scroll_->setWidget(content_);
  stack->addWidget(scroll_);
  // The list follows the newest turn once its layout has its new height.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    // setValue doesn't emit actionTriggered, so this jump doesn't switch the following off.
    if (followBottom_) scroll_->verticalScrollBar()->setValue(max);
  });
  // Scrolling back by hand stops the following until the next turn.
  connect(scroll_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { followBottom_ = false; });
}

// Each branch handles one kind of turn and returns; what is left must be an assistant turn, as the
// std::get below throws on anything else. A new kind of turn therefore needs its own branch before
// it. Only assistant rows use the badge.
QWidget* ThreadStackView::turnView(const AssistThread::Turn& turn, const std::optional<std::string>& badge) {
  const QPalette& p = palette();
  const QColor secondary = ViewStyle::secondaryText(p);
  if (const auto* user = std::get_if<AssistThread::UserTurn>(&turn)) {
    auto* label = textLabel(content_, "You: " + user->text, ViewStyle::captionFont(1), primary(p, 0.8f));
    label->setWordWrap(true);
    return label;
  }
  if (const auto* attempt = std::get_if<AssistThread::AttemptTurn>(&turn)) {
    QFont mono = ViewStyle::monospacedCaption();
    // One point smaller, but not below 6. A font sized in pixels reports -1 here and ends at 6
    // too.
    mono.setPointSizeF(std::max<qreal>(6, mono.pointSizeF() - 1));
    return textLabel(content_, attemptText(attempt->attempt), mono, secondary);
  }
  if (const auto* failure = std::get_if<AssistThread::FailureTurn>(&turn)) {
    auto* label = textLabel(content_, failure->text, ViewStyle::captionFont(1), ViewStyle::failure(p));
    label->setWordWrap(true);
    return label;
  }
  if (const auto* escalation = std::get_if<AssistThread::EscalationTurn>(&turn))
    return textLabel(content_, "\u2014 Escalated to " + escalation->connectionName + " \u2014",
                     ViewStyle::captionFont(2), secondary);

  const auto& answer = std::get<AssistThread::AssistantTurn>(turn);
  auto* row = new QWidget(content_);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->setAlignment(Qt::AlignTop);
  const char* lead = "AI:";
  QWidget* content = nullptr;
  if (const auto* proposed = std::get_if<AIAssist::ProposedCommand>(&answer.outcome)) {
    lead = "AI proposes:";
    auto* command = new ElidedLabel(QString::fromStdString(proposed->text), Qt::ElideMiddle, 2, row);
    command->setFont(ViewStyle::monospacedCaption());
    content = command;
  } else if (const auto* question = std::get_if<AIAssist::ClarifyingQuestion>(&answer.outcome)) {
    lead = "AI asks:";
    auto* text = textLabel(row, question->text, ViewStyle::captionFont(1), p.color(QPalette::WindowText));
    text->setWordWrap(true);
    content = text;
  } else {
    auto* text = new ElidedLabel(QString::fromStdString(std::get<AIAssist::Explanation>(answer.outcome).text),
                                 Qt::ElideRight, 4, row);
    text->setFont(ViewStyle::captionFont(1));
    content = text;
  }
  line->addWidget(textLabel(row, lead, ViewStyle::captionFont(1), secondary), 0, Qt::AlignTop);
  // A question wraps over the row's width; the other contents keep theirs.
  const bool wraps = std::holds_alternative<AIAssist::ClarifyingQuestion>(answer.outcome);
  line->addWidget(content, wraps ? 1 : 0, Qt::AlignTop);
  // The link needs both a share and a proposed command; a question or an explanation doesn't get
  // one.
  if (answer.share && std::holds_alternative<AIAssist::ProposedCommand>(answer.outcome)) {
    auto* save = new QToolButton(row);
    save->setText("Save as runbook");
    save->setFont(ViewStyle::captionFont(1));
    save->setToolTip("Keep this failed \u2192 fixed pair as a runbook");
    save->setFocusPolicy(Qt::NoFocus);
    save->setCursor(Qt::PointingHandCursor);
    save->setStyleSheet(ViewStyle::linkButtonStyle(p));
    // Copied into the handler, since the turn is only a reference and may be gone by the time of
    // the click.
    const FixShare share = *answer.share;
    connect(save, &QToolButton::clicked, this, [this, share] {
      if (onSaveFix) onSaveFix(share);
    });
    line->addWidget(save, 0, Qt::AlignTop);
  }
  if (badge) {
    auto* capsule = textLabel(row, *badge, ViewStyle::captionFont(2), secondary);
    QColor fill = secondary;
    fill.setAlphaF(0.15f);
    // HexArgb keeps the 15 % alpha in the style sheet; the default name format would drop it and
    // paint a solid capsule.
    capsule->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; padding: 0 4px; }")
                               .arg(fill.name(QColor::HexArgb)));
    capsule->setObjectName("badge");
    line->addWidget(capsule, 0, Qt::AlignTop);
  }
  // Takes up spare width, so the row's parts stay together on the left.
  line->addStretch(1);
  return row;
}

void ThreadStackView::sync(const AssistThread& thread) {
  header_->setText(ViewStyle::withTableSymbols(QString::fromStdString(
      "\U0001F9F5 " + header(thread.focal.command, thread.assistantTurnCount(), thread.assistantTurnLimit()))));
  // With equal turns the rows and the scroll position are left alone. The header was already
  // refreshed above, as its text also depends on the focal command and the limit.
  if (shown_ && shown_->turns == thread.turns) {
    shown_ = thread;
    return;
  }
  // Must be worked out before shown_ is replaced. Going from 3 turns to 4 scrolls to the end; 3
  // turns of which one changed are rebuilt without turning the following back on.
  const bool grew = !shown_ || shown_->turns.size() != thread.turns.size();
  // takeAt gives up the layout item but not its widget, so both are released here. The widget goes
  // by deleteLater because a row's own button may have led to this call, and it must outlive its
  // click signal.
  while (QLayoutItem* item = turns_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (std::size_t i = 0; i < thread.turns.size(); ++i)
    turns_->addWidget(turnView(thread.turns[i], turnBadge(static_cast<std::ptrdiff_t>(i), thread.turns)));
  shown_ = thread;
  if (grew) {
    // The range grows once the new turns are laid out; it is followed then.
    followBottom_ = true;
    // Covers the case where the new rows leave the range as it was and rangeChanged doesn't fire.
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
  }
}

// Reads the texts back from the widgets, not from the thread. A proposed command with a share
// gives "AI proposes: | make all | link:Save as runbook", followed by the badge if there is one.
std::vector<std::string> ThreadStackView::turnTexts() const {
  std::vector<std::string> out;
  for (int i = 0; i < turns_->count(); ++i) {
    QWidget* w = turns_->itemAt(i)->widget();
    if (!w) continue;
    std::string joined;
    auto add = [&](const QString& t) {
      if (!joined.empty()) joined += " | ";
      joined += t.toStdString();
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
      add(label->text());
    } else if (QLayout* row = w->layout()) {
      for (int j = 0; j < row->count(); ++j) {
        QWidget* child = row->itemAt(j)->widget();
        // The full text is used, so the result doesn't depend on how much the row's width cuts
        // off. The trailing stretch has no widget; the casts then give null and it adds nothing.
        if (auto* elided = dynamic_cast<ElidedLabel*>(child))
          add(elided->fullText());
        else if (auto* label = qobject_cast<QLabel*>(child))
          add(label->text());
        else if (auto* button = qobject_cast<QToolButton*>(child))
          add("link:" + button->text());
      }
    }
    out.push_back(joined);
  }
  return out;
}

}  // namespace korvex
