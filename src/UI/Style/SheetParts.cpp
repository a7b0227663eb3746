/*
 * Builds a scroll area around a padded column for the caller to fill, and empties a layout of rows
 * so that it can be filled again.
 */
#include "UI/Style/SheetParts.hpp"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace korvex::SheetParts {

QVBoxLayout* scrollingBody(QVBoxLayout* outer, QWidget* sheet, int spacing) {
  auto* scroll = new QScrollArea(sheet);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(spacing);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  return column;
}

void clearRows(QBoxLayout* rows) {
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QLayout* row = item->layout())
      while (QLayoutItem* inner = row->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the widget goes first, while the item
        // can still name it.
        delete inner->widget();
        delete inner;
      }
    delete item->widget();
    delete item;
  }
}

}  // namespace korvex::SheetParts
