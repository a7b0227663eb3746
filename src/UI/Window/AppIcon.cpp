/*
 * Draws the application icon in code and bundles it at ten pixel sizes. Each pixmap is painted
 * afresh from the same vector shapes rather than scaled from a larger one.
 */
#include "UI/Window/AppIcon.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvex::AppIcon {

namespace {

// The scalable icon's drawing on its 128-unit canvas.
QPixmap painted(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the 128-unit canvas onto the pixmap, so the coordinates below hold at each size: at 32
  // pixels the scale is 0.25 and an 8-unit stroke comes out 2 pixels wide.
  p.scale(size / 128.0, size / 128.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x24, 0x30));
  p.drawRoundedRect(QRectF(8, 14, 112, 100), 14, 14);
  p.setBrush(QColor(0x2e, 0x35, 0x46));
  p.drawRoundedRect(QRectF(8, 14, 112, 20), 14, 14);
  // Squares off the band's lower rounded corners, so it meets the body in a straight edge at y =
  // 34.
  p.drawRect(QRectF(8, 26, 112, 8));
  QPen prompt(QColor(0x7f, 0xd1, 0xa8), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(prompt);
  p.setBrush(Qt::NoBrush);
  QPainterPath chevron;
  chevron.moveTo(28, 56);
  chevron.lineTo(48, 70);
  chevron.lineTo(28, 84);
  p.drawPath(chevron);
  p.setPen(QPen(QColor(0xe6, 0xe9, 0xef), 8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(58, 86), QPointF(92, 86));
  return pixmap;
}

}  // namespace

QIcon icon() {
  QIcon icon;
  for (int size : {16, 18, 22, 24, 32, 36, 48, 64, 128, 256}) icon.addPixmap(painted(size));
  return icon;
}

}  // namespace korvex::AppIcon
