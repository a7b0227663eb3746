/*
 * Turns a free-form, Markdown-like reply into a short list of plan steps. parse bounds the text,
 * splits it into lines, reduces each line to a candidate or drops it, then picks the steps from
 * all candidates together, because one list marker anywhere changes how unmarked lines are
 * treated. The text helpers compare whole characters (grapheme clusters) rather than bytes, so an
 * asterisk carrying a combining mark isn't taken for markup. Nothing is kept between calls; the
 * line views point into parse's bounded copy, which has to outlive them.
 */
#include "KorvexCore/AgentPlan.hpp"

#include <array>
#include <limits>

#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

using Chars = std::vector<std::string_view>;

// A character is classed by its first scalar alone; combining marks after it don't matter. An
// empty view yields 0.
char32_t firstScalar(std::string_view g) { return g.empty() ? 0 : text::decodeUtf8At(g, 0).scalar; }
bool isWhiteSpaceChar(std::string_view g) {
  return !g.empty() && text::isInSet(firstScalar(g), text::TrimSet::whiteSpaceProperty);
}
bool isLetterOrNumber(std::string_view g) {
  const char32_t c = firstScalar(g);
  return text::isLetter(c) || text::isNumber(c);
}

// `s` begins with `prefix` and the prefix ends on a character boundary.
bool beginsWith(std::string_view s, std::string_view prefix) {
  return text::startsWith(s, prefix) && text::isGraphemeBoundary(s, prefix.size());
}
bool endsWith(std::string_view s, std::string_view suffix) {
  // The length test runs first, so the subtraction can't wrap around when the suffix is longer
  // than `s`.
  return text::endsWith(s, suffix) && text::isGraphemeBoundary(s, s.size() - suffix.size());
}

std::string trimmedCopy(std::string_view s) { return std::string(text::trimWhitespace(s)); }

// Line breaks: LF, VT, FF, CR, CR LF once, NEL, LS, PS.
std::vector<std::string_view> planLines(std::string_view reply) {
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  while (i < reply.size()) {
    const auto d = text::decodeUtf8At(reply, i);
    const char32_t c = d.scalar;
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
      lines.push_back(reply.substr(start, i - start));
      i += d.length;
      if (c == 0x0D && i < reply.size() && reply[i] == '\n') ++i;
      start = i;
    } else {
      i += d.length;
    }
  }
  // The rest after the last break is added even when empty: "a\n" gives "a" and "". candidateOf
  // drops blank lines, so no special case is needed here.
  lines.push_back(reply.substr(start));
  return lines;
}

// The reply up to the bound, cut at the last line break before it.
std::string boundedReply(std::string_view reply) {
  // Repair comes before measuring because it can change the length; the bound applies to the
  // repaired text.
  std::string repaired = text::isValidUtf8(reply) ? std::string(reply) : text::repairUtf8(reply);
  if (repaired.size() <= AgentPlan::maxReplyBytes) return repaired;
  const std::size_t cut = repaired.rfind('\n', AgentPlan::maxReplyBytes);
  // A line cut in the middle would turn up as a truncated step, so the whole partial line goes. An
  // overlong reply with no line feed up to the bound becomes empty.
  repaired.resize(cut == std::string::npos ? 0 : cut);
  return repaired;
}

// One line that may become a step. `numbered` implies `hasMarker`; `number` is empty for bullets,
// for unmarked lines and for a numeral too large for 64 bits. `indent` is in columns and decides
// nesting in chooseSteps.
struct Candidate {
  bool hasMarker = false;
  bool numbered = false;
  std::optional<std::int64_t> number;
  int indent = 0;
  std::string text;
};

