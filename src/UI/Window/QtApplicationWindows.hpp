#pragma once
// The application's windows on Qt for the close command and the reference
// windows: the key window is Qt's active window; the main terminal window is
// held through a QPointer, so it reads as none once it has gone.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "App/Windows/WindowRouting.hpp"

namespace korvex {

class QtApplicationWindows final : public ApplicationWindows {
 public:
  // The main window reports itself when it comes on screen.
  void setMainWindow(QObject* window) override { main_ = qobject_cast<QWidget*>(window); }
  QWidget* mainWidget() const { return main_.data(); }

  const void* keyWindow() const override;
  const void* mainWindow() const override { return main_.data(); }
  void performClose(const void* window) override;

 private:
  QPointer<QWidget> main_;
};

// The close command's keys in a window other than the main one, whose menu
// bar holds them only for itself: `close` is the application's close
// command, which closes the key window there and never touches a pane.
void closeCommandChrome(QWidget& window, const std::function<void()>& close);

// The chrome every reference window wears: Escape closes the key window, the
// close command's keys reach `close`, and a seam follows the window's
// appearance and activation into `app`. `openWindow` opens or raises a
// window by identifier; it becomes the application's opener whenever this
// window comes on screen. `app` and `windows` outlive the window (the
// application model holds both).
void referenceWindowChrome(QWidget& window, WindowRouting& app, QtApplicationWindows& windows, ReferenceWindow which,
                           WindowRouting::WindowOpener openWindow, const std::function<void()>& close);

}  // namespace korvex
