#pragma once
// The terminal window as it stands until its tab bar and pane views exist:
// the focused pane's terminal fills it, and the application's keys for a new
// tab, closing the pane and moving between tabs act on the model.

#include <QMainWindow>
#include <QPointer>

#include "Terminal/ShellSessionView.hpp"

namespace korvex {

class AppState;
class TerminalHostView;

class MainTerminalWindow final : public QMainWindow, public ShellSessionHost {
 public:
  MainTerminalWindow();
  // Follows `app` from now on; it must outlive the window's use of it.
  void follow(AppState& app);

  bool hasWindow() const override { return true; }
  bool windowIsKey() const override { return isActiveWindow(); }
  bool terminalHasFocus() const override;
  void focusTerminal() override;
  void resignTerminalFocus() override;
  void setWindowTitle(const std::string& title) override;

 private:
  void sync();
  AppState* app_ = nullptr;
  QPointer<TerminalHostView> host_;
  const void* hostedSession_ = nullptr;
};

}  // namespace korvex
