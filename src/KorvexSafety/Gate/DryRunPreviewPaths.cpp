// The path arithmetic and glob expansion of the preview: lexical, except
// where the file-system view is consulted. Everything here is linear in its
// input or bounded by the longest file name, whatever a pattern holds.
#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Gate/DryRunPreview.hpp"
#include "KorvexSafety/Parser/Glob.hpp"
#include "Platform/Text.hpp"

namespace korvex {

std::string DryRunPreview::expandHome(std::string_view path) { return SecurityValidator::expandHome(path); }

std::string DryRunPreview::canonicalizeAbsolute(std::string_view path) {
  return SecurityValidator::canonicalizeAbsolute(path);
}

std::string DryRunPreview::resolve(std::string_view path, const std::optional<std::string>& cwd) {
  std::string expanded = expandHome(path);
  if (!text::startsWith(expanded, "/")) expanded = cwd.value_or("/") + "/" + expanded;
  return canonicalizeAbsolute(expanded);
}

std::string DryRunPreview::childPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out != "/") out += '/';
  out += name;
  return out;
}

bool DryRunPreview::hasGlobMeta(std::string_view s) { return SecurityValidator::hasGlob(s); }

std::string DryRunPreview::targetBase(std::string_view target, const std::optional<std::string>& cwd) {
  const auto trimmed = text::trimWhitespace(target);
  if (text::startsWith(trimmed, "/") || text::startsWith(trimmed, "~") || text::startsWith(trimmed, "$")) return "/";
  return canonicalizeAbsolute(cwd.value_or("/"));
}

bool DryRunPreview::hasSymlinkAncestor(std::string_view path, std::string_view base, const PreviewFileSystem& fs) {
  const auto nonEmptyPieces = [](std::string_view s) {
    std::vector<std::string_view> out;
    for (auto p : text::split(s, '/'))
      if (!p.empty()) out.push_back(p);
    return out;
  };
  const auto pieces = nonEmptyPieces(path);
  const auto basePieces = nonEmptyPieces(base);
  const bool below = basePieces.size() <= pieces.size() &&
                     std::equal(basePieces.begin(), basePieces.end(), pieces.begin());
  const std::size_t skip = below ? basePieces.size() : 0;
  // One growing prefix, so a path of many pieces costs one pass.
  std::string ancestor;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    ancestor += '/';
    ancestor += pieces[i];
    if (i + 1 > skip && fs.isSymlink(ancestor)) return true;
  }
  return false;
}

namespace {

// A pattern cut into one element per user-perceived character, so that the
// match is one pass with a single back-up point (the last star): each element
// but the star matches exactly one character, which makes the greedy match
// exact and keeps it free of recursion and of memo tables.
struct GlobPattern {
  struct Element {
    enum class Kind { star, any, literal, set } kind = Kind::literal;
    std::string_view literal;
    bool negated = false;
    std::vector<std::pair<std::string_view, std::string_view>> ranges;  // a member is a range of one
  };
  std::vector<Element> elements;
  std::size_t fixedCount = 0;  // elements that take one character each

  explicit GlobPattern(std::string_view pattern) {
    const auto chars = text::graphemes(pattern);
    const std::size_t n = chars.size();
    // The first "]" at or after each position: finding a class's end costs
    // nothing, so a run of unclosed "[" stays linear.
    std::vector<std::size_t> nextClose(n + 1, n);
    for (std::size_t i = n; i-- > 0;) nextClose[i] = chars[i] == "]" ? i : nextClose[i + 1];
    for (std::size_t i = 0; i < n;) {
      Element e;
      if (chars[i] == "*") {
        while (i < n && chars[i] == "*") ++i;
        e.kind = Element::Kind::star;
        elements.push_back(std::move(e));
        continue;
      }
      if (chars[i] == "?") {
        e.kind = Element::Kind::any;
      } else if (chars[i] == "[") {
        std::size_t first = i + 1;
        const bool negated = first < n && (chars[first] == "!" || chars[first] == "^");
        if (negated) ++first;
        const std::size_t close = first < n ? nextClose[first + 1] : n;  // a "]" first is a member
        if (close < n) {
          e.kind = Element::Kind::set;
          e.negated = negated;
          for (std::size_t m = first; m < close;) {
            if (m + 2 < close && chars[m + 1] == "-") {
              e.ranges.emplace_back(chars[m], chars[m + 2]);
              m += 3;
            } else {
              e.ranges.emplace_back(chars[m], chars[m]);
              ++m;
            }
          }
          elements.push_back(std::move(e));
          ++fixedCount;
          i = close + 1;
          continue;
        }
        e.literal = chars[i];  // no closing "]": an ordinary "["
      } else {
        e.literal = chars[i];
      }
      elements.push_back(std::move(e));
      ++fixedCount;
      ++i;
    }
  }

  static bool one(const Element& e, std::string_view c) {
    switch (e.kind) {
      case Element::Kind::any: return true;
      case Element::Kind::literal: return e.literal == c;
      case Element::Kind::set: {
        const bool in = std::any_of(e.ranges.begin(), e.ranges.end(),
                                    [&](const auto& r) { return r.first <= c && c <= r.second; });
        return in != e.negated;
      }
      case Element::Kind::star: return false;
    }
    return false;
  }

  bool matches(std::string_view nameText) const {
    const auto name = text::graphemes(nameText);
    if (fixedCount > name.size()) return false;  // each fixed element takes one character
    return Glob::wildcardMatch(
        name.size(), elements.size(), [&](std::size_t p) { return elements[p].kind == Element::Kind::star; },
        [&](std::size_t p, std::size_t t) { return one(elements[p], name[t]); });
  }
};

}  // namespace

bool DryRunPreview::globMatches(std::string_view name, std::string_view pattern) {
  return GlobPattern(pattern).matches(name);
}

std::optional<std::vector<std::string>> DryRunPreview::expandGlob(std::string_view patternIn,
                                                                  const std::optional<std::string>& cwd,
                                                                  const PreviewFileSystem& fs) {
  const std::string pattern = expandHome(patternIn);
  const auto slash = pattern.rfind('/');
  const std::string dirPart = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (hasGlobMeta(dirPart)) return std::nullopt;
  const std::string dir = dirPart.empty() ? canonicalizeAbsolute(cwd.value_or("/")) : resolve(dirPart, cwd);
  if (fs.isSymlink(dir) || hasSymlinkAncestor(dir, targetBase(patternIn, cwd), fs)) return std::nullopt;

  auto names = fs.directoryEntries(dir);
  std::sort(names.begin(), names.end());
  const GlobPattern compiled(namePattern);
  const bool dotted = text::startsWith(namePattern, ".");
  std::vector<std::string> matches;
  for (const auto& name : names) {
    if (text::startsWith(name, ".") && !dotted) continue;
    if (compiled.matches(name)) matches.push_back(childPath(dir, name));
  }
  return matches;
}

}  // namespace korvex
