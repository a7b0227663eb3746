/*
 * Measures, cuts, trims, compares and case-maps UTF-8 text. Scalar-level functions step through
 * the bytes with decodeUtf8At, while cluster-level ones take their boundaries from forEachBoundary
 * or, when cutting a tail, walk back from the end; pure ASCII is answered without ICU's break
 * iterator. Cutting and trimming functions return views into the caller's bytes, so that buffer
 * must outlive the results. Normalisation repairs malformed input before it composes or
 * decomposes, and caseless comparison normalises before it folds.
 */
#include "Platform/Text.hpp"

#include <charconv>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "Platform/IcuBridge.hpp"
#include "Platform/Utf8.hpp"

namespace korvex::text {

namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Creating a break iterator costs far more than using one; each thread keeps
// its own, since an iterator is not safe to share.
icu::BreakIterator& characterIterator() {
  // If the initialiser throws, the variable counts as uninitialised, so the next call on this
  // thread tries again. Once set, the pointer is never null.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !made) throw std::runtime_error("ICU character break iterator unavailable");
    return made;
  }();
  return *it;
}

// Runs `fn` on an ICU character iterator set to `utf8`. ICU's UTF-8 text
// turns each ill-formed subsequence into one U+FFFD while keeping native
// indexes as byte offsets into the caller's bytes, so invalid input needs no
// copy.
template <typename Fn>
void withCharacterIterator(std::string_view utf8, Fn&& fn) {
  // `fn` must not call back into another cluster function on the same thread: both would share one
  // iterator, and the inner call would replace the text under the outer loop. When ICU cannot open
  // or set the text, `fn` does not run at all, so each caller needs a sensible result for zero
  // calls.
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return;
  auto& it = characterIterator();
  it.setText(ut, status);
  if (U_SUCCESS(status)) fn(it);
  // Detach the iterator from the UText before closing it.
  it.setText(icu::UnicodeString());
  utext_close(ut);
}

// Calls `fn(boundary)` for each boundary from 0 to the end until it answers
// false.
template <typename Fn>
void forEachBoundary(std::string_view utf8, Fn&& fn) {
  // Empty text also counts as all ASCII here and reports the single boundary 0.
  std::size_t asciiRun = 0;
  while (asciiRun < utf8.size() && static_cast<unsigned char>(utf8[asciiRun]) < 0x80) ++asciiRun;
  if (asciiRun == utf8.size()) {
    // ASCII fast path: every byte is a cluster except CR LF.
    if (!fn(std::size_t{0})) return;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      // The boundary between CR and LF is skipped; the LF then reports the end of the pair.
      // "a\r\nb" yields 0, 1, 3, 4.
      if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
      if (!fn(i + 1)) return;
    }
    return;
  }
  withCharacterIterator(utf8, [&](icu::BreakIterator& it) {
    for (int32_t b = it.first(); b != icu::BreakIterator::DONE; b = it.next())
      if (!fn(static_cast<std::size_t>(b))) break;
  });
}

