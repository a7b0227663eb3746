#include "App/Workspaces/WorkspaceLayout.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

struct Ids {
  Uuid t1 = Uuid::random(), t2 = Uuid::random(), t3 = Uuid::random();
  Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random(), e = Uuid::random();
};

// Tab t1 holding a, b, c in leaf order (c focused), tab t2 holding d, tab t3 holding e; t1 active.
WorkspaceLayout threeTabs(const Ids& i) {
  WorkspaceLayout l(i.t1, i.a);
  l.splitFocused(SplitAxis::vertical, i.b, 0.5);
  l.splitFocused(SplitAxis::horizontal, i.c, 0.5);
  l.newTab(i.t2, i.d);
  l.newTab(i.t3, i.e);
  l.activate(i.t1);
  return l;
}

TEST(WorkspaceLayoutTest, NewTabAndSplit) {
  Ids i;
  WorkspaceLayout l(i.t1, i.a);
  EXPECT_EQ(l.focusedSessionID(), i.a);
  l.splitFocused(SplitAxis::vertical, i.b, 2);
  ASSERT_TRUE(l.activeTab());
  EXPECT_EQ(l.activeTab()->root, PaneNode::split(SplitAxis::vertical, 0.9, PaneNode::leaf(i.a), PaneNode::leaf(i.b)));
  EXPECT_EQ(l.focusedSessionID(), i.b);  // the new pane, second and focused

  const WorkspaceLayout before = l;
  l.splitFocused(SplitAxis::horizontal, i.a, 0.5);  // already placed
  l.newTab(i.t2, i.b);                              // already placed
  EXPECT_EQ(l, before);

  l.newTab(i.t2, i.c);
  EXPECT_EQ(l.activeTabID, i.t2);
  EXPECT_EQ(l.allSessionIDs(), (std::vector<Uuid>{i.a, i.b, i.c}));
  EXPECT_TRUE(l.activeTabContains(i.c));
  EXPECT_FALSE(l.activeTabContains(i.a));
}

TEST(WorkspaceLayoutTest, ClosingAPaneFocusesItsPlaceInLeafOrder) {
  Ids i;
  const struct {
    Uuid closed;
    Uuid focused;
  } cases[] = {{i.b, i.c}, {i.c, i.b}, {i.a, i.b}};
  for (const auto& c : cases) {
    WorkspaceLayout l = threeTabs(i);
    l.focus(c.closed);
    EXPECT_EQ(l.closeFocusedPane(), std::vector<Uuid>{c.closed});
    EXPECT_EQ(l.activeTabID, i.t1);
    EXPECT_EQ(l.focusedSessionID(), c.focused);
    EXPECT_FALSE(l.activeTab()->root.contains(c.closed));
  }
}

TEST(WorkspaceLayoutTest, ClosingTabsPicksTheNextActiveTab) {
  Ids i;
  {  // The only pane of the middle tab: the tab that moves into its place.
    WorkspaceLayout l = threeTabs(i);
    l.activate(i.t2);
    EXPECT_EQ(l.closeFocusedPane(), std::vector<Uuid>{i.d});
    EXPECT_EQ(l.tabs.size(), 2u);
    EXPECT_EQ(l.activeTabID, i.t3);
  }
  {  // The last tab: the new last tab.
    WorkspaceLayout l = threeTabs(i);
    l.activate(i.t3);
    EXPECT_EQ(l.closeTab(i.t3), std::vector<Uuid>{i.e});
    EXPECT_EQ(l.activeTabID, i.t2);
  }
  {  // An inactive tab: its ids, and the active tab and its focus stay.
    WorkspaceLayout l = threeTabs(i);
    l.focus(i.b);
    EXPECT_EQ(l.closeTab(i.t2), std::vector<Uuid>{i.d});
    EXPECT_EQ(l.activeTabID, i.t1);
    EXPECT_EQ(l.focusedSessionID(), i.b);
    EXPECT_EQ(l.closeTab(i.t2), std::vector<Uuid>{});                 // unknown now
    EXPECT_EQ(l.closeTab(i.t1), (std::vector<Uuid>{i.a, i.b, i.c}));  // in leaf order
  }
  {  // The last pane of the last tab: empty, and only newTab works.
    WorkspaceLayout l(i.t1, i.a);
    EXPECT_EQ(l.closeFocusedPane(), std::vector<Uuid>{i.a});
    EXPECT_TRUE(l.tabs.empty());
    EXPECT_FALSE(l.activeTabID);
    EXPECT_FALSE(l.activeTab());
    EXPECT_FALSE(l.focusedSessionID());
    EXPECT_TRUE(l.closeFocusedPane().empty());
    l.splitFocused(SplitAxis::vertical, i.b, 0.5);
    l.activateNextTab();
    l.focusNextPane();
    l.activate(1);
    EXPECT_TRUE(l.tabs.empty());
    l.newTab(i.t2, i.b);
    EXPECT_EQ(l.focusedSessionID(), i.b);
  }
}

