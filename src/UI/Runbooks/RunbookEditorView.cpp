/*
 * Edits a private copy of a runbook and hands it to the store only on "Save". Typing in a field
 * writes straight into draft_, and sync then brings the title, the Save button and the variables
 * line up to date. The step rows are a second, separate refresh: rebuildSteps replaces them all
 * and runs only at the start and when a step is added or removed. Cancelling drops the draft and
 * leaves the store untouched.
 */
#include "UI/Runbooks/RunbookEditorView.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "Command/Runbooks/RunbookStore.hpp"
#include "Command/Runbooks/RunbookVariables.hpp"
#include "Platform/Text.hpp"
#include "UI/Style/SheetParts.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

RunbookEditorView::RunbookEditorView(RunbookStore& store, Runbook draft, QWidget* parent)
    : QDialog(parent), store_(store), draft_(std::move(draft)) {
  setWindowTitle("Runbook Editor");
  setFixedSize(600, 520);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  title_ = new QLabel(this);
  QFont big = ViewStyle::headlineFont();
  big.setBold(true);
  title_->setFont(big);
  header->addWidget(title_);
  header->addStretch(1);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setToolTip("Close without saving (Escape)");
  // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
  // Return away from "Save".
  cancel->setAutoDefault(false);
  header->addWidget(cancel);
  save_ = new QPushButton("Save", this);
  save_->setToolTip("Save this runbook (Return)");
  save_->setDefault(true);
  header->addWidget(save_);
  outer->addLayout(header);
  outer->addWidget(ViewStyle::separatorLine(this));

  auto* column = SheetParts::scrollingBody(outer, this, 14);
  // The fields are children of the scrolled widget, not of the dialog, so that they move with the
  // scrolling body.
  QWidget* body = column->parentWidget();
  name_ = new QLineEdit(body);
  name_->setPlaceholderText("Name");
  name_->setAccessibleName("Name");
  column->addWidget(name_);
  description_ = new QLineEdit(body);
  description_->setPlaceholderText("Description (optional)");
  description_->setAccessibleName("Description");
  column->addWidget(description_);
  auto* heading = new QLabel("Steps", body);
  heading->setFont(ViewStyle::headlineFont());
  column->addWidget(heading);
  steps_ = new QVBoxLayout;
  steps_->setSpacing(6);
  column->addLayout(steps_);
  addStep_ = new QPushButton(body);
  ViewStyle::setSymbolAndTitle(addStep_, "plus", "Add step");
  addStep_->setAccessibleName("Add step");
  addStep_->setToolTip("Append an empty step");
  addStep_->setAutoDefault(false);
  column->addWidget(addStep_, 0, Qt::AlignLeft);
  variables_ = new QLabel(body);
  variables_->setFont(ViewStyle::captionFont());
  variables_->setTextFormat(Qt::PlainText);
  variables_->setWordWrap(true);
  ViewStyle::tint(variables_, ViewStyle::secondaryText(palette()));
  column->addWidget(variables_);
  saveError_ = new QLabel(body);
  saveError_->setTextFormat(Qt::PlainText);
  saveError_->setWordWrap(true);
  saveError_->setAccessibleName("Save error");
  ViewStyle::setTextColour(saveError_, ViewStyle::failure(palette()));
  saveError_->hide();
  column->addWidget(saveError_);
  column->addStretch(1);

  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(addStep_, &QPushButton::clicked, this, [this] { addStep(); });
  // textEdited fires for the user's typing but not for setText, so sync can write to the field
  // without coming back here.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
    draft_.name = t.toStdString();
    sync();
  });
  connect(description_, &QLineEdit::textEdited, this, [this](const QString& t) {
    // An emptied field is stored as no description at all, not as an empty string.
    draft_.description = t.isEmpty() ? std::nullopt : std::optional(t.toStdString());
  });
  rebuildSteps();
  sync();
}

// Asks the store each time instead of remembering the answer, so the result turns true once the
// draft has been added.
bool RunbookEditorView::isExisting() const { return store_.runbook(draft_.id).has_value(); }

