/*
 * Pins down the hash of a command line and the parsing of a token made of a sequence number and
 * such a hash. The hash is FNV-1a taken over Unicode scalars and then over their count, with the
 * middle of long lines left out. Fixed vectors and a second implementation inside the test check
 * the same function from two sides.
 */
#include "Terminal/CommandMarkToken.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(CommandMarkToken, HashVectors) {
  // Even an empty line runs one round, for its length of 0, so the result is not the bare FNV
  // starting value.
  EXPECT_EQ(CommandMarkToken::hash(""), "050c5d1f");
  EXPECT_EQ(CommandMarkToken::hash("abc"), "6733d798");
}

TEST(CommandMarkToken, HashCountsScalarsNotBytesOrUtf16Units) {
  // One astral scalar, one letter with a combining accent (two scalars).
  const std::string astral = "\xF0\x9F\x98\x80";
  const std::string combining = "e\xCC\x81";
  // Works the hash out independently for short lines; it has no cut for long ones. The unsigned
  // arithmetic wraps at 32 bits, which FNV relies on.
  auto fnv = [](const std::u32string& s) {
    std::uint32_t h = 2166136261u;
    for (char32_t c : s) h = (h ^ static_cast<std::uint32_t>(c)) * 16777619u;
    h = (h ^ static_cast<std::uint32_t>(s.size())) * 16777619u;
    // Eight hex digits and the terminating NUL.
    char out[9];
    std::snprintf(out, sizeof out, "%08x", h);
    return std::string(out);
  };
  // U+1F600 is four bytes or two UTF-16 units but one scalar, so the count mixed in at the end is
  // 1. The accented letter below counts as 2, since it is not composed first.
  EXPECT_EQ(CommandMarkToken::hash(astral), fnv(U"\U0001F600"));
  EXPECT_EQ(CommandMarkToken::hash(combining), fnv(U"e\u0301"));
}

TEST(CommandMarkToken, LongLinesHashTheirEndsAndFullLength) {
  const std::string exact(1024, 'x');
  // 512 + 6 + 512 makes 1030 scalars, so just the six in the middle fall outside the two hashed
  // ends.
  std::string longer = std::string(512, 'a') + "MIDDLE" + std::string(512, 'b');
  std::string otherMiddle = std::string(512, 'a') + "middle" + std::string(512, 'b');
  // Same ends, same length: the middle is not hashed.
  EXPECT_EQ(CommandMarkToken::hash(longer), CommandMarkToken::hash(otherMiddle));
  // But the full length is.
  EXPECT_NE(CommandMarkToken::hash(longer),
            CommandMarkToken::hash(std::string(512, 'a') + "MIDDL" + std::string(512, 'b')));
  // Up to 1,024 scalars everything counts.
  std::string exactChanged = exact;
  exactChanged[600] = 'y';
  EXPECT_NE(CommandMarkToken::hash(exact), CommandMarkToken::hash(exactChanged));
  const std::string s1025 = std::string(1025, 'x');
  std::string s1025b = s1025;
  s1025b[512] = 'y';  // the one scalar left out of a 1,025-scalar line
  EXPECT_EQ(CommandMarkToken::hash(s1025), CommandMarkToken::hash(s1025b));
}

TEST(CommandMarkToken, Parsing) {
  struct Case {
    const char* seq;
    const char* hash;
    std::optional<std::int64_t> expected;
  };
  // The number may have one plus sign and must lie between 1 and INT64_MAX; one more than that is
  // refused, not wrapped. The hash must be exactly eight lower-case hex digits.
  const Case cases[] = {
      {"+7", "0a1b2c3d", 7},
      {"7", "0a1b2c3d", 7},
      {"9223372036854775807", "00000000", INT64_MAX},
      {"0", "0a1b2c3d", std::nullopt},
      {"-3", "0a1b2c3d", std::nullopt},
      {"7", "0A1B2C3D", std::nullopt},
      {"7", "0a1b2c3", std::nullopt},
      {"7", "0a1b2c3d4", std::nullopt},
      {"7", "0a1b2c3g", std::nullopt},
      {"7 ", "0a1b2c3d", std::nullopt},
      {"7a", "0a1b2c3d", std::nullopt},
      {"", "0a1b2c3d", std::nullopt},
      {"+", "0a1b2c3d", std::nullopt},
      {"9223372036854775808", "0a1b2c3d", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.seq) + " / " + c.hash);
    auto token = CommandMarkToken::make(c.seq, c.hash);
    // Stops the test on a mismatch, so that the expected number below is not read from an empty
    // optional.
    ASSERT_EQ(token.has_value(), c.expected.has_value());
    if (token) {
      EXPECT_EQ(token->seq(), *c.expected);
      EXPECT_EQ(token->hash(), c.hash);
    }
  }
}

}  // namespace
}  // namespace korvex
