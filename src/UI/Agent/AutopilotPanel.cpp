/*
 * Builds the panel's widgets once in the constructor; after that sync() shows, hides and refills
 * them from a model. The recorded steps are the exception: their rows are made on demand by
 * stepRow(), kept in a pool and reused. Clicks travel the other way, through the std::function
 * members, and the panel changes nothing by itself in answer to them except the check mark Qt
 * flips on the trust switch. shownText() reads the widgets back, so it reports what the last
 * sync() left behind.
 */
#include "UI/Agent/AutopilotPanel.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "UI/Agent/AgentStatusRows.hpp"
#include "UI/Agent/FileWriteApprovalCard.hpp"
#include "UI/InputBar/RiskStyle.hpp"
#include "UI/Style/FittedScrollHeight.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {
namespace {

using M = AutopilotPanelModel;

QString q(const std::string& s) { return QString::fromStdString(s); }
// A string_view need not end in a null byte, so the size is passed along instead of letting Qt
// search for the end.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A null symbol marks the running state. The colour is then an invalid QColor and must not be
// used, so callers test the symbol first.
struct StatusLook {
  const char* symbol;  // none: the spinner
  QColor colour;
};

// The switch has no default, which lets the compiler warn when a new StatusIcon is left out. The
// return after it catches a value outside the enumerators and draws it like a pending step.
StatusLook statusLook(M::StatusIcon icon, const QPalette& p) {
  using I = M::StatusIcon;
  switch (icon) {
    case I::succeeded: return {"checkmark.circle.fill", ViewStyle::success(p)};
    case I::failed: return {"xmark.circle.fill", ViewStyle::failure(p)};
    case I::blocked: return {"hand.raised.fill", ViewStyle::warning(p)};
    case I::skipped: return {"arrow.uturn.forward", ViewStyle::secondaryText(p)};
    case I::running: return {nullptr, {}};
    case I::pending: return {"circle", ViewStyle::secondaryText(p)};
  }
  return {"circle", ViewStyle::secondaryText(p)};
}

// Takes the system's fixed-width family but the application's text size, so commands match the
// size of the text around them. It relies on the application font being sized in points.
QFont monospacedBody() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(QApplication::font().pointSizeF());
  return font;
}

using AgentLook::bareRow;

// The approval card's tinted, rounded ground.
class CardGround : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The palette is read at each paint, so a changed theme colour is picked up by the next repaint.
  // At 10% opacity the panel's own background still shows through.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = ViewStyle::secondaryText(palette());
    fill.setAlphaF(0.10);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, fill);
  }
};

}  // namespace

// Makes a wrapping label, appends it to the given layout and leaves the text to the caller. The
// name goes to accessibility tools and is not displayed. Passing secondary adds the caption font
// and the dimmer colour.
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

