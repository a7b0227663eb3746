#pragma once
// The compact view of a step-through agent run ("/agent"): the task and step
// counter with Stop (Dismiss once the run has ended), the plan (folded to
// one line while a file write waits), every recorded step, a status line by
// phase — the file-write card when a write awaits Approve or Skip, else the
// hint that Return runs the command waiting in the input line — and the
// undo control. It keeps no state: `sync` draws the run as the shared panel
// rules derive it, and every action goes back through a callback.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "Command/Agent/AgentRun.hpp"
#include "Terminal/UnsentTextRemedy.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvex {

class AgentApprovalStatusLine;
class AgentThinkingStatusRow;
class FileWriteApprovalCard;
class FoldedPlanRow;

class AgentBar : public QWidget {
 public:
  explicit AgentBar(QWidget* parent = nullptr);

  std::function<void()> onStop;
  std::function<void()> onDismiss;
  std::function<void()> onApprove;
  std::function<void()> onSkip;
  std::function<void()> onUndo;

  void sync(const AgentRun& run, bool interruptSentStillBusy, UnsentTextRemedy remedy);
  // What the bar shows, as plain text (the program's log and tests).
  QString shownText() const;

  QPushButton* trailingButton() const { return trailing_; }
  QPushButton* undoButton() const { return undo_; }
  FileWriteApprovalCard* writeCard() const { return card_; }
  AgentThinkingStatusRow* thinkingRow() const { return thinking_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct SymbolRow {
    QWidget* row;
    QToolButton* symbol;
    QLabel* text;
  };
  SymbolRow symbolRow(QWidget* parent, int spacing, const QFont& font,
                      std::optional<Qt::TextElideMode> elide = std::nullopt);
  void setSymbolRow(SymbolRow& r, const char* symbol, const QColor& colour, const QString& text);

  QLabel* task_;
  QLabel* counter_;
  QPushButton* trailing_;
  QWidget* plan_;
  QLabel* planHeading_;
  std::vector<SymbolRow> planRows_;
  QLabel* planMore_;
  FoldedPlanRow* folded_;
  QWidget* steps_;
  QVBoxLayout* stepsColumn_;
  std::vector<SymbolRow> stepRows_;
  AgentThinkingStatusRow* thinking_;
  AgentApprovalStatusLine* approvalStatus_;
  FileWriteApprovalCard* card_;
  SymbolRow reviewHint_;
  SymbolRow previewLine_;
  QWidget* running_;
  SymbolRow phaseLine_;  // paused after a failure, or stopped
  SymbolRow summary_;
  QLabel* unverifiedHint_;
  QPushButton* undo_;
  bool ended_ = false;
};

}  // namespace korvex