// Peels one line in a fixed order: bold marker, emphasis, "plan:" prefix, contract tag, list
// marker, checkbox, inline markup. For example "  **1.** Run `x`" becomes number 1, indent 2 and
// the text "Run `x`". Nothing is returned when no text is left.
std::optional<Candidate> candidateOf(std::string_view line) {
  const std::string_view t = text::trimWhitespace(line);
  if (t.empty() || text::startsWith(t, "```") || AgentPlan::isHorizontalRule(t)) return std::nullopt;

  // Counted on the raw line, since `t` has already lost its leading whitespace. A tab counts as
  // four columns wherever it stands.
  int indent = 0;
  for (const char c : line) {
    if (c == ' ')
      indent += 1;
    else if (c == '\t')
      indent += 4;
    else
      break;
  }

  std::string lineText(t);
  // Handles emphasis around the marker alone, as in "**1.** Build", which stripEmphasis would
  // leave because the line doesn't end in asterisks. The empty-content test limits this to a bare
  // marker, and the line is rebuilt as "1. Build".
  for (const std::string_view wrapper : {std::string_view("**"), std::string_view("__")}) {
    if (!beginsWith(t, wrapper)) continue;
    const std::string_view rest = t.substr(wrapper.size());
    const std::size_t close = rest.find(wrapper);
    if (close == std::string_view::npos) continue;
    const std::string_view between = rest.substr(0, close);
    const AgentPlan::Marker m = AgentPlan::splitListMarker(between);
    if (m.hasMarker && m.content.empty()) {
      lineText = std::string(between) + std::string(rest.substr(close + wrapper.size()));
      break;
    }
  }

  std::string body = AgentPlan::stripEmphasis(lineText);
  // Runs after stripEmphasis so that "**Plan:**" is recognised too. A bare heading is dropped,
  // while "Plan: 1. Build" goes on as "1. Build".
  if (text::asciiLowercase(body.substr(0, std::min<std::size_t>(5, body.size()))) == "plan:") {
    body = trimmedCopy(std::string_view(body).substr(5));
    if (body.empty()) return std::nullopt;
  }
  // Tested while the list marker is still in place: "DONE: x" is dropped, but "1. DONE: x" remains
  // a step.
  if (AgentPlan::isContractTag(body)) return std::nullopt;

  AgentPlan::Marker m = AgentPlan::splitListMarker(body);
  std::string content = std::move(m.content);
  if (m.hasMarker) {
    for (const std::string_view box : {std::string_view("[ ]"), std::string_view("[x]"), std::string_view("[X]")}) {
      if (!beginsWith(content, box)) continue;
      const std::string_view rest = std::string_view(content).substr(box.size());
      // The box must be followed by whitespace or the end, so "[x] Build" loses its box while a
      // link such as "[x](y)" stays whole.
      if (rest.empty() || isWhiteSpaceChar(text::graphemePrefix(rest, 1))) {
        content = trimmedCopy(rest);
        break;
      }
    }
  }

  const std::string_view c = content;
  // Content that is one single code span loses only its backticks; asterisks and underscores
  // inside are literal and skip the emphasis stripping. The count of two keeps a lone backtick,
  // which both begins and ends the text, from making size() - 2 wrap around.
  if (text::graphemeCount(c) >= 2 && beginsWith(c, "`") && endsWith(c, "`") &&
      c.substr(1, c.size() - 2).find('`') == std::string_view::npos) {
    content = std::string(c.substr(1, c.size() - 2));
  } else {
    content = AgentPlan::stripInlineStrong(AgentPlan::stripEmphasis(content));
  }
  if (content.empty()) return std::nullopt;
  return Candidate{m.hasMarker, m.numbered, m.number, indent, std::move(content)};
}

