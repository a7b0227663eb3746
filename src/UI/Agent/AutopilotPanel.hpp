#pragma once
// The view of an autopilot run: header with Stop, the provider notice, the
// thinking row, the plan (folded while a file write waits), the recorded
// steps in a list four rows high at most, the approval card of the step
// under review (a command, or the file-write card with its contents), the
// trust switch, the summary and the undo control. It keeps no state: `sync`
// draws an AutopilotPanelModel, and every action goes back through a
// callback.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "Command/Agent/AutopilotPanelModel.hpp"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace korvex {

class AgentApprovalStatusLine;
class AgentThinkingStatusRow;
class FileWriteApprovalCard;
class FoldedPlanRow;
class RiskTierCapsule;

class AutopilotPanel : public QWidget {
 public:
  explicit AutopilotPanel(QWidget* parent = nullptr);

  std::function<void()> onApprove;
  std::function<void()> onEdit;
  std::function<void()> onSkip;
  std::function<void()> onStop;
  std::function<void(bool)> onToggleTrust;
  std::function<void()> onUndo;

  void sync(const AutopilotPanelModel& model);
  // What the panel shows, as plain text (tests).
  QString shownText() const;

  QPushButton* stopButton() const { return stop_; }
  // The command card's buttons; a file write has its own card.
  QPushButton* approveButton() const { return approve_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* skipButton() const { return skip_; }
  FileWriteApprovalCard* writeCard() const { return writeCard_; }
  QPushButton* undoButton() const { return undo_; }
  QCheckBox* trustSwitch() const { return trust_; }
  QScrollArea* stepList() const { return stepList_; }

 private:
  struct PlanRow {
    QWidget* row;
    QToolButton* symbol;
    QLabel* text;
  };
  struct StepRow {
    QWidget* row;
    QToolButton* symbol;
    QProgressBar* spinner;
    QLabel* command;
    QLabel* reason;
    RiskTierCapsule* capsule;
  };
  QLabel* label(QVBoxLayout* into, const char* name, bool secondary = false);
  StepRow& stepRow(std::size_t index);
  void fitStepList(std::size_t rows);

  QLabel* task_;
  QLabel* counter_;
  QPushButton* stop_;
  QWidget* providerNotice_;
  AgentThinkingStatusRow* thinking_;
  FoldedPlanRow* folded_;
  QWidget* plan_;
  std::vector<PlanRow> planRows_;
  QLabel* planMore_;
  QScrollArea* stepList_;
  QWidget* stepColumnHolder_;
  QVBoxLayout* stepColumn_;
  std::vector<StepRow> stepRows_;
  std::size_t shownRows_ = 0;
  QWidget* card_;
  AgentApprovalStatusLine* approvalStatus_;
  FileWriteApprovalCard* writeCard_;
  QWidget* commandCard_;
  QLabel* cardCommand_;
  RiskTierCapsule* cardCapsule_;
  QWidget* cardPreview_;
  QLabel* cardPreviewText_;
  QPushButton* approve_;
  QPushButton* edit_;
  QPushButton* skip_;
  QCheckBox* trust_;
  QLabel* trustExplanation_;
  QLabel* stillBusy_;
  QWidget* summary_;
  QToolButton* summarySymbol_;
  QLabel* summaryText_;
  QLabel* unverifiedHint_;
  QPushButton* undo_;
};

}  // namespace korvex
