#pragma once
// Keeps a dialog inside the screen's available area: a message box whose
// text would pass it scrolls that text and keeps its buttons in view.

class QMessageBox;
class QWidget;

namespace korvex::DialogFit {

// Call once the box's texts and buttons are set, before it is shown.
void fitMessageBox(QMessageBox* box);
// Moves `window` (already sized) inside the available area of the screen it is on.
void keepOnScreen(QWidget* window);
// A sheet over `window`: sized to its content, centred on the window, inside the screen.
void placeOver(QWidget* sheet, const QWidget* window);

}  // namespace korvex::DialogFit