// Once one candidate has a marker, unmarked lines count as prose and are dropped; with no marker
// at all, each candidate is a step. Numbered items are filtered by nesting and number, bullets by
// indent alone, and the order of the reply is kept.
std::vector<std::string> chooseSteps(const std::vector<Candidate>& candidates) {
  bool anyMarker = false;
  bool anyNumbered = false, anyBullet = false;
  int minNumbered = std::numeric_limits<int>::max(), minBullet = std::numeric_limits<int>::max();
  for (const auto& c : candidates) {
    anyMarker = anyMarker || c.hasMarker;
    if (c.numbered) {
      anyNumbered = true;
      minNumbered = std::min(minNumbered, c.indent);
    } else if (c.hasMarker) {
      anyBullet = true;
      minBullet = std::min(minBullet, c.indent);
    }
  }
  if (!anyNumbered) minNumbered = 0;
  if (!anyBullet) minBullet = 0;

  struct Kept {
    int indent;
    std::optional<std::int64_t> number;
  };
  std::vector<Kept> kept;
  bool accepting = true;
  int skipBase = 0;
  std::vector<std::string> chosen;
  for (const auto& c : candidates) {
    if (anyMarker && !c.hasMarker) continue;
    if (c.numbered) {
      if (!accepting) {
        // Still inside a skipped sub-list: whatever is indented at least two columns beyond its
        // parent goes with it. The first shallower numbered item ends the skipping and is judged
        // afresh.
        if (c.indent >= skipBase + 2) continue;
        skipBase = 0;
      }
      const Kept* parent = nullptr;
      // The parent is the nearest kept item at least two columns further left, so a one-column
      // wobble between siblings doesn't count as nesting.
      for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->indent <= c.indent - 2) {
          parent = &*it;
          break;
        }
      }
      // A nested number not above its parent's marks a sub-list that restarted. With "1.", "2.",
      // then an indented "1." and "2.", then "3.", the indented 1 is not above 2, so both indented
      // items are skipped and 3 is kept. An indented item that carries the numbering on is kept,
      // as is one where either number is missing.
      if (parent && parent->number && c.number && *c.number <= *parent->number) {
        accepting = false;
        skipBase = parent->indent;
        continue;
      }
      kept.push_back({c.indent, c.number});
      accepting = true;
      chosen.push_back(c.text);
    } else if (c.hasMarker) {
      // Beside numbered items, a bullet indented deeper than the shallowest number is a detail of
      // a step and is dropped. In a plain bullet list, those less than two columns beyond the
      // shallowest are steps: of indents 0, 1 and 2, the last is dropped.
      const bool keep = anyNumbered ? c.indent <= minNumbered : c.indent < minBullet + 2;
      if (keep) chosen.push_back(c.text);
    } else {
      chosen.push_back(c.text);
    }
  }
  return chosen;
}

}  // namespace

// Spaces and tabs are ignored, so "- - -" counts like "---". It takes at least three characters,
// all the same; candidateOf asks this first so that a rule isn't read as a bullet.
bool AgentPlan::isHorizontalRule(std::string_view t) {
  std::string kept;
  for (const char c : t)
    if (c != ' ' && c != '\t') kept.push_back(c);
  const Chars chars = text::graphemes(kept);
  if (chars.size() < 3) return false;
  const std::string_view first = chars.front();
  if (first != "-" && first != "*" && first != "_") return false;
  for (const auto g : chars)
    if (g != first) return false;
  return true;
}

AgentPlan::Marker AgentPlan::splitListMarker(std::string_view s) {
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits > 0 && digits < s.size() && (s[digits] == '.' || s[digits] == ')')) {
    std::size_t end = digits + 1;
    if (s[digits] == '.' && end < s.size() && s[end] == ')') ++end;
    // Whitespace or the end must follow the delimiter: "12.) Go" gives number 12 and "Go", while
    // "1.5 GB" has a 5 after the point and is returned whole as unmarked text.
    if (text::isGraphemeBoundary(s, end) &&
        (end == s.size() || isWhiteSpaceChar(text::graphemePrefix(s.substr(end), 1)))) {
      Marker m{true, true, std::nullopt, trimmedCopy(s.substr(end))};
      std::int64_t n = 0;
      bool fits = true;
      for (std::size_t i = 0; i < digits && fits; ++i) {
        const int d = s[i] - '0';
        // Checks before multiplying, because signed overflow is undefined. 9223372036854775807
        // still fits; with a final 8 it doesn't, and the item stays numbered but without a value.
        if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10)
          fits = false;
        else
          n = n * 10 + d;
      }
      if (fits) m.number = n;
      return m;
    }
  }
  if (digits == 0 && !s.empty()) {
    const std::string_view first = text::graphemePrefix(s, 1);
    if (first == "-" || first == "*" || first == "+" || first == "\u2022")
      return Marker{true, false, std::nullopt, trimmedCopy(s.substr(first.size()))};
  }
  return Marker{false, false, std::nullopt, std::string(s)};
}

