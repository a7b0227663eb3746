#include "UI/Window/RootView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/PaneTreeView.hpp"

namespace korvex {
namespace {

Uuid id(int n) {
  return Uuid::parse(QString("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar('0')).toStdString()).value();
}

// A stand-in for the application model: a layout, terminals per session and
// a chrome label, rendered into the root view after every change.
struct Window {
  Window()
      : layout(
            {TabLayout(id(1), PaneNode::split(SplitAxis::vertical, 0.5, PaneNode::leaf(id(11)), PaneNode::leaf(id(12))),
                       id(11)),
             TabLayout(id(2), PaneNode::leaf(id(13)), id(13))},
            id(1)) {
    for (int s : {11, 12, 13}) {
      terminals[id(s)] = std::make_unique<KorvexTerminalView>(main);
      terminals[id(s)]->feed(QString("pane %1 $ ").arg(s).toStdString());
    }
    RootView::Hooks hooks;
    hooks.selectTab = [this](const Uuid& t) {
      layout.activate(t);
      render();
    };
    hooks.setDividerRatio = [this](const PanePath& p, double r) {
      layout.setActiveDividerRatio(p, r);
      render();
    };
    hooks.paneFrames = [this](const std::map<Uuid, Rect>& f) { frames = f; };
    hooks.terminalFor = [this](const Uuid& s) -> QWidget* { return terminals.at(s).get(); };
    hooks.chromeFor = [this](const Uuid& s) -> QWidget* {
      ++chromesBuilt;
      auto* chrome = new QLabel(QString::fromStdString("chrome of " + s.toString()));
      chrome->setFixedHeight(60);
      return chrome;
    };
    root = std::make_unique<RootView>(hooks);
    render();
    root->resize(900, 560);
    root->show();
    QApplication::processEvents();
  }
  ~Window() {
    root.reset();  // pane views hand the terminals back first
  }
  void render() {
    RootPresentation p;
    p.layout = layout;
    p.focusedSessionID = layout.focusedSessionID();
    p.tabs = TabBarPresentation::make(
        layout, [](const Uuid&) { return std::optional<std::optional<std::string>>(std::string("/home/ada/src")); });
    for (const auto& s : layout.allSessionIDs()) {
      PaneLeafPresentation leaf;
      leaf.isFocused = p.focusedSessionID == s;
      p.panes[s] = leaf;
    }
    root->sync(p);
  }
  bool app_ = (testing::widgetApp(), true);
  DrainableMainQueue main;
  WorkspaceLayout layout;
  std::map<Uuid, std::unique_ptr<KorvexTerminalView>> terminals;
  std::unique_ptr<RootView> root;
  std::map<Uuid, Rect> frames;
  int chromesBuilt = 0;
};

TEST(RootViewTest, HiddenTabsKeepTheirTerminalsAliveSizedAndOutOfTheWay) {
  Window w;
  EXPECT_EQ(w.root->minimumSize(), QSize(720, 460));
  auto* first = w.root->tree(id(1));
  auto* second = w.root->tree(id(2));
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  EXPECT_EQ(second->geometry(), first->geometry());
  // Every pane of every tab has a frame, hidden ones at their would-be place.
  ASSERT_EQ(w.frames.size(), 3u);
  EXPECT_EQ(w.frames.at(id(13)).width, first->width());
  EXPECT_EQ(w.chromesBuilt, 1);
  EXPECT_TRUE(testing::savePicture(*w.root, "root-two-tabs-split"));

  KorvexTerminalView* hidden = w.terminals.at(id(13)).get();
  w.terminals.at(id(13))->feed("\r\nmade while hidden");
  w.layout.activate(id(2));
  w.render();
  QApplication::processEvents();
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(w.root->pane(id(13))->findChild<KorvexTerminalView*>(), hidden);  // never rebuilt
  EXPECT_EQ(hidden->terminal().grid().screenRowText(1), "made while hidden");
  EXPECT_EQ(w.chromesBuilt, 2);
  EXPECT_TRUE(testing::savePicture(*w.root, "root-second-tab"));
  // The pointer reaches only the active tab: the hidden tree's divider is not under it.
  const QPoint middle = w.root->paneArea()->rect().center();
  QWidget* under = w.root->paneArea()->childAt(middle);
  EXPECT_FALSE(dynamic_cast<DividerHandle*>(under));

  // Back: the first tab's terminals are the same widgets; a focus move
  // rebuilds the chrome but no pane.
  w.layout.activate(id(1));
  w.render();
  KorvexTerminalView* left = w.terminals.at(id(11)).get();
  w.layout.focus(id(12));
  w.render();
  EXPECT_EQ(w.chromesBuilt, 4);
  EXPECT_EQ(w.root->pane(id(11))->findChild<KorvexTerminalView*>(), left);

  // A closed pane's frame leaves the map.
  w.layout.closeFocusedPane();
  w.render();
  QApplication::processEvents();
  EXPECT_EQ(w.frames.count(id(12)), 0u);
  EXPECT_EQ(w.root->pane(id(12)), nullptr);
  EXPECT_EQ(w.terminals.at(id(12))->parentWidget(), nullptr);
}

TEST(RootViewTest, WithoutAFocusedSessionOnlyTheTabBarShows) {
  Window w;
  RootPresentation empty;
  empty.layout = w.layout;
  w.root->sync(empty);
  EXPECT_TRUE(w.root->tabBar()->isVisible());
  EXPECT_FALSE(w.root->paneArea()->isVisible());
  EXPECT_EQ(w.root->chrome(), nullptr);
}

}  // namespace
}  // namespace korvex
