/*
 * Builds the dialog once in the constructor and redraws its plan in sync whenever a value changes.
 * Typing goes through setValue into values_, and sync then derives the commands again from the
 * untouched runbook steps, replaces the plan rows and decides whether the output note and the
 * danger box show. start derives its commands through the same function, so the plan on screen and
 * the commands handed over rest on the same values. The input model is held weakly, so its
 * existence is checked before it is used.
 */
#include "UI/Runbooks/RunbookRunSheet.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Command/Runbooks/RunbookStepOutputs.hpp"
#include "Command/Runbooks/RunbookVariables.hpp"
#include "Input/InputModel.hpp"
#include "UI/InputBar/RiskBadge.hpp"
#include "UI/Style/SheetParts.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {
using Tier = RiskAssessment::Tier;
// sync and hasDangerousStep both decide through this test, so the same two tiers count as
// dangerous in the box and in the method's answer.
bool dangerous(Tier t) { return t == Tier::destructive || t == Tier::irreversible; }
}  // namespace

RunbookRunSheet::RunbookRunSheet(Runbook runbook, InputModel& model, QWidget* parent)
    : QDialog(parent), runbook_(std::move(runbook)), model_(&model) {
  setWindowTitle("Run runbook");
  setFixedSize(600, 520);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  auto* mark = new QLabel(this);
  ViewStyle::setSymbol(mark, "list.bullet.rectangle");
  header->addWidget(mark);
  auto* title = new QLabel("Run \u00B7 " + QString::fromStdString(runbook_.name), this);
  title->setTextFormat(Qt::PlainText);
  QFont bold = ViewStyle::headlineFont();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title, 1);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setToolTip("Close without running (Escape)");
  cancel->setAutoDefault(false);
  header->addWidget(cancel);
  outer->addLayout(header);
  outer->addWidget(ViewStyle::separatorLine(this));

  auto* column = SheetParts::scrollingBody(outer, this, 16);
  QWidget* body = column->parentWidget();

  // The names come from the steps as written and are read only here, so the set of fields stays
  // fixed while the sheet is open. With no names the whole section is left out and fields_ stays
  // empty.
  const auto names = RunbookVariables::extract(runbook_.steps);
  if (!names.empty()) {
    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    auto* heading = new QLabel("Variables", body);
    heading->setFont(ViewStyle::headlineFont());
    section->addWidget(heading);
    for (const auto& name : names) {
      auto* row = new QHBoxLayout;
      auto* label = new QLabel(QString::fromStdString(name), body);
      label->setTextFormat(Qt::PlainText);
      label->setFont(ViewStyle::monospacedCaption());
      label->setFixedWidth(120);
      row->addWidget(label);
      auto* field = new QLineEdit(body);
      field->setPlaceholderText(QString::fromStdString(name));
      field->setAccessibleName(QString::fromStdString(name));
      // textEdited fires for the user's typing but not for setText, so code that fills a field
      // must call setValue as well. The name is captured by copy because the list it comes from
      // ends with the constructor.
      connect(field, &QLineEdit::textEdited, this, [this, name](const QString& t) { setValue(name, t.toStdString()); });
      row->addWidget(field, 1);
      fields_ << field;
      section->addLayout(row);
    }
    column->addLayout(section);
  }
  auto* planSection = new QVBoxLayout;
  planSection->setSpacing(8);
  planHeading_ = new QLabel(body);
  planHeading_->setFont(ViewStyle::headlineFont());
  planSection->addWidget(planHeading_);
  // The rows get a layout of their own so that sync can clear them without removing the heading
  // above.
  plan_ = new QVBoxLayout;
  plan_->setSpacing(8);
  planSection->addLayout(plan_);
  column->addLayout(planSection);
  outputNote_ = new QLabel(ViewStyle::symbolGlyph("arrow.triangle.branch") +
                               " A step reuses an earlier step's output ({{stepN.output}}). It's filled in live with "
                               "that step's trimmed last output line as the run reaches it.",
                           body);
  outputNote_->setWordWrap(true);
  outputNote_->setFont(ViewStyle::captionFont());
  ViewStyle::tint(outputNote_, ViewStyle::secondaryText(palette()));
  column->addWidget(outputNote_);

  danger_ = new QFrame(body);
  danger_->setObjectName("runbookDanger");
  // The selector names this one frame, which keeps the background and rounded corners off the
  // labels and the checkbox inside it.
  danger_->setStyleSheet("#runbookDanger { background: rgba(255, 59, 48, 20); border-radius: 8px; }");
  auto* dangerColumn = new QVBoxLayout(danger_);
  dangerColumn->setContentsMargins(12, 12, 12, 12);
  dangerColumn->setSpacing(8);
  auto* dangerTitle = new QLabel(ViewStyle::symbolGlyph("exclamationmark.triangle.fill") +
                                     " This runbook has destructive step(s) — review before running.",
                                 danger_);
  dangerTitle->setWordWrap(true);
  ViewStyle::tint(dangerTitle, ViewStyle::failure(palette()));
  dangerColumn->addWidget(dangerTitle);
  dangerList_ = new QLabel(danger_);
  // Commands may contain characters that look like markup; plain text shows them literally.
  dangerList_->setTextFormat(Qt::PlainText);
  dangerList_->setFont(ViewStyle::monospacedCaption());
  ViewStyle::tint(dangerList_, ViewStyle::failure(palette()));
  dangerColumn->addWidget(dangerList_);
  acknowledge_ = new QCheckBox("I've reviewed the destructive step(s) — run without pausing.", danger_);
  dangerColumn->addWidget(acknowledge_);
  column->addWidget(danger_);
  column->addStretch(1);
  outer->addWidget(ViewStyle::separatorLine(this));

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(16, 16, 16, 16);
  stepThrough_ = new QPushButton("Step through instead", this);
  stepThrough_->setToolTip("Start the run and wait before every step");
  // An auto-default button takes over Return while it has the focus. Turning that off here and on
  // Cancel leaves Return to Execute.
  stepThrough_->setAutoDefault(false);
  footer->addWidget(stepThrough_);
  footer->addStretch(1);
  execute_ = new QPushButton("Execute", this);
  execute_->setToolTip("Start the run (Return)");
  execute_->setDefault(true);
  footer->addWidget(execute_);
  outer->addLayout(footer);

  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(stepThrough_, &QPushButton::clicked, this, [this] { start(true); });
  connect(execute_, &QPushButton::clicked, this, [this] { start(false); });
  // This has to come last: sync uses the heading, the plan layout, the note and the danger widgets
  // without checking that they exist.
  sync();
}