bool AgentPlan::isBareIdentifier(const Chars& chars) {
  if (chars.empty()) return false;
  for (const auto g : chars)
    if (g != "_" && !isLetterOrNumber(g)) return false;
  return true;
}

// Peels one enclosing pair per round until none is left: "***Go***" becomes "*Go*", then "Go". The
// length test demands something between the markers, so "****" stays as it is, and since each
// round shortens the text the loop ends.
std::string AgentPlan::stripEmphasis(std::string_view input) {
  std::string s(input);
  for (bool again = true; again;) {
    again = false;
    for (const std::string_view w : {std::string_view("**"), std::string_view("__"), std::string_view("*")}) {
      if (text::graphemeCount(s) <= 2 * w.size() || !beginsWith(s, w) || !endsWith(s, w)) continue;
      const std::string_view inner = std::string_view(s).substr(w.size(), s.size() - 2 * w.size());
      // "__init__" is a name rather than emphasis, so double underscores around a bare identifier
      // stay.
      if (w == "__" && isBareIdentifier(text::graphemes(inner))) continue;
      s = trimmedCopy(inner);
      again = true;
      break;
    }
  }
  return s;
}

bool AgentPlan::isContractTag(std::string_view s) {
  for (const std::string_view tag : {"COMMAND:", "DONE:", "NOTE:", "ASK:"})
    if (s.size() >= tag.size() && text::asciiLowercase(s.substr(0, tag.size())) == text::asciiLowercase(tag))
      return true;
  return false;
}

// Marks the characters of code spans, backticks included. A run of backticks closes only with a
// later run of the same length: in "``a`b``" the single one is skipped and all seven characters
// are marked. A run without a partner marks nothing, and the scan goes on behind it.
std::vector<bool> AgentPlan::codeSpanMask(const Chars& chars) {
  const std::size_t n = chars.size();
  std::vector<bool> mask(n, false);
  const auto runAt = [&](std::size_t i) {
    std::size_t k = 0;
    while (i + k < n && chars[i + k] == "`") ++k;
    return k;
  };
  std::size_t i = 0;
  while (i < n) {
    if (chars[i] != "`") {
      ++i;
      continue;
    }
    const std::size_t k = runAt(i);
    if (i + k >= n) break;
    std::optional<std::size_t> closer;
    for (std::size_t j = i + k; j < n;) {
      if (chars[j] != "`") {
        ++j;
        continue;
      }
      const std::size_t len = runAt(j);
      if (len == k) {
        closer = j;
        break;
      }
      j += len;
    }
    if (closer) {
      for (std::size_t x = i; x < *closer + k; ++x) mask[x] = true;
      i = *closer + k;
    } else {
      i += k;
    }
  }
  return mask;
}

