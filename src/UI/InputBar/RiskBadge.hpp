#pragma once
// The small button beside a proposed command that shows its risk: the
// application's icon with a dot in the tier's colour carrying the tier's
// mark over its corner. A click opens the risk popover, a second click
// closes it. The risk comes from whoever made the badge; the forecast folded
// into its style is always the input line's, read at every redraw.

#include <QPointer>
#include <QToolButton>

#include <optional>

#include "UI/InputBar/RiskPopover.hpp"
#include "UI/InputBar/RiskStyle.hpp"

namespace korvex {

class RiskBadge : public QToolButton {
 public:
  static constexpr int logoSize = 18, dotSize = 11, dotOverhang = 3;

  RiskBadge(RiskPopover::RiskSource risk, InputModel& model, QWidget* parent = nullptr);

  // Restyles from the risk and the model's forecast; without a risk the
  // badge hides and its popover closes.
  void sync();
  const std::optional<RiskStyle>& style() const { return style_; }
  RiskPopover* popover() const { return popover_.data(); }

  // The badge's label: `logo` in 18 × 18 (at 0.9 opacity for a safe tier)
  // and the style's dot moved 3 past its bottom-trailing corner, ringed in
  // `ring`. Drawn at `scale` device pixels per point.
  static QImage picture(const RiskStyle& style, bool safe, const QIcon& logo, const QColor& ring, qreal scale = 1);

 private:
  void toggle();

  RiskPopover::RiskSource risk_;
  InputModel& model_;
  std::optional<RiskStyle> style_;
  // A sheet may outlive the pane whose model its badges read.
  bool modelGone_ = false;
  QPointer<RiskPopover> popover_;
};

}  // namespace korvex
