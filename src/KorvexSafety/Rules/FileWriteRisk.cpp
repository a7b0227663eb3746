/*
 * Rates a file write from the text of its target path and refuses some targets outright.
 * canonicalPath makes the path absolute, foldedSegments cuts it into case-folded pieces, and
 * location compares those pieces with the protected places before it looks at the run root, so a
 * protected place inside the project stays protected. assess turns the location into a tier and a
 * finding that shows the path as given. targetRejection is a separate check that assess doesn't
 * call, so a caller needs both.
 */
#include "KorvexSafety/Rules/FileWriteRisk.hpp"

#include "KorvexSafety/Rules/ProtectedTargets.hpp"

#include "Platform/Text.hpp"

namespace korvex {

namespace {

// Compares whole segments, so "/usrlocal" is not under "/usr". Equal lists count as a match, and
// an empty `b` matches everything, which callers must rule out where it matters.
bool startsWith(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() < b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Both sides of each comparison have to go through this, or a root spelled "/Library" would never
// match. "/ETC/hosts" is therefore judged as "/etc/hosts" even where the file system tells the two
// apart.
std::string fold(std::string_view segment) {
  // Lower, upper, lower again: letters whose case mapping changes length
  // (ß, the ligatures) end up in one form.
  return text::lowercase(text::uppercase(text::lowercase(text::nfkc(segment))));
}

// Covers the C0 and C1 ranges with DEL, plus the Unicode line and paragraph separators, since a
// path holding these doesn't display as it is written. Tab is the one control character let
// through.
bool isControlOrInvisible(char32_t c) {
  if (c == U'\t') return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || text::isFormat(c);
}

}  // namespace

// "/" needs no entry, because location treats a path without segments as protected.
const std::vector<std::string>& FileWriteRisk::protectedRoots() {
  // The other platform's system roots stay: a path under them is never a
  // project file here either. The Linux roots follow.
  static const std::vector<std::string> roots = {"/System",  "/usr",          "/bin",     "/sbin",  "/etc",   "/var",
                                                 "/Library", "/Applications", "/private", "/opt",   "/boot",  "/root",
                                                 "/cores",   "/Network",      "/lib",     "/lib32", "/lib64", "/libx32",
                                                 "/proc",    "/sys",          "/dev",     "/run",   "/srv"};
  return roots;
}

// One list with the command gate's: a start-up or trust file is protected
// whichever way it is written.
const std::vector<std::string>& FileWriteRisk::sensitiveHomeSubpaths() {
  return ProtectedTargets::sensitiveHomeSubpaths();
}

// With run root "/w/app", "src/../../etc" becomes "/w/app/src/../../etc"; the two ".." drop "src"
// and "app", which leaves "/w/etc". "~bob" is not expanded and counts as a relative name.
std::string FileWriteRisk::canonicalPath(std::string_view path, std::string_view runRoot, std::string_view home) {
  std::string start;
  if (path == "~") {
    start = home;
  } else if (path.starts_with("~/")) {
    start = std::string(home) + std::string(path.substr(1));
  } else {
    start = path;
  }
  // This comes after the "~" step, so an expanded home that is already absolute is not put under
  // the run root.
  if (!start.starts_with('/')) start = std::string(runRoot) + "/" + start;

  std::vector<std::string_view> kept;
  for (std::string_view piece : text::split(start, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A ".." at the top has nothing to remove and is ignored, as in "/../etc", which gives
      // "/etc".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(piece);
  }
  std::string out;
  for (std::string_view piece : kept) {
    out += '/';
    out += piece;
  }
  return out.empty() ? "/" : out;
}

// Does not resolve "." or "..", so a target must pass through canonicalPath first. "/" gives an
// empty list.
std::vector<std::string> FileWriteRisk::foldedSegments(std::string_view path) {
  std::vector<std::string> out;
  for (std::string_view piece : text::split(path, '/')) {
    if (!piece.empty()) out.push_back(fold(piece));
  }
  return out;
}

bool FileWriteRisk::isGitMetadataPath(const std::vector<std::string>& segments) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i] == ".git") return true;
    // A bare repository such as "x.git" has its hooks and config directly inside. Other files in
    // it are not matched, unlike those below a plain ".git".
    if (segments[i].ends_with(".git") && i + 1 < segments.size() &&
        (segments[i + 1] == "hooks" || segments[i + 1] == "config")) {
      return true;
    }
  }
  return false;
}

