#pragma once
// Text as the user sees it. Everything that counts, cuts, indexes or compares
// "characters" goes through here: grapheme clusters, the named trim sets,
// canonical equivalence and root-locale case mapping. Strings are UTF-8; input
// from outside may be invalid and is repaired before it is measured.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::text {

// --- UTF-8 -----------------------------------------------------------------

bool isValidUtf8(std::string_view bytes);
// Replaces each maximal invalid subsequence with U+FFFD (the WHATWG rule).
std::string repairUtf8(std::string_view bytes);

// Unicode scalars of a UTF-8 string; invalid bytes decode as U+FFFD.
std::u32string toScalars(std::string_view utf8);
std::string fromScalars(std::u32string_view scalars);
std::string fromScalar(char32_t scalar);
// Calls `fn(scalar, byteOffset, byteLength)` for each scalar in order.
void forEachScalar(std::string_view utf8, const std::function<void(char32_t, std::size_t, std::size_t)>& fn);

// --- Grapheme clusters -------------------------------------------------------

// Byte offsets of every extended-grapheme-cluster boundary, from 0 to size.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8);
std::size_t graphemeCount(std::string_view utf8);
std::vector<std::string_view> graphemes(std::string_view utf8);
// The first / last `count` clusters (the whole text when it has fewer).
std::string_view graphemePrefix(std::string_view utf8, std::size_t count);
std::string_view graphemeSuffix(std::string_view utf8, std::size_t count);
// Byte offset just after `count` clusters from the start (size when fewer).
std::size_t graphemeOffset(std::string_view utf8, std::size_t count);
bool isGraphemeBoundary(std::string_view utf8, std::size_t byteOffset);

// --- Trim sets ---------------------------------------------------------------

enum class TrimSet {
  whitespace,             // Unicode space separators (Zs) plus tab
  whitespaceAndNewlines,  // that plus U+000A–U+000D, U+0085, U+2028, U+2029
  whiteSpaceProperty,     // the Unicode White_Space property
};

bool isInSet(char32_t c, TrimSet set);
std::string_view trim(std::string_view utf8, TrimSet set);
std::string_view trimStart(std::string_view utf8, TrimSet set);
std::string_view trimEnd(std::string_view utf8, TrimSet set);
inline std::string_view trimWhitespace(std::string_view s) { return trim(s, TrimSet::whitespace); }
inline std::string_view trimWhitespaceAndNewlines(std::string_view s) {
  return trim(s, TrimSet::whitespaceAndNewlines);
}
// An owned copy of `s` trimmed of whitespace and newlines.
inline std::string trimmed(std::string_view s) { return std::string(trimWhitespaceAndNewlines(s)); }
// ASCII spaces and tabs only, for values whose other bytes all count.
inline std::string_view trimSpacesAndTabs(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// --- Character properties ----------------------------------------------------

bool isControl(char32_t c);           // Cc
bool isFormat(char32_t c);            // Cf
bool isLetter(char32_t c);            // L*
bool isNumber(char32_t c);            // N*
bool isAlphanumeric(char32_t c);      // L*, M*, N* (as Foundation's alphanumerics)
bool isDefaultIgnorable(char32_t c);  // Default_Ignorable_Code_Point
bool isNewline(char32_t c);           // U+000A–U+000D, U+0085, U+2028, U+2029
bool isDecimalDigit(char32_t c);      // Nd
bool isPunctuation(char32_t c);       // P*
bool isSymbol(char32_t c);            // S*
bool isMark(char32_t c);              // M*
bool isSeparator(char32_t c);         // Z*: space, line and paragraph separators
bool isOther(char32_t c);             // C*: control, format, surrogate, private use, unassigned

// True when any scalar satisfies `pred`.
bool containsScalar(std::string_view utf8, bool (*pred)(char32_t));

// --- Normalisation and case ---------------------------------------------------

std::string nfc(std::string_view utf8);
std::string nfd(std::string_view utf8);
std::string nfkc(std::string_view utf8);
std::string nfkd(std::string_view utf8);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Root-locale mapping, never the process locale (no Turkish dotless i).
std::string lowercase(std::string_view utf8);
std::string uppercase(std::string_view utf8);
// Full case folding, for caseless comparison.
std::string caseFold(std::string_view utf8);
bool caselessEqual(std::string_view a, std::string_view b);

// --- ASCII helpers for protocol text ------------------------------------------

std::string asciiLowercase(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::vector<std::string_view> split(std::string_view s, char separator);
// The parts from `from` on, with `separator` between each two.
std::string join(const std::vector<std::string>& parts, std::string_view separator, std::size_t from = 0);

// Locale-independent number formatting ("%.1f" always with a decimal point).
std::string formatFixed(double value, int decimals);

}  // namespace korvex::text