// The order in which sections are added to the column is their order on screen. No section is
// hidden here, so sync() has to run before the panel is shown, or the notice, both approval cards
// and the summary would appear together without content.
AutopilotPanel::AutopilotPanel(QWidget* parent) : QWidget(parent) {
  setAccessibleName("Autopilot");
  setMinimumWidth(320);
  const QColor secondary = ViewStyle::secondaryText(palette());
  const QColor orange = ViewStyle::warning(palette());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);

  // 1. Header.
  auto* header = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  titles->setSpacing(0);
  auto* title = new QLabel("Autopilot", this);
  title->setFont(ViewStyle::headlineFont());
  titles->addWidget(title);
  task_ = label(titles, "Task", true);
  // Replaces the caption font that label() has just set.
  task_->setFont(ViewStyle::captionFont(0));
  // The stretch of 1 gives the titles the spare width, which keeps the counter and Stop at the
  // right edge.
  header->addLayout(titles, 1);
  counter_ = new QLabel(this);
  counter_->setFont(ViewStyle::captionFont(0, true));
  counter_->setAccessibleName("Steps");
  ViewStyle::setTextColour(counter_, secondary);
  header->addWidget(counter_);
  stop_ = new QPushButton("Stop", this);
  stop_->setAccessibleName("Stop");
  // Inside a dialog an auto-default button with focus answers Return. Stop opts out, as Undo does
  // below.
  stop_->setAutoDefault(false);
  ViewStyle::setTextColour(stop_, ViewStyle::failure(palette()));  // the destructive role
  header->addWidget(stop_);
  column->addLayout(header);

  // 2. Provider notice.
  providerNotice_ = new QWidget(this);
  {
    auto* r = bareRow(providerNotice_, 6);
    r->addWidget(ViewStyle::symbolMark(providerNotice_, "exclamationmark.triangle", orange), 0, Qt::AlignTop);
    auto* text = new QLabel("Provider changed — run paused. Re-confirm to continue.", providerNotice_);
    text->setWordWrap(true);
    text->setFont(ViewStyle::captionFont());
    ViewStyle::setTextColour(text, orange);
    r->addWidget(text, 1);
    // shownText() reads the notice back through this name, because the label itself is not kept as
    // a member.
    providerNotice_->setAccessibleName(text->text());
  }
  column->addWidget(providerNotice_);

  // 3. Thinking.
  thinking_ = new AgentThinkingStatusRow(this);
  column->addWidget(thinking_);

  // 4. Plan: folded, or heading, rows, overflow and a divider.
  folded_ = new FoldedPlanRow(this);
  // The folded row and the full plan are siblings in the column; sync() shows one of them or
  // neither.
  column->addWidget(folded_);
  plan_ = new QWidget(this);
  auto* planColumn = new QVBoxLayout(plan_);
  planColumn->setContentsMargins(0, 0, 0, 0);
  planColumn->setSpacing(4);
  auto* heading = new QLabel("Plan", plan_);
  heading->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(heading, secondary);
  planColumn->addWidget(heading);
  // The model bounds the visible plan, so its rows are made up front and sync() matches them to
  // items by index. An item past the last row would not be drawn; the number in planMore_ comes
  // from the model and is not counted here.
  for (int i = 0; i < M::maxVisiblePlanRows; ++i) {
    PlanRow r;
    r.row = new QWidget(plan_);
    auto* h = bareRow(r.row, 8);
    r.symbol = ViewStyle::symbolMark(r.row, "circle", secondary);
    r.text = new QLabel(r.row);
    r.text->setTextFormat(Qt::PlainText);
    r.text->setWordWrap(true);
    r.text->setFont(ViewStyle::captionFont());
    h->addWidget(r.symbol);
    h->addWidget(r.text, 1);
    planColumn->addWidget(r.row);
    planRows_.push_back(r);
  }
  planMore_ = new QLabel(plan_);
  planMore_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(planMore_, secondary);
  planColumn->addWidget(planMore_);
  planColumn->addWidget(ViewStyle::separatorLine(plan_));
  column->addWidget(plan_);

  // 5. Steps: a list at most four rows high, scrolled to the newest.
  stepList_ = new QScrollArea(this);
  stepList_->setFrameShape(QFrame::NoFrame);
  // The holder follows the viewport's width, which lets the reason texts wrap instead of needing a
  // horizontal scroll bar.
  stepList_->setWidgetResizable(true);
  stepList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stepList_->setAccessibleName("Steps run");
  stepColumnHolder_ = new QWidget(stepList_);
  stepColumn_ = new QVBoxLayout(stepColumnHolder_);
  stepColumn_->setContentsMargins(0, 0, 0, 0);
  stepColumn_->setSpacing(6);
  // Takes up spare height so the rows stay at the top. It must remain the last item, because
  // stepRow() inserts each new row just before it.
  stepColumn_->addStretch(1);
  stepList_->setWidget(stepColumnHolder_);
  stepList_->viewport()->setAutoFillBackground(false);
  // Has to come after setWidget(), which turns the holder's background fill on.
  stepColumnHolder_->setAutoFillBackground(false);
  column->addWidget(stepList_);

  // 6. Approval card.
  card_ = new CardGround(this);
  card_->setAccessibleName("Step under review");
  auto* cardColumn = new QVBoxLayout(card_);
  cardColumn->setContentsMargins(8, 8, 8, 8);
  cardColumn->setSpacing(8);
  approvalStatus_ = new AgentApprovalStatusLine(card_);
  cardColumn->addWidget(approvalStatus_);
  writeCard_ = new FileWriteApprovalCard(card_);
  // The lambda looks up the panel's onApprove when the button is pressed. Copying the function
  // here would copy an empty one, since the owner can assign it only after construction. Both
  // cards end in the same two callbacks, so the owner handles Approve and Skip in one place.
  writeCard_->onApprove = [this] {
    if (onApprove) onApprove();
  };
  writeCard_->onSkip = [this] {
    if (onSkip) onSkip();
  };
  cardColumn->addWidget(writeCard_);
  // Command, preview and buttons share one widget, so sync() can swap the whole group against
  // writeCard_ with a single call.
  commandCard_ = new QWidget(card_);
  auto* commandColumn = new QVBoxLayout(commandCard_);
  commandColumn->setContentsMargins(0, 0, 0, 0);
  commandColumn->setSpacing(8);
  auto* commandRow = new QHBoxLayout();
  cardCommand_ = new QLabel(commandCard_);
  cardCommand_->setTextFormat(Qt::PlainText);
  cardCommand_->setWordWrap(true);
  cardCommand_->setFont(monospacedBody());
  cardCommand_->setAccessibleName("Command");
  cardCapsule_ = new RiskTierCapsule(commandCard_);
  commandRow->addWidget(cardCommand_, 1);
  commandRow->addWidget(cardCapsule_);
  commandColumn->addLayout(commandRow);
  cardPreview_ = new QWidget(commandCard_);
  {
    auto* r = bareRow(cardPreview_, 6);
    r->addWidget(ViewStyle::symbolMark(cardPreview_, "eye", secondary), 0, Qt::AlignTop);
    cardPreviewText_ = new QLabel(cardPreview_);
    cardPreviewText_->setTextFormat(Qt::PlainText);
    cardPreviewText_->setWordWrap(true);
    cardPreviewText_->setFont(ViewStyle::captionFont());
    ViewStyle::setTextColour(cardPreviewText_, secondary);
    r->addWidget(cardPreviewText_, 1);
  }
  commandColumn->addWidget(cardPreview_);
  auto* buttons = new QHBoxLayout();
  approve_ = new QPushButton("Approve", commandCard_);
  // In a dialog Return presses the default button. The file-write card has separate buttons that
  // opt out of this.
  approve_->setDefault(true);
  edit_ = new QPushButton("Edit", commandCard_);
  skip_ = new QPushButton("Skip", commandCard_);
  for (auto* b : {approve_, edit_, skip_}) {
    b->setAccessibleName(b->text());
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  commandColumn->addLayout(buttons);
  cardColumn->addWidget(commandCard_);
  // The card grows with the panel, and this stretch keeps its contents at the top while it does.
  cardColumn->addStretch(1);
  // With a stretch of 1 the card takes the panel's spare height while it is visible.
  column->addWidget(card_, 1);

  // 7. Trust switch.
  auto* trustColumn = new QVBoxLayout();
  trustColumn->setSpacing(2);
  trust_ = new QCheckBox("Trust this session (auto-run build/deps)", this);
  trust_->setAccessibleName("Trust this session (auto-run build/deps)");
  trust_->setFont(AgentLook::calloutFont());
  trustColumn->addWidget(trust_);
  trustExplanation_ = label(trustColumn, "Trust explanation", true);
  trustExplanation_->setText(
      "Lets npm / make / cargo-style steps run without a tap this run — your build scripts run automatically. "
      "Destructive steps and your Safety Profile still apply.");
  column->addLayout(trustColumn);

  // 8. Still busy.
  stillBusy_ = label(column, "Still busy", true);
  stillBusy_->setText("Interrupt sent — shell still busy.");

  // 9. Summary.
  auto* summaryColumn = new QVBoxLayout();
  summaryColumn->setSpacing(2);
  summary_ = new QWidget(this);
  {
    auto* r = bareRow(summary_, 6);
    summarySymbol_ = ViewStyle::symbolMark(summary_, "checkmark.circle", ViewStyle::success(palette()));
    summaryText_ = new QLabel(summary_);
    summaryText_->setTextFormat(Qt::PlainText);
    summaryText_->setWordWrap(true);
    summaryText_->setFont(AgentLook::calloutFont());
    summaryText_->setAccessibleName("Summary");
    r->addWidget(summarySymbol_, 0, Qt::AlignTop);
    r->addWidget(summaryText_, 1);
  }
  summaryColumn->addWidget(summary_);
  // The text is constant; sync() decides whether it shows.
  unverifiedHint_ = label(summaryColumn, "Unverified", true);
  unverifiedHint_->setText(q(M::unverifiedFinishHint));
  column->addLayout(summaryColumn);

  // 10. Undo.
  undo_ = new QPushButton(this);
  ViewStyle::setSymbolAndTitle(undo_, "arrow.uturn.backward", "Undo last step");
  undo_->setFont(AgentLook::calloutFont());
  undo_->setAccessibleName("Undo last step");
  undo_->setAutoDefault(false);
  column->addWidget(undo_, 0, Qt::AlignLeft);
  // A spacer with factor 0 yields to the card's factor of 1. Once the card is hidden, the spacer
  // takes the spare height and keeps the other sections from spreading apart.
  column->addStretch(0);

  // The handlers below test their callback at the moment of the click. Callbacks can therefore be
  // assigned or replaced at any time after construction, and an unset one makes the click do
  // nothing.
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (onStop) onStop();
  });
  connect(approve_, &QPushButton::clicked, this, [this] {
    if (onApprove) onApprove();
  });
  connect(edit_, &QPushButton::clicked, this, [this] {
    if (onEdit) onEdit();
  });
  connect(skip_, &QPushButton::clicked, this, [this] {
    if (onSkip) onSkip();
  });
  connect(undo_, &QPushButton::clicked, this, [this] {
    if (onUndo) onUndo();
  });
  // toggled also fires when code calls setChecked(), which is why sync() blocks this signal. After
  // a click the box shows the new state at once, and the next sync() sets it to whatever the model
  // says.
  connect(trust_, &QCheckBox::toggled, this, [this](bool on) {
    if (onToggleTrust) onToggleTrust(on);
  });
}

