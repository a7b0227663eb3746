#include "Security/LinkPolicy.hpp"

#include <vector>

#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex::LinkPolicy {

namespace {

template <typename B>
Verdict blocked(B b) {
  return {Verdict::Blocked{Block{b}}};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; nothing when the result is not UTF-8 (the parser
// has already checked that every escape is well formed).
std::optional<std::string> percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  if (!text::isValidUtf8(out)) return std::nullopt;
  return out;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isCanonicalOctet(std::string_view label) {
  if (label.empty() || label.size() > 3) return false;
  for (char c : label)
    if (!isAsciiDigit(c)) return false;
  if (label.size() >= 2 && label[0] == '0') return false;
  return std::stoi(std::string(label)) <= 255;
}

std::vector<Warning> warningsFor(const std::string& host, const std::optional<std::string>& user) {
  std::vector<Warning> out;
  for (auto label : text::split(host, '.'))
    if (!label.empty() && text::startsWith(label, "xn--")) {
      out.push_back({Warning::PunycodeHost{}});
      break;
    }
  if (user && !user->empty()) out.push_back({Warning::Userinfo{*user}});
  return out;
}

}  // namespace

bool containsInvisible(std::string_view text) {
  return text::containsScalar(text, [](char32_t c) { return text::isSeparator(c) || text::isOther(c); });
}

std::optional<std::string> schemePrefix(std::string_view raw) {
  const std::size_t colon = raw.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string candidate = text::asciiLowercase(raw.substr(0, colon));
  if (!(candidate[0] >= 'a' && candidate[0] <= 'z')) return std::nullopt;
  for (char c : candidate) {
    const bool ok = (c >= 'a' && c <= 'z') || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
    if (!ok) return std::nullopt;
  }
  return candidate;
}

bool looksNumeric(std::string_view label) {
  if (label.empty()) return false;
  if (text::startsWith(text::asciiLowercase(label), "0x")) return true;
  for (char c : label)
    if (!isAsciiDigit(c)) return false;
  return true;
}

std::optional<std::string> numericHostForm(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return std::nullopt;
  std::string_view h = host;
  if (!h.empty() && h.back() == '.') h.remove_suffix(1);
  const auto labels = text::split(h, '.');
  if (!looksNumeric(labels.back())) return std::nullopt;
  if (labels.size() == 4) {
    bool canonical = true;
    for (auto label : labels)
      if (!isCanonicalOctet(label)) {
        canonical = false;
        break;
      }
    if (canonical) return std::nullopt;
  }
  return std::string(host);
}

std::string standardizePath(std::string_view path) {
  std::string p(path);
  if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) p = paths::homeDirectory().string() + p.substr(1);
  const bool absolute = !p.empty() && p[0] == '/';
  std::vector<std::string_view> parts;
  for (auto part : text::split(p, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out.append(parts[i]);
  }
  return out.empty() ? std::string(".") : out;
}

Verdict classify(std::string_view raw) {
  if (raw.size() > maxBytes) return blocked(Block::TooLong{});
  if (raw.empty()) return blocked(Block::EmptyOrMalformed{});
  if (containsInvisible(raw)) return blocked(Block::InvisibleCharacters{});
  const auto prefix = schemePrefix(raw);
  if (!prefix) return blocked(Block::NoScheme{});
  const auto url = Url::parse(raw);
  if (!url || !url->scheme || text::asciiLowercase(*url->scheme) != *prefix) return blocked(Block::EmptyOrMalformed{});
  const std::string& scheme = *prefix;

  std::optional<std::string> host;
  if (url->host) {
    std::string_view written = *url->host;
    // An IP literal is read without its brackets.
    if (written.size() >= 2 && written.front() == '[' && written.back() == ']')
      written = written.substr(1, written.size() - 2);
    host = percentDecoded(written);
    if (!host) return blocked(Block::EmptyOrMalformed{});
  }

  if (scheme == "http" || scheme == "https") {
    if (!host || host->empty()) return blocked(Block::NoHost{scheme});
    if (text::graphemeCount(*host) > maxHostCharacters) return blocked(Block::EmptyOrMalformed{});
    std::optional<std::string> user;
    if (url->user) {
      user = percentDecoded(*url->user);
      if (!user) return blocked(Block::EmptyOrMalformed{});
    }
    if (containsInvisible(*host) || containsInvisible(user.value_or(""))) return blocked(Block::InvisibleCharacters{});
    if (auto form = numericHostForm(*host)) return blocked(Block::NumericHost{*form});
    const std::string lowered = text::lowercase(*host);
    return {Verdict::ConfirmOpen{OpenPlan{*url, lowered, warningsFor(lowered, user)}}};
  }
  if (scheme == "file") {
    if (host && !host->empty() && text::lowercase(*host) != "localhost")
      return blocked(Block::RemoteFile{text::lowercase(*host)});
    const auto path = percentDecoded(url->path);
    // A NUL would cut the path the system sees short of the one shown.
    if (path && !path->empty() && (*path)[0] == '/' && path->size() <= maxFilePathBytes &&
        path->find('\0') == std::string::npos)
      return {Verdict::RevealInFileManager{standardizePath(*path)}};
    return blocked(Block::EmptyOrMalformed{});
  }
  return blocked(Block::Scheme{scheme});
}

}  // namespace korvex::LinkPolicy
