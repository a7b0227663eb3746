/*
 * Shows an agent run in a column of widgets that the constructor builds once. sync then writes a
 * model into them, hiding those that have nothing to show, and neither creates nor destroys any.
 * User actions leave through callbacks and don't touch the model, so their outcome appears with a
 * later sync. shownText reads the same widgets back and depends on the visibility that sync has
 * set.
 */
#include "UI/AutopilotPanel.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "UI/RiskStyle.hpp"
#include "UI/ViewStyle.hpp"

namespace korvex {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

const char* statusGlyph(AutopilotPanelModel::StatusIcon icon) {
  using I = AutopilotPanelModel::StatusIcon;
  // Each enumerator returns its own glyph, and with no default a compiler can warn when one is
  // added. A value outside the enum falls through to the pending glyph.
  switch (icon) {
    case I::succeeded: return "✓";
    case I::failed: return "✗";
    case I::blocked: return "⛔";
    case I::skipped: return "↷";
    case I::running: return "…";
    case I::pending: return "○";
  }
  return "○";
}

const char* planGlyph(AgentPlan::ItemState state) {
  switch (state) {
    case AgentPlan::ItemState::done: return "✓";
    case AgentPlan::ItemState::active: return "→";
    case AgentPlan::ItemState::pending: return "○";
  }
  return "○";
}

// Step rows and the approval card both take their risk wording from here, so a tier reads the same
// in each.
std::string badge(RiskAssessment::Tier tier) { return RiskStyle(tier, std::nullopt).label; }

}  // namespace

// The label gets the panel as its parent directly, because `into` may be a nested layout that
// isn't attached to a widget yet, as with the titles. The accessible name stays fixed while the
// text changes.
QLabel* AutopilotPanel::label(QVBoxLayout* into, const char* name, bool secondary) {
  auto* l = new QLabel(this);
  l->setTextFormat(Qt::PlainText);  // the run's texts are shown verbatim
  l->setWordWrap(true);
  l->setAccessibleName(name);
  if (secondary) {
    l->setFont(ViewStyle::captionFont());
    ViewStyle::setTextColour(l, ViewStyle::secondaryText(palette()));
  }
  into->addWidget(l);
  return l;
}

