#pragma once
// The small rows the agent views share: the risk capsule, the orange notice
// of a file write, the status line above a step under review, the row that
// says the agent is thinking (or paused), the plan folded to one line, and
// the symbols and colours of plan items and recorded steps. Each builds its
// widgets once and is redrawn by `sync`.

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <string>

#include "Command/Agent/AutopilotPanelModel.hpp"
#include "UI/InputBar/RiskStyle.hpp"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;

namespace korvex {

namespace AgentLook {
QColor accent(const QPalette& palette);
QColor colourOf(RiskStyle::Color colour, const QPalette& palette);
// The plan item's symbol and its colour.
const char* planSymbol(AgentPlan::ItemState state);
QColor planSymbolColour(AgentPlan::ItemState state, const QPalette& palette);
// An item's text: struck through and secondary once done, primary while active.
void stylePlanText(QLabel* label, AgentPlan::ItemState state);
// The caption-sized callout and the subheadline of the agent views.
QFont calloutFont(bool monospaced = false);
// A row with no margins on `on`.
QHBoxLayout* bareRow(QWidget* on, int spacing);
}  // namespace AgentLook

// The tier's symbol and label on a tinted capsule.
class RiskTierCapsule : public QWidget {
 public:
  explicit RiskTierCapsule(QWidget* parent = nullptr);
  void sync(const RiskStyle& style);
  QString labelText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* symbol_;
  QLabel* label_;
  QColor colour_;
};

// An orange notice: a symbol and a text that wraps, never truncated.
class FileWriteNotice : public QWidget {
 public:
  FileWriteNotice(const char* systemImage, QWidget* parent = nullptr);
  void setText(const std::string& text);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* text_;
};

// Why a step under review waits: the orange pause symbol and a text that wraps.
class AgentApprovalStatusLine : public QWidget {
 public:
  explicit AgentApprovalStatusLine(QWidget* parent = nullptr);
  void setText(const std::string& text);
  QString text() const;

 private:
  QLabel* text_;
};

// A spinner (or, while paused, the pause symbol) and what the agent is doing.
class AgentThinkingStatusRow : public QWidget {
 public:
  explicit AgentThinkingStatusRow(QWidget* parent = nullptr);
  void sync(const std::string& text, bool isPaused);
  QString text() const;
  bool showsSpinner() const;

 private:
  QToolButton* pause_;
  QProgressBar* spinner_;
  QLabel* text_;
};

// The plan as one line while a file write awaits approval.
class FoldedPlanRow : public QWidget {
 public:
  explicit FoldedPlanRow(QWidget* parent = nullptr);
  void sync(const AutopilotPanelModel::PlanItem& item, std::int64_t otherCount);
  QString text() const;
  static std::string accessibilityValue(const AutopilotPanelModel::PlanItem& item, std::int64_t otherCount);

 private:
  QToolButton* symbol_;
  QLabel* item_;
  QLabel* more_;
};

}  // namespace korvex
