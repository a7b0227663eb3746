/*
 * Parses, writes back and resolves URI references. Parsing peels the text from the outside in: the
 * scheme, then fragment and query from the end, then the authority, with the remainder becoming
 * the path. Each piece is checked against its own character set, and one bad piece rejects the
 * whole input; nothing is percent-decoded or case-folded. Resolving combines two already parsed
 * values without checking them again, and writing back refuses two path shapes that would be read
 * as part of an authority.
 */
#include "Platform/Url.hpp"

#include <vector>

namespace korvex {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=': return true;
    default: return false;
  }
}

// True when every character is unreserved, a sub-delimiter, one of `extra`,
// or part of a well-formed percent escape.
bool validComponent(std::string_view s, std::string_view extra) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // Both hex digits must lie inside `s`: "%2F" passes with i + 2 = 2 below the size 3, while
      // "%2" fails.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
    return false;
  }
  return true;
}

// `inner` is the text between the brackets, without them.
bool validIpLiteral(std::string_view inner) {
  if (inner.empty()) return false;
  if (inner[0] == 'v' || inner[0] == 'V') {  // IPvFuture
    std::size_t i = 1;
    while (i < inner.size() && isHex(inner[i])) ++i;
    // Requires at least one hex digit, a dot and something after it: "v1.a" passes, "v.a" and
    // "v1." do not.
    if (i == 1 || i >= inner.size() || inner[i] != '.' || i + 1 >= inner.size()) return false;
    for (++i; i < inner.size(); ++i)
      if (!isUnreserved(inner[i]) && !isSubDelim(inner[i]) && inner[i] != ':') return false;
    return true;
  }
  // IPv6: hex groups, colons and an optional trailing dotted quad. A loose
  // check of the character set and shape; the connect call judges the rest.
  int colons = 0;
  for (char c : inner) {
    if (c == ':')
      ++colons;
    else if (!isHex(c) && c != '.')
      return false;
  }
  // "::" is the shortest form with two colons, and eight full groups are parted by seven.
  return colons >= 2 && colons <= 7;
}

// RFC 3986, 5.2.4, on a copy; linear in the path.
std::string removeDotSegments(std::string_view input) {
  std::string in(input);
  std::string out;
  std::size_t i = 0;
  // compare clamps to what is left of `in`, so a pattern longer than the remainder simply does not
  // match.
  auto startsAt = [&](std::string_view p) { return in.compare(i, p.size(), p) == 0; };
  while (i < in.size()) {
    if (startsAt("../"))
      i += 3;
    else if (startsAt("./"))
      i += 2;  // NOLINT(bugprone-branch-clone): each branch is one step of the dot-segment removal, in its order
    else if (startsAt("/./"))
      i += 2;
    else if (i + 2 == in.size() && startsAt("/.")) {
      // A closing "/." must leave its slash behind, so "/a/." becomes "/a/". The next pass copies
      // that slash.
      in.replace(i, 2, "/");
    } else if (startsAt("/../") || (i + 3 == in.size() && startsAt("/.."))) {
      // Both forms leave a "/" at `i` to begin the next segment, then take the last segment back
      // off `out`.
      if (startsAt("/../"))
        i += 3;
      else
        in.replace(i, 3, "/");
      const std::size_t cut = out.rfind('/');
      // With no segment left to drop, `out` just stays empty, so "/../a" gives "/a" and surplus
      // ".." cannot climb above the root.
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in.size() - i == 1 && startsAt("."))
      i += 1;
    else if (in.size() - i == 2 && startsAt(".."))
      i += 2;
    else {
      // Searching from i + 1 skips the segment's own leading slash and guarantees progress on each
      // pass.
      std::size_t end = in.find('/', i + 1);
      if (end == std::string::npos) end = in.size();
      out.append(in, i, end - i);
      i = end;
    }
  }
  return out;
}

}  // namespace

