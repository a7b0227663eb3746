#pragma once
// Pieces the runbook sheets share: the scrolling body under a sheet's
// header, and the rows a view rebuilds from its model on every sync.

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace korvex::SheetParts {

// A frameless scrolling body, padded 16, whose column is answered; the
// scroll area is added to `outer` with stretch.
QVBoxLayout* scrollingBody(QVBoxLayout* outer, QWidget* sheet, int spacing);
// Removes every row (a layout of widgets) from `rows`, with its widgets.
void clearRows(QBoxLayout* rows);

}  // namespace korvex::SheetParts
