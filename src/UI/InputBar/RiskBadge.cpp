/*
 * Paints a proposed command's risk into a small button icon and opens the details on a click. The
 * model signals connected here lead to one resync, which asks the risk callback again, hides the
 * badge when there is no risk, and repaints the icon only when the new style differs from the
 * stored one. The popover is held through a guarded pointer because it deletes itself once closed.
 * After the model is destroyed neither it nor the callback may be used, so a flag is checked
 * first.
 */
#include "UI/InputBar/RiskBadge.hpp"

#include <QApplication>
#include <QPainter>
#include <QWindow>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

RiskBadge::RiskBadge(RiskPopover::RiskSource risk, InputModel& model, QWidget* parent)
    : QToolButton(parent), risk_(std::move(risk)), model_(model) {
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);  // Return and Esc belong to the input line
  setStyleSheet("QToolButton { border: none; padding: 0; }");
  const int side = logoSize + dotOverhang;
  setIconSize(QSize(side, side));
  setFixedSize(side + 1, side + 1);
  connect(this, &QToolButton::clicked, this, [this] { toggle(); });
  for (auto signal : {&InputModel::phaseChanged, &InputModel::inputChanged, &InputModel::proposalRiskChanged,
                      &InputModel::isDryRunChanged})
    connect(&model_, signal, this, [this] { sync(); });
  // The signal comes from the QObject base destructor, when the InputModel part is already gone,
  // so the flag must be set before sync() runs.
  connect(&model_, &QObject::destroyed, this, [this] {
    modelGone_ = true;
    sync();
  });
  sync();
}

QImage RiskBadge::picture(const RiskStyle& style, bool safe, const QIcon& logo, const QColor& ring, qreal scale) {
  const int side = logoSize + dotOverhang;
  QImage image(QSize(side, side) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!logo.isNull()) {
    p.setOpacity(safe ? 0.9 : 1.0);
    p.drawPixmap(QRect(0, 0, logoSize, logoSize), logo.pixmap(QSize(logoSize, logoSize), scale));
    p.setOpacity(1.0);
  }
  // The origin is 18 - 11 + 3 = 10, so the dot spans 10 to 21 and ends exactly at the canvas edge.
  // The 0.75 inset below keeps the outer half of the 1.5 pen inside it.
  const QRectF dot(logoSize - dotSize + dotOverhang, logoSize - dotSize + dotOverhang, dotSize, dotSize);
  p.setPen(QPen(ring, 1.5));
  p.setBrush(RiskPopover::color(style.color, QApplication::palette()));
  p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
  QFont mark = QApplication::font();
  mark.setPixelSize(7);
  mark.setWeight(QFont::Black);
  p.setFont(mark);
  p.setPen(Qt::white);
  p.drawText(dot, Qt::AlignCenter, ViewStyle::symbolGlyph(style.glyph.c_str()));
  return image;
}

void RiskBadge::sync() {
  const auto risk = modelGone_ ? std::nullopt : risk_();
  setVisible(risk.has_value());
  if (!risk) {
    // With the style forgotten, the next risk repaints the icon even if it looks the same as the
    // last.
    style_.reset();
    if (popover_) popover_->close();
    return;
  }
  RiskStyle style(risk->tier, model_.proposalGateForecast());
  if (style_ != style) {  // each tier has a style of its own
    const qreal scale = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio()
                                                             : qApp->devicePixelRatio();
    const QColor ring = palette().color(QPalette::Window);
    setIcon(QIcon(QPixmap::fromImage(
        picture(style, risk->tier == RiskAssessment::Tier::safe, QApplication::windowIcon(), ring, scale))));
  }
  setToolTip(QString::fromStdString(style.label + " \u2014 click for details"));
  setAccessibleName(QString::fromStdString("Risk: " + style.label));
  setAccessibleDescription(QString::fromStdString(style.blurb));
  style_ = std::move(style);
}

void RiskBadge::toggle() {
  if (popover_) {
    popover_->close();
    return;
  }
  if (modelGone_ || !risk_()) return;
  popover_ = new RiskPopover(risk_, model_, this);
  popover_->showBeside(this);
}

}  // namespace korvex
