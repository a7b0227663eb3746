#pragma once
// The strip above a pane's input line that shows its runbook run while it
// lasts and after it ends: the name, each finished step with its outcome,
// the step in hand and the buttons that drive the run. It draws the input
// model's run and nothing of its own; every button is one call back.

#include <QWidget>

#include <optional>

#include "Command/Runbooks/RunbookRun.hpp"

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvex {

class InputModel;

class RunbookBar : public QWidget {
 public:
  explicit RunbookBar(InputModel& model, QWidget* parent = nullptr);
  void sync();

  QLabel* nameLabel() const { return name_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* stepLabel() const { return step_; }
  QPushButton* trailingButton() const { return trailing_; }
  QPushButton* runStepButton() const { return runStep_; }
  QPushButton* skipButton() const { return skip_; }
  QPushButton* fixButton() const { return fix_; }
  QPushButton* retryButton() const { return retry_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  InputModel& model_;
  QLabel* name_ = nullptr;
  QPushButton* trailing_ = nullptr;
  QVBoxLayout* results_ = nullptr;
  QLabel* step_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* runStep_ = nullptr;
  QPushButton* skip_ = nullptr;
  QPushButton* fix_ = nullptr;
  QPushButton* retry_ = nullptr;
  QString lastStage_;
};

}  // namespace korvex
