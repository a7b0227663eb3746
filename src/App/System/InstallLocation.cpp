/*
 * Judges from its path whether the running program sits somewhere unsuitable, words the offer to
 * move it, and performs the move. The places to compare with are gathered from the environment
 * separately from the classification, which therefore depends only on its arguments. The move
 * first installs the binary and resources, then derives the desktop entry from the copy just
 * installed, so the order of those steps matters. Failures come back as values carrying a sentence
 * for the user.
 */
#include "App/System/InstallLocation.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/FileSystem.hpp"
#include "Platform/Paths.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;

// Compares text after removing "." and ".." parts; links are not resolved. The added slash keeps
// the match to whole components: "/tmp/korvex" is under "/tmp", but "/tmpfiles/korvex" is not. A
// folder that is empty or relative matches nothing.
bool isUnder(const stdfs::path& path, const stdfs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return false;
  std::string f = folder.lexically_normal().string();
  if (f.back() != '/') f += '/';
  return path.lexically_normal().string().starts_with(f);
}

// Quotes a path for a desktop entry's Exec key.
std::string execQuoted(const std::string& path) {
  std::string out = "\"";
  for (const char c : path) {
    // Inside double quotes these four characters keep a special meaning and need a backslash.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A percent sign starts a field code in Exec, so a literal one is doubled: /opt/50%/korvex
    // becomes "/opt/50%%/korvex".
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

namespace InstallLocationCheck {

Places livePlaces() {
  Places places;
  places.home = paths::homeDirectory();
  const char* downloads = std::getenv("XDG_DOWNLOAD_DIR");
  // Only an absolute value counts. A literal "$HOME/Downloads", which nothing has expanded, falls
  // back to the folder under home.
  places.downloads = downloads && *downloads == '/' ? stdfs::path(downloads) : places.home / "Downloads";
  places.temporaries = {"/tmp", "/var/tmp"};
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') places.temporaries.emplace_back(tmp);
  return places;
}

// The first match wins, so a TMPDIR set inside the Downloads folder is reported as temporary.
InstallLocation classify(const stdfs::path& executable, const Places& places) {
  for (const auto& folder : places.temporaries)
    if (isUnder(executable, folder)) return InstallLocation::temporary;
  for (const char* mount : {"/media", "/run/media", "/mnt"})
    if (isUnder(executable, mount)) return InstallLocation::removableMedia;
  if (isUnder(executable, places.downloads)) return InstallLocation::downloads;
  return InstallLocation::normal;
}

}  // namespace InstallLocationCheck

namespace InstallLocationGuard {

// The empty result for a normal location returns before the shared closing sentence is added, so
// callers can test it for emptiness.
std::string informativeText(InstallLocation location) {
  std::string first;
  switch (location) {
    case InstallLocation::normal: return {};
    case InstallLocation::removableMedia:
      first = "Korvex is running from a removable disk, so automatic updates won\u2019t work.";
      break;
    case InstallLocation::temporary:
      first = "Korvex is running from a temporary folder, which is emptied when the computer restarts, so automatic "
              "updates won\u2019t work.";
      break;
    case InstallLocation::downloads:
      first = "Korvex is running from your Downloads folder, so automatic updates won\u2019t work.";
      break;
  }
  return first + " Move it to ~/.local to keep getting updates.";
}

std::string fallbackText(const std::optional<std::string>& error) {
  std::string text = "Please quit Korvex and copy it into ~/.local yourself (its binary into ~/.local/bin, its "
                     "resources into ~/.local/share/korvex).";
  if (error) text += "\n\n(" + *error + ")";
  return text;
}

// A failure after replaceInstalled has succeeded leaves the new copy in place; the later messages
// therefore begin with "Korvex was copied".
std::variant<Moved, SoftwareUpdate::Failure> moveUnderPrefix(const stdfs::path& executable,
                                                             const stdfs::path& resources, const stdfs::path& prefix) {
  std::error_code error;
  // The resources may be a link (a build tree's): the files themselves are copied.
  const stdfs::path realResources = stdfs::canonical(resources, error);
  if (error) return SoftwareUpdate::Failure{"Korvex\u2019s resources were not found: " + error.message()};
  if (auto failure = SoftwareUpdate::replaceInstalled(executable, realResources, prefix)) return *failure;

  Moved moved{prefix / "bin" / "korvex", prefix / "share" / "applications" / "com.holbrin.korvex.desktop"};
  // Read from the installed resources, not the source, so this must follow the copy. The cap is 64
  // KiB.
  const fs::ReadResult entry = fs::readCapped(prefix / "share" / "korvex" / "desktop" / "com.holbrin.korvex.desktop",
                                              std::size_t{64} * 1024);
  if (!entry.ok()) return SoftwareUpdate::Failure{"Korvex was copied, but its desktop entry was not found."};
  std::string text;
  std::string_view rest = entry.data;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // "Exec=korvex" is 11 characters long, so substr(11) keeps whatever follows the program name:
    // "Exec=korvex %U" becomes the quoted absolute path followed by " %U". The absolute path lets
    // the entry work when the prefix's bin folder is not on the launcher's PATH. A "TryExec=" line
    // does not match and is copied as it is.
    if (line.starts_with("Exec=korvex")) line = "Exec=" + execQuoted(moved.executable.string()) + line.substr(11);
    text += line + "\n";
  }
  fs::ensureDirectory(moved.desktopEntry.parent_path(), 0700, false);
  // The result of creating the folder is not checked above; if the folder is missing, this write
  // fails and reports it.
  if (const auto written = fs::writeAtomically(moved.desktopEntry, text, 0644))
    return SoftwareUpdate::Failure{"Korvex was copied, but its desktop entry could not be written."};
  return moved;
}

}  // namespace InstallLocationGuard
}  // namespace korvex
