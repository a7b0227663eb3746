#include "AI/SecretRedactor.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

// Every pattern runs over the whole text in turn, each on the output of the
// ones before. Doing that literally costs 14 full regular-expression passes;
// most rows can only match near a literal or a long run of one character
// class, so the passes below look there and nowhere else. Every shortcut is
// exact: `redactWithoutShortcuts` runs the plain passes, and the tests
// compare the two on generated text.

using Span = std::pair<std::size_t, std::size_t>;  // byte offsets of one match

struct Scan {
  std::string_view subject;

  explicit Scan(std::string_view t) : subject(t) {}

  // The subject with ASCII letters lower-cased, other bytes as they are.
  const std::string& folded() const {
    if (!folded_) folded_ = text::asciiLowercase(subject);
    return *folded_;
  }

  bool containsAny(std::initializer_list<std::string_view> needles) const {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view n) { return subject.find(n) != std::string_view::npos; });
  }

 private:
  mutable std::optional<std::string> folded_;
};

bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isBase64(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/';
}
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Always in ICU's \s.
bool isCertainSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
// Possibly in ICU's \s (non-ASCII bytes may belong to a \p{Z} character).
bool isPossibleSpace(unsigned char c) { return isCertainSpace(c) || c == 0x0B || c >= 0x80; }

std::vector<Span> spansOf(const std::vector<RegexMatch>& matches, std::size_t offset, std::size_t group) {
  std::vector<Span> out;
  for (const auto& m : matches) {
    if (m.hasGroup(group)) out.emplace_back(offset + m.groups[group].begin, offset + m.groups[group].end);
  }
  return out;
}

