#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Regex.hpp"

namespace korvex {
namespace {

TEST(Regex, FindsWithGroupsAsByteOffsets) {
  Regex r(R"((\w+)=(\d+))");
  ASSERT_TRUE(r.isValid());
  const std::string s = "é a=1 bb=22";
  auto m = r.firstMatch(s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text(s), "a=1");
  EXPECT_EQ(m->text(s, 1), "a");
  EXPECT_EQ(m->begin(), 3u);  // "é" is two bytes
  auto all = r.allMatches(s);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].text(s, 2), "22");
  EXPECT_FALSE(r.matches("none here"));
}

// Offsets always refer to the bytes the caller passed, invalid ones too;
// offsets passed in are the caller's as well.
TEST(Regex, OffsetsReferToTheCallersBytes) {
  Regex r(R"(\{\{(\w+)\}\})");
  const std::string s = "\xff\xc3\x28{{a}}\xe2\x82 {{bb}}\xff";
  const auto all = r.allMatches(s);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text(s, 1), "a");
  EXPECT_EQ(all[1].text(s, 1), "bb");
  EXPECT_EQ(all[1].end(), s.size() - 1);
  const auto second = r.firstMatch(s, all[0].end());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text(s), "{{bb}}");
  // From inside an invalid sequence ("\xe2\x82" at 8) the search goes on
  // after it.
  EXPECT_EQ(r.firstMatch(s, 9)->text(s), "{{bb}}");
  Regex dot("(.)x");
  const std::string bad = "\xff"
                          "x";
  EXPECT_EQ(dot.firstMatch(bad)->text(bad), bad);  // the invalid byte is one character
  RegexCursor cursor(r, s);
  EXPECT_EQ(cursor.matchAt(3)->text(s, 1), "a");
  EXPECT_EQ(cursor.matchAt(11)->text(s, 1), "bb");
  EXPECT_FALSE(cursor.matchAt(9));
}

TEST(Regex, IcuSemantics) {
  // Look-behind, inline case-insensitivity, Unicode word boundaries.
  EXPECT_TRUE(Regex(R"((?<=sudo )rm)").matches("sudo rm -rf"));
  EXPECT_FALSE(Regex(R"((?<=sudo )rm)").matches("rm -rf"));
  EXPECT_TRUE(Regex("(?i)drop table").matches("DROP TABLE users"));
  EXPECT_TRUE(Regex("drop table", {.caseInsensitive = true}).matches("Drop Table"));
  EXPECT_FALSE(Regex("drop table").matches("DROP TABLE"));
  EXPECT_TRUE(Regex(R"(\bcafé\b)").matches("a café b"));
  EXPECT_TRUE(Regex(R"(^b$)", {.multiline = true}).matches("a\nb\nc"));
  EXPECT_FALSE(Regex(R"(^b$)").matches("a\nb\nc"));
}

TEST(Regex, InvalidPatternMatchesNothing) {
  Regex bad("(unclosed");
  EXPECT_FALSE(bad.isValid());
  EXPECT_FALSE(bad.matches("(unclosed"));
  EXPECT_FALSE(bad.firstMatch("anything"));
  EXPECT_TRUE(bad.allMatches("x").empty());
  EXPECT_EQ(bad.replaceAll("keep", "x"), "keep");
}

TEST(Regex, ReplaceAllAndWholeMatch) {
  Regex r(R"(sk-[A-Za-z0-9]+)");
  EXPECT_EQ(r.replaceAll("key sk-abc and sk-XYZ1", "‹redacted›"), "key ‹redacted› and ‹redacted›");
  EXPECT_EQ(Regex(R"((\w+)@(\w+))").replaceAll("me@host", "$2:$1"), "host:me");
  EXPECT_TRUE(Regex("[a-z]+").matchesWhole("abc"));
  EXPECT_FALSE(Regex("[a-z]+").matchesWhole("abc1"));
  EXPECT_TRUE(Regex(regexEscape("a.b*(c)")).matchesWhole("a.b*(c)"));
}

TEST(Regex, LazyPatternIsBuiltOnceAcrossThreads) {
  static LazyRegex shared(R"(rm\s+-rf)");
  std::vector<std::thread> threads;
  std::atomic<int> hits{0};
  threads.reserve(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 200; ++k)
        if (shared->matches("sudo rm  -rf /")) ++hits;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(hits.load(), 1600);
  EXPECT_EQ(&shared.get(), &shared.get());
}

// A search ICU gives up on (its backtracking stack runs out) answers no
// match and is counted, so a caller can tell it from a real "no"; a cursor
// says so too.
TEST(Regex, ASearchIcuGivesUpOnIsCounted) {
  const Regex regex("(?:ab|a)*c");
  const std::string subject(2'000'000, 'a');
  const auto before = regexRunFailures();
  EXPECT_FALSE(regex.matches(subject));
  EXPECT_GT(regexRunFailures(), before);
  RegexCursor cursor(regex, subject);
  EXPECT_FALSE(cursor.matchAt(0));
  EXPECT_TRUE(cursor.gaveUp());

  RegexCursor plain(regex, "aabxac");
  EXPECT_FALSE(plain.matchAt(0));
  EXPECT_FALSE(plain.matchAt(3));
  ASSERT_TRUE(plain.matchAt(4));
  EXPECT_EQ(plain.matchAt(4)->end(), 6u);
  EXPECT_FALSE(plain.gaveUp());
}

}  // namespace
}  // namespace korvex