// Returns the row at the index, first adding rows until it exists: with two rows, index 4 would
// create rows 2, 3 and 4. The reference points into a vector and is invalid after the next call
// that grows it, so use it before asking for another row.
AutopilotPanel::StepRow& AutopilotPanel::stepRow(std::size_t index) {
  while (stepRows_.size() <= index) {
    // The struct's pointers have no initialisers, so each must be set before the row is stored.
    StepRow r;
    r.row = new QWidget(stepColumnHolder_);
    auto* h = bareRow(r.row, 8);
    r.symbol = ViewStyle::symbolMark(r.row, "circle", ViewStyle::secondaryText(palette()));
    r.spinner = new QProgressBar(r.row);
    // An empty range turns the progress bar into a busy indicator with no percentage.
    r.spinner->setRange(0, 0);
    r.spinner->setTextVisible(false);
    r.spinner->setFixedSize(16, 6);
    r.command = new QLabel(r.row);
    r.command->setTextFormat(Qt::PlainText);
    r.command->setFont(monospacedBody());
    // Why a blocked step did not run, under its command.
    r.reason = new QLabel(r.row);
    r.reason->setTextFormat(Qt::PlainText);
    r.reason->setWordWrap(true);
    r.reason->setFont(ViewStyle::captionFont());
    ViewStyle::tint(r.reason, ViewStyle::secondaryText(palette()));
    r.capsule = new RiskTierCapsule(r.row);
    auto* lines = new QVBoxLayout();
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(r.command);
    lines->addWidget(r.reason);
    h->addWidget(r.symbol);
    h->addWidget(r.spinner);
    h->addLayout(lines, 1);
    h->addWidget(r.capsule);
    // Rows stack above the column's closing stretch.
    stepColumn_->insertWidget(stepColumn_->count() - 1, r.row);
    // The vector holds plain pointers; the widgets belong to their Qt parents, so dropping an
    // entry would not delete its row.
    stepRows_.push_back(r);
  }
  return stepRows_[index];
}

