/*
 * Finds where quoted and substituted spans of a shell line end, decodes $'…' escapes and writes
 * words in single quotes. The skip functions take an index just past the opening mark and answer
 * the index just past the closing one, so a caller can resume from there. Those for double quotes,
 * braces and parentheses call one another as spans nest, and share a per-thread depth counter that
 * bounds the recursion. Backquoted and $'…' spans are flat loops that need no such guard.
 */
#include "KorvexSafety/Parser/ShellQuoting.hpp"

#include <vector>

#include "KorvexSafety/Assessment/AssessmentLimits.hpp"
#include "Platform/Utf8.hpp"

namespace korvex::shellquoting {

namespace {

// Answers -1 for a character that is no hex digit, which readNumber takes as the end of the
// number.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads up to `maxDigits` digits of `base` from `i`; answers the count read.
int readNumber(std::string_view s, std::size_t& i, int base, int maxDigits, unsigned long& value) {
  int count = 0;
  value = 0;
  while (count < maxDigits && i < s.size()) {
    const int digit = base == 8 ? (s[i] >= '0' && s[i] <= '7' ? s[i] - '0' : -1) : hexValue(s[i]);
    if (digit < 0) break;
    value = value * base + static_cast<unsigned long>(digit);
    ++i;
    ++count;
  }
  return count;
}

// Quotes and substitutions nest by recursion; past this depth the rest of the
// line is taken as still inside, which keeps the stack bounded.
constexpr int kMaxNesting = 200;
// One counter serves the three mutually recursive skippers, so mixed nesting such as quotes inside
// braces inside parentheses adds up to one depth. Being thread_local, it is not disturbed by lines
// read on other threads.
thread_local int nesting = 0;

// Must be constructed before tooDeep is asked, since the constructor counts the current level. The
// destructor undoes it on each return path. At level 201 the skipper answers s.size(), so the
// loops of its callers end as well while the stack unwinds.
struct NestingGuard {
  NestingGuard() { ++nesting; }
  ~NestingGuard() { --nesting; }
  bool tooDeep() const {
    if (nesting <= kMaxNesting) return false;
    assessment_limits::reached();
    return true;
  }
};

// Looks at the previous byte only, so the "#" in "$#" or "a#b" does not begin a comment.
bool startsWordAt(std::string_view s, std::size_t i) {
  if (i == 0) return true;
  const char p = s[i - 1];
  return p == ' ' || p == '\t' || p == '\n' || p == ';' || p == '(' || p == '|' || p == '&';
}

// `word` stands at `i` as a whole word.
bool isWordAt(std::string_view s, std::size_t i, std::string_view word) {
  if (s.substr(i, word.size()) != word) return false;
  const auto end = i + word.size();
  if (end >= s.size()) return true;
  const char n = s[end];
  return n == ' ' || n == '\t' || n == '\n' || n == ';' || n == ')' || n == '&' || n == '|';
}

}  // namespace

// Past the end it answers 0, which lets the skippers add 1 + scalarLength after a backslash: a
// backslash at the very end lands exactly on s.size(). Elsewhere a decode that reports no length
// counts as one byte, so callers always move forward.
std::size_t scalarLength(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const auto decoded = text::decodeUtf8At(s, i);
  return decoded.length == 0 ? 1 : decoded.length;
}

// On each path `i` ends past the escape, also when the answer is false, so the caller can go on
// from `i` to find the closing quote.
bool decodeAnsiCEscape(std::string_view s, std::size_t& i, std::string& out) {
  if (i >= s.size()) {
    // Nothing follows the backslash, so it stands for itself.
    out.push_back('\\');
    return true;
  }
  const char c = s[i];
  auto simple = [&](char value) {
    ++i;
    out.push_back(value);
    return true;
  };
  switch (c) {
    case 'a': return simple('\a');
    case 'b': return simple('\b');
    case 'e':
    case 'E': return simple('\x1b');
    case 'f': return simple('\f');
    case 'n': return simple('\n');
    case 'r': return simple('\r');
    case 't': return simple('\t');
    case 'v': return simple('\v');
    case '\\': return simple('\\');
    case '\'': return simple('\'');
    case '"': return simple('"');
    case '?': return simple('?');
    default: break;
  }
  unsigned long value = 0;
  if (c >= '0' && c <= '7') {
    // At most three octal digits are read: "\101" is 65, the letter A. The mask keeps the low
    // byte, so "\400", which is 256, becomes 0 and counts as NUL.
    readNumber(s, i, 8, 3, value);
    if ((value & 0xFF) == 0) return false;
    out.push_back(static_cast<char>(value & 0xFF));
    return true;
  }
  if (c == 'x' || c == 'u' || c == 'U') {
    // Works on a copy of the index, so that `i` still points at the letter if no digit follows.
    std::size_t j = i + 1;
    const int maxDigits = c == 'x' ? 2 : (c == 'u' ? 4 : 8);
    if (readNumber(s, j, 16, maxDigits, value) == 0) {
      // No digits: both shells keep the letter.
      out.push_back(c);
      ++i;
      return true;
    }
    i = j;
    if (value == 0) return false;
    if (c == 'x') {
      out.push_back(static_cast<char>(value));
    } else {
      text::appendUtf8(out, static_cast<char32_t>(value));
    }
    return true;
  }
  if (c == 'c' && i + 1 < s.size()) {
    // A control escape keeps the low five bits of the next character: "\ca" is 0x61 & 0x1F, or 1,
    // and "\c@" gives 0, which ends the value.
    const char control = static_cast<char>(s[i + 1] & 0x1F);
    i += 2;
    if (control == 0) return false;
    out.push_back(control);
    return true;
  }
  // An unknown escape: bash keeps the backslash, zsh drops it. The letter
  // alone is the reading that can make a real command name ("r\m" is "rm").
  const auto length = scalarLength(s, i);
  out.append(s.substr(i, length));
  i += length;
  return true;
}

std::size_t skipAnsiC(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    if (s[i] == '\\') {
      // Steps over the escaped character as a whole, so "\'" does not end the span.
      i += 1 + scalarLength(s, i + 1);
    } else if (s[i] == '\'') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return s.size();
}

std::size_t skipBackquoted(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    if (s[i] == '\\') {
      i += 1 + scalarLength(s, i + 1);
    } else if (s[i] == '`') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return s.size();
}

// Nested double quotes and substitutions count inside "${…}"; single quotes
// are literal there.
std::size_t skipBraced(std::string_view s, std::size_t i) {
  const NestingGuard guard;
  if (guard.tooDeep()) return s.size();
  // The opening brace is already consumed, hence 1. Plain braces count as well, so in "${a:-{b}}"
  // the first "}" brings the depth from 2 to 1 and the second one ends the span.
  int depth = 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\\') {
      i += 1 + scalarLength(s, i + 1);
    } else if (c == '"') {
      i = skipDoubleQuoted(s, i + 1);
    } else if (c == '`') {
      i = skipBackquoted(s, i + 1);
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '(') {
      i = skipParenthesised(s, i + 2);
    } else if (c == '{') {
      ++depth;
      ++i;
    } else if (c == '}') {
      if (--depth == 0) return i + 1;
      ++i;
    } else {
      ++i;
    }
  }
  return s.size();
}

