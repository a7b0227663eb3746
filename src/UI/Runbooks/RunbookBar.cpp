/*
 * Mirrors the input model's runbook run in a strip of labels and buttons. Control goes round in a
 * loop: a click calls the model, the model signals runbookChanged, and sync redraws the bar from
 * the run's current phase. No button changes the bar directly, so what is shown follows the model.
 * The bar itself remembers only the last stage it logged.
 */
#include "UI/Runbooks/RunbookBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "Input/InputModel.hpp"
#include "Platform/Log.hpp"
#include "UI/Style/SheetParts.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

using P = RunbookRun::Phase;

QPushButton* smallButton(const char* text, const char* tip, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setToolTip(tip);
  b->setAccessibleName(text);
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::NoFocus);  // the input line keeps the keyboard
  return b;
}

struct Outcome {
  const char* symbol;
  QColor colour;
};

// The order of the tests decides: a skipped step shows as skipped whatever its exit code, and a
// missing exit code is a warning, neither success nor failure. Only then is the code read, so 0
// gives the checkmark and 2 the cross.
Outcome outcome(const RunbookRun::StepResult& r, const QPalette& palette) {
  if (r.skipped) return {"minus.circle.fill", ViewStyle::secondaryText(palette)};
  if (!r.exitCode) return {"exclamationmark.circle.fill", ViewStyle::warning(palette)};
  if (*r.exitCode == 0) return {"checkmark.circle.fill", ViewStyle::success(palette)};
  return {"xmark.circle.fill", ViewStyle::failure(palette)};
}

}  // namespace

