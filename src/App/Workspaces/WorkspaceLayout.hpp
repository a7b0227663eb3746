#pragma once
// The main window's tabs: an ordered list, each a split tree with its own
// focused pane, and the active tab. A value: the application model keeps one
// copy, changes it only through these operations and publishes the result.
// Panes are named by session id only; the closing operations answer the ids
// the caller must shut down, and nothing else ever ends a session.
//
// Kept by every operation: a session stands in at most one leaf of all tabs,
// each tab's focused id is one of its own leaves, the active id names a tab
// (none only when there is none), and a tab never has an empty tree.

#include <cstddef>
#include <optional>
#include <vector>

#include "App/Panes/PaneNode.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

struct TabLayout {
  Uuid id;
  PaneNode root;
  Uuid focusedSessionID;

  TabLayout(const Uuid& id, PaneNode root, const Uuid& focusedSessionID)
      : id(id), root(std::move(root)), focusedSessionID(focusedSessionID) {}
  friend bool operator==(const TabLayout&, const TabLayout&) = default;
};

struct WorkspaceLayout {
  std::vector<TabLayout> tabs;
  std::optional<Uuid> activeTabID;

  WorkspaceLayout(std::vector<TabLayout> tabs, std::optional<Uuid> activeTabID)
      : tabs(std::move(tabs)), activeTabID(activeTabID) {}
  // One tab of one focused leaf, active.
  WorkspaceLayout(const Uuid& firstTabID, const Uuid& firstSessionID);

  std::optional<TabLayout> activeTab() const;
  std::optional<Uuid> focusedSessionID() const;
  std::vector<Uuid> allSessionIDs() const;

  // Does nothing when the session is already placed.
  void newTab(const Uuid& tabID, const Uuid& sessionID);
  // The new pane takes the second place and the focus.
  void splitFocused(SplitAxis axis, const Uuid& newSessionID, double ratio);
  std::vector<Uuid> closeFocusedPane();
  std::vector<Uuid> closeTab(const Uuid& id);
  void focus(const Uuid& sessionID);
  void setActiveDividerRatio(const PanePath& path, double ratio);
  void activate(const Uuid& tabID);
  // Positions count from 1.
  void activate(std::ptrdiff_t index);
  void activateNextTab() { shiftTab(1); }
  void activatePreviousTab() { shiftTab(-1); }
  void focusNextPane() { shiftFocus(1); }
  void focusPreviousPane() { shiftFocus(-1); }
  bool activeTabContains(const Uuid& sessionID) const;

  friend bool operator==(const WorkspaceLayout&, const WorkspaceLayout&) = default;

 private:
  TabLayout* findActiveTab();
  std::optional<std::size_t> activeIndex() const;
  void shiftTab(std::ptrdiff_t step);
  void shiftFocus(std::ptrdiff_t step);
};

}  // namespace korvex
