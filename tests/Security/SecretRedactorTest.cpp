#include "Security/SecretRedactor.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Text.hpp"
#include "support/HostileSecretText.hpp"

namespace korvex {
namespace {

const std::string R(SecretRedactor::placeholder);

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(SecretRedactor, PlaceholderAndCategories) {
  EXPECT_EQ(R, "\u2039redacted\u203A");
  EXPECT_EQ(R.size(), 14u);
  EXPECT_EQ(text::graphemeCount(R), 10u);
  ASSERT_EQ(SecretRedactor::categories.size(), 6u);
  EXPECT_EQ(SecretRedactor::categories[3], "Connection-string credentials (user:pass@host)");
}

TEST(SecretRedactor, Redacts) {
  const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA1\nx+y/z\n-----END RSA PRIVATE KEY-----";
  const std::string openssh =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n-----END OPENSSH PRIVATE KEY-----";
  struct Case {
    std::string name, input, output;
  };
  const std::vector<Case> cases = {
      {"no secret", "ls -la /tmp && echo done \u2014 \u2714 caf\u00e9",
       "ls -la /tmp && echo done \u2014 \u2714 caf\u00e9"},
      {"the mark alone", R, R},
      {"empty", "", ""},
      {"bearer in a header becomes the bare mark", "Authorization: Bearer abcdefghijkl", R},
      {"11-character bearer: header name and scheme only", "Authorization: Bearer abcdefghijk", R + " abcdefghijk"},
      {"bearer on its own", "curl -H 'bearer 0123456789ab.cd'", "curl -H '" + R + "'"},
      {"bearer before an ordinary word", "Missing bearer authentication in header",
       "Missing bearer authentication in header"},
      {"bearer before an ordinary word and a hyphen", "bearer authentication-scheme", R},
      {"bearer before a mixed-case token", "bearer abcdefghijkLmnop", R},
      {"connection string keeps scheme and host", "postgres://app:hunter2@db.internal:5432/app",
       "postgres://" + R + "@db.internal:5432/app"},
      {"user without password", "ssh://deploy@host.example:22", "ssh://deploy@host.example:22"},
      {"two connection strings", "a://u:p@h b://v:q@i", "a://" + R + "@h b://" + R + "@i"},
      {"key word in capitals", "PASSWORD=hunter2 next", R + " next"},
      {"key word takes its name along", "export DB_PASSWORD=s3cr3t", "export DB_" + R},
      {"separator and only blanks", "password=   ", "password=   "},
      {"value on the next line", "token:\n  abc", R},
      {"earlier mark swallowed by the key word", "OPENAI_API_KEY=sk-abcdefghijklmnopqrstuvwx", "OPENAI_" + R},
      {"Anthropic", "key sk-ant-api03-AbC_dEf-0123456789xyz end", "key " + R + " end"},
      {"OpenAI-style", "use sk-abcdefghij0123456789 now", "use " + R + " now"},
      {"OpenAI-style too short", "sk-abcdefghij012345678", "sk-abcdefghij012345678"},
      {"Slack", "xoxb-1234567890-abcdef", R},
      {"GitHub", "git clone https://ghp_0123456789abcdefghijABCDEFGHIJ@github.com/a/b",
       "git clone https://" + R + "@github.com/a/b"},
      {"AWS key glued to letters", "xAKIAIOSFODNN7EXAMPLEx", "x" + R + "x"},
      {"AWS temporary key", "ASIA0123456789ABCDEF", R},
      {"Google OAuth", "ya29.a0AfH6SMBx-_0123456789abc", R},
      {"JWT", "t=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
       "t=" + R},
      {"private-key block", "before\n" + pem + "\nafter", "before\n" + R + "\nafter"},
      {"two blocks, shortest spans", pem + "\nkeep me\n" + openssh, R + "\nkeep me\n" + R},
      {"39 hex digits stay", repeat("a1", 19) + "f", repeat("a1", 19) + "f"},
      {"40 hex digits go", "commit " + repeat("A1", 20) + " x", "commit " + R + " x"},
      {"base64 padding at the end stays outside", "blob: " + repeat("QUJD", 10) + "==", "blob: " + R + "=="},
      {"base64 padding before a blank stays outside", repeat("QUJD", 10) + "= x", R + "= x"},
  };
  for (const auto& c : cases) EXPECT_EQ(SecretRedactor::redact(c.input), c.output) << c.name;
}

// Case-insensitive key words also match letters outside ASCII that fold to
// ASCII ones; the redactor's shortcuts must not skip them.
TEST(SecretRedactor, KeyWordsSpeltWithFoldingLetters) {
  EXPECT_EQ(SecretRedactor::redact("api_\u212Aey=v1"), R);    // KELVIN SIGN
  EXPECT_EQ(SecretRedactor::redact("\u017Fecret: hush"), R);  // LONG S
  EXPECT_EQ(SecretRedactor::redact("pa\u00DFword=v"), R);     // SHARP S folds to "ss"
  EXPECT_EQ(SecretRedactor::redact("PA\u1E9EWORD=v"), R);
}

// The fast path looks for matches only near literals, key-word stems and
// long runs; on text built from the pieces the patterns care about it must
// give exactly what plain passes over the whole text give.
TEST(SecretRedactor, ShortcutsChangeNoResult) {
  const std::vector<std::string> pieces = {
      "password",
      "PassWord",
      "passwd",
      "SECRET",
      "secret_key",
      "Private-Key",
      "api-key",
      "apikey",
      "ACCESS_KEY",
      "token",
      "tokens",
      "keyboard",
      "key",
      "=",
      ":",
      " = ",
      " ",
      "  ",
      "\t",
      "\n",
      "\r\n",
      "\x0B",
      "\u00A0",
      "\u2003",
      "\u00E9",
      "e\u0301",
      "\u2714",
      "\u65E5\u672C",
      "\u0301",
      "a1b2c3d4e5",
      "DEADBEEF09",
      "QUJDREVGR0",
      "+/",
      "==",
      "=",
      "sk-",
      "sk-ant-",
      "xoxb-",
      "xoxq-",
      "ghp_",
      "gh",
      "AKIA",
      "ASIA",
      "ya29.",
      "eyJ",
      ".",
      "Bearer ",
      "bearer\t",
      "Authorization:",
      "authorization: ",
      "://",
      "@",
      "user:pw",
      ":/",
      "-----BEGIN RSA PRIVATE KEY-----",
      "-----END RSA PRIVATE KEY-----",
      "-----BEGIN PRIVATE KEY-----",
      "0123456789",
      "abcdefghij",
      "ABCDEFGHIJ",
      "_",
      "-",
      "/",
      R,
      "\xFF",
      "x",
      "Z9",
  };
  const std::vector<std::string> rare = {"\u017F", "\u212A", "\u00DF"};  // letters that fold to ASCII
  std::mt19937 random(20261218);
  for (int round = 0; round < 4000; ++round) {
    std::string input;
    const int count = std::uniform_int_distribution<int>(1, 60)(random);
    for (int i = 0; i < count; ++i) {
      input += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
      if (std::uniform_int_distribution<int>(0, 400)(random) == 0) input += rare[round % rare.size()];
    }
    ASSERT_EQ(SecretRedactor::redact(input), SecretRedactor::redactWithoutShortcuts(input)) << input;
  }
}

// Text crowded with hits that never complete gives what the plain passes
// give, alone, between blanks and after a real secret.
TEST(SecretRedactor, CrowdedHitsGiveThePlainResult) {
  for (const auto& shape : testing::hostileSecretShapes()) {
    const std::string crowd = testing::hostileText(shape, 3000);
    for (const std::string& input : {crowd, "x " + crowd + " y", "PASSWORD=hunter2 " + crowd + "\n" + crowd,
                                     crowd + "eyJabcdefghijkl.abcdefghijkl.abcdefghijkl"}) {
      ASSERT_EQ(SecretRedactor::redact(input), SecretRedactor::redactWithoutShortcuts(input)) << shape.name;
    }
  }
}

// A megabyte of each shape is redacted in one pass (no test of time: the
// suite's time limit catches a quadratic cliff, the bench measures it); a
// shape that a small sample leaves alone stays alone. (A run of a megabyte
// of one class is past what ICU's backtracking stack takes for the long-run
// rows, for the plain passes as for these.)
TEST(SecretRedactor, CrowdedHitsAtAMegabyte) {
  for (const auto& shape : testing::hostileSecretShapes()) {
    const std::string small = testing::hostileText(shape, 3000);
    const std::string large = testing::hostileText(shape, 1 << 20);
    const std::string out = SecretRedactor::redact(large);
    EXPECT_TRUE(text::isValidUtf8(out)) << shape.name;
    if (SecretRedactor::redact(small) == small) {
      EXPECT_EQ(out, large) << shape.name;
    }
  }
}

TEST(SecretRedactor, RepairsInvalidUtf8AndStillRedacts) {
  const std::string input = "bad \xC3( PASSWORD=x \xFF";
  EXPECT_EQ(SecretRedactor::redact(input), "bad \uFFFD( " + R + " \uFFFD");
}

TEST(SecretRedactor, ConcurrentFirstUse) {
  const std::string input = "Authorization: Bearer abcdefghijkl and postgres://a:b@c";
  const std::string expected = R + " and postgres://" + R + "@c";
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  threads.reserve(results.size());
  for (auto& result : results) threads.emplace_back([&] { result = SecretRedactor::redact(input); });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace korvex
