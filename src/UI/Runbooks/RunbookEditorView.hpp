#pragma once
// The sheet in which a runbook is created or changed. It edits a copy and
// writes it to the store only on Save: added when its id is new to the
// store, updated in place otherwise. Blank steps are dropped on Save.

#include <QDialog>

#include "Command/Runbooks/Runbook.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korvex {

class RunbookStore;

class RunbookEditorView : public QDialog {
 public:
  RunbookEditorView(RunbookStore& store, Runbook draft, QWidget* parent = nullptr);

  const Runbook& draft() const { return draft_; }
  bool isExisting() const;
  void save();
  void addStep();
  void removeStep(const Uuid& id);
  void sync();

  QLabel* titleLabel() const { return title_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* descriptionField() const { return description_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* addStepButton() const { return addStep_; }
  QLabel* variablesLabel() const { return variables_; }
  QLabel* saveErrorLabel() const { return saveError_; }
  QList<QLineEdit*> stepFields() const;

 private:
  void rebuildSteps();

  RunbookStore& store_;
  Runbook draft_;
  QLabel* title_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* description_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* addStep_ = nullptr;
  QVBoxLayout* steps_ = nullptr;
  QLabel* variables_ = nullptr;
  QLabel* saveError_ = nullptr;
};

}  // namespace korvex
