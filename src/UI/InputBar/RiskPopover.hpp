#pragma once
// Why a proposed command is risky and what to do about it, in a popup beside
// the risk badge: the tier, the findings, the gate's safer alternative, the
// rollback advice with its Copy button, the dry-run preview and a detailed
// explanation. The risk comes from whoever opened it; the rollback, preview
// and explanation sections always concern the input line's current proposal.
// A view of the InputModel: every action is one call back into it. Paths and
// commands from outside are shown with their control characters made visible.

#include <QFrame>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Input/InputModel.hpp"
#include "UI/InputBar/RiskStyle.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvex {

class RiskPopover : public QFrame {
 public:
  using RiskSource = std::function<std::optional<RiskAssessment>()>;
  RiskPopover(RiskSource risk, InputModel& model, QWidget* parent = nullptr);

  static QColor color(RiskStyle::Color color, const QPalette& palette);
  // Text from outside as one visible line of bounded length: control and
  // invisible formatting characters (and invalid bytes) show as U+FFFD.
  static std::string visible(const std::string& text);
  // A path the same way, but recoverably: a name holding such characters is
  // shown in the shell's $'…' form.
  static std::string visiblePath(const std::string& path);

  // Opens beside `anchor`: above it when there is room (the bar sits at the
  // bottom of the window), below otherwise.
  void showBeside(QWidget* anchor);
  void sync();

  bool copied() const { return copied_; }
  // The visible texts top to bottom (buttons as "[title]"), for tests.
  std::vector<std::string> texts() const;
  QPushButton* button(const std::string& title) const;

 private:
  QLabel* label(QWidget* parent, const QFont& font, bool secondary, bool wrap = true);
  QWidget* sectionHeader(QWidget* parent, const char* symbol, const char* title, QToolButton** icon = nullptr,
                         QLabel** titleLabel = nullptr);

  RiskSource risk_;
  InputModel& model_;
  bool copied_ = false;
  std::optional<RiskAssessment> shownRisk_;

  QToolButton* headerIcon_ = nullptr;
  QLabel* headerTitle_ = nullptr;
  QLabel* blurb_ = nullptr;
  QWidget* findings_ = nullptr;
  QVBoxLayout* findingRows_ = nullptr;
  QWidget* safer_ = nullptr;
  QLabel* saferCommand_ = nullptr;
  QWidget* rollback_ = nullptr;
  QToolButton* rollbackIcon_ = nullptr;
  QLabel* rollbackTitle_ = nullptr;
  QLabel* rollbackCommand_ = nullptr;
  QLabel* rollbackNote_ = nullptr;
  QPushButton* copy_ = nullptr;
  QWidget* preview_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  QLabel* radiusHeadline_ = nullptr;
  std::vector<QLabel*> radiusLines_;
  QLabel* radiusOverflow_ = nullptr;
  QLabel* missing_ = nullptr;
  QLabel* unenumerable_ = nullptr;
  QLabel* readOnly_ = nullptr;
  QLabel* dryCaption_ = nullptr;
  QLabel* dryCommand_ = nullptr;
  QPushButton* loadDry_ = nullptr;
  QWidget* explanation_ = nullptr;
  QProgressBar* explaining_ = nullptr;
  QLabel* explanationText_ = nullptr;
  QPushButton* explain_ = nullptr;
};

}  // namespace korvex