AutopilotPanel::AutopilotPanel(QWidget* parent) : QWidget(parent) {
  setAccessibleName("Autopilot");
  setMinimumWidth(320);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);

  auto* header = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  auto* title = new QLabel("Autopilot", this);
  title->setFont(ViewStyle::headlineFont());
  titles->addWidget(title);
  task_ = label(titles, "Task", true);
  header->addLayout(titles, 1);
  counter_ = new QLabel(this);
  counter_->setFont(ViewStyle::captionFont(0, true));
  counter_->setAccessibleName("Steps");
  header->addWidget(counter_);
  stop_ = new QPushButton("Stop", this);
  stop_->setAccessibleName("Stop");
  header->addWidget(stop_);
  column->addLayout(header);

  providerNotice_ = label(column, "Provider notice");
  providerNotice_->setText("⚠ Provider changed — run paused. Re-confirm to continue.");
  ViewStyle::setTextColour(providerNotice_, ViewStyle::warning(palette()));
  thinking_ = label(column, "Thinking", true);
  plan_ = label(column, "Plan", true);
  steps_ = label(column, "Steps run");
  steps_->setFont(ViewStyle::monospacedCaption());

  card_ = new QWidget(this);
  card_->setAccessibleName("Step under review");
  card_->setAutoFillBackground(true);
  auto* cardColumn = new QVBoxLayout(card_);
  cardColumn->setContentsMargins(8, 8, 8, 8);
  cardColumn->setSpacing(8);
  // Like label(), but the card is the parent, so hiding the card hides these labels with it.
  auto cardLabel = [&](const char* name) {
    auto* l = new QLabel(card_);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAccessibleName(name);
    cardColumn->addWidget(l);
    return l;
  };
  approvalStatus_ = cardLabel("Approval status");
  cardCommand_ = cardLabel("Command");
  cardCommand_->setFont(ViewStyle::monospacedCaption());
  cardPreview_ = cardLabel("Preview");
  writeDetails_ = cardLabel("File write");
  contents_ = new QPlainTextEdit(card_);
  contents_->setReadOnly(true);
  contents_->setAccessibleName("File contents");
  contents_->setFont(ViewStyle::monospacedCaption());
  contents_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Measured after setFont, so the limits below count lines of the monospaced font and not of the
  // default one.
  const int line = contents_->fontMetrics().lineSpacing();
  contents_->setMinimumHeight(line * AutopilotPanelModel::contentsBoxMinLines);
  contents_->setMaximumHeight(line * AutopilotPanelModel::contentsBoxMaxLines + 12);
  cardColumn->addWidget(contents_);
  auto* buttons = new QHBoxLayout();
  approve_ = new QPushButton("Approve", card_);
  approve_->setDefault(true);
  edit_ = new QPushButton("Edit", card_);
  skip_ = new QPushButton("Skip", card_);
  for (auto* b : {approve_, edit_, skip_}) {
    b->setAccessibleName(b->text());
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  cardColumn->addLayout(buttons);
  column->addWidget(card_);

  trust_ = new QCheckBox("Trust this session (auto-run build/deps)", this);
  trust_->setAccessibleName("Trust this session (auto-run build/deps)");
  column->addWidget(trust_);
  trustExplanation_ = label(column, "Trust explanation", true);
  trustExplanation_->setText(
      "Lets npm / make / cargo-style steps run without a tap this run — your build scripts run automatically. "
      "Destructive steps and your Safety Profile still apply.");
  stillBusy_ = label(column, "Still busy", true);
  stillBusy_->setText("Interrupt sent — shell still busy.");
  summary_ = label(column, "Summary");
  undo_ = new QPushButton("↶ Undo last step", this);
  undo_->setAccessibleName("Undo last step");
  column->addWidget(undo_, 0, Qt::AlignLeft);

  // Each handler tests its callback at the click, so callbacks may be set after construction and
  // an unset one is ignored.
  connect(stop_, &QPushButton::clicked, this, [this] { if (onStop) onStop(); });
  connect(approve_, &QPushButton::clicked, this, [this] { if (onApprove) onApprove(); });
  connect(edit_, &QPushButton::clicked, this, [this] { if (onEdit) onEdit(); });
  connect(skip_, &QPushButton::clicked, this, [this] { if (onSkip) onSkip(); });
  connect(undo_, &QPushButton::clicked, this, [this] { if (onUndo) onUndo(); });
  connect(trust_, &QCheckBox::toggled, this, [this](bool on) { if (onToggleTrust) onToggleTrust(on); });
}