// Sets the list's height from the rows that are visible, up to the model's limit, beyond which the
// list scrolls. Call it with at least one row and after surplus rows are hidden.
void AutopilotPanel::fitStepList(std::size_t rows) {
  stepColumnHolder_->adjustSize();
  const double natural = stepColumnHolder_->layout()->sizeHint().height();
  // The 6 repeats the spacing of stepColumn_ and must change with it, or the height would no
  // longer end on a row boundary.
  const FittedScrollHeight fit{FittedScrollHeight::Rows{static_cast<int>(rows), 6}, 0, 0, 1, M::timelineMaxVisibleRows};
  // Rounding up keeps a fractional height from cutting off the last line of pixels.
  stepList_->setFixedHeight(static_cast<int>(std::ceil(fit.height(natural, std::nullopt, std::nullopt))));
}

// Draws the model as a complete state: the visibility of each section is assigned outright, not
// toggled, so it does not matter which model came before. Between calls the panel carries over
// just the pool of step rows and shownRows_, the row count last drawn.
void AutopilotPanel::sync(const AutopilotPanelModel& m) {
  // Without the blocker, setChecked() further down would call onToggleTrust as if the user had
  // flipped the switch. It lasts until the function returns.
  const QSignalBlocker block(trust_);
  const QPalette& p = palette();
  task_->setText(q(m.task));
  counter_->setText(q(m.stepCounter));
  providerNotice_->setVisible(m.showsProviderChangedNotice);
  thinking_->setVisible(m.thinkingStatus.has_value());
  if (m.thinkingStatus) thinking_->sync(*m.thinkingStatus, m.thinkingIsPaused);

  // An empty plan hides both forms. The check also guards planItems[0] below, which must not be
  // read from an empty list.
  const bool anyPlan = !m.planItems.empty();
  folded_->setVisible(anyPlan && m.planIsFolded);
  plan_->setVisible(anyPlan && !m.planIsFolded);
  if (anyPlan && m.planIsFolded) folded_->sync(m.planItems[0], m.planOverflowCount);
  for (std::size_t i = 0; i < planRows_.size(); ++i) {
    PlanRow& r = planRows_[i];
    // With three items and an unfolded plan, rows 0 to 2 show and the rest hide. Hidden rows keep
    // their old text, which shownText() skips.
    const bool shown = !m.planIsFolded && i < m.planItems.size();
    r.row->setVisible(shown);
    if (!shown) continue;
    const auto& item = m.planItems[i];
    ViewStyle::setSymbol(r.symbol, AgentLook::planSymbol(item.state));
    r.symbol->setStyleSheet(ViewStyle::symbolStyle(AgentLook::planSymbolColour(item.state, p)));
    r.text->setText(q(item.text));
    AgentLook::stylePlanText(r.text, item.state);
    r.row->setAccessibleName(q(item.text));
    r.row->setAccessibleDescription(q(item.accessibilityValue()));
  }
  // At a count of zero the label still receives the text \"+0 more\", but it stays hidden.
  planMore_->setVisible(m.planOverflowCount >= 1);
  planMore_->setText("+" + QString::number(m.planOverflowCount) + " more");

  stepList_->setVisible(!m.rows.empty());
  for (std::size_t i = 0; i < m.rows.size(); ++i) {
    // The index rises by one each time, so a call adds at most one row.
    StepRow& r = stepRow(i);
    // Brings back a pooled row that a shorter list had hidden.
    r.row->setVisible(true);
    const StatusLook look = statusLook(m.rows[i].statusIcon, p);
    // Symbol and spinner are complementary: exactly one of them shows in a row.
    r.symbol->setVisible(look.symbol != nullptr);
    r.spinner->setVisible(look.symbol == nullptr);
    if (look.symbol) {
      ViewStyle::setSymbol(r.symbol, look.symbol);
      r.symbol->setStyleSheet(ViewStyle::symbolStyle(look.colour));
    }
    r.command->setText(q(m.rows[i].command));
    r.capsule->sync(RiskStyle(m.rows[i].riskBadge, std::nullopt));
    r.reason->setText(q(m.rows[i].reason));
    r.reason->setVisible(!m.rows[i].reason.empty());
    r.row->setAccessibleName(r.command->text());
    r.row->setAccessibleDescription(r.reason->text());
  }
  // Surplus rows go back to the pool. This must precede fitStepList(), which measures the layout's
  // size hint, and a hidden row no longer counts in that.
  for (std::size_t i = m.rows.size(); i < stepRows_.size(); ++i) stepRows_[i].row->setVisible(false);
  if (!m.rows.empty()) fitStepList(m.rows.size());
  // Scrolling depends on the count alone. Going from five rows to six jumps to the end, while a
  // sync that merely changes a status leaves the user's scroll position as it was.
  if (m.rows.size() != shownRows_) {
    shownRows_ = m.rows.size();
    // Once laid out, the newest row sits at the bottom.
    QTimer::singleShot(0, stepList_, [list = stepList_] {
      list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    });
  }

  card_->setVisible(m.approvalCard.has_value());
  if (m.approvalCard) {
    const auto& card = *m.approvalCard;
    approvalStatus_->setVisible(m.approvalStatus.has_value());
    if (m.approvalStatus) approvalStatus_->setText(*m.approvalStatus);
    // Exactly one of the two inner cards shows.
    writeCard_->setVisible(card.isFileWrite());
    commandCard_->setVisible(!card.isFileWrite());
    if (card.isFileWrite()) {
      // Dereferencing fileWrite relies on isFileWrite() being true only when the details are set.
      writeCard_->sync(*card.fileWrite, card.riskBadge);
    } else {
      cardCommand_->setText(q(card.command));
      cardCapsule_->sync(RiskStyle(card.riskBadge, std::nullopt));
      cardPreview_->setVisible(card.previewLine.has_value());
      // A missing preview clears the text, so none is left from an earlier step.
      cardPreviewText_->setText(q(card.previewLine.value_or("")));
      edit_->setVisible(m.showsEdit);
    }
  }

  trust_->setChecked(m.trustOn);
  trustExplanation_->setVisible(m.showsTrustExplanation);
  stillBusy_->setVisible(m.showsStillBusyHint);
  summary_->setVisible(m.finishedSummary.has_value());
  // The flag alone shows nothing; there must also be a summary for the hint to refer to.
  unverifiedHint_->setVisible(m.finishedSummary && m.finishedSummaryIsUnverified);
  if (m.finishedSummary) {
    // An unverified finish takes the warning colour and the triangle instead of the success look,
    // for both symbol and text.
    const QColor colour = m.finishedSummaryIsUnverified ? ViewStyle::warning(p) : ViewStyle::success(p);
    ViewStyle::setSymbol(summarySymbol_,
                         m.finishedSummaryIsUnverified ? "exclamationmark.triangle" : "checkmark.circle");
    summarySymbol_->setStyleSheet(ViewStyle::symbolStyle(colour));
    summaryText_->setText(q(*m.finishedSummary));
    ViewStyle::setTextColour(summaryText_, colour);
  }
  // There are three outcomes. No offer hides the button, an offer without a command shows it
  // disabled with a tooltip saying when it becomes available, and a command enables it and appears
  // in the tooltip.
  const bool offered = !std::holds_alternative<M::UndoOffer::None>(m.undoOffer.value);
  undo_->setVisible(offered);
  const auto undoCommand = m.undoLastCommand();
  undo_->setEnabled(undoCommand.has_value());
  undo_->setToolTip(undoCommand ? q("Loads the inverse into the input bar to review: " + *undoCommand)
                                : QString("Available when the task ends"));
}