// Removes paired strong markers inside a text, so "Run **tests** now" becomes "Run tests now". It
// first collects runs of equal asterisks or underscores outside code spans, then matches each
// opener with the next fitting run of the same character and length. Single markers and runs
// longer than three stay.
std::string AgentPlan::stripInlineStrong(std::string_view input) {
  const Chars chars = text::graphemes(input);
  const std::size_t n = chars.size();
  const std::vector<bool> mask = codeSpanMask(chars);
  struct Run {
    std::size_t start, length;
    std::string_view ch;
    bool used = false;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < n;) {
    if (mask[i] || (chars[i] != "*" && chars[i] != "_")) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && !mask[j] && chars[j] == chars[i]) ++j;
    runs.push_back({i, j - i, chars[i]});
    i = j;
  }
  std::vector<bool> removed(n, false);
  bool anyRemoved = false;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    Run& open = runs[r];
    if (open.used || open.length < 2 || open.length > 3) continue;
    const std::size_t after = open.start + open.length;
    if (after >= n || isWhiteSpaceChar(chars[after])) continue;
    // Underscores are common inside names, so an opener directly after a letter or digit is
    // rejected, and so is one with a single other character between, as in "a.__b c__".
    if (open.ch == "_" && open.start > 0 && !isWhiteSpaceChar(chars[open.start - 1])) {
      if (isLetterOrNumber(chars[open.start - 1])) continue;
      if (open.start >= 2 && isLetterOrNumber(chars[open.start - 2])) continue;
    }
    Run* close = nullptr;
    for (std::size_t q = r + 1; q < runs.size(); ++q) {
      Run& c = runs[q];
      if (c.used || c.ch != open.ch || c.length != open.length) continue;
      // The index can't fall below zero, since the opening run lies before this one.
      if (isWhiteSpaceChar(chars[c.start - 1])) continue;
      const std::size_t end = c.start + c.length;
      // The mirror of the opener's rule: "__b c__." may close before the full stop, but in "__b
      // c__.d" a letter follows the stop and the run doesn't close.
      if (c.ch == "_" && end < n) {
        const bool ok = isWhiteSpaceChar(chars[end]) ||
                        (!isLetterOrNumber(chars[end]) && !(end + 1 < n && isLetterOrNumber(chars[end + 1])));
        if (!ok) continue;
      }
      close = &c;
      break;
    }
    if (!close) continue;
    // Marked before the identifier test, so that the two ends of a name such as "__init__", whose
    // underscores stay, can't be paired with other runs later.
    open.used = close->used = true;
    if (open.ch == "_") {
      const Chars between(chars.begin() + static_cast<std::ptrdiff_t>(after),
                          chars.begin() + static_cast<std::ptrdiff_t>(close->start));
      if (isBareIdentifier(between)) continue;
    }
    for (std::size_t x = 0; x < open.length; ++x) removed[open.start + x] = true;
    for (std::size_t x = 0; x < close->length; ++x) removed[close->start + x] = true;
    anyRemoved = true;
  }
  // With nothing to remove the input comes back unchanged, without the trimming applied below.
  if (!anyRemoved) return std::string(input);
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!removed[i]) out.append(chars[i]);
  return trimmedCopy(out);
}

AgentPlan AgentPlan::parse(std::string_view reply, int limit) {
  if (limit <= 0) return {};
  const std::string bounded = boundedReply(reply);
  std::vector<Candidate> candidates;
  for (const std::string_view line : planLines(bounded))
    if (auto c = candidateOf(line)) candidates.push_back(std::move(*c));
  std::vector<Item> items;
  for (auto& t : chooseSteps(candidates)) {
    // Applied after the choice, so prose and skipped sub-items don't use up the limit. The cast is
    // sound because a limit of zero or less has already returned.
    if (items.size() >= static_cast<std::size_t>(limit)) break;
    // Clipped by characters rather than bytes, so a step never ends in the middle of one.
    items.push_back({std::string(text::graphemePrefix(t, maxItemCharacters))});
  }
  return AgentPlan(std::move(items));
}

// Steps count as finished from the front: with completedCount 2, indexes 0 and 1 are done, 2 is
// active and 3 is pending. Once the count reaches the number of items, none of them is active.
AgentPlan::ItemState AgentPlan::state(std::size_t index, std::size_t completedCount) {
  if (index < completedCount) return ItemState::done;
  if (index == completedCount) return ItemState::active;
  return ItemState::pending;
}

}  // namespace korvex
