#pragma once
// Keeps a dialog inside the screen's available area: a message box whose
// text would pass it scrolls that text and keeps its buttons in view.

#include <QSize>

#include <functional>

class QMessageBox;
class QObject;
class QWidget;

namespace korvex::DialogFit {

// Call once the box's texts and buttons are set, before it is shown.
void fitMessageBox(QMessageBox* box);
// Moves `window` (already sized) inside the available area of the screen it is on.
void keepOnScreen(QWidget* window);
// A sheet over `window`: sized to its content, centred on the window, inside the screen.
// Until it is mapped its frame is taken to be the window's; it is centred again once
// mapped, and whenever it resizes.
void placeOver(QWidget* sheet, const QWidget* window);
// Before `window`'s first show: `wanted`, or as much of it as the screen's available
// area leaves room for with a window manager's frame, centred in that area. Once it is
// mapped and its real frame known, it is kept inside that area.
void openInside(QWidget* window, QSize wanted);
// Whether `window` is shown and mapped where the window manager placed it.
bool exposed(const QWidget* window);
// Calls `then` (unless `context` is gone) once `window` has been shown and exposed, that is
// mapped where the window manager placed it; at once when it already is.
void whenExposed(QWidget* window, QObject* context, std::function<void()> then);

}  // namespace korvex::DialogFit
