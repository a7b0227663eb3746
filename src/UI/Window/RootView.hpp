#pragma once
// The main window's content: the tab bar, a separator, the pane trees of all
// tabs stacked in one area with only the active one shown and taking input,
// a second separator and the focused session's chrome. It renders one
// presentation value; every click and drag goes back through `Hooks`. Pane
// views are kept per session and trees per tab, so switching tabs or moving
// focus never rebuilds a terminal; only the chrome is rebuilt when the
// focused session changes. Hidden trees keep the geometry of the work area,
// so their terminals keep their size (and their shells their pty size).

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include "App/Workspaces/WorkspaceLayout.hpp"
#include "UI/Window/PaneLeafView.hpp"
#include "UI/Window/TabBarView.hpp"

class QFrame;
class QVBoxLayout;

namespace korvex {

class PaneTreeView;

struct RootPresentation {
  std::optional<WorkspaceLayout> layout;
  // The active tab's focused session, when the model finds it.
  std::optional<Uuid> focusedSessionID;
  TabBarPresentation tabs;
  // Every pane the model has a session for; a leaf missing here stays a gap.
  std::map<Uuid, PaneLeafPresentation> panes;
};

class RootView : public QWidget {
 public:
  static constexpr int minimumWidth = 720, minimumHeight = 460;

  struct Hooks {
    std::function<void(const Uuid& tabID)> selectTab;
    std::function<void(const Uuid& tabID)> closeTab;
    std::function<void()> newTab;
    std::function<void(const PanePath&, double)> setDividerRatio;
    // Every pane of every tab, in the pane area's coordinates.
    std::function<void(const std::map<Uuid, Rect>&)> paneFrames;
    std::function<void(bool)> windowIsKey;
    // The session's terminal host and find bar, the pane view's to hold.
    std::function<QWidget*(const Uuid& sessionID)> terminalFor;
    std::function<QWidget*(const Uuid& sessionID)> findBarFor;
    // A fresh chrome for the focused session; the root view owns it.
    std::function<QWidget*(const Uuid& sessionID)> chromeFor;
    // The view came on screen (it installs the settings opener).
    std::function<void()> shown;
  };

  explicit RootView(Hooks hooks, QWidget* parent = nullptr);
  ~RootView() override;

  void sync(const RootPresentation& presentation);

  TabBarView* tabBar() const { return tabBar_; }
  QWidget* paneArea() const;
  QWidget* chrome() const { return chrome_; }
  PaneTreeView* tree(const Uuid& tabID) const;
  PaneLeafView* pane(const Uuid& sessionID) const;
  const std::map<Uuid, Rect>& paneFrames() const { return frames_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class PaneArea;
  void layOutTrees();
  void reportFrames();

  Hooks hooks_;
  RootPresentation presentation_;
  TabBarView* tabBar_ = nullptr;
  QWidget* workArea_ = nullptr;
  QWidget* filler_ = nullptr;
  PaneArea* paneArea_ = nullptr;
  QFrame* chromeSeparator_ = nullptr;
  QVBoxLayout* workLayout_ = nullptr;
  QWidget* chrome_ = nullptr;
  std::optional<Uuid> chromeSession_;
  std::map<Uuid, PaneTreeView*> trees_;
  std::map<Uuid, PaneLeafView*> panes_;
  std::map<Uuid, std::map<Uuid, Rect>> framesByTab_;
  std::map<Uuid, Rect> frames_;
};

}  // namespace korvex
