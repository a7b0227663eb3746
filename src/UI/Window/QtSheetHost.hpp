#pragma once
// The sheet host on Qt widgets. A "sheet" is the dialog made window-modal to
// its host window (Qt's sheet presentation where the platform has one); with
// no visible host it runs application-modally. The candidates are the
// application's top-level widgets in Qt's order; the key window is the
// active window.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "App/Windows/SheetHost.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

// A top-level widget as a host candidate.
struct QtSheetWindow {
  QWidget* widget = nullptr;
  bool isVisible() const;
  bool canBecomeKeyWindow() const;
};

// A dialog as the sheet host drives it; the caller configures it first.
class QtSheetDialog {
 public:
  explicit QtSheetDialog(QDialog& dialog) : dialog_(&dialog) {}
  ModalResponse runModal();
  void beginSheet(QtSheetWindow& host, std::function<void(ModalResponse)> completion);

 private:
  QPointer<QDialog> dialog_;
};

namespace QtSheetHost {

// `mainWindow` is the main terminal window, or none. `then` receives the
// dialog's result code.
void run(QDialog& dialog, QWidget* mainWindow, MainQueue& mainQueue, std::function<void(ModalResponse)> then);

}  // namespace QtSheetHost

}  // namespace korvex
