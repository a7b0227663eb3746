#pragma once
// Where Korvex keeps things on a Linux desktop, from the XDG base-directory
// variables with their defaults. Nothing here creates a folder except
// `privateRuntimeFolder`, which must hand back a folder that is safe to use.

#include <filesystem>
#include <optional>
#include <string>

namespace korvex::paths {

namespace stdfs = std::filesystem;

// HOME when set and absolute, else the password database's entry.
stdfs::path homeDirectory();
// The user's login shell from the password database, when it names a file.
std::optional<std::string> loginShellFromPasswordDatabase();

stdfs::path dataHome();                   // $XDG_DATA_HOME or ~/.local/share
stdfs::path configHome();                 // $XDG_CONFIG_HOME or ~/.config
stdfs::path stateHome();                  // $XDG_STATE_HOME or ~/.local/state
std::optional<stdfs::path> runtimeDir();  // $XDG_RUNTIME_DIR when set and absolute

constexpr const char* kAppFolderName = "Korvex";
constexpr const char* kLegacyAppFolderName = "Delvari";

stdfs::path korvexDataFolder();    // ~/.local/share/Korvex
stdfs::path legacyDataFolder();    // ~/.local/share/Delvari
stdfs::path korvexConfigFolder();  // ~/.config/Korvex
stdfs::path korvexStateFolder();   // ~/.local/state/Korvex
stdfs::path crashReportsFolder();  // ~/.local/state/Korvex/crash-reports

// The per-user temporary folder: $XDG_RUNTIME_DIR when it is a real folder
// owned by us with mode 0700, else a 0700 folder "korvex-<uid>" of our own in
// the system temporary folder, created or checked (owner, mode, not a link).
// Nothing when neither can be had safely.
std::optional<stdfs::path> privateRuntimeFolder();

// True when `path` is a directory (not a link) owned by the current user whose
// mode grants nothing to group or others.
bool isPrivateFolder(const stdfs::path& path);

}  // namespace korvex::paths
