/*
 * Edits the list of tabs, each with a pane tree and a focused session, and keeps the active tab
 * and the focus valid as tabs and panes come and go. The active tab is held by id and looked up
 * again by each operation that needs it, so erasing a tab cannot leave a stale index. Tree changes
 * replace a tab's root with the tree that the PaneNode operation returns. The closing methods
 * answer the session ids they removed, so the caller can end those sessions.
 */
#include "App/Workspaces/WorkspaceLayout.hpp"

#include <algorithm>

namespace korvex {

namespace {

// Adding count before the second remainder brings a negative result back into range: i = 0, step =
// -1, n = 3 gives (-1 + 3) % 3 = 2. Needs n above 0, which callers ensure by finding an element
// first.
std::size_t wrap(std::size_t i, std::ptrdiff_t step, std::size_t n) {
  const auto count = static_cast<std::ptrdiff_t>(n);
  return static_cast<std::size_t>(((static_cast<std::ptrdiff_t>(i) + step) % count + count) % count);
}

}  // namespace

WorkspaceLayout::WorkspaceLayout(const Uuid& firstTabID, const Uuid& firstSessionID)
    : tabs{TabLayout(firstTabID, PaneNode::leaf(firstSessionID), firstSessionID)}, activeTabID(firstTabID) {}

std::optional<std::size_t> WorkspaceLayout::activeIndex() const {
  if (!activeTabID) return std::nullopt;
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].id == *activeTabID) return i;
  return std::nullopt;
}

// The pointer goes into tabs, so it must not be used after a tab is added or erased.
TabLayout* WorkspaceLayout::findActiveTab() {
  auto i = activeIndex();
  return i ? &tabs[*i] : nullptr;
}

std::optional<TabLayout> WorkspaceLayout::activeTab() const {
  auto i = activeIndex();
  if (!i) return std::nullopt;
  return tabs[*i];
}

std::optional<Uuid> WorkspaceLayout::focusedSessionID() const {
  auto i = activeIndex();
  if (!i) return std::nullopt;
  return tabs[*i].focusedSessionID;
}

std::vector<Uuid> WorkspaceLayout::allSessionIDs() const {
  std::vector<Uuid> out;
  for (const auto& tab : tabs) {
    auto ids = tab.root.leafIDs();
    out.insert(out.end(), ids.begin(), ids.end());
  }
  return out;
}

bool WorkspaceLayout::activeTabContains(const Uuid& sessionID) const {
  auto i = activeIndex();
  return i && tabs[*i].root.contains(sessionID);
}

void WorkspaceLayout::newTab(const Uuid& tabID, const Uuid& sessionID) {
  const auto placed = allSessionIDs();
  // A session may sit in one leaf only, across all tabs; focus relies on this when it stops at the
  // first tab containing the session.
  if (std::find(placed.begin(), placed.end(), sessionID) != placed.end()) return;
  tabs.emplace_back(tabID, PaneNode::leaf(sessionID), sessionID);
  activeTabID = tabID;
}

void WorkspaceLayout::splitFocused(SplitAxis axis, const Uuid& newSessionID, double ratio) {
  const auto placed = allSessionIDs();
  if (std::find(placed.begin(), placed.end(), newSessionID) != placed.end()) return;
  TabLayout* tab = findActiveTab();
  if (!tab) return;
  tab->root = tab->root.splitting(tab->focusedSessionID, axis, newSessionID, ratio);
  // Only when the split took place, so the focus always names a leaf.
  if (tab->root.contains(newSessionID)) tab->focusedSessionID = newSessionID;
}

std::vector<Uuid> WorkspaceLayout::closeFocusedPane() {
  TabLayout* tab = findActiveTab();
  if (!tab) return {};
  const Uuid closed = tab->focusedSessionID;
  const auto old = tab->root.leafIDs();
  auto newRoot = tab->root.removingLeaf(closed);
  // With no tree left the whole tab goes, and closeTab answers its sessions and picks the next
  // active tab.
  if (!newRoot) return closeTab(tab->id);
  const auto at = std::find(old.begin(), old.end(), closed);
  const std::size_t p = at == old.end() ? 0 : static_cast<std::size_t>(at - old.begin());
  const auto remaining = newRoot->leafIDs();
  // Focus moves to the pane that takes the closed one's position, or to the last one. With A, B,
  // C, closing B (p = 1) focuses C; closing C (p = 2, capped to 1) focuses B.
  tab->focusedSessionID = remaining[std::min(p, remaining.size() - 1)];
  tab->root = std::move(*newRoot);
  return {closed};
}

std::vector<Uuid> WorkspaceLayout::closeTab(const Uuid& id) {
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const TabLayout& t) { return t.id == id; });
  if (it == tabs.end()) return {};
  // Compared before the erase because id may refer into the erased tab itself, as it does when
  // closeFocusedPane calls; id must not be read after that.
  const bool wasActive = activeTabID == id;
  const auto i = static_cast<std::size_t>(it - tabs.begin());
  auto result = it->root.leafIDs();
  tabs.erase(it);
  if (wasActive) {
    if (tabs.empty())
      activeTabID.reset();
    else
      activeTabID = tabs[std::min(i, tabs.size() - 1)].id;
  }
  return result;
}

void WorkspaceLayout::focus(const Uuid& sessionID) {
  for (auto& tab : tabs) {
    if (tab.root.contains(sessionID)) {
      tab.focusedSessionID = sessionID;
      activeTabID = tab.id;
      return;
    }
  }
}

void WorkspaceLayout::setActiveDividerRatio(const PanePath& path, double ratio) {
  if (TabLayout* tab = findActiveTab()) tab->root = tab->root.settingRatio(path, ratio);
}

void WorkspaceLayout::activate(const Uuid& tabID) {
  for (const auto& tab : tabs)
    if (tab.id == tabID) {
      activeTabID = tabID;
      return;
    }
}

void WorkspaceLayout::activate(std::ptrdiff_t index) {
  // Positions count from 1, so three tabs accept 1 to 3. Testing for less than 1 first keeps a
  // negative index from turning into a huge unsigned number.
  if (index < 1 || static_cast<std::size_t>(index) > tabs.size()) return;
  activeTabID = tabs[static_cast<std::size_t>(index - 1)].id;
}

void WorkspaceLayout::shiftTab(std::ptrdiff_t step) {
  auto i = activeIndex();
  if (!i) return;
  activeTabID = tabs[wrap(*i, step, tabs.size())].id;
}

void WorkspaceLayout::shiftFocus(std::ptrdiff_t step) {
  TabLayout* tab = findActiveTab();
  if (!tab) return;
  const auto ids = tab->root.leafIDs();
  const auto at = std::find(ids.begin(), ids.end(), tab->focusedSessionID);
  // A focus that names no leaf has no position to step from, so it stays as it is; past this check
  // ids is not empty, as wrap requires.
  if (at == ids.end()) return;
  tab->focusedSessionID = ids[wrap(static_cast<std::size_t>(at - ids.begin()), step, ids.size())];
}

}  // namespace korvex