// --- Long runs (rows 13 and 14) ----------------------------------------------
//
// A match is made of class characters only (plus up to two "=" after them),
// so it lies inside one maximal run of at least 40 of them. The window around
// a run adds what the word boundaries look at: back to the last ASCII
// character before the run (ICU's \b skips combining marks backwards, and
// ASCII is never one), and forward one character past the "=" padding.
template <bool (*inClass)(unsigned char)>
std::vector<Span> matchesInRuns(const Regex& regex, std::string_view s, bool padded) {
  std::vector<Span> out;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (!inClass(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < n && inClass(static_cast<unsigned char>(s[i]))) ++i;
    if (i - start < 40) continue;
    std::size_t left = start;
    while (left > 0 && static_cast<unsigned char>(s[left - 1]) >= 0x80) --left;
    if (left > 0) --left;
    std::size_t right = i;
    for (int k = 0; padded && k < 2 && right < n && s[right] == '='; ++k) ++right;
    if (right < n) right += text::decodeUtf8At(s, right).length;
    const auto found = spansOf(regex.allMatches(s.substr(left, right - left)), left, 0);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

struct Row;

std::vector<Span> hexRuns(const Regex& regex, const Row&, const Scan& scan) {
  return matchesInRuns<isHex>(regex, scan.subject, false);
}
std::vector<Span> base64Runs(const Regex& regex, const Row&, const Scan& scan) {
  return matchesInRuns<isBase64>(regex, scan.subject, true);
}

// --- Key words (row 12) --------------------------------------------------------
//
// Every key word holds one of four stems ("pass", "secret", "token", "key"),
// at most 8 characters after its start ("private_key"). A match is the key
// word, blanks, a separator, blanks and a run of non-blanks, so it ends no
// later than the first certain blank after that shape, scanned generously.
// Letters outside ASCII that fold to ASCII ones (ſ, K, ß, ligatures, …) could
// spell a key word the stems miss; text with any of them gets the full pass.
constexpr std::string_view kStems[] = {"pass", "secret", "token", "key"};

bool hasFoldingLetters(const Scan& scan) {
  return scan.containsAny({"\u00DF", "\u0130", "\u0149", "\u017F", "\u1E97", "\u1E98", "\u1E99", "\u1E9A", "\u1E9E",
                           "\u212A", "\uFB01", "\uFB03", "\uFB05", "\uFB06"});
}

std::vector<Span> keyWordMatches(const Regex& regex, const Row&, const Scan& scan) {
  const std::string_view s = scan.subject;
  if (hasFoldingLetters(scan)) return spansOf(regex.allMatches(s), 0, 0);
  std::vector<Span> out;
  const std::size_t n = s.size();
  std::size_t pos = 0;
  // The next hit of each stem at or after `pos`, searched again only once
  // passed, so the text is searched once per stem however many hits it holds.
  std::size_t next[std::size(kStems)];
  for (std::size_t k = 0; k < std::size(kStems); ++k) next[k] = scan.folded().find(kStems[k]);
  for (;;) {
    std::size_t stem = std::string::npos;
    for (std::size_t k = 0; k < std::size(kStems); ++k) {
      if (next[k] < pos) next[k] = scan.folded().find(kStems[k], pos);
      stem = std::min(stem, next[k]);
    }
    if (stem == std::string::npos) break;
    std::size_t a = std::max(pos, stem >= 8 ? stem - 8 : 0);
    while (a < stem && (static_cast<unsigned char>(s[a]) & 0xC0) == 0x80) ++a;
    std::size_t b = stem;
    while (b < n && (isAsciiLetter(static_cast<unsigned char>(s[b])) || s[b] == '_' || s[b] == '-')) ++b;
    while (b < n && isPossibleSpace(static_cast<unsigned char>(s[b]))) ++b;
    if (b < n && (s[b] == '=' || s[b] == ':')) ++b;
    while (b < n && isPossibleSpace(static_cast<unsigned char>(s[b]))) ++b;
    while (b < n && !isCertainSpace(static_cast<unsigned char>(s[b]))) ++b;
    const auto match = regex.firstMatch(s.substr(a, b - a));
    // Only a match that holds this stem is sure to lie whole in the window.
    if (match && a + match->begin() <= stem) {
      out.emplace_back(a + match->begin(), a + match->end());
      pos = a + match->end();
    } else {
      pos = stem + 1;
    }
  }
  return out;
}

// --- Literal-led rows (2 to 11) ------------------------------------------------
//
// These matches start with one of the row's literals, and what follows holds
// no blank, or (Bearer, Authorization) one stretch of blanks after the word.
// Each hit of a literal, in text order, is tried in a window that ends at the
// first certain blank after that shape; the first hit that matches is the
// leftmost match, as in a pass over the whole text.

// The first certain blank at or after `from`.
std::size_t endAtBlank(std::string_view s, std::size_t from) {
  while (from < s.size() && !isCertainSpace(static_cast<unsigned char>(s[from]))) ++from;
  return from;
}

// A word ("Bearer", "Authorization:"), blanks, then a run without blanks.
std::size_t endAfterWordAndValue(std::string_view s, std::size_t from) {
  while (from < s.size() && (isAsciiLetter(static_cast<unsigned char>(s[from])) || s[from] == ':')) ++from;
  while (from < s.size() && isPossibleSpace(static_cast<unsigned char>(s[from]))) ++from;
  return endAtBlank(s, from);
}

struct Row {
  const char* pattern;
  bool caseInsensitive;
  // Literals one of which every match holds; empty: no such literal.
  std::initializer_list<std::string_view> literals;
  // Where to look instead of the whole text; null: the whole text.
  std::vector<Span> (*matches)(const Regex&, const Row&, const Scan&) = nullptr;
  // For literal-led rows: where the window of a hit ends.
  std::size_t (*windowEnd)(std::string_view, std::size_t) = nullptr;
  std::size_t group = 0;  // the part of a match that is replaced
};

std::vector<Span> literalLed(const Regex& regex, const Row& row, const Scan& scan) {
  const std::string_view s = scan.subject;
  std::vector<std::string_view> literals(row.literals.begin(), row.literals.end());
  std::vector<std::size_t> next;
  for (std::string_view literal : literals) next.push_back(s.find(literal));
  std::vector<Span> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = std::string_view::npos;
    for (std::size_t k = 0; k < literals.size(); ++k) {
      if (next[k] < pos) next[k] = s.find(literals[k], pos);
      hit = std::min(hit, next[k]);
    }
    if (hit == std::string_view::npos) break;
    const std::size_t end = row.windowEnd(s, hit);
    const auto match = regex.firstMatch(s.substr(hit, end - hit));
    if (match && match->begin() == 0 && match->hasGroup(row.group)) {
      out.emplace_back(hit + match->groups[row.group].begin, hit + match->groups[row.group].end);
      pos = hit + std::max<std::size_t>(match->end(), 1);
    } else {
      pos = hit + 1;
    }
  }
  return out;
}

// --- The rows ------------------------------------------------------------------

// In order; the order is part of the behaviour (see the header).
const Row kRows[] = {
    // PEM private-key armour, shortest span, across lines.
    {R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)", false, {"-----BEGIN "}},
    // Anthropic
    {R"(sk-ant-[A-Za-z0-9_\-]{20,})", false, {"sk-ant-"}, literalLed, endAtBlank},
    // OpenAI-style
    {R"(sk-[A-Za-z0-9]{20,})", false, {"sk-"}, literalLed, endAtBlank},
    // Slack
    {R"(xox[baprs]-[A-Za-z0-9\-]{10,})", false, {"xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-"}, literalLed, endAtBlank},
    // GitHub
    {R"(gh[pousr]_[A-Za-z0-9]{20,})", false, {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}, literalLed, endAtBlank},
    // AWS access key IDs, long-term and temporary; no word boundaries.
    {R"((?:AKIA|ASIA)[A-Z0-9]{16})", false, {"AKIA", "ASIA"}, literalLed, endAtBlank},
    // Google OAuth access token
    {R"(ya29\.[A-Za-z0-9_\-]{20,})", false, {"ya29."}, literalLed, endAtBlank},
    // JSON Web Token: base64url of `{"` opens the header.
    {R"(eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,})", false, {"eyJ"}, literalLed, endAtBlank},
    {R"([Bb]earer\s+[A-Za-z0-9._\-]{12,})", false, {"Bearer", "bearer"}, literalLed, endAfterWordAndValue},
    {R"([Aa]uthorization:\s*\S+)", false, {"Authorization:", "authorization:"}, literalLed, endAfterWordAndValue},
    // User and password between "://" and "@". Written as (?<=://)…(?=@) it
    // has the same matches (the run holds no "/" and one ":", so a "://"
    // never lies inside an earlier match), but a look-behind tried at every
    // position costs more than all other rows together; consuming the "://"
    // and replacing only the group gives the same result.
    {R"(://([^\s:@/]+:[^\s:@/]+)(?=@))", false, {"://"}, literalLed, endAtBlank, 1},
    {R"((?i)(password|passwd|secret|token|api[_-]?key|access[_-]?key|secret[_-]?key|private[_-]?key)\s*[=:]\s*\S+)",
     true, {}, keyWordMatches},
    {R"(\b[A-Fa-f0-9]{40,}\b)", false, {}, hexRuns},
    {R"(\b[A-Za-z0-9+/]{40,}={0,2}\b)", false, {}, base64Runs},
};

struct Compiled {
  Regex regex;
  const Row* row;
};

// Built once per process; a row the engine rejects is left out.
const std::vector<Compiled>& compiled() {
  static const std::vector<Compiled> list = [] {
    std::vector<Compiled> out;
    for (const Row& row : kRows) {
      Regex regex(row.pattern, RegexOptions{.caseInsensitive = row.caseInsensitive});
      if (regex.isValid()) out.push_back({std::move(regex), &row});
    }
    return out;
  }();
  return list;
}

std::string splice(const std::string& text, const std::vector<Span>& spans) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const auto& [begin, end] : spans) {
    out.append(text, at, begin - at);
    out += SecretRedactor::placeholder;
    at = end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Match offsets index valid UTF-8; bytes that are not are repaired first.
std::string validated(std::string_view input) {
  return text::isValidUtf8(input) ? std::string(input) : text::repairUtf8(input);
}

}  // namespace

std::string SecretRedactor::redact(std::string_view input) {
  std::string current = validated(input);
  std::optional<Scan> scan;
  for (const Compiled& entry : compiled()) {
    const Row& row = *entry.row;
    if (!scan) scan.emplace(current);
    if (row.literals.size() != 0 && !scan->containsAny(row.literals)) continue;
    const std::vector<Span> spans =
        row.matches ? row.matches(entry.regex, row, *scan) : spansOf(entry.regex.allMatches(current), 0, row.group);
    if (spans.empty()) continue;
    current = splice(current, spans);
    scan.reset();  // the text changed; later rows scan it again
  }
  return current;
}

std::string SecretRedactor::redactWithoutShortcuts(std::string_view input) {
  std::string current = validated(input);
  for (const Compiled& entry : compiled()) {
    const std::vector<Span> spans = spansOf(entry.regex.allMatches(current), 0, entry.row->group);
    if (!spans.empty()) current = splice(current, spans);
  }
  return current;
}

}  // namespace korvex