RunbookBar::RunbookBar(InputModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setAccessibleName("Runbook");
  auto* column = new QVBoxLayout(this);
  // The left margin is 3 wider than the right one to clear the strip that paintEvent draws along
  // that edge.
  column->setContentsMargins(15, 8, 12, 8);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* mark = new QLabel(this);
  ViewStyle::setSymbol(mark, "list.bullet.rectangle");
  header->addWidget(mark);
  name_ = new QLabel(this);
  QFont medium = name_->font();
  medium.setWeight(QFont::Medium);
  name_->setFont(medium);
  name_->setTextFormat(Qt::PlainText);
  name_->setAccessibleName("Runbook name");
  header->addWidget(name_, 1);
  trailing_ = smallButton("Abort", "Stop the runbook; a command already running keeps running", this);
  header->addWidget(trailing_);
  column->addLayout(header);

  results_ = new QVBoxLayout;
  results_->setSpacing(3);
  column->addLayout(results_);

  step_ = new QLabel(this);
  step_->setFont(ViewStyle::monospacedCaption());
  step_->setTextFormat(Qt::PlainText);
  step_->setWordWrap(true);
  // Room for two lines of text and 2 pixels more: with a line spacing of 14 the label stops
  // growing at 30, so a long command cannot push the input line away.
  step_->setMaximumHeight(step_->fontMetrics().lineSpacing() * 2 + 2);
  step_->setAccessibleName("Next step");
  column->addWidget(step_);
  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setAccessibleName("Runbook status");
  column->addWidget(status_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  runStep_ = smallButton("Run step", "Send this step through the safety gate to the shell", this);
  fix_ = smallButton("Fix with AI", "Ask the assistant to fix the failed step", this);
  retry_ = smallButton("Retry", "Run the failed step again", this);
  skip_ = smallButton("Skip", "Go on without this step", this);
  for (auto* b : {runStep_, fix_, retry_, skip_}) buttons->addWidget(b);
  buttons->addStretch(1);
  column->addLayout(buttons);

  // The click handlers hold a guarded pointer, so a click after the model is gone does nothing.
  // The sync method reads model_ directly and needs a living model.
  QPointer<InputModel> m(&model_);
  connect(runStep_, &QPushButton::clicked, this, [m] {
    if (m) m->confirmRunbookStep();
  });
  connect(skip_, &QPushButton::clicked, this, [m] {
    if (m) m->skipRunbookStep();
  });
  connect(retry_, &QPushButton::clicked, this, [m] {
    if (m) m->retryRunbookStep();
  });
  connect(fix_, &QPushButton::clicked, this, [m] {
    if (m) m->requestFixFromAffordance();
  });
  // One button has two jobs. The phase is read at the moment of the click, not taken from the
  // label: an ended run is dismissed, any other is aborted.
  connect(trailing_, &QPushButton::clicked, this, [m] {
    if (!m || !m->runbook()) return;
    if (m->runbook()->phase.hasEnded())
      m->dismissRunbook();
    else
      m->abortRunbook();
  });
  connect(&model_, &InputModel::runbookChanged, this, [this] { sync(); });
  sync();
}

void RunbookBar::sync() {
  // With no run the bar hides and returns early, leaving the old texts in the hidden labels.
  const auto& run = model_.runbook();
  setVisible(run.has_value());
  if (!run) return;
  name_->setText(QString::fromStdString(run->name));

  SheetParts::clearRows(results_);
  for (const auto& r : run->results) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const Outcome o = outcome(r, palette());
    row->addWidget(ViewStyle::symbolMark(this, o.symbol, o.colour));
    auto* command = new QLabel(this);
    command->setFont(ViewStyle::monospacedCaption());
    command->setTextFormat(Qt::PlainText);
    // A multi-line command is flattened to one line, then shortened in the middle to 520 pixels;
    // the tooltip and the accessible name keep the full text.
    const QString full = QString::fromStdString(r.command).replace('\n', ' ');
    command->setText(command->fontMetrics().elidedText(full, Qt::ElideMiddle, 520));
    command->setToolTip(full);
    command->setAccessibleName(QString(o.symbol) + " " + full);
    row->addWidget(command, 1);
    results_->addLayout(row);
  }

  // The phase picks the buttons: a waiting step offers "Run step" and "Skip", a failed one "Fix
  // with AI", "Retry" and "Skip", and in other phases only the trailing button is left.
  const bool awaiting = run->phase.is<P::AwaitingStep>();
  const bool running = run->phase.is<P::Running>();
  const bool paused = run->phase.is<P::PausedOnFailure>();
  const auto current = run->currentCommand();
  step_->setVisible(awaiting && current.has_value());
  if (current) step_->setText(QString::fromStdString(*current));
  runStep_->setVisible(awaiting);
  skip_->setVisible(awaiting || paused);
  fix_->setVisible(paused);
  retry_->setVisible(paused);
  runStep_->setEnabled(current.has_value());
  trailing_->setText(run->phase.hasEnded() ? "Dismiss" : "Abort");
  trailing_->setAccessibleName(trailing_->text());
  trailing_->setToolTip(run->phase.hasEnded() ? "Close the runbook bar"
                                              : "Stop the runbook; a command already running keeps running");

  // Stays empty while a step awaits its confirmation; that hides the status label below and makes
  // the log say "waiting to run".
  QString status;
  if (running)
    status = "Running…";
  else if (paused)
    status = ViewStyle::symbolGlyph("exclamationmark.triangle") + " Step failed — fix it, retry, skip, or abort.";
  else if (run->phase.is<P::Aborted>())
    status = ViewStyle::symbolGlyph("stop.circle") + " Aborted.";
  else if (const auto* f = std::get_if<P::Finished>(&run->phase.value))
    status = ViewStyle::symbolGlyph("checkmark.seal.fill") + " " + QString::fromStdString(f->summary);
  // Each new stage goes to the log, so a run can be followed from outside.
  const QString where = current
                            ? "step " + QString::number(run->index + 1) + " of " + QString::number(run->commands.size())
                            : QString("after the last step");
  // The index counts from zero, so a run named "Deploy" with index 1 and five commands reads
  // "Deploy step 2 of 5: waiting to run".
  const QString stage = QString::fromStdString(run->name) + " " + where + ": " +
                        (status.isEmpty() ? QString("waiting to run") : status);
  // The model may signal several times within one stage, so a line is logged only when its text
  // differs from the last one.
  if (stage != lastStage_) {
    lastStage_ = stage;
    QString line = stage;
    // The run's name and summary may hold line breaks; control characters become spaces so that
    // each stage stays one log line.
    for (QChar& c : line)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = ' ';
    Log("RunbookBar").info("Runbook " + line.toStdString());
  }
  status_->setVisible(!status.isEmpty());
  status_->setText(status);
  if (run->phase.is<P::Finished>())
    ViewStyle::tint(status_, palette().color(QPalette::WindowText));
  else
    ViewStyle::tint(status_, ViewStyle::secondaryText(palette()));
}

// Paints the background first and the 3 pixel highlight strip over its left edge; the reverse
// order would cover the strip.
void RunbookBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.fillRect(QRect(0, 0, 3, height()), palette().color(QPalette::Highlight));
  QWidget::paintEvent(event);
}

}  // namespace korvex
