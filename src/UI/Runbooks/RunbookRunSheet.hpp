#pragma once
// The sheet between choosing a runbook and running it: the variables to
// fill in, the plan as it will run with each step's risk, a note when a step
// reuses an earlier step's output, and an acknowledgement when a step is
// destructive. Both start buttons hand the filled-in commands to the target
// pane's input model, which runs them step by step.

#include <QDialog>
#include <QPointer>

#include <map>
#include <string>
#include <vector>

#include "Command/Runbooks/Runbook.hpp"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korvex {

class InputModel;

class RunbookRunSheet : public QDialog {
 public:
  RunbookRunSheet(Runbook runbook, InputModel& model, QWidget* parent = nullptr);

  std::vector<std::string> substitutedCommands() const;
  bool hasDangerousStep() const;
  void setValue(const std::string& name, const std::string& value);
  void start(bool stepThrough);
  void sync();

  QList<QLineEdit*> variableFields() const { return fields_; }
  QLabel* planHeading() const { return planHeading_; }
  QLabel* outputNote() const { return outputNote_; }
  QFrame* dangerSection() const { return danger_; }
  QCheckBox* acknowledgement() const { return acknowledge_; }
  QPushButton* executeButton() const { return execute_; }
  QPushButton* stepThroughButton() const { return stepThrough_; }

 protected:
  // The keyboard starts in the first variable's field.
  void showEvent(QShowEvent* event) override;

 private:
  Runbook runbook_;
  QPointer<InputModel> model_;
  std::map<std::string, std::string> values_;
  QList<QLineEdit*> fields_;
  QLabel* planHeading_ = nullptr;
  QVBoxLayout* plan_ = nullptr;
  QLabel* outputNote_ = nullptr;
  QFrame* danger_ = nullptr;
  QLabel* dangerList_ = nullptr;
  QCheckBox* acknowledge_ = nullptr;
  QPushButton* execute_ = nullptr;
  QPushButton* stepThrough_ = nullptr;
};

}  // namespace korvex
