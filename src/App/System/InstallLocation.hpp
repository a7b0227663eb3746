#pragma once
// Where the running copy lies, and moving it under ~/.local when that place
// loses it its updates: a temporary folder (emptied at restart), the
// Downloads folder or a removable disk. The move copies the binary and its
// resources beside their places under the prefix, checks the copies against
// their sources, and only then renames them in; nothing is removed before.
// A desktop entry for the new place is written last.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "App/System/SoftwareUpdate.hpp"

namespace korvex {

enum class InstallLocation { normal, removableMedia, temporary, downloads };

namespace InstallLocationCheck {

struct Places {
  std::filesystem::path home;
  std::filesystem::path downloads;                 // XDG_DOWNLOAD_DIR, else ~/Downloads
  std::vector<std::filesystem::path> temporaries;  // /tmp, /var/tmp, $TMPDIR
};
Places livePlaces();

// Temporary folders first, then removable mounts (/media, /run/media, /mnt),
// then Downloads; everything else is normal. Case-sensitive, whole path
// components.
InstallLocation classify(const std::filesystem::path& executable, const Places& places);

}  // namespace InstallLocationCheck

namespace InstallLocationGuard {

inline constexpr const char* title = "Move Korvex to ~/.local";
inline constexpr const char* moveButton = "Move to ~/.local";
inline constexpr const char* notNowButton = "Not Now";
inline constexpr const char* fallbackTitle = "Couldn\u2019t Move Korvex Automatically";
// The offer's informative text for a bad location; empty for normal.
std::string informativeText(InstallLocation location);
std::string fallbackText(const std::optional<std::string>& error);

struct Moved {
  std::filesystem::path executable;
  std::filesystem::path desktopEntry;
};
// Copies `executable` and `resources` to `prefix`/bin/korvex and
// `prefix`/share/korvex (verified, then renamed in) and writes
// `prefix`/share/applications/com.holbrin.korvex.desktop.
std::variant<Moved, SoftwareUpdate::Failure> moveUnderPrefix(const std::filesystem::path& executable,
                                                             const std::filesystem::path& resources,
                                                             const std::filesystem::path& prefix);

}  // namespace InstallLocationGuard
}  // namespace korvex
