#pragma once
// What of a saved workspace is rebuilt, and the live tabs made from it. The
// plan keeps whole tabs within a pane budget (a tab is never cut down, and a
// later smaller tab may still fit) and brings every saved value into range;
// the rebuild asks the application for one new session per pane, started in
// the pane's saved directory, and answers the layout as a value. The
// application model swaps it in and shuts down what it answers to discard,
// so nothing of the open workspace is touched until the new one is whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/Workspaces/SavedWorkspace.hpp"
#include "App/Workspaces/WorkspaceLayout.hpp"

namespace korvex {

class AppDefaults;

// The application's side of a rebuild: one new session for one pane.
class RestoreSessionFactory {
 public:
  virtual ~RestoreSessionFactory() = default;
  // Makes and wires a session whose shell starts in `directory`; where a new
  // session starts by default when there is none or the folder is gone.
  virtual Uuid makeSession(const std::optional<std::string>& directory) = 0;
};

namespace WorkspaceRestore {

inline constexpr std::int64_t defaultMaxPanes = 50;

// Nothing when no tab fits; a budget below 1 counts as 1.
std::optional<SavedWorkspace> plan(const SavedWorkspace& saved, std::int64_t maxPanes = defaultMaxPanes);
// The ids go to the leaves in leaf order; nothing when there are not exactly
// as many ids as leaves. Ratios pass through `PaneNode::clampRatio`.
std::optional<PaneNode> liveTree(const SavedPaneNode& saved, const std::vector<Uuid>& ids);

struct Rebuilt {
  // None when no tab came out usable: the open workspace stays.
  std::optional<WorkspaceLayout> layout;
  // The new sessions the layout names, tab after tab, in leaf order.
  std::vector<Uuid> keptSessions;
  // New sessions made for tabs that were then dropped; the caller shuts them down.
  std::vector<Uuid> discardedSessions;
};

// Builds the tabs of a planned workspace (`plan`'s answer). A tab whose
// focused index names no pane is dropped; without a usable tab, or with an
// active index that names no kept tab, nothing is kept.
Rebuilt rebuild(const SavedWorkspace& planned, RestoreSessionFactory& sessions,
                const std::function<Uuid()>& newTabID = &Uuid::random);

// At launch: the planned last session, or nothing when restoring is turned
// off ("korvex.restoreLastSession" false), the file is refused or no tab
// fits. Nothing means one fresh session without a saved directory.
std::optional<SavedWorkspace> launchPlan(const AppDefaults& defaults, const std::filesystem::path& lastSessionFile);

}  // namespace WorkspaceRestore

}  // namespace korvex