// `instance` picks the normal form. Without that ICU instance the bytes come back as they were,
// unrepaired; if the normalisation itself fails, the repaired text is returned.
std::string normalize(const icu::Normalizer2* (*instance)(UErrorCode&), std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = instance(status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string input = isValidUtf8(utf8) ? std::string(utf8) : repairUtf8(utf8);
  // ASCII text is already in all four normal forms, so the ICU pass can be skipped.
  if (isAscii(input)) return input;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  n->normalizeUTF8(0, icu::StringPiece(input.data(), static_cast<int32_t>(input.size())), sink, nullptr, status);
  if (U_FAILURE(status)) return input;
  return out;
}

// These give ICU's getters the plain function signature that normalize takes. The returned
// instances belong to ICU and must not be deleted.
const icu::Normalizer2* nfcInstance(UErrorCode& s) { return icu::Normalizer2::getNFCInstance(s); }
const icu::Normalizer2* nfdInstance(UErrorCode& s) { return icu::Normalizer2::getNFDInstance(s); }
const icu::Normalizer2* nfkcInstance(UErrorCode& s) { return icu::Normalizer2::getNFKCInstance(s); }
const icu::Normalizer2* nfkdInstance(UErrorCode& s) { return icu::Normalizer2::getNFKDInstance(s); }

// U_GET_GC_MASK turns the scalar's one general category into a single bit, so a mask of several
// categories tests them all at once: 'A' is Lu, which is among the bits of U_GC_L_MASK.
bool hasCategoryMask(char32_t c, uint32_t mask) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0; }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    // Inside the loop `i` is below the size, so the decoder consumes at least one byte and the
    // walk ends.
    auto d = decodeUtf8At(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

std::string repairUtf8(std::string_view bytes) {
  std::string out;
  // Only a first guess: repair can grow the text, as a lone 0xFF byte becomes the three bytes of
  // U+FFFD. A cut sequence such as E2 82 before 'b' is consumed as one unit and gives one U+FFFD,
  // with the 'b' kept.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto d = decodeUtf8At(bytes, i);
    if (d.valid)
      out.append(bytes.substr(i, d.length));
    else
      appendUtf8(out, 0xFFFD);
    i += d.length;
  }
  return out;
}

std::u32string toScalars(std::string_view utf8) {
  std::u32string out;
  // An upper bound, since every scalar takes at least one byte.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto d = decodeUtf8At(utf8, i);
    out.push_back(d.scalar);
    i += d.length;
  }
  return out;
}

std::string fromScalars(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  // appendUtf8 writes surrogates and values above U+10FFFF as U+FFFD, so the output is well-formed
  // even when the scalars are not.
  for (char32_t c : scalars) appendUtf8(out, c);
  return out;
}

std::string fromScalar(char32_t scalar) {
  std::string out;
  appendUtf8(out, scalar);
  return out;
}

void forEachScalar(std::string_view utf8, const std::function<void(char32_t, std::size_t, std::size_t)>& fn) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto d = decodeUtf8At(utf8, i);
    // Offset and length describe the source bytes, even for malformed input: a stray byte is
    // reported as U+FFFD with length 1, not the 3 bytes U+FFFD would take when encoded.
    fn(d.scalar, i, d.length);
    i += d.length;
  }
}

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
  std::vector<std::size_t> out;
  forEachBoundary(utf8, [&](std::size_t b) {
    out.push_back(b);
    return true;
  });
  // Keeps the result non-empty when ICU reported nothing, so callers can read the first element.
  if (out.empty()) out.push_back(0);
  return out;
}

std::size_t graphemeCount(std::string_view utf8) {
  std::size_t n = 0;
  forEachBoundary(utf8, [&](std::size_t) {
    ++n;
    return true;
  });
  // Boundaries enclose clusters, so there is one more of them: "a\r\nb" has four boundaries and
  // three clusters. Empty text has one boundary and counts 0; the test for 0 keeps the subtraction
  // from wrapping when ICU reported none.
  return n == 0 ? 0 : n - 1;
}

std::vector<std::string_view> graphemes(std::string_view utf8) {
  std::vector<std::string_view> out;
  std::size_t prev = 0;
  bool first = true;
  forEachBoundary(utf8, [&](std::size_t b) {
    // The first boundary only opens a cluster; each later one closes the cluster that began at
    // `prev`.
    if (!first) out.push_back(utf8.substr(prev, b - prev));
    first = false;
    prev = b;
    return true;
  });
  return out;
}

std::size_t graphemeOffset(std::string_view utf8, std::size_t count) {
  std::size_t seen = 0, at = utf8.size();
  bool found = false;
  forEachBoundary(utf8, [&](std::size_t b) {
    // The boundary with index `count` ends the first `count` clusters, so 0 gives offset 0 and,
    // for "a\r\nb", 2 gives offset 3. Answering false stops the scan there, leaving the rest of a
    // long text unread.
    if (seen == count) {
      at = b;
      found = true;
      return false;
    }
    ++seen;
    return true;
  });
  return found ? at : utf8.size();
}

