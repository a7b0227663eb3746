#include "Security/SecretRedactor.hpp"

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
// What a row's search gives: the spans, or nothing when ICU gave up on an
// attempt, so that the row falls back to the plain pass.
using Found = std::optional<std::vector<Span>>;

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

bool isHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isBase64(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/';
}
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

Found hexRuns(const Regex& regex, const Row&, const Scan& scan) {
  return matchesInRuns<isHex>(regex, scan.subject, false);
}
Found base64Runs(const Regex& regex, const Row&, const Scan& scan) {
  return matchesInRuns<isBase64>(regex, scan.subject, true);
}

// --- Key words (row 12) --------------------------------------------------------
//
// Every key word holds one of four stems ("pass", "secret", "token", "key")
// that begins at most 8 characters after the word's start ("private_key").
// So a match can only begin in the 9 positions up to a stem, at a key word's
// first letter; each of them is tried once, anchored, on the text prepared
// once, in text order, and the first that matches is the leftmost match, as
// in a pass over the whole text.
// Letters outside ASCII that fold to ASCII ones (ſ, K, ß, ligatures, …) could
// spell a key word the stems miss; text with any of them gets the full pass.
constexpr std::string_view kStems[] = {"pass", "secret", "token", "key"};

bool hasFoldingLetters(const Scan& scan) {
  return scan.containsAny({"\u00DF", "\u0130", "\u0149", "\u017F", "\u1E97", "\u1E98", "\u1E99", "\u1E9A", "\u1E9E",
                           "\u212A", "\uFB01", "\uFB03", "\uFB05", "\uFB06"});
}

Found keyWordMatches(const Regex& regex, const Row&, const Scan& scan) {
  const std::string_view s = scan.subject;
  if (hasFoldingLetters(scan)) return spansOf(regex.allMatches(s), 0, 0);
  RegexCursor cursor(regex, s);
  std::vector<Span> out;
  std::size_t pos = 0;    // where the next match may begin
  std::size_t tried = 0;  // every start before this has been tried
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
    std::size_t p = std::max({pos, tried, stem >= 8 ? stem - 8 : 0});
    bool matched = false;
    for (; p <= stem; ++p) {
      // Every key word begins with one of these letters.
      const char first = scan.folded()[p];
      if (first != 'p' && first != 's' && first != 't' && first != 'a') continue;
      if (const auto match = cursor.matchAt(p)) {
        out.emplace_back(match->begin(), match->end());
        pos = tried = std::max(match->end(), p + 1);
        matched = true;
        break;
      }
    }
    if (cursor.gaveUp()) return std::nullopt;
    if (!matched) tried = pos = stem + 1;
  }
  return out;
}

// --- Literal-led rows (1 to 11) ------------------------------------------------
//
// These matches begin with one of the row's literals. Each hit of a literal,
// in text order, is tried once, anchored, on the text prepared once; the
// first that matches is the leftmost match, as in a pass over the whole
// text. What a failed attempt proves about later hits lets some rows skip
// them, which keeps a text crowded with hits linear.
enum class AfterFailure {
  nextHit,
  // A token of dotted segments (JWT): a hit inside the failed one's first
  // segment ends that segment at the same place and needs the same rest,
  // so it fails too.
  pastFirstSegment,
  // A key block whose header matched but found no closing line: no later
  // header finds one either.
  endOfRow,
};

struct Row {
  const char* pattern;
  bool caseInsensitive;
  // Literals one of which every match holds; empty: no such literal.
  std::initializer_list<std::string_view> literals;
  // Where to look instead of the whole text; null: the whole text.
  Found (*matches)(const Regex&, const Row&, const Scan&) = nullptr;
  AfterFailure afterFailure = AfterFailure::nextHit;
  std::size_t group = 0;  // the part of a match that is replaced
  // For endOfRow: the opening part alone, whose match tells a missing
  // closing line from a header that is no header.
  const char* opening = nullptr;
};

bool isTokenSegmentByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return isAsciiLetter(u) || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