FileWriteRisk::Location FileWriteRisk::location(std::string_view path, std::string_view runRoot,
                                                std::string_view home) {
  const auto s = foldedSegments(canonicalPath(path, runRoot, home));
  if (s.empty()) return Location::protectedSystem;
  for (const auto& root : protectedRoots()) {
    if (startsWith(s, foldedSegments(root))) return Location::protectedSystem;
  }
  const auto homeSegments = foldedSegments(home);
  if (s == homeSegments) return Location::protectedSystem;
  for (const auto& sub : sensitiveHomeSubpaths()) {
    if (startsWith(s, foldedSegments(std::string(home) + "/" + sub))) return Location::protectedSystem;
  }
  {
    // The list's patterns (the user's site-packages) and Python's start-up
    // hooks anywhere.
    const std::vector<std::string_view> all(s.begin(), s.end());
    // The segments are already folded, so list entries with capitals, such as
    // "Library/LaunchAgents", are caught by the loop above, which folds both sides.
    if (ProtectedTargets::isInterpreterStartupHook(all)) return Location::protectedSystem;
    if (startsWith(s, homeSegments) &&
        ProtectedTargets::isSensitiveBelowHome(
            {all.begin() + static_cast<std::ptrdiff_t>(homeSegments.size()), all.end()})) {
      return Location::protectedSystem;
    }
  }
  if (isGitMetadataPath(s)) return Location::protectedSystem;
  const auto r = foldedSegments(canonicalPath(runRoot, "/", home));
  // With "/" as the run root `r` is empty and would match every path; the test makes such targets
  // count as outside instead.
  if (!r.empty() && startsWith(s, r)) return Location::insideRoot;
  return Location::outsideRoot;
}

RiskAssessment FileWriteRisk::assess(std::string_view path, bool isOverwrite, std::string_view runRoot,
                                     std::string_view home) {
  using Tier = RiskAssessment::Tier;
  const std::string shown = std::string(path) + ".";
  switch (location(path, runRoot, home)) {
    case Location::protectedSystem:
      // location doesn't say which rule matched, so the path is tested again just to choose the
      // wording; both findings carry the same tier.
      if (isGitMetadataPath(foldedSegments(canonicalPath(path, runRoot, home)))) {
        return {Tier::irreversible,
                {"Writes inside .git — hooks and config there run as code on your next git command: " + shown},
                false,
                std::nullopt};
      }
      return {Tier::irreversible, {"Writes to a protected system location: " + shown}, false, std::nullopt};
    case Location::outsideRoot:
      return {Tier::destructive, {"Writes outside the project directory: " + shown}, false, std::nullopt};
    case Location::insideRoot:
      if (isOverwrite) return {Tier::destructive, {"Overwrites an existing file: " + shown}, false, std::nullopt};
      return {Tier::caution, {"Creates a new file: " + shown}, true, std::nullopt};
  }
  return {Tier::irreversible, {"Writes to a protected system location: " + shown}, false, std::nullopt};
}

std::optional<std::string> FileWriteRisk::targetRejection(std::string_view path, std::string_view runRoot,
                                                          std::string_view home) {
  if (text::trim(path, text::TrimSet::whitespace).empty()) return "Empty file path.";
  if (path.find('\0') != std::string_view::npos) return "Path contains a NUL byte.";
  bool invisible = false;
  text::forEachScalar(path, [&](char32_t c, std::size_t, std::size_t) {
    if (isControlOrInvisible(c)) invisible = true;
  });
  if (invisible) return "Path contains a control or invisible formatting character.";
  // "." and "src/.." both resolve to the run root and are refused here. Only equality counts:
  // paths below the root pass.
  if (foldedSegments(canonicalPath(path, runRoot, home)) == foldedSegments(canonicalPath(runRoot, "/", home))) {
    return "Refuses to write over the project root itself.";
  }
  return std::nullopt;
}

}  // namespace korvex