std::string_view graphemePrefix(std::string_view utf8, std::size_t count) {
  return utf8.substr(0, graphemeOffset(utf8, count));
}

std::string_view graphemeSuffix(std::string_view utf8, std::size_t count) {
  // An empty view placed at the end of the text rather than a default one, so its data pointer
  // still lies in the caller's buffer.
  if (count == 0) return utf8.substr(utf8.size());
  std::size_t start = 0;
  if (isAscii(utf8)) {
    std::size_t i = utf8.size(), seen = 0;
    while (i > 0 && seen < count) {
      --i;
      // Steps over both bytes of CR LF, matching forEachBoundary. For "a\r\nb" and a count of 2,
      // `i` goes from 4 to 3, then to 1, giving "\r\nb".
      if (utf8[i] == '\n' && i > 0 && utf8[i - 1] == '\r') --i;
      ++seen;
    }
    return utf8.substr(i);
  }
  // Walk back from the end, so a short tail of a long text costs little.
  withCharacterIterator(utf8, [&](icu::BreakIterator& it) {
    std::size_t seen = 0;
    int32_t b = it.last();
    while (seen < count) {
      const int32_t prev = it.previous();
      // DONE means the start was passed before `count` clusters were found, so the whole text is
      // the answer.
      if (prev == icu::BreakIterator::DONE) {
        b = 0;
        break;
      }
      b = prev;
      ++seen;
    }
    start = static_cast<std::size_t>(b);
  });
  return utf8.substr(start);
}

bool isGraphemeBoundary(std::string_view utf8, std::size_t byteOffset) {
  if (byteOffset == 0 || byteOffset == utf8.size()) return true;
  if (byteOffset > utf8.size()) return false;
  bool hit = false;
  forEachBoundary(utf8, [&](std::size_t b) {
    if (b == byteOffset) hit = true;
    // Boundaries arrive in ascending order, so the scan can stop at the first one at or beyond the
    // offset.
    return b < byteOffset;
  });
  return hit;
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Tab is tested by itself because its category is Cc, which the Zs mask does not cover.
bool isInSet(char32_t c, TrimSet set) {
  switch (set) {
    case TrimSet::whitespace: return c == '\t' || hasCategoryMask(c, U_GC_ZS_MASK);
    case TrimSet::whitespaceAndNewlines: return c == '\t' || isNewline(c) || hasCategoryMask(c, U_GC_ZS_MASK);
    case TrimSet::whiteSpaceProperty: return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
  }
  return false;
}

std::string_view trimStart(std::string_view utf8, TrimSet set) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto d = decodeUtf8At(utf8, i);
    // A malformed byte ends the trimming, so damaged text is kept rather than cut away.
    if (!d.valid || !isInSet(d.scalar, set)) break;
    i += d.length;
  }
  return utf8.substr(i);
}

std::string_view trimEnd(std::string_view utf8, TrimSet set) {
  // Walk forward, remembering where the last non-member scalar ended.
  std::size_t end = 0, i = 0;
  // The decoder only reads forwards, hence no walk from the back. For "a b " `end` becomes 1, then
  // 3, and the last space leaves it there. Text made only of set members leaves it at 0 and yields
  // an empty view.
  while (i < utf8.size()) {
    auto d = decodeUtf8At(utf8, i);
    i += d.length;
    if (!d.valid || !isInSet(d.scalar, set)) end = i;
  }
  return utf8.substr(0, end);
}

std::string_view trim(std::string_view utf8, TrimSet set) { return trimEnd(trimStart(utf8, set), set); }