// Relies on the row layout made by rebuildSteps, where the field is item 0 and the remove button
// follows. The fields come back in the order of the draft's steps.
QList<QLineEdit*> RunbookEditorView::stepFields() const {
  QList<QLineEdit*> out;
  for (int i = 0; i < steps_->count(); ++i)
    if (auto* row = steps_->itemAt(i)->layout())
      if (auto* field = qobject_cast<QLineEdit*>(row->itemAt(0)->widget())) out << field;
  return out;
}

void RunbookEditorView::rebuildSteps() {
  SheetParts::clearRows(steps_);
  QWidget* body = addStep_->parentWidget();
  int n = 0;
  for (const auto& step : draft_.steps) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* field = new QLineEdit(QString::fromStdString(step.command), body);
    field->setPlaceholderText("command (use {{name}} for variables)");
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field->setAccessibleName("Step " + QString::number(++n));
    // The handlers capture the step's id by value, not its position or a reference: removing the
    // first of three steps shifts the others, but their ids still find them.
    const Uuid id = step.id;
    connect(field, &QLineEdit::textEdited, this, [this, id](const QString& t) {
      for (auto& s : draft_.steps)
        if (s.id == id) s.command = t.toStdString();
      // Calls sync and not rebuildSteps, which would replace the very field being typed in.
      sync();
    });
    row->addWidget(field, 1);
    auto* remove = new QToolButton(body);
    ViewStyle::setSymbol(remove, "minus.circle");
    remove->setAutoRaise(true);
    remove->setToolTip("Remove this step");
    remove->setAccessibleName("Remove step " + QString::number(n));
    connect(remove, &QToolButton::clicked, this, [this, id] { removeStep(id); });
    row->addWidget(remove);
    steps_->addLayout(row);
  }
}

void RunbookEditorView::addStep() {
  // The fresh id is what ties the new row's handlers to this step alone; the step starts empty and
  // is dropped on saving if it stays blank.
  draft_.steps.push_back(RunbookStep{Uuid::random(), ""});
  rebuildSteps();
  sync();
}

void RunbookEditorView::removeStep(const Uuid& id) {
  std::erase_if(draft_.steps, [&](const RunbookStep& s) { return s.id == id; });
  rebuildSteps();
  sync();
}

// Refreshes everything except the step rows, so a change to the list of steps needs rebuildSteps
// as well.
void RunbookEditorView::sync() {
  title_->setText(isExisting() ? "Edit runbook" : "New runbook");
  {
    const QSignalBlocker b1(name_), b2(description_);
    // The text is set only when it differs, because setText moves the cursor to the end and would
    // disturb typing in the middle of a name.
    if (name_->text().toStdString() != draft_.name) name_->setText(QString::fromStdString(draft_.name));
    const QString description = QString::fromStdString(draft_.description.value_or(""));
    if (description_->text() != description) description_->setText(description);
  }
  // A name of only spaces and tabs counts as empty, the same test that save makes.
  save_->setEnabled(!text::trimSpacesAndTabs(draft_.name).empty());
  // Collected from all steps anew, so names such as host and port show as "Variables: {{host}},
  // {{port}}"; with none the line is hidden.
  const auto names = RunbookVariables::extract(draft_.steps);
  QStringList shown;
  for (const auto& n : names) shown << "{{" + QString::fromStdString(n) + "}}";
  variables_->setVisible(!names.empty());
  variables_->setText("Variables: " + shown.join(", "));
}

void RunbookEditorView::save() {
  // Repeats the button's condition, so save keeps its rule whoever calls it.
  if (text::trimSpacesAndTabs(draft_.name).empty()) return;
  std::erase_if(draft_.steps, [](const RunbookStep& s) { return text::trimSpacesAndTabs(s.command).empty(); });
  // After a refused write the runbook is already in the store's list, so a second Save takes the
  // update branch and does not add it twice.
  if (isExisting())
    store_.update(draft_);
  else
    store_.add(draft_);
  // The change is in the list; only the disk refused it. The editor stays,
  // with the reason, so Save can try again.
  if (const auto& problem = store_.saveProblem()) {
    // The draft now exists in the store, so the title changes from "New runbook" to "Edit
    // runbook".
    sync();
    saveError_->setText(QString::fromStdString("Couldn\u2019t save the runbook \u2014 " + problem->message +
                                               ". Your changes are kept; fix the problem, then Save again."));
    saveError_->show();
    return;
  }
  accept();
}

}  // namespace korvex
