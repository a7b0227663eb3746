#pragma once
// The main terminal window: the root view over the application model, with
// the application's keys for tabs and panes. It turns the model into the
// root view's presentation on every change the model or a pane publishes,
// and keeps each pane's terminal host and find bar for as long as its
// session lives.

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

#include "Platform/Uuid.hpp"
#include "Terminal/ShellSessionView.hpp"

namespace korvex {

class AppState;
class RootView;
class TerminalHostView;
class TerminalSearchOverlay;
struct RootPresentation;

class MainTerminalWindow final : public QMainWindow, public ShellSessionHost {
 public:
  MainTerminalWindow();
  ~MainTerminalWindow() override;
  // Follows `app` from now on; it must outlive the window's use of it.
  void follow(AppState& app);
  // Installed as the application's settings opener each time the window
  // comes on screen, so a request held until then is carried out.
  void setSettingsOpener(std::function<void()> opener) { settingsOpener_ = std::move(opener); }

  bool hasWindow() const override { return true; }
  bool windowIsKey() const override { return isActiveWindow(); }
  bool terminalHasFocus() const override;
  void focusTerminal() override;
  void resignTerminalFocus() override;
  void setWindowTitle(const std::string& title) override;

  RootView* rootView() const { return root_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void sync();
  RootPresentation presentation() const;
  QWidget* terminalFor(const Uuid& id);
  QWidget* findBarFor(const Uuid& id);
  QWidget* chromeFor(const Uuid& id);
  void rebuildMenuBar();

  AppState* app_ = nullptr;
  std::function<void()> settingsOpener_;
  RootView* root_ = nullptr;
  std::map<Uuid, std::unique_ptr<TerminalHostView>> hosts_;
  std::map<Uuid, std::unique_ptr<TerminalSearchOverlay>> findBars_;
  std::optional<Uuid> focused_;
  bool syncing_ = false;
  QPointer<QObject> appAlive_;
};

}  // namespace korvex