Found literalLed(const Regex& regex, const Row& row, const Scan& scan) {
  const std::string_view s = scan.subject;
  RegexCursor cursor(regex, s);
  std::optional<Regex> opening;
  if (row.opening) opening.emplace(row.opening);
  std::vector<std::string_view> literals(row.literals.begin(), row.literals.end());
  std::vector<std::size_t> next;
  next.reserve(literals.size());
  for (std::string_view literal : literals) next.push_back(s.find(literal));
  std::vector<Span> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = std::string_view::npos;
    std::size_t length = 0;
    for (std::size_t k = 0; k < literals.size(); ++k) {
      if (next[k] < pos) next[k] = s.find(literals[k], pos);
      if (next[k] < hit) {
        hit = next[k];
        length = literals[k].size();
      }
    }
    if (hit == std::string_view::npos) break;
    const auto match = cursor.matchAt(hit);
    if (cursor.gaveUp()) return std::nullopt;
    if (match && match->hasGroup(row.group)) {
      out.emplace_back(match->groups[row.group].begin, match->groups[row.group].end);
      pos = std::max(match->end(), hit + 1);
      continue;
    }
    pos = hit + 1;
    if (row.afterFailure == AfterFailure::pastFirstSegment) {
      pos = hit + length;
      while (pos < s.size() && isTokenSegmentByte(s[pos])) ++pos;
    } else if (row.afterFailure == AfterFailure::endOfRow && opening) {
      RegexCursor header(*opening, s);
      if (header.matchAt(hit)) break;
      if (header.gaveUp()) return std::nullopt;
    }
  }
  return out;
}

// --- The rows ------------------------------------------------------------------

// In order; the order is part of the behaviour (see the header).
const Row kRows[] = {
    // PEM private-key armour, shortest span, across lines.
    {R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)",
     false,
     {"-----BEGIN "},
     literalLed,
     AfterFailure::endOfRow,
     0,
     R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)"},
    // Anthropic
    {R"(sk-ant-[A-Za-z0-9_\-]{20,})", false, {"sk-ant-"}, literalLed},
    // OpenAI-style
    {R"(sk-[A-Za-z0-9]{20,})", false, {"sk-"}, literalLed},
    // Slack
    {R"(xox[baprs]-[A-Za-z0-9\-]{10,})", false, {"xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-"}, literalLed},
    // GitHub
    {R"(gh[pousr]_[A-Za-z0-9]{20,})", false, {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}, literalLed},
    // AWS access key IDs, long-term and temporary; no word boundaries.
    {R"((?:AKIA|ASIA)[A-Z0-9]{16})", false, {"AKIA", "ASIA"}, literalLed},
    // Google OAuth access token
    {R"(ya29\.[A-Za-z0-9_\-]{20,})", false, {"ya29."}, literalLed},
    // JSON Web Token: base64url of `{"` opens the header.
    {R"(eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,})",
     false,
     {"eyJ"},
     literalLed,
     AfterFailure::pastFirstSegment},
    // A bearer credential. The scheme as headers write it ("Bearer") takes
    // any value; in running text ("missing bearer authentication") a value
    // of lower-case letters alone is an ordinary word, not a token.
    {R"(Bearer\s+[A-Za-z0-9._\-]{12,}|bearer\s+(?![a-z]+(?![A-Za-z0-9._\-]))[A-Za-z0-9._\-]{12,})",
     false,
     {"Bearer", "bearer"},
     literalLed},
    {R"([Aa]uthorization:\s*\S+)", false, {"Authorization:", "authorization:"}, literalLed},
    // User and password between "://" and "@". Written as (?<=://)…(?=@) it
    // has the same matches (the run holds no "/" and one ":", so a "://"
    // never lies inside an earlier match), but a look-behind tried at every
    // position costs more than all other rows together; consuming the "://"
    // and replacing only the group gives the same result.
    {R"(://([^\s:@/]+:[^\s:@/]+)(?=@))", false, {"://"}, literalLed, AfterFailure::nextHit, 1},
    {R"((?i)(password|passwd|secret|token|api[_-]?key|access[_-]?key|secret[_-]?key|private[_-]?key)\s*[=:]\s*\S+)",
     true,
     {},
     keyWordMatches},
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
    Found found;
    if (row.matches) found = row.matches(entry.regex, row, *scan);
    const std::vector<Span> spans = found ? std::move(*found) : spansOf(entry.regex.allMatches(current), 0, row.group);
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
