#pragma once
// One session's input line as the user sees it: the rows stacked above it
// (assist thread, fix comparison, offers, notice, context chip) and the main
// row: the mode glyph, the command field, the translation controls and either
// the Run button or Run, Edit and Discard for a proposal. A view of the
// session's InputModel: it reads the model in sync() and hands every action
// back as one call. Its own state is only the Edit caret request.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Input/InputModel.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvex {

class CommandField;
class NoticeLine;
class RiskBadge;
class RiskPopover;

struct CommandInputBarPresentation {
  enum class Glyph { keyboard, riskBadge, chevron, ellipsis, sparkles };
  static std::string placeholder(bool directTyping, bool threadOpen, InputModel::Phase phase, bool dryRun);
  static Glyph glyph(bool directTyping, InputModel::Phase phase, bool riskKnown);
  static std::string glyphTooltip(Glyph glyph);
  // Space and tab only: the model decides what other blank characters mean.
  static bool runnable(const std::string& input);
};

class CommandInputBar : public QWidget {
 public:
  CommandInputBar(InputModel& model, QWidget* parent = nullptr);

  // Set by the chrome.
  bool directTyping = false;
  bool focusRequest = false;
  std::function<void()> onInputFocused;
  std::function<void(bool)> setFocusRequest;  // the chrome's binding
  // Whether a live agent run owns the proposal (its approval lives in the agent panel).
  std::function<bool()> liveAgentRun;
  std::function<bool()> threadOpen;
  // Whether the notice's action leads somewhere now; unset: always.
  std::function<bool(InputModel::Notice::Action)> noticeActionAvailable;
  // The pane's shell has ended: a line for it is refused with a notice
  // rather than dropped; the slash commands still work.
  std::function<bool()> shellEnded;
  // The pane's scroll keys, passed on from the field.
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> onScrollKey;
  static constexpr const char* shellEndedNotice =
      "The shell in this pane has ended \u2014 open a new tab or close this pane to go on.";
  // Rows of other views, placed above the notice line in the stack's order.
  void setThreadStack(QWidget* row);
  void setFixComparison(QWidget* row);
  void setOfferRow(QWidget* row);
  void setContextChip(QWidget* row);

  void sync();

  QWidget* threadStack() const { return threadStack_; }
  QWidget* fixComparison() const { return fixComparison_; }
  CommandField* field() const { return field_; }
  NoticeLine* noticeLine() const { return notice_; }
  QWidget* contextChip() const { return contextChip_; }
  // The leading glyph while it is a control (direct typing); the risk badge
  // during a proposal whose risk is known; the decoration otherwise.
  QToolButton* glyph() const { return glyph_; }
  RiskBadge* riskBadge() const { return badge_; }
  QLabel* glyphMark() const { return glyphMark_; }
  // The risk popover the badge opened, while it is open.
  RiskPopover* riskPopover() const;
  QToolButton* runButton() const { return run_; }
  QToolButton* stopButton() const { return stop_; }
  QLabel* linesLabel() const { return lines_; }
  QLabel* linesShown() const { return linesShown_; }
  QWidget* proposalButtons() const { return proposal_; }
  QPushButton* proposalRun() const { return proposalRun_; }
  QPushButton* proposalEdit() const { return proposalEdit_; }
  QPushButton* proposalDiscard() const { return proposalDiscard_; }

 private:
  void submitLine();
  void placeRow(QWidget*& slot, QWidget* row, int index);
  void edit();

  InputModel& model_;
  QVBoxLayout* stack_ = nullptr;
  QWidget* threadStack_ = nullptr;
  QWidget* fixComparison_ = nullptr;
  QWidget* offerRow_ = nullptr;
  QWidget* contextChip_ = nullptr;
  NoticeLine* notice_ = nullptr;
  QToolButton* glyph_ = nullptr;
  QLabel* glyphMark_ = nullptr;
  CommandField* field_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* lines_ = nullptr;  // "N lines" when the text holds several: the field shows one
  // The text's lines, each on its own row, above the field while it holds
  // several: the field draws a line break as a space.
  QLabel* linesShown_ = nullptr;
  QToolButton* stop_ = nullptr;
  QToolButton* run_ = nullptr;
  QWidget* proposal_ = nullptr;
  QPushButton* proposalRun_ = nullptr;
  QPushButton* proposalEdit_ = nullptr;
  QPushButton* proposalDiscard_ = nullptr;
  bool editCaretToEnd_ = false;
  RiskBadge* badge_ = nullptr;
};

}  // namespace korvex