bool isControl(char32_t c) { return hasCategoryMask(c, U_GC_CC_MASK); }
bool isFormat(char32_t c) { return hasCategoryMask(c, U_GC_CF_MASK); }
bool isLetter(char32_t c) { return hasCategoryMask(c, U_GC_L_MASK); }
bool isNumber(char32_t c) { return hasCategoryMask(c, U_GC_N_MASK); }
bool isMark(char32_t c) { return hasCategoryMask(c, U_GC_M_MASK); }
bool isSeparator(char32_t c) { return hasCategoryMask(c, U_GC_Z_MASK); }
bool isOther(char32_t c) { return hasCategoryMask(c, U_GC_C_MASK); }
bool isAlphanumeric(char32_t c) { return hasCategoryMask(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK); }
bool isDecimalDigit(char32_t c) { return hasCategoryMask(c, U_GC_ND_MASK); }
bool isPunctuation(char32_t c) { return hasCategoryMask(c, U_GC_P_MASK); }
bool isSymbol(char32_t c) { return hasCategoryMask(c, U_GC_S_MASK); }
// This property cuts across general categories, so it needs ICU's property lookup instead of a
// category mask.
bool isDefaultIgnorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Malformed bytes are tested as U+FFFD, which is itself a symbol (So), so isSymbol matches on
// them. Empty text gives false.
bool containsScalar(std::string_view utf8, bool (*pred)(char32_t)) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto d = decodeUtf8At(utf8, i);
    if (pred(d.scalar)) return true;
    i += d.length;
  }
  return false;
}

std::string nfc(std::string_view utf8) { return normalize(nfcInstance, utf8); }
std::string nfd(std::string_view utf8) { return normalize(nfdInstance, utf8); }
std::string nfkc(std::string_view utf8) { return normalize(nfkcInstance, utf8); }
std::string nfkd(std::string_view utf8) { return normalize(nfkdInstance, utf8); }
// Equal bytes skip the normalisation. Otherwise "é" as C3 A9 and as 65 CC 81 both become C3 A9 and
// compare equal.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

std::string lowercase(std::string_view utf8) {
  // For ASCII the root-locale mapping changes only A–Z, so the round trip through ICU's string
  // type is unnecessary.
  if (isAscii(utf8)) return asciiLowercase(utf8);
  auto u = icu_bridge::toUnicode(utf8);
  u.toLower(icu::Locale::getRoot());
  return icu_bridge::toUtf8(u);
}

// The result may differ in length ("ß" becomes "SS"), so byte offsets into the input do not carry
// over.
std::string uppercase(std::string_view utf8) {
  auto u = icu_bridge::toUnicode(utf8);
  u.toUpper(icu::Locale::getRoot());
  return icu_bridge::toUtf8(u);
}

std::string caseFold(std::string_view utf8) {
  auto u = icu_bridge::toUnicode(utf8);
  u.foldCase();
  return icu_bridge::toUtf8(u);
}

// Composing first lets "É" match "e" followed by U+0301: both sides reach the folding as one
// precomposed letter.
bool caselessEqual(std::string_view a, std::string_view b) { return caseFold(nfc(a)) == caseFold(nfc(b)); }

std::string asciiLowercase(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// substr clamps to the text's length, so a prefix longer than the text just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test must come first: the unsigned subtraction would wrap for a longer suffix and
  // substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Runs one step past the last byte so that the end closes the final piece; the size test comes
  // before the read of s[i]. "a,,b," gives "a", "", "b", "", and empty input gives one empty
  // piece.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separator) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator, std::size_t from) {
  std::string out;
  // A `from` at or beyond the number of parts gives an empty string.
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += separator;
    out += parts[i];
  }
  return out;
}

std::string formatFixed(double value, int decimals) {
  // The clamp also bounds the output: the largest double has 309 integer digits, which with a
  // sign, the point and 17 decimals makes 328 characters, within the 400 of `buf`.
  if (decimals < 0) decimals = 0;
  if (decimals > 17) decimals = 17;
  // to_chars ignores the process locale, unlike printf.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  // to_chars writes no terminating zero, so the end comes from r.ptr.
  return std::string(buf, r.ptr);
}

}  // namespace korvex::text
