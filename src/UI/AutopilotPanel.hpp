#pragma once
// The view of an agent run: header with Stop, plan, step rows, the approval
// card of the step under review (a command, or a whole-file write with its
// contents), the trust switch, the summary and the undo control. It keeps no
// state: `sync` draws an AutopilotPanelModel, and every action goes back
// through a callback.

#include <QWidget>

#include <functional>
#include <optional>

#include "Command/AutopilotPanelModel.hpp"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace korvex {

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
  // What the panel shows, as plain text (the program's state dump and tests).
  QString shownText() const;

  QPushButton* stopButton() const { return stop_; }
  QPushButton* approveButton() const { return approve_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* skipButton() const { return skip_; }
  QPushButton* undoButton() const { return undo_; }
  QCheckBox* trustSwitch() const { return trust_; }
  QPlainTextEdit* contentsBox() const { return contents_; }

 private:
  QLabel* label(QVBoxLayout* into, const char* name, bool secondary = false);

  QLabel* task_;
  QLabel* counter_;
  QPushButton* stop_;
  QLabel* providerNotice_;
  QLabel* thinking_;
  QLabel* plan_;
  QLabel* steps_;
  QWidget* card_;
  QLabel* approvalStatus_;
  QLabel* cardCommand_;
  QLabel* cardPreview_;
  QLabel* writeDetails_;
  QPlainTextEdit* contents_;
  QPushButton* approve_;
  QPushButton* edit_;
  QPushButton* skip_;
  QCheckBox* trust_;
  QLabel* trustExplanation_;
  QLabel* stillBusy_;
  QLabel* summary_;
  QPushButton* undo_;
};

}  // namespace korvex
