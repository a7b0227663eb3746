#pragma once
// What a risky command would do, found without running it: the command's own
// dry-run form (rsync, make, git, npm), or for rm, rmdir, mv and chmod the
// absolute paths it would touch, found by resolving its targets, expanding
// globs and walking directories through a read-only file-system view.
// Symbolic links are listed but never entered, so the walk cannot loop, and
// the listing stops at a limit, so a deep tree costs at most that many paths
// plus the listings already begun. Static and stateless: callable from any
// thread. A line whose words the shell would expand in ways a preview cannot
// follow (parameters, braces, another user's home, control characters) gets
// no preview rather than a wrong one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Gate/PreviewFileSystem.hpp"

namespace korvex {

struct DryRunPreview {
  enum class PreviewKind { dryRun, blastRadius };

  struct BlastRadius {
    std::string verb;  // "rm", "rmdir", "mv" or "chmod"
    bool recursive = false;
    std::vector<std::string> paths;  // discovery order, each once, at most the limit
    std::vector<std::string> missingTargets;
    // Targets whose scope is not listed: globs that cannot be expanded,
    // "link/" targets, directories behind a symbolically linked ancestor.
    std::vector<std::string> unexpandedGlobs;
    std::optional<std::string> destination;  // mv with two or more targets
    bool truncated = false;
    friend bool operator==(const BlastRadius&, const BlastRadius&) = default;
  };

  static std::optional<std::string> dryRunVariant(std::string_view line);
  static std::optional<PreviewKind> previewKind(std::string_view line);
  static std::optional<BlastRadius> blastRadius(std::string_view line, const std::optional<std::string>& cwd,
                                                const PreviewFileSystem& fileSystem, std::size_t limit);

  // --- Paths and globs: lexical, except where the view is consulted. ---
  // "~", "$HOME" and "${HOME}" (and the shells' other forms of the home
  // folder) become the home folder; anything else is returned unchanged.
  static std::string expandHome(std::string_view path);
  // "/" plus the pieces left after dropping "." and applying ".."; links are
  // not resolved.
  static std::string canonicalizeAbsolute(std::string_view path);
  static std::string resolve(std::string_view path, const std::optional<std::string>& cwd);
  // `name` (one entry, no slash) inside the absolute folder `dir`.
  static std::string childPath(std::string_view dir, std::string_view name);
  static bool hasGlobMeta(std::string_view text);
  // How far up the symbolic-link test looks: "/" for an absolute or
  // home-based target, the working folder for a relative one.
  static std::string targetBase(std::string_view target, const std::optional<std::string>& cwd);
  // A proper ancestor of `path` below `base` is a symbolic link.
  static bool hasSymlinkAncestor(std::string_view path, std::string_view base, const PreviewFileSystem& fileSystem);
  // Sorted matches in one folder; none when the pattern's folder part holds
  // a glob or lies behind a symbolic link.
  static std::optional<std::vector<std::string>> expandGlob(std::string_view pattern,
                                                            const std::optional<std::string>& cwd,
                                                            const PreviewFileSystem& fileSystem);
  // Anchored, case-sensitive, by user-perceived character: "*", "?" and
  // bracket classes ("[!…]", "[^…]", ranges); an unclosed "[" is literal.
  static bool globMatches(std::string_view name, std::string_view pattern);
};

}  // namespace korvex