Url Url::resolve(const Url& ref) const {
  Url target;
  // A reference with its own scheme is complete, so nothing is taken from the base.
  if (ref.scheme) {
    target = ref;
    target.path = removeDotSegments(ref.path);
    return target;
  }
  target.scheme = scheme;
  // An authority in the reference replaces the base's as a unit; user, password and port are not
  // inherited piecemeal.
  if (ref.host) {
    target.user = ref.user;
    target.password = ref.password;
    target.host = ref.host;
    target.port = ref.port;
    target.path = removeDotSegments(ref.path);
    target.query = ref.query;
  } else {
    target.user = user;
    target.password = password;
    target.host = host;
    target.port = port;
    if (ref.path.empty()) {
      target.path = path;
      // "?x=1" keeps the base path but brings its own query, while "#top" keeps both. The test is
      // for presence, so a bare "?" replaces the base query with an empty one.
      target.query = ref.query ? ref.query : query;
    } else {
      if (ref.path[0] == '/') {
        target.path = removeDotSegments(ref.path);
      } else {
        std::string merged;
        if (host && path.empty())
          merged = "/" + ref.path;
        else
          merged = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1) + ref.path;
        target.path = removeDotSegments(merged);
      }
      target.query = ref.query;
    }
  }
  // The base's fragment is never inherited.
  target.fragment = ref.fragment;
  return target;
}

std::optional<Url> Url::parse(std::string_view text) {
  Url url;
  std::string_view rest = text;

  // Scheme: a letter, then letters, digits, '+', '-', '.', up to ':'.
  if (!rest.empty() && isAlpha(rest[0])) {
    std::size_t i = 1;
    while (i < rest.size() &&
           (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
      ++i;
    // Without a ':' right after the run nothing is consumed, and the same characters are read
    // again as a relative path, as with "images/a".
    if (i < rest.size() && rest[i] == ':') {
      url.scheme = std::string(rest.substr(0, i));
      rest.remove_prefix(i + 1);
    }
  }

  // Fragment and query come off the end first; neither may hold '#'.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    std::string_view fragment = rest.substr(hash + 1);
    if (!validComponent(fragment, ":@/?")) return std::nullopt;
    url.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  // Only the first '?' separates; later ones belong to the query.
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    if (!validComponent(query, ":@/?")) return std::nullopt;
    url.query = std::string(query);
    rest = rest.substr(0, question);
  }

  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    // Splits at the last '@'. An earlier one would end up in the userinfo, whose character set
    // excludes it, so "a@b@h" is rejected.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      if (!validComponent(userinfo, ":")) return std::nullopt;
      if (auto colon = userinfo.find(':'); colon != std::string_view::npos) {
        url.user = std::string(userinfo.substr(0, colon));
        url.password = std::string(userinfo.substr(colon + 1));
      } else {
        url.user = std::string(userinfo);
      }
      authority.remove_prefix(at + 1);
    }

    std::string_view hostText;
    std::string_view portText;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos || !validIpLiteral(authority.substr(1, close - 1))) return std::nullopt;
      hostText = authority.substr(0, close + 1);
      // Only a port may follow the closing bracket; the colons inside the brackets never reach the
      // port search.
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        hasPort = true;
        portText = after.substr(1);
      }
    } else {
      // The first colon ends an unbracketed host, so a bare "::1" leaves ":1" as its port and
      // fails the digit test below.
      const std::size_t colon = authority.find(':');
      hostText = authority.substr(0, colon);
      if (colon != std::string_view::npos) {
        hasPort = true;
        portText = authority.substr(colon + 1);
      }
      if (!validComponent(hostText, "")) return std::nullopt;
    }
    url.host = std::string(hostText);
    if (hasPort && !portText.empty()) {
      unsigned long value = 0;
      for (char c : portText) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after every digit, so a long run of digits cannot overflow `value`. Leading
        // zeros are accepted: "0080" gives 80.
        if (value > 65535) return std::nullopt;
      }
      url.port = static_cast<std::uint16_t>(value);
    }
  } else if (!url.scheme) {
    // A relative path may not hold ':' in its first segment (it would read
    // as a scheme).
    const std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) return std::nullopt;
  }

  // With a scheme but no authority, as in "mailto:a@b", the path may hold ':' even in its first
  // segment.
  if (!validComponent(rest, ":@/")) return std::nullopt;
  url.path = std::string(rest);
  return url;
}

std::optional<std::string> Url::toString() const {
  std::string out;
  if (scheme) out += *scheme + ":";
  if (host) {
    // Host "h" with path "x" would be written as "//hx" and read back as the host "hx".
    if (!path.empty() && path[0] != '/') return std::nullopt;
    out += "//";
    if (user || password) {
      out += user.value_or("");
      // Tests presence rather than content, so an empty password keeps its colon and "u:@h"
      // survives a round trip.
      if (password) out += ":" + *password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.substr(0, 2) == "//") {
    return std::nullopt;
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace korvex
