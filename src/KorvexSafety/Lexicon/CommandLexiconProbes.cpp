// The lexicon's path probes. They read attributes and links directly: the
// preview view answers only yes-or-no questions and cannot tell a regular
// file from a device or resolve a path.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "KorvexSafety/Lexicon/CommandLexicon.hpp"
#include "Platform/Text.hpp"

namespace korvex::CommandLexicon {

namespace {

// An absolute path ignores the base. Trailing slashes of the base are cut down to at most one, so
// "/tmp//" and "a" give "/tmp/a", and "/" gives "/a" instead of "//a". An empty base acts like the
// root.
std::string joinPath(std::string_view base, std::string_view path) {
  if (text::startsWith(path, "/")) return std::string(path);
  std::string_view b = base;
  while (b.size() > 1 && b.back() == '/') b.remove_suffix(1);
  if (b == "/") return "/" + std::string(path);
  return std::string(b) + "/" + std::string(path);
}

// Empty pieces are dropped, so doubled and trailing slashes vanish; "." and ".." stay for the
// caller to deal with.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  for (const auto piece : text::split(path, '/'))
    if (!piece.empty()) out.emplace_back(piece);
  return out;
}

// The parent of "/a" and of "/" is "/", so ".." cannot climb above the root.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// stat follows links, so a link whose target is gone counts as missing here.
bool existsFollowing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

PathKind kindWithoutFollowing(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return PathKind::missing;
  if (S_ISREG(st.st_mode)) return PathKind::regularFile;
  if (S_ISDIR(st.st_mode)) return PathKind::directory;
  return PathKind::nonRegular;
}

// The links of the leading part that exists are resolved; the rest is
// standardised as text ("." dropped, ".." taken back one component).
std::string resolvingSymlinksInPath(const std::string& absolute) {
  std::string out = "/";
  bool resolving = true;
  for (const auto& c : components(absolute)) {
    if (c == ".") continue;
    if (c == "..") {
      // `out` is already resolved at this point, so ".." after an existing link leaves the link's
      // target: with /a/l pointing to /b/c, "/a/l/.." gives "/b", as the kernel would.
      out = parentOf(out);
      continue;
    }
    std::string candidate = joinPath(out, c);
    if (resolving) {
      if (auto real = realpathOfExisting(candidate)) {
        out = std::move(*real);
        continue;
      }
      resolving = false;
    }
    out = std::move(candidate);
  }
  return out;
}

}  // namespace

std::optional<std::string> realpathOfExisting(std::string_view path) {
  const std::string p(path);
  // With a null buffer realpath allocates the result, which must be freed here. It fails if any
  // component is missing.
  char* resolved = ::realpath(p.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string canonicalize(std::string_view path, std::string_view base) {
  std::string joined = joinPath(base, path);
  if (auto real = realpathOfExisting(joined)) return *real;
  // Only a relative base leads here. The resolver below builds from "/", so it would turn a
  // relative path into an absolute one.
  if (!text::startsWith(joined, "/")) return joined;
  return resolvingSymlinksInPath(joined);
}

ProbedPath probe(std::string_view path, std::string_view base) {
  std::string canonical = canonicalize(path, base);
  // Links that resolve are already gone from the canonical path, so a link to a file reports the
  // file's kind. A dangling link stays in the path and reports nonRegular.
  const PathKind kind = kindWithoutFollowing(canonical);
  return {std::move(canonical), kind};
}

const StringSet& safeCreateOptions(std::string_view verb) {
  static const StringSet mkdirOptions = {"-p", "--parents", "-v", "--verbose"};
  static const StringSet touchOptions = {"-a", "-c", "--no-create", "-m", "-v", "--verbose"};
  return verb == "mkdir" ? mkdirOptions : touchOptions;
}

// Splits the path where existence ends. With only /srv present, base "/srv" and path "new/a" give
// the anchor "/srv" and toCreate {"new", "a"}; a path that exists in full leaves toCreate empty.
CreateResolution resolveCreateTarget(std::string_view path, std::string_view base) {
  CreateResolution r;
  r.fullLiteralPath = joinPath(base, path);
  const auto parts = components(r.fullLiteralPath);
  std::string prefix = "/";
  std::size_t passed = 0;
  for (const auto& c : parts) {
    std::string candidate = joinPath(prefix, c);
    if (!existsFollowing(candidate)) break;
    prefix = std::move(candidate);
    ++passed;
  }
  // The prefix existed a moment ago but may be gone by now; then its unresolved text serves as the
  // anchor.
  r.canonicalAnchor = realpathOfExisting(prefix).value_or(prefix);
  struct stat st {};
  r.anchorIsDir = ::stat(r.canonicalAnchor.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // One byte is enough: readlink cuts the target short without failing, and only whether the path
  // is a link matters. This also catches dangling links.
  char target[1];
  r.leafIsExistingSymlink = ::readlink(r.fullLiteralPath.c_str(), target, sizeof target) >= 0;
  r.toCreate.assign(parts.begin() + static_cast<std::ptrdiff_t>(passed), parts.end());
  r.leafKind = probe(path, base).kind;
  return r;
}

bool isPlainCreatableComponent(std::string_view component) {
  return !component.empty() && component != "." && component != ".." && component.find('/') == std::string_view::npos;
}

// Tests each intermediate path too, since creating "new/a" may make "new" as well. The literal
// path is tested last because resolving a link can remove a telling name from the canonical one.
bool anyCreatedComponentSensitive(const CreateResolution& resolution) {
  std::string p = resolution.canonicalAnchor;
  for (const auto& c : resolution.toCreate) {
    p = joinPath(p, c);
    if (isSensitivePath(p)) return true;
  }
  return isSensitivePath(resolution.fullLiteralPath);
}

}  // namespace korvex::CommandLexicon
