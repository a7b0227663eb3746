#pragma once
// The failing command and the fix now proposed, one above the other, with a
// button that keeps the pair as a runbook. A view of the input model's
// current fix: it holds nothing of its own.

#include <QWidget>

#include <functional>

#include "Input/InputModel.hpp"

class QLabel;
class QToolButton;

namespace korvex {

class ElidedLabel;

class FixComparisonView : public QWidget {
 public:
  explicit FixComparisonView(QWidget* parent = nullptr);

  std::function<void()> onSave;

  void sync(const InputModel::FixShare& fix);

  // The failing row shows only for a failing command that is not blank.
  QWidget* failingRow() const { return failingRow_; }
  ElidedLabel* failingCommand() const { return failing_; }
  QLabel* exitLabel() const { return exit_; }
  ElidedLabel* fixedCommand() const { return fixed_; }
  QToolButton* saveButton() const { return save_; }

 private:
  QWidget* failingRow_ = nullptr;
  ElidedLabel* failing_ = nullptr;
  QLabel* exit_ = nullptr;
  ElidedLabel* fixed_ = nullptr;
  QToolButton* save_ = nullptr;
};

}  // namespace korvex