TEST(WorkspaceLayoutTest, FocusAndActivation) {
  Ids i;
  WorkspaceLayout l = threeTabs(i);
  l.focus(i.e);  // a pane of another tab: its tab becomes active
  EXPECT_EQ(l.activeTabID, i.t3);
  EXPECT_EQ(l.focusedSessionID(), i.e);
  const WorkspaceLayout before = l;
  l.focus(Uuid::random());
  l.activate(Uuid::random());
  l.activate(0);
  l.activate(4);
  l.activate(-1);
  EXPECT_EQ(l, before);

  l.activateNextTab();  // from the last to the first
  EXPECT_EQ(l.activeTabID, i.t1);
  l.activatePreviousTab();  // and back
  EXPECT_EQ(l.activeTabID, i.t3);
  l.activate(2);
  EXPECT_EQ(l.activeTabID, i.t2);
  l.activate(1);
  EXPECT_EQ(l.focusedSessionID(), i.c);  // each tab keeps its own focus

  l.focusNextPane();  // c was last in leaf order
  EXPECT_EQ(l.focusedSessionID(), i.a);
  l.focusPreviousPane();
  EXPECT_EQ(l.focusedSessionID(), i.c);
  l.focusPreviousPane();
  EXPECT_EQ(l.focusedSessionID(), i.b);

  WorkspaceLayout one(i.t1, i.a);
  one.activateNextTab();
  one.activatePreviousTab();
  one.focusNextPane();
  EXPECT_EQ(one, WorkspaceLayout(i.t1, i.a));
}

TEST(WorkspaceLayoutTest, DividerRatiosOfTheActiveTab) {
  Ids i;
  WorkspaceLayout l = threeTabs(i);  // t1: a | (b / c)
  l.setActiveDividerRatio({}, 0.05);
  l.setActiveDividerRatio({PaneSlot::second}, 0.95);
  const TabLayout tab = *l.activeTab();
  const auto& root = *tab.root.asSplit();
  EXPECT_EQ(root.ratio, 0.1);
  EXPECT_EQ(root.second->asSplit()->ratio, 0.9);
  l.activate(i.t2);
  const WorkspaceLayout before = l;
  l.setActiveDividerRatio({}, 0.3);  // a single leaf
  EXPECT_EQ(l, before);
}

TEST(WorkspaceLayoutTest, AnActiveIDThatNamesNoTabChangesNothing) {
  Ids i;
  WorkspaceLayout l({TabLayout(i.t1, PaneNode::leaf(i.a), i.a)}, i.t2);
  EXPECT_FALSE(l.activeTab());
  EXPECT_TRUE(l.closeFocusedPane().empty());
  l.activateNextTab();
  l.splitFocused(SplitAxis::vertical, i.b, 0.5);
  EXPECT_EQ(l, WorkspaceLayout({TabLayout(i.t1, PaneNode::leaf(i.a), i.a)}, i.t2));
  l.focus(i.a);
  EXPECT_EQ(l.activeTabID, i.t1);
}

}  // namespace
}  // namespace korvex