void AutopilotPanel::sync(const AutopilotPanelModel& m) {
  // Holds back the switch's signals for the whole call. Without it, setChecked below would emit
  // toggled and hand the model's own value to onToggleTrust as if the user had chosen it.
  const QSignalBlocker block(trust_);
  task_->setText(q(m.task));
  counter_->setText(q(m.stepCounter));
  providerNotice_->setVisible(m.showsProviderChangedNotice);
  thinking_->setVisible(m.thinkingStatus.has_value());
  thinking_->setText(q(m.thinkingStatus.value_or("")));

  QStringList plan;
  // A folded plan is one line, the first item with the overflow count, such as "→ Run tests  (+3
  // more)". An unfolded one has a heading, its items, and a "+N more" line only when N is above 0.
  // The emptiness test guards planItems[0], and an empty plan hides the label.
  if (m.planIsFolded && !m.planItems.empty()) {
    plan << q(std::string(planGlyph(m.planItems[0].state)) + " " + m.planItems[0].text + "  (+" +
              std::to_string(m.planOverflowCount) + " more)");
  } else if (!m.planItems.empty()) {
    plan << "Plan";
    for (const auto& item : m.planItems) plan << q(std::string(planGlyph(item.state)) + " " + item.text);
    if (m.planOverflowCount > 0) plan << q("+" + std::to_string(m.planOverflowCount) + " more");
  }
  plan_->setVisible(!plan.isEmpty());
  plan_->setText(plan.join('\n'));

  QStringList rows;
  // Keeps the last four rows: of 7, first is 3 and rows 3 to 6 show. The size is compared before
  // subtracting because 2 - 4 would wrap around in an unsigned type.
  const std::size_t first = m.rows.size() > 4 ? m.rows.size() - 4 : 0;
  for (std::size_t i = first; i < m.rows.size(); ++i)
    rows << q(std::string(statusGlyph(m.rows[i].statusIcon)) + " " + m.rows[i].command + "   [" +
              badge(m.rows[i].riskBadge) + "]");
  steps_->setVisible(!rows.isEmpty());
  steps_->setText(rows.join('\n'));

  card_->setVisible(m.approvalCard.has_value());
  // Without a card the old texts stay in the hidden widgets and are overwritten when the next card
  // arrives.
  if (m.approvalCard) {
    const auto& card = *m.approvalCard;
    approvalStatus_->setVisible(m.approvalStatus.has_value());
    approvalStatus_->setText(q(m.approvalStatus.value_or("")));
    const bool write = card.isFileWrite();
    // A file write shows its path where a command would stand. fileWrite is dereferenced on the
    // word of isFileWrite(), which therefore must be true only when it is set.
    cardCommand_->setText(q((write ? card.fileWrite->absolutePath : card.command) + "   [" + badge(card.riskBadge) + "]"));
    // The preview line belongs to commands; the details and the contents box below belong to
    // writes, so the two don't show together.
    cardPreview_->setVisible(!write && card.previewLine.has_value());
    cardPreview_->setText(q("👁 " + card.previewLine.value_or("")));
    writeDetails_->setVisible(write);
    contents_->setVisible(write);
    if (write) {
      const auto& w = *card.fileWrite;
      QStringList lines;
      // The kind of write and its summary come first, the action hint last. Warning, caution and
      // note go between them only when present, so no blank lines appear.
      lines << q(std::string(w.isNewFile ? "New file" : "Replace file") + " — " + w.summary);
      if (w.warning) lines << q("⚠ " + *w.warning);
      if (auto caution = w.outsideRootCaution()) lines << q(*caution);
      if (w.contentsNote) lines << q(*w.contentsNote);
      lines << q(std::string(AutopilotPanelModel::fileWriteActionHint));
      writeDetails_->setText(lines.join('\n'));
      // An empty file gets a fixed text, so the box isn't left blank.
      contents_->setPlainText(w.isEmptyFile() ? q(std::string(AutopilotPanelModel::emptyFileContentsText))
                                              : q(w.displayedContents()));
    }
    edit_->setVisible(m.showsEdit);
  }

  trust_->setChecked(m.trustOn);
  trustExplanation_->setVisible(m.showsTrustExplanation);
  stillBusy_->setVisible(m.showsStillBusyHint);
  summary_->setVisible(m.finishedSummary.has_value());
  if (m.finishedSummary) {
    // One flag picks the sign, the extra hint line and the colour, so they can't disagree. The
    // colour is set each time because the same label may go from an unverified summary to a
    // verified one.
    summary_->setText(q((m.finishedSummaryIsUnverified ? "⚠ " : "✓ ") + *m.finishedSummary +
                        (m.finishedSummaryIsUnverified ? "\n" + std::string(AutopilotPanelModel::unverifiedFinishHint)
                                                       : std::string())));
    ViewStyle::setTextColour(summary_, m.finishedSummaryIsUnverified ? ViewStyle::warning(palette())
                                                                     : ViewStyle::success(palette()));
  }
  // Two separate conditions: an offer other than None shows the button, but it can be pressed only
  // once there is a command to load. In between it stays visible and disabled, and the tooltip
  // says when it will work.
  const bool offered = !std::holds_alternative<AutopilotPanelModel::UndoOffer::None>(m.undoOffer.value);
  undo_->setVisible(offered);
  const auto undoCommand = m.undoLastCommand();
  undo_->setEnabled(undoCommand.has_value());
  undo_->setToolTip(undoCommand ? q("Loads the inverse into the input bar to review: " + *undoCommand)
                                : QString("Available when the task ends"));
}

QString AutopilotPanel::shownText() const {
  QStringList out;
  // isVisibleTo(this) asks whether a label would show if the panel did, so this works while the
  // panel itself is off screen. It is also false for labels inside a hidden card, which keeps
  // their old texts out. File contents come last, whatever their place on screen.
  for (QLabel* l : {task_, counter_, providerNotice_, thinking_, plan_, steps_, approvalStatus_, cardCommand_,
                    cardPreview_, writeDetails_, trustExplanation_, stillBusy_, summary_})
    if (l->isVisibleTo(this) && !l->text().isEmpty()) out << l->text();
  if (contents_->isVisibleTo(this)) out << contents_->toPlainText();
  return out.join('\n');
}

}  // namespace korvex
