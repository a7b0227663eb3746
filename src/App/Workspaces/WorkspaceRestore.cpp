/*
 * Turns a saved workspace into live tabs in two steps. The plan picks the tabs that fit the pane
 * budget and brings their values into range without making a session; the rebuild then asks the
 * factory for one session per leaf and sorts each new id into kept or discarded. Leaf order links
 * the steps: directories, session ids and the focused index all count leaves the same way.
 */
#include "App/Workspaces/WorkspaceRestore.hpp"

#include <algorithm>
#include <cmath>

#include "App/Workspaces/WorkspacePersistence.hpp"
#include "Configuration/AppDefaults.hpp"

namespace korvex::WorkspaceRestore {

namespace {

SavedPaneNode clamp(const SavedPaneNode& node) {
  if (node.asLeaf()) return node;
  const auto& s = *node.asSplit();
  // std::clamp would hand a NaN back unchanged, since comparisons with it are false, so a ratio
  // that is not finite becomes an even split.
  const double ratio = std::isfinite(s.ratio) ? std::clamp(s.ratio, PaneNode::minRatio, PaneNode::maxRatio) : 0.5;
  SavedPaneNode first = clamp(*s.first);
  return SavedPaneNode::split(s.axis, ratio, std::move(first), clamp(*s.second));
}

std::int64_t clampIndex(std::int64_t index, std::size_t count) {
  // Needs a count of at least 1: with 0 the upper bound would be -1, below the lower one, which
  // std::clamp does not allow. The plan returns before this when it kept no tab.
  return std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1);
}

PaneNode build(const SavedPaneNode& node, const std::vector<Uuid>& ids, std::size_t& next) {
  if (node.asLeaf()) return PaneNode::leaf(ids[next++]);
  const auto& s = *node.asSplit();
  // Built in its own statement because C++ does not fix the order in which arguments are
  // evaluated, and the first subtree must take its ids from the shared counter before the second.
  PaneNode first = build(*s.first, ids, next);
  return PaneNode::split(s.axis, PaneNode::clampRatio(s.ratio), std::move(first), build(*s.second, ids, next));
}

}  // namespace

std::optional<SavedWorkspace> plan(const SavedWorkspace& saved, std::int64_t maxPanes) {
  std::int64_t budget = std::max<std::int64_t>(maxPanes, 1);
  SavedWorkspace kept;
  std::optional<std::int64_t> keptActive;
  for (std::size_t i = 0; i < saved.tabs.size(); ++i) {
    const SavedTab& tab = saved.tabs[i];
    const auto panes = static_cast<std::int64_t>(tab.root.leafCount());
    // With a budget of 50 and tabs of 30, 25 and 10 panes, the first leaves 20, the second is
    // skipped and the third still fits.
    if (budget <= 0 || panes < 1 || panes > budget) continue;
    budget -= panes;
    // The size before the append is the place this tab is about to take: if tab 1 of three was
    // skipped, an active index of 2 becomes 1.
    if (static_cast<std::int64_t>(i) == saved.activeTabIndex) keptActive = static_cast<std::int64_t>(kept.tabs.size());
    kept.tabs.push_back({clamp(tab.root), std::clamp<std::int64_t>(tab.focusedLeafIndex, 0, panes - 1)});
  }
  if (kept.tabs.empty()) return std::nullopt;
  // When the active tab itself was skipped, its old index is pulled into the kept range: 4 with
  // two kept tabs gives 1.
  kept.activeTabIndex = keptActive ? *keptActive : clampIndex(saved.activeTabIndex, kept.tabs.size());
  return kept;
}

std::optional<PaneNode> liveTree(const SavedPaneNode& saved, const std::vector<Uuid>& ids) {
  if (ids.size() != saved.leafCount()) return std::nullopt;
  std::size_t next = 0;
  return build(saved, ids, next);
}

Rebuilt rebuild(const SavedWorkspace& planned, RestoreSessionFactory& sessions, const std::function<Uuid()>& newTabID) {
  Rebuilt out;
  std::vector<TabLayout> tabs;
  for (const SavedTab& tab : planned.tabs) {
    std::vector<Uuid> ids;
    for (const auto& directory : tab.root.leafDirectories()) ids.push_back(sessions.makeSession(directory));
    auto root = liveTree(tab.root, ids);
    if (!root || tab.focusedLeafIndex < 0 || static_cast<std::size_t>(tab.focusedLeafIndex) >= ids.size()) {
      // The sessions exist by now, so dropping the tab must still report them or nobody would shut
      // them down.
      out.discardedSessions.insert(out.discardedSessions.end(), ids.begin(), ids.end());
      continue;
    }
    tabs.emplace_back(newTabID(), std::move(*root), ids[static_cast<std::size_t>(tab.focusedLeafIndex)]);
    out.keptSessions.insert(out.keptSessions.end(), ids.begin(), ids.end());
  }
  if (tabs.empty() || planned.activeTabIndex < 0 || static_cast<std::size_t>(planned.activeTabIndex) >= tabs.size()) {
    // Without a layout no session is in use, so those of the good tabs move over too, and each
    // session made stands in exactly one list.
    out.discardedSessions.insert(out.discardedSessions.end(), out.keptSessions.begin(), out.keptSessions.end());
    out.keptSessions.clear();
    return out;
  }
  // Copied out first, because the next line moves the tabs away.
  const Uuid active = tabs[static_cast<std::size_t>(planned.activeTabIndex)].id;
  out.layout = WorkspaceLayout(std::move(tabs), active);
  return out;
}

std::optional<SavedWorkspace> launchPlan(const AppDefaults& defaults, const std::filesystem::path& lastSessionFile) {
  if (!defaults.boolean(DefaultsKeys::restoreLastSession, true)) return std::nullopt;
  auto saved = WorkspacePersistence::loadLastSession(lastSessionFile);
  if (!saved) return std::nullopt;
  return plan(*saved, defaultMaxPanes);
}

}  // namespace korvex::WorkspaceRestore
