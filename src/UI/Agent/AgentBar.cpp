/*
 * Shows one agent run as a column: task and step counter, plan, recorded steps, a status area that
 * depends on the phase, and an undo button. The constructor builds the widgets once and wires the
 * buttons to optional callbacks; sync then rewrites texts and visibility from the run, adding step
 * rows as they are needed. The bar changes nothing in the run itself: clicks only reach the owner,
 * and the result appears with the next sync. A text dump reads back what the last sync left
 * showing.
 */
#include "UI/Agent/AgentBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Command/Agent/AutopilotPanelModel.hpp"
#include "Platform/Text.hpp"
#include "UI/Agent/AgentStatusRows.hpp"
#include "UI/Agent/FileWriteApprovalCard.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

using M = AutopilotPanelModel;
using RunPhase = AgentRun::Phase;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Auto-default is off so that Return in a surrounding dialog does not press the button.
QPushButton* smallButton(const QString& title, QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setAccessibleName(title);
  b->setFont(ViewStyle::captionFont());
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Builds an icon and a text side by side. With an elide mode the text is a one-line ElidedLabel,
// without one a plain QLabel that the caller may let wrap. The returned struct only points at the
// widgets; they belong to the parent, and the caller still has to put the row into a layout.
AgentBar::SymbolRow AgentBar::symbolRow(QWidget* parent, int spacing, const QFont& font,
                                        std::optional<Qt::TextElideMode> elide) {
  SymbolRow r;
  r.row = new QWidget(parent);
  auto* h = AgentLook::bareRow(r.row, spacing);
  r.symbol = ViewStyle::symbolMark(r.row, "circle", ViewStyle::secondaryText(palette()));
  if (elide) {
    // One line, cut where `elide` says; the whole text stays in the tooltip.
    r.text = new ElidedLabel({}, *elide, 1, r.row);
    r.text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  } else {
    r.text = new QLabel(r.row);
    r.text->setTextFormat(Qt::PlainText);  // the run's texts are shown verbatim
  }
  r.text->setFont(font);
  // Text that may wrap keeps its symbol at the top, beside the first line; a one-line row centres
  // it.
  h->addWidget(r.symbol, 0, elide ? Qt::Alignment() : Qt::AlignTop);
  h->addWidget(r.text, 1);
  return r;
}

// Refills an existing row. An elided label must get its text through setFullText, since it
// displays a cut version and shownText later reads the full one back. The accessible name carries
// the whole text in both cases.
void AgentBar::setSymbolRow(SymbolRow& r, const char* symbol, const QColor& colour, const QString& text) {
  ViewStyle::setSymbol(r.symbol, symbol);
  r.symbol->setStyleSheet(ViewStyle::symbolStyle(colour));
  if (auto* elided = dynamic_cast<ElidedLabel*>(r.text))
    elided->setFullText(text);
  else
    r.text->setText(text);
  r.row->setAccessibleName(text);
}

// Nothing is hidden explicitly here, so alternatives such as the folded and the open plan are only
// told apart by the first sync, which should come before the bar is shown.
AgentBar::AgentBar(QWidget* parent) : QWidget(parent) {
  setAccessibleName("Agent");
  const QColor secondary = ViewStyle::secondaryText(palette());
  auto* column = new QVBoxLayout(this);
  // The extra 3 on the left is the width of the accent stripe drawn in paintEvent, so the content
  // keeps its 12 pixels of distance from the stripe.
  column->setContentsMargins(12 + 3, 8, 12, 8);
  column->setSpacing(6);

  // Header: symbol, task, counter, Stop or Dismiss.
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(ViewStyle::symbolMark(this, "wand.and.stars", AgentLook::accent(palette())));
  task_ = new ElidedLabel({}, Qt::ElideRight, 2, this);
  QFont taskFont = AgentLook::calloutFont();
  taskFont.setWeight(QFont::Medium);
  task_->setFont(taskFont);
  task_->setAccessibleName("Task");
  task_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  header->addWidget(task_, 1);
  header->addSpacing(8);
  counter_ = new QLabel(this);
  counter_->setFont(ViewStyle::captionFont(1, true));
  counter_->setAccessibleName("Steps");
  ViewStyle::setTextColour(counter_, secondary);
  header->addWidget(counter_);
  trailing_ = smallButton("Stop", this);
  header->addWidget(trailing_);
  column->addLayout(header);

  // Plan: the folded line, or the heading, up to eight rows and the overflow.
  folded_ = new FoldedPlanRow(this);
  column->addWidget(folded_);
  plan_ = new QWidget(this);
  auto* planColumn = new QVBoxLayout(plan_);
  planColumn->setContentsMargins(0, 0, 0, 0);
  planColumn->setSpacing(2);
  planHeading_ = new QLabel("Plan", plan_);
  planHeading_->setFont(ViewStyle::captionFont(2));
  ViewStyle::setTextColour(planHeading_, secondary);
  planColumn->addWidget(planHeading_);
  // The plan rows are a fixed pool: sync fills as many as the plan needs and hides the others,
  // without creating or deleting any.
  for (int i = 0; i < M::maxVisiblePlanRows; ++i) {
    SymbolRow r = symbolRow(plan_, 6, ViewStyle::captionFont(), Qt::ElideRight);
    planColumn->addWidget(r.row);
    planRows_.push_back(r);
  }
  planMore_ = new QLabel(plan_);
  planMore_->setFont(ViewStyle::captionFont(2));
  ViewStyle::setTextColour(planMore_, secondary);
  planColumn->addWidget(planMore_);
  column->addWidget(plan_);

  // Steps: every recorded step, oldest first; rows are added as steps come.
  steps_ = new QWidget(this);
  stepsColumn_ = new QVBoxLayout(steps_);
  stepsColumn_->setContentsMargins(0, 0, 0, 0);
  stepsColumn_->setSpacing(3);
  column->addWidget(steps_);

  // Status line by phase.
  thinking_ = new AgentThinkingStatusRow(this);
  column->addWidget(thinking_);
  approvalStatus_ = new AgentApprovalStatusLine(this);
  column->addWidget(approvalStatus_);
  card_ = new FileWriteApprovalCard(this);
  // The callback is looked up at the click, not here, so the owner can set or replace it after
  // construction, and an unset one makes the click do nothing.
  card_->onApprove = [this] {
    if (onApprove) onApprove();
  };
  card_->onSkip = [this] {
    if (onSkip) onSkip();
  };
  column->addWidget(card_);
  reviewHint_ = symbolRow(this, 6, ViewStyle::captionFont());
  // This text is the same for each run, so it is set once and sync only switches the row's
  // visibility.
  setSymbolRow(reviewHint_, "return", secondary,
               "Review the command below, then press Return to run it (Esc to stop).");
  ViewStyle::setTextColour(reviewHint_.text, secondary);
  column->addWidget(reviewHint_.row);
  previewLine_ = symbolRow(this, 6, ViewStyle::captionFont());
  previewLine_.text->setWordWrap(true);
  ViewStyle::setTextColour(previewLine_.text, secondary);
  column->addWidget(previewLine_.row);
  running_ = new QWidget(this);
  {
    auto* h = AgentLook::bareRow(running_, 6);
    auto* spinner = new QProgressBar(running_);
    // An empty range makes the progress bar a busy indicator, as the length of a command is not
    // known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 6);
    auto* text = new QLabel("Running…", running_);
    text->setFont(ViewStyle::captionFont());
    ViewStyle::setTextColour(text, secondary);
    h->addWidget(spinner);
    h->addWidget(text, 1);
    running_->setAccessibleName("Running…");
  }
  column->addWidget(running_);
  phaseLine_ = symbolRow(this, 6, ViewStyle::captionFont());
  ViewStyle::setTextColour(phaseLine_.text, secondary);
  column->addWidget(phaseLine_.row);
  summary_ = symbolRow(this, 6, AgentLook::calloutFont());
  summary_.text->setWordWrap(true);
  column->addWidget(summary_.row);
  unverifiedHint_ = new QLabel(q(M::unverifiedFinishHint), this);
  unverifiedHint_->setWordWrap(true);
  unverifiedHint_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(unverifiedHint_, secondary);
  column->addWidget(unverifiedHint_);

  undo_ = smallButton("Undo last step", this);
  ViewStyle::setSymbolAndTitle(undo_, "arrow.uturn.backward", "Undo last step");
  undo_->setAccessibleName("Undo last step");
  column->addWidget(undo_, 0, Qt::AlignLeft);
  // The stretch takes up spare height, which keeps the rows together at the top.
  column->addStretch(1);

  // One button has two meanings, chosen by the ended_ flag that the last sync stored along with
  // the button's title, so the action matches the word on it.
  connect(trailing_, &QPushButton::clicked, this, [this] {
    if (ended_) {
      if (onDismiss) onDismiss();
    } else if (onStop) {
      onStop();
    }
  });
  connect(undo_, &QPushButton::clicked, this, [this] {
    if (onUndo) onUndo();
  });
}

// Brings the whole bar in line with the run. Each block is set both ways, shown or hidden, so
// nothing from an earlier phase or an earlier run stays behind, and calling it again with the same
// run gives the same picture.
void AgentBar::sync(const AgentRun& run, bool interruptSentStillBusy, UnsentTextRemedy remedy) {
  const QColor secondary = ViewStyle::secondaryText(palette());
  const QColor primary = palette().color(QPalette::WindowText);
  // The cast is unchecked and relies on the constructor having made task_ an ElidedLabel; the same
  // holds for the plan and step rows read in shownText.
  static_cast<ElidedLabel*>(task_)->setFullText(q(run.task));
  counter_->setText(q(M::stepCounterFor(run)));
  ended_ = run.phase.hasEnded();
  trailing_->setText(ended_ ? "Dismiss" : "Stop");
  trailing_->setAccessibleName(trailing_->text());

  const auto plan = M::planDisplay(run);
  folded_->setVisible(plan.isFolded && !plan.items.empty());
  plan_->setVisible(!plan.isFolded && !plan.items.empty());
  // The folded line takes the first plan item, hence the test for an empty list before indexing.
  if (plan.isFolded && !plan.items.empty()) folded_->sync(plan.items[0], plan.overflowCount);
  for (std::size_t i = 0; i < planRows_.size(); ++i) {
    SymbolRow& r = planRows_[i];
    // With three items in an open plan, rows 0 to 2 are filled and the rest hidden; a folded plan
    // hides them all.
    const bool shown = !plan.isFolded && i < plan.items.size();
    r.row->setVisible(shown);
    if (!shown) continue;
    const auto& item = plan.items[i];
    setSymbolRow(r, AgentLook::planSymbol(item.state), AgentLook::planSymbolColour(item.state, palette()),
                 q(item.text));
    AgentLook::stylePlanText(r.text, item.state);
    r.row->setAccessibleDescription(q(item.accessibilityValue()));
  }
  // This label lives inside plan_, so a folded plan hides it whatever the count; the folded line
  // is given the count itself.
  planMore_->setVisible(plan.overflowCount >= 1);
  planMore_->setText("+" + QString::number(plan.overflowCount) + " more");

  // Rows are added but never removed. After a run with five steps, one with three reuses rows 0 to
  // 2 and leaves rows 3 and 4 hidden for later.
  while (stepRows_.size() < run.steps.size()) {
    SymbolRow r = symbolRow(steps_, 6, AgentLook::calloutFont(true), Qt::ElideMiddle);
    stepsColumn_->addWidget(r.row);
    stepRows_.push_back(r);
  }
  steps_->setVisible(!run.steps.empty());
  for (std::size_t i = 0; i < stepRows_.size(); ++i) {
    SymbolRow& r = stepRows_[i];
    r.row->setVisible(i < run.steps.size());
    if (i >= run.steps.size()) continue;
    // Any status other than succeeded gets the failure mark, blocked steps included.
    const bool ok = run.steps[i].status == AgentRun::StepStatus::succeeded;
    // A blocked step says why on its own row, after the command (the row
    // elides in the middle, so the reason's end stays in sight), and whole
    // in its tooltip.
    const QString reason = run.steps[i].status == AgentRun::StepStatus::blocked
                               ? q(text::trimWhitespaceAndNewlines(run.steps[i].output))
                               : QString();
    // A blocked step with command "make" and output " denied\n" reads "make — denied"; with blank
    // output only the command is shown.
    const QString shown = reason.isEmpty() ? q(run.steps[i].command) : q(run.steps[i].command) + " \u2014 " + reason;
    setSymbolRow(r, ok ? "checkmark.circle.fill" : "xmark.circle.fill",
                 ok ? ViewStyle::success(palette()) : ViewStyle::failure(palette()), shown);
    // Set even when the reason is empty, which clears the tooltip a reused row may still have from
    // another step.
    r.row->setToolTip(reason);
    r.row->setAccessibleDescription(reason);
  }

  const auto thinking = M::thinkingStatusText(run);
  thinking_->setVisible(thinking.has_value());
  if (thinking) thinking_->sync(*thinking, run.takeoverActive);

  // Outside the approval phase the status, details and preview below stay empty, so their rows all
  // disappear together.
  const bool awaiting = run.phase.is<RunPhase::AwaitingApproval>();
  const auto status = awaiting ? M::approvalStatusText(run, remedy) : std::nullopt;
  approvalStatus_->setVisible(status.has_value());
  if (status) approvalStatus_->setText(*status);
  const auto details = awaiting ? M::fileWriteDetails(run) : std::nullopt;
  card_->setVisible(details.has_value());
  if (details) card_->sync(*details, M::approvalBadge(run));
  // A file write is approved on the card, which takes the place of both the Return hint and the
  // preview; any other approval shows the hint, and the preview if there is one.
  reviewHint_.row->setVisible(awaiting && !details);
  const auto preview = awaiting && !details ? M::previewLine(run) : std::nullopt;
  previewLine_.row->setVisible(preview.has_value());
  if (preview) setSymbolRow(previewLine_, "eye", secondary, q(*preview));

  running_->setVisible(run.phase.is<RunPhase::Running>());
  const bool paused = run.phase.is<RunPhase::PausedOnFailure>();
  const bool stopped = run.phase.is<RunPhase::Stopped>();
  phaseLine_.row->setVisible(paused || stopped);
  if (paused)
    setSymbolRow(phaseLine_, "exclamationmark.triangle", secondary,
                 "Paused after a failure — fix the command, retry, or stop.");
  if (stopped) setSymbolRow(phaseLine_, "stop.circle", secondary, "Stopped.");
  // Paused and stopped share this row, so the font has to be chosen again on each sync.
  phaseLine_.text->setFont(stopped ? AgentLook::calloutFont() : ViewStyle::captionFont());

  // A null pointer means there is no finished summary, and then the unverified hint is hidden too.
  const std::string* summary = run.phase.finishedSummary();
  const bool unverified = M::finishIsUnverified(run);
  summary_.row->setVisible(summary != nullptr);
  unverifiedHint_->setVisible(summary && unverified);
  if (summary) {
    setSymbolRow(summary_, unverified ? "exclamationmark.triangle" : "checkmark.seal.fill",
                 unverified ? ViewStyle::warning(palette()) : ViewStyle::success(palette()), q(*summary));
    // setSymbolRow colours only the symbol, so the text colour is set separately.
    ViewStyle::setTextColour(summary_.text, primary);
  }

  // Three outcomes: no offer hides the button, an available one enables it with its command in the
  // tooltip, and anything else leaves it visible but disabled with the reason to wait.
  const auto offer = M::undoOfferFor(run, interruptSentStillBusy);
  const auto* available = std::get_if<M::UndoOffer::Available>(&offer.value);
  undo_->setVisible(!std::holds_alternative<M::UndoOffer::None>(offer.value));
  undo_->setEnabled(available != nullptr);
  undo_->setToolTip(available ? q("Loads the inverse into the input bar to review: " + available->command)
                              : QString("Available when the task ends"));
}

// Lists the texts the last sync left showing, one per line. It asks isHidden rather than
// isVisible, so it also works while the bar itself is not on screen. That flag ignores hidden
// parents, which is why the plan rows are read only after plan_ has been checked.
QString AgentBar::shownText() const {
  QStringList out{static_cast<ElidedLabel*>(task_)->fullText(), counter_->text(), trailing_->text()};
  if (!folded_->isHidden()) out << folded_->text();
  if (!plan_->isHidden()) {
    out << "Plan";
    for (const auto& r : planRows_)
      if (!r.row->isHidden()) out << static_cast<ElidedLabel*>(r.text)->fullText();
    if (!planMore_->isHidden()) out << planMore_->text();
  }
  for (const auto& r : stepRows_)
    if (!r.row->isHidden()) out << static_cast<ElidedLabel*>(r.text)->fullText();
  if (!thinking_->isHidden()) out << thinking_->text();
  if (!approvalStatus_->isHidden()) out << approvalStatus_->text();
  if (!card_->isHidden()) out << card_->shownText();
  for (const SymbolRow* r : {&reviewHint_, &previewLine_, &phaseLine_, &summary_})
    if (!r->row->isHidden()) out << r->text->text();
  if (!running_->isHidden()) out << "Running…";
  if (!unverifiedHint_->isHidden()) out << unverifiedHint_->text();
  if (!undo_->isHidden()) out << "Undo last step";
  return out.join('\n');
}

void AgentBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The background goes first, as it covers the full width and would otherwise paint over the
  // stripe.
  p.fillRect(rect(), ViewStyle::barBackground(palette()));
  p.fillRect(QRect(0, 0, 3, height()), AgentLook::accent(palette()));
}

}  // namespace korvex
