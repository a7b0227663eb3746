#pragma once
// The live tabs and pane trees in their saved form, each pane with the
// directory its shell last reported. Ratios are kept as they are; restore
// clamps them.

#include <functional>
#include <optional>
#include <string>

#include "App/Workspaces/SavedWorkspace.hpp"
#include "App/Workspaces/WorkspaceLayout.hpp"

namespace korvex::WorkspaceCapture {

// `directoryFor` answers a session's current directory, or nothing when the
// shell reported none or no session has that id.
using DirectoryProvider = std::function<std::optional<std::string>(const Uuid& sessionID)>;

SavedWorkspace capture(const WorkspaceLayout& layout, const DirectoryProvider& directoryFor);

}  // namespace korvex::WorkspaceCapture