std::size_t skipDoubleQuoted(std::string_view s, std::size_t i) {
  const NestingGuard guard;
  // Running to the end also covers an unclosed quote, so callers treat both cases alike.
  if (guard.tooDeep()) return s.size();
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') return i + 1;
    if (c == '\\') {
      i += 1 + scalarLength(s, i + 1);
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '(') {
      i = skipParenthesised(s, i + 2);
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '{') {
      i = skipBraced(s, i + 2);
    } else if (c == '`') {
      i = skipBackquoted(s, i + 1);
    } else {
      ++i;
    }
  }
  return s.size();
}

std::size_t skipParenthesised(std::string_view s, std::size_t i) {
  const NestingGuard guard;
  if (guard.tooDeep()) return s.size();
  int depth = 1;
  // The ")" that ends a case pattern closes nothing: each open "case" keeps
  // the depth it began at, and a ")" at that depth is a pattern's.
  std::vector<int> caseDepths;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\\') {
      i += 1 + scalarLength(s, i + 1);
    } else if (c == '\'') {
      // Nothing is escaped inside single quotes, so a plain search for the next one is enough.
      const auto close = s.find('\'', i + 1);
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '\'') {
      i = skipAnsiC(s, i + 2);
    } else if (c == '"') {
      i = skipDoubleQuoted(s, i + 1);
    } else if (c == '`') {
      i = skipBackquoted(s, i + 1);
    } else if (c == '#' && startsWordAt(s, i)) {
      // Stops on the line feed rather than after it. A ")" or quote inside the comment is not
      // counted, and the next line still starts a word.
      const auto eol = s.find('\n', i);
      i = eol == std::string_view::npos ? s.size() : eol;
    } else if (startsWordAt(s, i) && isWordAt(s, i, "case")) {
      // In "$(case x in a) ls;; esac)" the depth 1 is stored here, so the ")" after "a" is passed
      // over. "esac" removes the entry, and the last ")" closes the substitution. A pattern
      // written "(a)" raises the depth to 2 first, so its ")" is counted normally.
      caseDepths.push_back(depth);
      i += 4;
    } else if (startsWordAt(s, i) && isWordAt(s, i, "esac")) {
      if (!caseDepths.empty()) caseDepths.pop_back();
      i += 4;
    } else if (c == '(') {
      ++depth;
      ++i;
    } else if (c == ')') {
      if (!caseDepths.empty() && caseDepths.back() == depth) {
        ++i;
        continue;
      }
      if (--depth == 0) return i + 1;
      ++i;
    } else {
      ++i;
    }
  }
  return s.size();
}

// Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds an
// escaped quote and opens a new string. An empty word gives a pair of quotes, which the shell
// still reads as one argument.
std::string singleQuoted(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace korvex::shellquoting