// Uses isHidden(), which reflects a widget's own flag, since isVisible() is false for everything
// until the panel is on screen. That flag ignores a hidden parent, so nested parts are read only
// inside the check of their container. The panel's title, the buttons and the trust switch are
// left out.
QString AutopilotPanel::shownText() const {
  QStringList out{task_->text(), counter_->text()};
  if (!providerNotice_->isHidden()) out << providerNotice_->accessibleName();
  if (!thinking_->isHidden()) out << thinking_->text();
  if (!folded_->isHidden()) out << folded_->text();
  if (!plan_->isHidden()) {
    out << "Plan";
    for (const auto& r : planRows_)
      if (!r.row->isHidden()) out << r.text->text();
    if (!planMore_->isHidden()) out << planMore_->text();
  }
  if (!stepList_->isHidden())
    for (const auto& r : stepRows_)
      if (!r.row->isHidden()) {
        // Two spaces separate the command from its capsule's label, here and for the card below;
        // text comparisons depend on it.
        out << r.command->text() + "  " + r.capsule->labelText();
        if (!r.reason->isHidden()) out << r.reason->text();
      }
  if (!card_->isHidden()) {
    if (!approvalStatus_->isHidden()) out << approvalStatus_->text();
    if (!writeCard_->isHidden()) out << writeCard_->shownText();
    if (!commandCard_->isHidden()) {
      out << cardCommand_->text() + "  " + cardCapsule_->labelText();
      if (!cardPreview_->isHidden()) out << cardPreviewText_->text();
    }
  }
  for (QLabel* l : {trustExplanation_, stillBusy_})
    if (!l->isHidden()) out << l->text();
  if (!summary_->isHidden()) out << summaryText_->text();
  if (!unverifiedHint_->isHidden()) out << unverifiedHint_->text();
  return out.join('\n');
}

}  // namespace korvex
