/*
 * Checks hashing, signing, encodings, random bytes and UUIDs. Hashes, signatures and encodings are
 * compared with fixed published results, so a matching error in both directions of a round trip
 * cannot hide. Random values have no expected result, so they are checked by length, format and by
 * two draws differing. Malformed input must come back as an empty or false result rather than an
 * exception.
 */
#include <gtest/gtest.h>

#include "Platform/Crypto.hpp"
#include "Platform/Uuid.hpp"

namespace korvex::crypto {
namespace {

// Dereferences the result without a check, so pass only valid hex of even length.
std::string unhex(std::string_view h) { return *hexDecode(h); }

TEST(Crypto, Sha256Fips180Vectors) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256Hex(std::string(1'000'000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Crypto, HmacSha256Rfc4231Vectors) {
  EXPECT_EQ(hmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block size is hashed first.
  EXPECT_EQ(hmacSha256Hex(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Crypto, Ed25519Rfc8032Test1) {
  auto key = Ed25519PrivateKey::fromSeed(unhex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f"));
  ASSERT_TRUE(key);
  EXPECT_EQ(hexEncode(key->publicKey()), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const auto sig = key->sign("");
  EXPECT_EQ(
      hexEncode(sig),
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  const auto pub = key->publicKey();
  EXPECT_TRUE(ed25519Verify(bytesView(pub), "", bytesView(sig)));
  EXPECT_FALSE(ed25519Verify(bytesView(pub), "x", bytesView(sig)));
  auto tampered = sig;
  // Flipping one bit of one byte is enough to make the whole signature fail.
  tampered[10] ^= 1;
  EXPECT_FALSE(ed25519Verify(bytesView(pub), "", bytesView(tampered)));
  // A public key of the wrong length is an ordinary false, and a seed of the wrong length an empty
  // result.
  EXPECT_FALSE(ed25519Verify("short", "", bytesView(sig)));
  EXPECT_FALSE(Ed25519PrivateKey::fromSeed("too short"));
}

TEST(Crypto, Ed25519GeneratedKeysRoundTrip) {
  auto a = Ed25519PrivateKey::generate(), b = Ed25519PrivateKey::generate();
  EXPECT_NE(a.seed(), b.seed());
  const auto sig = a.sign("audit head");
  EXPECT_TRUE(ed25519Verify(bytesView(a.publicKey()), "audit head", bytesView(sig)));
  // The signature from a must fail under b's key, which shows that the key takes part in the check
  // and not just the message.
  EXPECT_FALSE(ed25519Verify(bytesView(b.publicKey()), "audit head", bytesView(sig)));
  // The seed alone must rebuild the pair, since the public key is derived from it.
  auto again = Ed25519PrivateKey::fromSeed(bytesView(a.seed()));
  EXPECT_EQ(again->publicKey(), a.publicKey());
}

TEST(Crypto, Base64IsStrict) {
  const std::pair<std::string, std::string> rfc4648[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, encoded] : rfc4648) {
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(base64Decode(encoded), plain) << encoded;
  }
  // These cover missing or surplus padding, text after padding, whitespace and the URL-safe
  // alphabet. Zh== has the right shape, but h is 33, binary 100001: its top two bits finish the
  // byte for f and the lower four, 0001, should be zero. Zm9= likewise leaves two stray bits, 01.
  // Accepting them would give one value several encodings.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm-_", "Zh==", "Zm9=", "=Zg="})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(Crypto, HexAndRandom) {
  // The explicit length 3 matters: built from the bare literal, the string would end at the
  // leading zero byte and be empty.
  EXPECT_EQ(hexEncode(std::string("\x00\xAB\xff", 3)), "00abff");
  EXPECT_EQ(hexDecode("00ABff"), std::string("\x00\xAB\xff", 3));
  // Three digits cannot form whole bytes, while zz has an even length but no hex digits.
  EXPECT_FALSE(hexDecode("abc"));
  EXPECT_FALSE(hexDecode("zz"));
  EXPECT_EQ(randomBytes(32).size(), 32u);
  EXPECT_NE(randomBytes(16), randomBytes(16));
}

TEST(Uuid, RandomVersion4UpperCaseAndParsesEitherCase) {
  const Uuid u = Uuid::random();
  const std::string s = u.toString();
  ASSERT_EQ(s.size(), 36u);
  // In the 8-4-4-4-12 layout the third group starts at index 14 with the version digit, and the
  // fourth at index 19 with the variant, whose top bits 10 allow only 8, 9, A or B.
  EXPECT_EQ(s[14], '4');
  EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos);
  for (char c : s) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << s;
  EXPECT_EQ(Uuid::parse(s), u);
  std::string lower = s;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Uuid::parse(lower), u);
  EXPECT_NE(Uuid::random(), u);
  // The last entry has 36 characters and four hyphens, but the groups run 8-4-4-3-13, so a check
  // of length and characters alone would let it through.
  for (const char* bad : {"", "123", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                          "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8+C36C-495A-93FC-0C247A3E6E5F",
                          "E621E1F8-C36C-495A-93F-C0C247A3E6E5F"})
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

}  // namespace
}  // namespace korvex::crypto
