#include "AI/SecretRedactor.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

// What a cheap scan of the text can tell before a pattern runs. Every check
// below is a necessary condition of its pattern matching, so skipping a
// pattern whose check fails never changes the result; it only spares a full
// regular-expression pass over text that cannot match.
struct Scan {
  std::string_view subject;
  std::string folded;  // ASCII letters lower-cased, other bytes as they are

  explicit Scan(std::string_view t) : subject(t), folded(text::asciiLowercase(t)) {}

  bool containsAny(std::initializer_list<std::string_view> needles) const {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view n) { return subject.find(n) != std::string_view::npos; });
  }
  bool foldedContainsAny(std::initializer_list<std::string_view> needles) const {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view n) { return folded.find(n) != std::string_view::npos; });
  }
  // A run of at least `length` bytes that all satisfy `inClass`.
  template <typename Pred>
  bool hasRun(std::size_t length, Pred inClass) const {
    std::size_t run = 0;
    for (char c : subject) {
      run = inClass(static_cast<unsigned char>(c)) ? run + 1 : 0;
      if (run >= length) return true;
    }
    return false;
  }
};

bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isBase64(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '/';
}

// The case-insensitive key words can also be spelt with letters outside
// ASCII that fold to ASCII ones (ſ, K, ß, the st ligatures, …); text with any
// of them always gets the full pass.
bool mayHoldKeyWord(const Scan& s) {
  return s.foldedContainsAny({"pass", "secret", "token", "key"}) ||
         s.containsAny({"\u00DF", "\u0130", "\u0149", "\u017F", "\u1E97", "\u1E98", "\u1E99", "\u1E9A", "\u1E9E",
                        "\u212A", "\uFB01", "\uFB03", "\uFB05", "\uFB06"});
}

struct Row {
  const char* pattern;
  bool caseInsensitive;
  bool (*mayMatch)(const Scan&);
  std::size_t group = 0;  // the part of a match that is replaced
};

// In order; the order is part of the behaviour (see the header).
const Row kRows[] = {
    // PEM private-key armour, shortest span, across lines.
    {R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)", false,
     [](const Scan& s) { return s.containsAny({"-----BEGIN "}); }},
    {R"(sk-ant-[A-Za-z0-9_\-]{20,})", false, [](const Scan& s) { return s.containsAny({"sk-ant-"}); }},
    {R"(sk-[A-Za-z0-9]{20,})", false, [](const Scan& s) { return s.containsAny({"sk-"}); }},
    {R"(xox[baprs]-[A-Za-z0-9\-]{10,})", false,
     [](const Scan& s) { return s.containsAny({"xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-"}); }},
    {R"(gh[pousr]_[A-Za-z0-9]{20,})", false,
     [](const Scan& s) { return s.containsAny({"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}); }},
    // AWS access key IDs, long-term and temporary; no word boundaries.
    {R"((?:AKIA|ASIA)[A-Z0-9]{16})", false, [](const Scan& s) { return s.containsAny({"AKIA", "ASIA"}); }},
    {R"(ya29\.[A-Za-z0-9_\-]{20,})", false, [](const Scan& s) { return s.containsAny({"ya29."}); }},
    // JSON Web Token: base64url of `{"` opens the header.
    {R"(eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,})", false,
     [](const Scan& s) { return s.containsAny({"eyJ"}); }},
    {R"([Bb]earer\s+[A-Za-z0-9._\-]{12,})", false,
     [](const Scan& s) { return s.containsAny({"Bearer", "bearer"}); }},
    {R"([Aa]uthorization:\s*\S+)", false,
     [](const Scan& s) { return s.containsAny({"Authorization:", "authorization:"}); }},
    // User and password between "://" and "@". Written as (?<=://)…(?=@) it
    // means the same matches (the run holds no "/" and one ":", so a "://"
    // can never lie inside an earlier match), but a look-behind tried at
    // every position costs several times the rest together; consuming the
    // "://" and replacing only the group is the same result, fast.
    {R"(://([^\s:@/]+:[^\s:@/]+)(?=@))", false, [](const Scan& s) { return s.containsAny({"://"}); }, 1},
    {R"((?i)(password|passwd|secret|token|api[_-]?key|access[_-]?key|secret[_-]?key|private[_-]?key)\s*[=:]\s*\S+)",
     true, mayHoldKeyWord},
    {R"(\b[A-Fa-f0-9]{40,}\b)", false, [](const Scan& s) { return s.hasRun(40, isHex); }},
    {R"(\b[A-Za-z0-9+/]{40,}={0,2}\b)", false, [](const Scan& s) { return s.hasRun(40, isBase64); }},
};

struct Compiled {
  Regex regex;
  bool (*mayMatch)(const Scan&);
  std::size_t group;
};

// Built once per process; a row the engine rejects is left out.
const std::vector<Compiled>& compiled() {
  static const std::vector<Compiled> list = [] {
    std::vector<Compiled> out;
    for (const Row& row : kRows) {
      Regex regex(row.pattern, RegexOptions{.caseInsensitive = row.caseInsensitive});
      if (regex.isValid()) out.push_back({std::move(regex), row.mayMatch, row.group});
    }
    return out;
  }();
  return list;
}

}  // namespace

std::string SecretRedactor::redact(std::string_view input) {
  // Match offsets index valid UTF-8; bytes that are not are repaired first.
  std::string current = text::isValidUtf8(input) ? std::string(input) : text::repairUtf8(input);
  std::optional<Scan> scan;
  for (const Compiled& row : compiled()) {
    if (!scan) scan.emplace(current);
    if (!row.mayMatch(*scan)) continue;
    const auto matches = row.regex.allMatches(current);
    if (matches.empty()) continue;
    std::string next;
    next.reserve(current.size());
    std::size_t at = 0;
    for (const auto& match : matches) {
      if (!match.hasGroup(row.group)) continue;
      const auto& replaced = match.groups[row.group];
      next.append(current, at, replaced.begin - at);
      next += placeholder;
      at = replaced.end;
    }
    next.append(current, at, std::string::npos);
    current = std::move(next);
    scan.reset();  // the text changed; scan it again for the next rows
  }
  return current;
}

}  // namespace korvex