// Gives one command per step, in step order, so an index here is also the step's index. Each call
// starts from the original step text, which is why a value can be changed again after it was
// filled in.
std::vector<std::string> RunbookRunSheet::substitutedCommands() const {
  std::vector<std::string> out;
  for (const auto& step : runbook_.steps) out.push_back(RunbookVariables::substituteAsWords(step.command, values_));
  return out;
}

// Judges the filled-in commands, so a typed value can change the answer. It stops at the first
// dangerous step, and answers false when the model is gone because nothing can be assessed.
bool RunbookRunSheet::hasDangerousStep() const {
  if (!model_) return false;
  for (const auto& c : substitutedCommands())
    if (dangerous(model_->assessTier(c))) return true;
  return false;
}

// Clearing a field stores an empty string, which is not the same as a name that was never edited
// and has no entry. The field's own text is not updated from here.
void RunbookRunSheet::setValue(const std::string& name, const std::string& value) {
  values_[name] = value;
  sync();
}

void RunbookRunSheet::sync() {
  const auto commands = substitutedCommands();
  planHeading_->setText("Plan \u00B7 " + QString::number(commands.size()) + " steps");
  // The old rows must go first, or a three-step plan would show six rows after one edit.
  SheetParts::clearRows(plan_);
  QWidget* body = planHeading_->parentWidget();
  QStringList dangerousLines;
  bool reuses = false;
  // Indexes start at 0 and labels at 1: commands[0] is numbered 1 in its row and "step 1" in the
  // danger list.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* number = new QLabel(QString::number(i + 1), body);
    number->setFixedWidth(18);
    number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ViewStyle::tint(number, ViewStyle::secondaryText(palette()));
    row->addWidget(number, 0, Qt::AlignTop);
    auto* command = new QLabel(QString::fromStdString(commands[i]), body);
    command->setTextFormat(Qt::PlainText);
    command->setWordWrap(true);
    command->setFont(ViewStyle::monospacedCaption());
    row->addWidget(command, 1);
    // Without a model a default assessment stands in and the row gets no badge.
    const RiskAssessment risk = model_ ? model_->assess(commands[i]) : RiskAssessment{};
    const Tier tier = risk.tier;
    // The badge asks for its assessment through a callback that can run after this loop pass has
    // ended, so it holds a copy.
    if (model_) row->addWidget(new RiskBadge([risk] { return std::optional(risk); }, *model_, body), 0, Qt::AlignTop);
    plan_->addLayout(row);
    if (dangerous(tier))
      dangerousLines << "step " + QString::number(i + 1) + " \u00B7 " + QString::fromStdString(commands[i]);
    // One step that refers to an output is enough to show the note; later steps are then no longer
    // tested.
    reuses = reuses || RunbookStepOutputs::referencesStepOutput(commands[i]);
  }
  outputNote_->setVisible(reuses);
  danger_->setVisible(!dangerousLines.isEmpty());
  dangerList_->setText(dangerousLines.join("\n"));
}

void RunbookRunSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The focus is set once control is back in the event loop, after the show event is finished. The
  // field is also the timer's context, so the call is dropped if the field is destroyed first.
  if (!fields_.isEmpty()) QTimer::singleShot(0, fields_.front(), [f = fields_.front()] { f->setFocus(); });
}

// The checkbox state is passed on for both ways of starting. If the model is gone, nothing is
// started and the sheet still closes.
void RunbookRunSheet::start(bool stepThrough) {
  if (model_) model_->startRunbook(runbook_.name, substitutedCommands(), stepThrough, acknowledge_->isChecked());
  accept();
}

}  // namespace korvex
