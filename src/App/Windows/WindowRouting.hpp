#pragma once
// Where the main window, the reference windows and the close command meet:
// the opener of reference windows (installed by whichever window came on
// screen last, never cleared), which reference window is key or active, and
// the rule that Ctrl+Shift+W closes a pane only while the main window is key
// and otherwise closes the key window, never touching a pane. The
// application model holds one; the windows reach it through their seams.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/Windows/ReferenceWindow.hpp"
#include "App/Workspaces/WorkspaceLayout.hpp"

namespace korvex {

// The application's windows as the routing sees them. Identities only: the
// main window is held weakly, so it answers none once it has closed.
class ApplicationWindows {
 public:
  virtual ~ApplicationWindows() = default;
  virtual const void* keyWindow() const = 0;
  virtual const void* mainWindow() const = 0;
  // The terminal window's root view records its window here.
  virtual void setMainWindow(QObject* window) { (void)window; }
  // As if the window's close button were pressed.
  virtual void performClose(const void* window) = 0;
};

// Key: the key window; active: the main window without being key.
enum class ControlActiveState { key, active, inactive };

class WindowRouting {
 public:
  using WindowOpener = std::function<void(const std::string& identifier)>;

  // The latest window on screen wins; nothing clears it.
  void setWindowOpener(WindowOpener opener) { windowOpener_ = std::move(opener); }
  // Which scenes have a window at all; unset: every one.
  void setSceneProbe(std::function<bool(const std::string&)> hasScene) { canOpen_ = std::move(hasScene); }
  bool hasWindowOpener() const { return static_cast<bool>(windowOpener_); }
  // Whether opening `window` would show one: the items that open it are
  // disabled otherwise.
  bool canOpen(ReferenceWindow window) const;
  // Open or raise; nothing while no opener is installed.
  void open(ReferenceWindow window) const;
  // Any scene by its id ("main" for the terminal window).
  void open(const std::string& identifier) const {
    if (windowOpener_) windowOpener_(identifier);
  }
  void openManual() const { open(ReferenceWindow::manual); }
  void openKeyboardShortcuts() const { open(ReferenceWindow::keyboardShortcuts); }
  void openSecurityLog() const { open(ReferenceWindow::securityLog); }

  const std::optional<ReferenceWindow>& keyReferenceWindow() const { return keyReferenceWindow_; }
  void setKeyReferenceWindow(std::optional<ReferenceWindow> window);
  // Clears `keyReferenceWindow` only while it still names `window`.
  void resignKeyReference(ReferenceWindow window);
  // Called after every change of `keyReferenceWindow`.
  void setOnKeyReferenceWindowChange(std::function<void()> observer) { onChange_ = std::move(observer); }

  // Answers in place of the real test when set.
  std::function<bool()> keyWindowIsMainProbe;
  bool keyWindowIsMain(const ApplicationWindows& windows) const;

  // The close command. With the main window key: closes the layout's
  // focused pane (nothing without a layout) and answers the sessions to tear
  // down. Otherwise closes the key window, if any, and answers none.
  std::vector<Uuid> closePaneOrKeyWindow(std::optional<WorkspaceLayout>& layout, ApplicationWindows& windows) const;
  // Escape in a reference window: the key window closes, if there is one.
  static void closeKeyWindow(ApplicationWindows& windows);

 private:
  WindowOpener windowOpener_;
  std::function<bool(const std::string&)> canOpen_;
  std::optional<ReferenceWindow> keyReferenceWindow_;
  std::function<void()> onChange_;
};

// The invisible part of every reference window's chrome: it installs the
// opener when its window comes on screen and follows the window's key and
// active state into `keyReferenceWindow`, whatever order two windows' state
// changes arrive in.
class ReferenceWindowSeam {
 public:
  ReferenceWindowSeam(WindowRouting& app, ReferenceWindow window, WindowRouting::WindowOpener openWindow)
      : app_(app), window_(window), openWindow_(std::move(openWindow)) {}

  ReferenceWindow window() const { return window_; }
  void appeared(ControlActiveState state);
  void disappeared();
  void controlActiveStateChanged(ControlActiveState state);

 private:
  WindowRouting& app_;
  ReferenceWindow window_;
  WindowRouting::WindowOpener openWindow_;
};

}  // namespace korvex
