#pragma once
// "lastSession.json": the layout the next launch restores. Written whole and
// atomically (0600) after every change of tabs, panes or focus; read once at
// launch. A file that is refused (too large, nested too deeply, undecodable,
// of a newer schema) gives no restore, and is set aside first so that the
// next save cannot write over what a newer release left there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "App/Workspaces/SavedWorkspace.hpp"
#include "Platform/FileSystem.hpp"

namespace korvex::WorkspacePersistence {

inline constexpr std::int64_t schemaVersion = saved_workspace_json::schemaVersion;
inline constexpr std::size_t maxFileBytes = saved_workspace_json::maxFileBytes;

// Nothing, or why the file was not written (the previous one stays whole).
std::optional<fs::IoError> saveLastSession(const SavedWorkspace& workspace, const std::filesystem::path& file);
// Nothing for a missing or refused file.
std::optional<SavedWorkspace> loadLastSession(const std::filesystem::path& file);

}  // namespace korvex::WorkspacePersistence
