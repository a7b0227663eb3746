#pragma once
// The bold, larger title that heads a sheet or a small window.

#include <QLabel>

namespace korvex {

inline QLabel* sheetTitle(const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setTextFormat(Qt::PlainText);
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  title->setFont(font);
  return title;
}

}  // namespace korvex
