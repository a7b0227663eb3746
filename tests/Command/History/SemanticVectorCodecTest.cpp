/*
 * Pins down the binary format that stores embedding vectors by key, and the way entries are turned
 * into text and keys. Small helpers write the bytes by hand, independently of the encoder, so the
 * decoder is held to the layout and not merely to its own counterpart. A file is a 12-byte header
 * followed by entries, and decoding either accepts all of it or returns an empty map with a flaw.
 * Round trips cover sizes from no entries to 100,000.
 */
#include "Command/History/SemanticVectorCodec.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "Platform/Crypto.hpp"

namespace korvex {
namespace {

using SemanticVectorCodec::Flaw;

EmbeddingVector ramp(int dim, float start) {
  EmbeddingVector v(static_cast<std::size_t>(dim));
  // Steps of a quarter are exact in binary, so equality can be tested without tolerance: ramp(4,
  // 1) is 1, 1.25, 1.5, 1.75.
  for (int i = 0; i < dim; ++i) v[static_cast<std::size_t>(i)] = start + static_cast<float>(i) * 0.25f;
  return v;
}

std::string le32(std::uint32_t v) {
  std::string out;
  // Lowest byte first, whatever the host's byte order: 384 is 0x180 and becomes 80 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// One entry of the file, written by hand.
std::string entryBytes(const std::string& key, const EmbeddingVector& v) {
  std::string out;
  // The key length takes two bytes, low byte first, which limits a key to 65,535 bytes.
  out.push_back(static_cast<char>(key.size() & 0xFF));
  out.push_back(static_cast<char>(key.size() >> 8));
  out += key;
  // Copies the bit pattern of the float, not its numeric value. With a one-byte key and four
  // floats an entry is 2 + 1 + 16 = 19 bytes.
  for (float x : v) out += le32(std::bit_cast<std::uint32_t>(x));
  return out;
}

std::string header(std::uint32_t dim, std::uint32_t count) { return "SVS1" + le32(dim) + le32(count); }

TEST(SemanticVectorCodecTest, EmbedTextAndKey) {
  // The text is trimmed, a request takes precedence over the command, and a blank text gives
  // nullopt, so there is nothing to embed.
  EXPECT_EQ(SemanticVectorCodec::embedText({"  git status \n", false, std::nullopt, {}, {}, {}}), "git status");
  EXPECT_EQ(SemanticVectorCodec::embedText({"du -sh *", true, " what fills the disk ", {}, {}, {}}),
            "what fills the disk");
  EXPECT_EQ(SemanticVectorCodec::embedText({" \t\n", false, std::nullopt, {}, {}, {}}), std::nullopt);
  // SHA-256 of "abc".
  EXPECT_EQ(SemanticVectorCodec::key("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // SHA-256 gives 32 bytes, written as 64 hex digits, so the key length does not depend on the
  // text.
  EXPECT_EQ(SemanticVectorCodec::key("ls").size(), 64u);
}

TEST(SemanticVectorCodecTest, RoundTripsAtTheDocumentedSize) {
  for (std::size_t n : {0u, 1u, 3u}) {
    SemanticVectorMap map;
    for (std::size_t i = 0; i < n; ++i)
      map[SemanticVectorCodec::key("text " + std::to_string(i))] = ramp(384, static_cast<float>(i));
    const std::string bytes = SemanticVectorCodec::encode(map, 384);
    // An entry is 2 bytes of length, 64 of key and 384 * 4 = 1536 of floats, 1602 together, after
    // the 12-byte header.
    EXPECT_EQ(bytes.size(), 12 + 1602 * n);
    EXPECT_EQ(bytes.substr(0, 4), "SVS1");
    const auto decoded = SemanticVectorCodec::decodeChecked(bytes, 384);
    EXPECT_FALSE(decoded.flaw);
    EXPECT_EQ(decoded.map, map);
  }
  // Special values keep their bit patterns.
  SemanticVectorMap odd{{"k", {-0.0f, 1e-45f, 3.4e38f, -1.5f}}};
  EXPECT_EQ(SemanticVectorCodec::decode(SemanticVectorCodec::encode(odd, 4), 4), odd);
}

TEST(SemanticVectorCodecTest, AFlawedFileDecodesAsNothing) {
  const EmbeddingVector v = ramp(4, 1);
  // Serves as the well-formed base, 12 + 2 * 19 = 50 bytes, which several cases cut short or
  // extend.
  const std::string two = header(4, 2) + entryBytes("a", v) + entryBytes("b", v);
  struct Case {
    const char* name;
    std::string bytes;
    Flaw flaw;
  };
  // The cases go through the header first, then the entries. In the one with a huge count,
  // 4,294,967,295 entries are announced with 19 bytes behind them, so the count has to be weighed
  // against the data and not simply trusted.
  const std::vector<Case> cases = {
      {"3 bytes", "SVS", Flaw::tooShort},
      {"other magic", "SVS2" + le32(4) + le32(0), Flaw::foreignMagic},
      {"magic only", "SVS1", Flaw::tooShort},
      {"other dimension", header(768, 2) + entryBytes("a", v) + entryBytes("b", v), Flaw::otherDimension},
      {"no count", "SVS1" + le32(4), Flaw::tooShort},
      {"count beyond the data", header(4, 3) + entryBytes("a", v) + entryBytes("b", v), Flaw::truncated},
      {"vector cut short", two.substr(0, two.size() - 1), Flaw::truncated},
      {"key length past the end", header(4, 1) + "\xFF\xFF" + std::string(16, 'x'), Flaw::truncated},
      {"huge count, tiny file", header(4, 0xFFFFFFFFu) + entryBytes("a", v), Flaw::truncated},
      {"an entry past the count", two + entryBytes("c", v), Flaw::trailingBytes},
      {"a byte after the last entry", two + std::string(1, '\0'), Flaw::trailingBytes},
      {"bytes after a count of 0", header(4, 0) + "x", Flaw::trailingBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = SemanticVectorCodec::decodeChecked(c.bytes, 4);
    EXPECT_EQ(decoded.flaw, c.flaw);
    // No partial result: with the last vector cut short, entry "a" is still complete, yet the map
    // stays empty.
    EXPECT_TRUE(decoded.map.empty());
    EXPECT_TRUE(SemanticVectorCodec::decode(c.bytes, 4).empty());
  }
}

TEST(SemanticVectorCodecTest, TheLaterOfTwoKeysWins) {
  const EmbeddingVector a = ramp(4, 1), b = ramp(4, 2);
  EXPECT_EQ(SemanticVectorCodec::decode(header(4, 2) + entryBytes("x", a) + entryBytes("x", b), 4),
            (SemanticVectorMap{{"x", b}}));
  // A key that is not UTF-8 is repaired, not refused.
  const auto repaired = SemanticVectorCodec::decode(header(4, 1) + entryBytes("\xFF", a), 4);
  // The invalid byte FF becomes U+FFFD, the replacement character, which is EF BF BD in UTF-8.
  EXPECT_EQ(repaired, (SemanticVectorMap{{"\xEF\xBF\xBD", a}}));
}

TEST(SemanticVectorCodecTest, OneHundredThousandEntries) {
  SemanticVectorMap map;
  map.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) {
    EmbeddingVector v(384, static_cast<float>(i));
    // Sets the first element apart from the rest, so floats read from a shifted position would
    // show up as a difference.
    v[0] = -static_cast<float>(i);
    map.emplace(SemanticVectorCodec::key(std::to_string(i)), std::move(v));
  }
  const std::string bytes = SemanticVectorCodec::encode(map, 384);
  // That is 160,200,012 bytes, so a wrong entry size would show here before any decoding.
  ASSERT_EQ(bytes.size(), 12u + 1602u * 100'000u);
  const auto decoded = SemanticVectorCodec::decodeChecked(bytes, 384);
  ASSERT_FALSE(decoded.flaw);
  EXPECT_EQ(decoded.map.size(), 100'000u);
  EXPECT_TRUE(decoded.map == map);
}

}  // namespace
}  // namespace korvex
