/*
 * Pins down the Unicode text functions on UTF-8 strings, mostly through tables of inputs and
 * expected results. Cluster functions count and cut by what a reader sees as one character, while
 * boundary positions are byte offsets into the caller's string. Ill-formed bytes are accepted as
 * input: they count as clusters of their own, and normalising or repairing turns them into U+FFFD.
 * Case mapping and number formatting must not depend on the process locale, which one test changes
 * and then restores.
 */
#include <gtest/gtest.h>

#include "Platform/Text.hpp"

namespace korvex::text {
namespace {

struct ClusterCase {
  const char* name;
  std::string text;
  std::size_t clusters;
};

TEST(Text, GraphemeCountTable) {
  // In "\r\r\n\n" only the middle pair joins, giving CR, CRLF, LF. Flags are made of two regional
  // indicators each, so four in a row pair up from the left into two clusters.
  const ClusterCase cases[] = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"crlf is one", "a\r\nb", 3},
      {"lone cr and lf", "\r\r\n\n", 3},
      {"e + combining acute is one", "e\xCC\x81", 1},
      {"precomposed e acute", "\xC3\xA9", 1},
      {"emoji zwj sequence is one", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1},
      {"family zwj sequence is one", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
      {"flag is one, two flags two", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2},
      {"hangul syllable from jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},
      {"cjk", "\xE6\xBC\xA2\xE5\xAD\x97", 2},
      {"invalid byte counts alone",
       "a\xFF"
       "b",
       3},
      {"truncated sequence", "\xE2\x80", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(graphemeCount(c.text), c.clusters) << c.name;
}

TEST(Text, PrefixAndSuffixNeverSplitACluster) {
  // The byte offsets are a 0, e 1, accent 2 and 3, b 4, CR 5, LF 6, c 7. The literal is split
  // before the b because b is a hex digit and would be read as part of the escape \x81.
  const std::string s = "ae\xCC\x81"
                        "b\r\nc";  // a, é (decomposed), b, CRLF, c
  EXPECT_EQ(graphemePrefix(s, 2), "ae\xCC\x81");
  EXPECT_EQ(graphemePrefix(s, 4), "ae\xCC\x81"
                                  "b\r\n");
  // A count beyond the five clusters returns the whole text.
  EXPECT_EQ(graphemePrefix(s, 99), s);
  EXPECT_EQ(graphemePrefix(s, 0), "");
  EXPECT_EQ(graphemeSuffix(s, 2), "\r\nc");
  EXPECT_EQ(graphemeSuffix(s, 4), "e\xCC\x81"
                                  "b\r\nc");
  EXPECT_EQ(graphemeSuffix(s, 99), s);
  EXPECT_EQ(graphemeSuffix(s, 0), "");
  EXPECT_TRUE(isGraphemeBoundary(s, 1));
  EXPECT_FALSE(isGraphemeBoundary(s, 2));  // between e and its accent
  EXPECT_FALSE(isGraphemeBoundary(s, 6));  // between CR and LF
  auto gs = graphemes(s);
  ASSERT_EQ(gs.size(), 5u);
  EXPECT_EQ(gs[3], "\r\n");
  // Empty text has no clusters but still one boundary, so the number of boundaries must not be
  // taken as the number of clusters.
  EXPECT_EQ(graphemeBoundaries("").size(), 1u);
}

TEST(Text, TrimSets) {
  // The first two are space separators (Zs). U+2028 is a line separator and U+0085 a control
  // character, so the plain whitespace set leaves both alone.
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", lsep = "\xE2\x80\xA8", nel = "\xC2\x85";
  // White space: Zs plus tab, not line breaks.
  EXPECT_EQ(trim(" \t" + nbsp + ideographic + "x y" + nbsp, TrimSet::whitespace), "x y");
  // The line breaks stay, and being outermost they would also shield any spaces behind them.
  EXPECT_EQ(trim("\nx\n", TrimSet::whitespace), "\nx\n");
  // White space and line breaks.
  EXPECT_EQ(trim("\r\n\v\f" + nel + lsep + " x\t" + lsep, TrimSet::whitespaceAndNewlines), "x");
  // The White_Space property also has U+0085 and line breaks; neither set has
  // zero-width space (Cf).
  EXPECT_EQ(trim(nel + "x\n", TrimSet::whiteSpaceProperty), "x");
  const std::string zwsp = "\xE2\x80\x8B";
  EXPECT_EQ(trim(zwsp + "x", TrimSet::whiteSpaceProperty), zwsp + "x");
  EXPECT_EQ(trim(zwsp + "x", TrimSet::whitespaceAndNewlines), zwsp + "x");
  EXPECT_EQ(trim("   ", TrimSet::whitespace), "");
  EXPECT_EQ(trimStart("  a ", TrimSet::whitespace), "a ");
  EXPECT_EQ(trimEnd("  a ", TrimSet::whitespace), "  a");
}

TEST(Text, CharacterProperties) {
  struct Case {
    char32_t c;
    bool control, format, letter, number, ignorable;
  };
  // Ignorable is not the same as format: U+034F is ignorable although it is a mark. A plain space
  // has none of the five properties.
  const Case cases[] = {
      {U'\x07', true, false, false, false, false},   {U'\x7F', true, false, false, false, false},
      {U'\x9B', true, false, false, false, false},   // C1 CSI
      {U'\u202E', false, true, false, false, true},  // right-to-left override
      {U'\u200B', false, true, false, false, true},  // zero-width space
      {U'\u2066', false, true, false, false, true},  // left-to-right isolate
      {U'\uFEFF', false, true, false, false, true},  {U'\u00AD', false, true, false, false, true},  // soft hyphen
      {U'\u034F', false, false, false, false, true},  // combining grapheme joiner (Mn)
      {U'a', false, false, true, false, false},      {U'\u00E9', false, false, true, false, false},
      {U'\u6F22', false, false, true, false, false}, {U'7', false, false, false, true, false},
      {U'\u0663', false, false, false, true, false},  // Arabic-Indic three
      {U'\u2167', false, false, false, true, false},  // Roman numeral eight (Nl)
      {U' ', false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Adds the scalar's number to each failure message, since the checks below do not say which
    // row they belong to.
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(isControl(c.c), c.control);
    EXPECT_EQ(isFormat(c.c), c.format);
    EXPECT_EQ(isLetter(c.c), c.letter);
    EXPECT_EQ(isNumber(c.c), c.number);
    EXPECT_EQ(isDefaultIgnorable(c.c), c.ignorable);
  }
  // E2 80 AE is U+202E, so the scan has to decode the bytes before it applies the predicate.
  EXPECT_TRUE(containsScalar("ls\xE2\x80\xAE"
                             "txt",
                             isFormat));
  EXPECT_FALSE(containsScalar("plain", isFormat));
}

TEST(Text, Normalisation) {
  // Both are é: the letter e followed by U+0301, and the single scalar U+00E9.
  const std::string decomposed = "e\xCC\x81", composed = "\xC3\xA9";
  EXPECT_EQ(nfc(decomposed), composed);
  EXPECT_EQ(nfd(composed), decomposed);
  EXPECT_TRUE(canonicallyEqual(decomposed, composed));
  EXPECT_FALSE(canonicallyEqual("e", composed));
  // Fullwidth letters and ligatures fold under NFKC but not NFC.
  EXPECT_EQ(nfkc("\xEF\xBD\x92\xEF\xBD\x8D"), "rm");  // ｒｍ
  EXPECT_EQ(nfc("\xEF\xBD\x92\xEF\xBD\x8D"), "\xEF\xBD\x92\xEF\xBD\x8D");
  EXPECT_EQ(nfkc("\xEF\xAC\x81le"), "file");  // ﬁ ligature
  EXPECT_EQ(nfkd("\xE2\x91\xA0"), "1");       // circled one
  // Invalid bytes are repaired, never dropped silently.
  EXPECT_EQ(nfc("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Text, RootLocaleCase) {
  EXPECT_EQ(lowercase("ÀB\xC4\xB0"), "àbi\xCC\x87");  // İ → i + dot above, not Turkish ı
  // One ß becomes two letters, so six characters turn into seven. Callers cannot assume that
  // changing case keeps the length.
  EXPECT_EQ(uppercase("stra\xC3\x9F"
                      "e"),
            "STRASSE");
  EXPECT_EQ(lowercase("ABC"), "abc");
  EXPECT_TRUE(caselessEqual("Stra\xC3\x9F"
                            "e",
                            "STRASSE"));
  // Folding case is not enough here: one side spells é with a combining accent and the other uses
  // a single scalar, so canonical equivalence has to count as well.
  EXPECT_TRUE(caselessEqual("Cafe\xCC\x81", "CAF\xC3\x89"));
  EXPECT_FALSE(caselessEqual("a", "b"));
}

TEST(Text, Utf8ValidationAndRepair) {
  struct Case {
    const char* name;
    std::string in;
    bool valid;
    std::string repaired;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // A sequence that starts well but is cut short gets one U+FFFD for all its bytes, as with E2 80.
  // Bytes that cannot form the start of a valid sequence get one each: ED A0 80 encodes a
  // surrogate, so it gives three. The ASCII x after a truncated emoji survives, because repair
  // must not swallow the byte that broke the sequence.
  const Case cases[] = {
      {"ascii", "abc", true, "abc"},
      {"em dash", "\xE2\x80\x94", true, "\xE2\x80\x94"},
      {"torn em dash", "a\xE2\x80", false, "a" + fffd},
      {"lone continuation", "\x80", false, fffd},
      {"overlong slash", "\xC0\xAF", false, fffd + fffd},
      {"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
      {"four-byte emoji", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"truncated four-byte then ascii",
       "\xF0\x9F\x98"
       "x",
       false, fffd + "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.in), c.valid) << c.name;
    EXPECT_EQ(repairUtf8(c.in), c.repaired) << c.name;
  }
  EXPECT_EQ(toScalars("a\xC3\xA9"), U"a\u00E9");
  EXPECT_EQ(fromScalars(U"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

// The locale belongs to the whole process, so it is set back to C at the end. The checks are
// EXPECT and not ASSERT, since a failed ASSERT would return before that and leave the locale
// changed for later tests.
TEST(Text, FormatFixedIgnoresTheLocale) {
  ::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the result must not change
  EXPECT_EQ(formatFixed(3.44, 1), "3.4");
  EXPECT_EQ(formatFixed(0.05, 2), "0.05");
  // With no decimals there is no decimal point either.
  EXPECT_EQ(formatFixed(12, 0), "12");
  ::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace korvex::text

namespace korvex::text {
namespace {

TEST(Text, InvalidBytesKeepClustersAroundThem) {
  // An ill-formed byte is a cluster of its own; the valid text around it is
  // still clustered normally and offsets stay in the caller's bytes.
  const std::string s = "e\xCC\x81\xFF"
                        "a\r\n";
  // The four are é, the byte FF, a, and CRLF.
  EXPECT_EQ(graphemeCount(s), 4u);
  EXPECT_EQ(graphemePrefix(s, 1), "e\xCC\x81");
  EXPECT_EQ(graphemeSuffix(s, 2), "a\r\n");
  EXPECT_EQ(graphemeSuffix(s, 3), "\xFF"
                                  "a\r\n");
}

}  // namespace
}  // namespace korvex::text
