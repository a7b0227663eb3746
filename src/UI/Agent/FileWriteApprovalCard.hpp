#pragma once
// A whole-file write waiting for the user: the target path with its risk
// capsule, the change in one line with the overflow cue, the gate's warning,
// the outside-project caution, the contents box, the excerpt note, and
// Approve and Skip. Everything shown comes from the details as given; the
// card keeps only the contents box's last measurements.

#include <QWidget>

#include <functional>
#include <optional>

#include "Command/Agent/AutopilotPanelModel.hpp"
#include "UI/Agent/FileWriteContentsBox.hpp"

class QLabel;
class QPushButton;
class QToolButton;

namespace korvex {

class ElidedLabel;
class FileWriteNotice;
class RiskTierCapsule;

class FileWriteApprovalCard : public QWidget {
 public:
  enum class ContentsOverflow { moreBelow, reachedEnd };
  // No cue before the box is measured or while the contents overflow it by
  // 6 points or less.
  static std::optional<ContentsOverflow> overflowCue(const ContentsScrollMetrics& scroll, double viewportHeight);

  explicit FileWriteApprovalCard(QWidget* parent = nullptr);
  std::function<void()> onApprove;
  std::function<void()> onSkip;

  void sync(const AutopilotPanelModel::FileWriteDetails& details, std::optional<AutopilotPanelModel::RiskBadge> badge);
  QString shownText() const;

  QPushButton* approveButton() const { return approve_; }
  QPushButton* skipButton() const { return skip_; }
  FileWriteContentsBox* contentsBox() const { return box_; }
  std::optional<ContentsOverflow> shownCue() const;

 private:
  void measured(ContentsScrollMetrics scroll, double viewportHeight);

  ElidedLabel* path_;
  RiskTierCapsule* capsule_;
  QLabel* summary_;
  QWidget* cue_;
  QToolButton* cueSymbol_;
  QLabel* cueText_;
  FileWriteNotice* warning_;
  FileWriteNotice* outside_;
  FileWriteContentsBox* box_;
  FileWriteNotice* note_;
  QPushButton* approve_;
  QPushButton* skip_;
  QLabel* hint_;
  ContentsScrollMetrics scroll_;
  double viewportHeight_ = 0;
};

}  // namespace korvex
