/*
 * Builds the saved workspace tab by tab: convert rebuilds each pane tree with directories in place
 * of session ids, and the focused session and the active tab, held as ids in the layout, become
 * positions.
 */
#include "App/Workspaces/WorkspaceCapture.hpp"

#include <algorithm>

namespace korvex::WorkspaceCapture {

namespace {

SavedPaneNode convert(const PaneNode& node, const DirectoryProvider& directoryFor) {
  if (const auto* l = node.asLeaf()) return SavedPaneNode::leaf(directoryFor(l->sessionID));
  const auto& s = *node.asSplit();
  // Converted in its own statement so that directoryFor is asked about the first child's panes
  // before the second's.
  SavedPaneNode first = convert(*s.first, directoryFor);
  return SavedPaneNode::split(s.axis, s.ratio, std::move(first), convert(*s.second, directoryFor));
}

// An id that is not found gives 0, the same as the first element: among A, B, C, looking for B
// gives 1 and for an unknown id 0.
template <typename Range, typename Pred>
std::int64_t positionOr0(const Range& range, Pred pred) {
  auto it = std::find_if(range.begin(), range.end(), pred);
  return it == range.end() ? 0 : static_cast<std::int64_t>(it - range.begin());
}

}  // namespace

SavedWorkspace capture(const WorkspaceLayout& layout, const DirectoryProvider& directoryFor) {
  SavedWorkspace saved;
  for (const auto& tab : layout.tabs) {
    const auto ids = tab.root.leafIDs();
    saved.tabs.push_back({convert(tab.root, directoryFor),
                          positionOr0(ids, [&](const Uuid& id) { return id == tab.focusedSessionID; })});
  }
  if (layout.activeTabID)
    saved.activeTabIndex = positionOr0(layout.tabs, [&](const TabLayout& t) { return t.id == *layout.activeTabID; });
  return saved;
}

}  // namespace korvex::WorkspaceCapture
