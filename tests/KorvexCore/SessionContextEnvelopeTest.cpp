/*
 * Tests how recent shell commands are kept and turned into a text block that fits a token budget.
 * Records enter a ring that drops the oldest; the newest is the focal command and is left out of
 * the block. Rendering takes the place header, then command lines, newest first, then gives what
 * budget remains to outputs, again newest first, cutting them from the front. The sharing level
 * limits this only for non-local use. Token counts come from the estimator, which divides whole
 * characters by a rate, so both are checked here together.
 */
#include "KorvexCore/SessionContextEnvelope.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "KorvexCore/TokenEstimator.hpp"
#include "Platform/Text.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

// Builds a record from just the parts a test cares about. The fourth field is left empty, and a
// missing exit code or duration stays absent instead of becoming zero.
CommandRecord record(std::string command, std::optional<std::int32_t> exit = std::nullopt,
                     std::optional<double> duration = std::nullopt, std::string output = {}) {
  return CommandRecord{std::move(command), exit, duration, std::nullopt, std::move(output)};
}

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(TokenEstimator, CountsCharactersAndRoundsUp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string text;
    double rate;
    int tokens;
  };
  // The count is rounded up: 4 / 3.5 gives 2, 7 / 3.5 is exactly 2, and 8 / 3.5 = 2.29 gives 3. A
  // rate of zero, below zero or NaN falls back to one character per token, which also avoids a
  // division by zero.
  const std::vector<Case> cases = {
      {"", 3.5, 0},
      {"", 0, 0},
      {"abcd", 3.5, 2},
      {"abcdefg", 3.5, 2},
      {"abcdefgh", 3.5, 3},
      {"abc", 0, 3},
      {"abc", -2, 3},
      {"abc", nan, 3},
      // One character each: an emoji sequence, a letter with a combining mark.
      {"\U0001F469\u200D\U0001F4BB", 1, 1},
      {"e\u0301e\u0301", 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TokenEstimator::tokens(c.text, c.rate), c.tokens) << c.text << " @ " << c.rate;
  }
  // The quotient, 3e300, is far outside int, and converting such a double is undefined in C++, so
  // the result has to be clamped before the conversion.
  EXPECT_EQ(TokenEstimator::tokens("abc", 1e-300), std::numeric_limits<int>::max());
}

TEST(CommandRecord, StoredOutputKeepsTheFirst4000Characters) {
  const std::string decomposed = repeat("e\u0301", 4001);  // two scalars a character
  const std::string stored = CommandRecord::storedOutput(decomposed);
  EXPECT_EQ(text::graphemeCount(stored), 4000u);
  // Each character is e plus a two-byte combining mark, so 4000 of them take 12,000 bytes. A limit
  // on bytes or scalars would give another size.
  EXPECT_EQ(stored.size(), 4000u * 3);
  EXPECT_EQ(CommandRecord::storedOutput("short"), "short");
}

TEST(SessionContextEnvelope, CapacityIsAtLeastOneAndTheRingDropsTheOldest) {
  // Zero or less is raised to 1, so there is always room for the focal record.
  for (int capacity : {0, -3}) {
    SessionContextEnvelope envelope(capacity);
    EXPECT_EQ(envelope.capacity(), 1);
    envelope.append(record("first"));
    envelope.append(record("second"));
    ASSERT_EQ(envelope.records().size(), 1u);
    EXPECT_EQ(envelope.records()[0].command, "second");
  }

  SessionContextEnvelope envelope(20);
  for (int i = 1; i <= 21; ++i) envelope.append(record("cmd " + std::to_string(i)));
  ASSERT_EQ(envelope.records().size(), 20u);
  EXPECT_EQ(envelope.records().front().command, "cmd 2");
  // The focal record is the last one appended, whatever has been dropped at the front.
  EXPECT_EQ(envelope.focal()->command, "cmd 21");
}

TEST(SessionContextEnvelope, ClearKeepsWhereTheSessionIs) {
  SessionContextEnvelope envelope(5, "/srv/app", "main", "Rust crate");
  envelope.append(record("cargo build", 0));
  envelope.clear();
  EXPECT_TRUE(envelope.records().empty());
  EXPECT_FALSE(envelope.focal());
  // Equality covers capacity, directory, branch and project as well as the records, so this proves
  // that clear() empties the ring and nothing else.
  EXPECT_EQ(envelope, SessionContextEnvelope(5, "/srv/app", "main", "Rust crate"));
}

TEST(SessionContextEnvelope, CommandLines) {
  struct Case {
    CommandRecord record;
    std::string line;
  };
  // Exit code and duration appear independently, and the dash only when at least one of them does.
  // A duration of 0.05 is left out while 0.1 is shown. Seconds keep one decimal and do not turn
  // into minutes, so 59.96 reads 60.0s.
  const std::vector<Case> cases = {
      {record("make", 2, 3.44), "$ make \u2014 exit 2, 3.4s"},
      {record("ls -la"), "$ ls -la"},
      {record("sleep 0", 0, 0.05), "$ sleep 0 \u2014 exit 0"},
      {record("true", std::nullopt, 0.1), "$ true \u2014 0.1s"},
      {record("long", 0, 59.96), "$ long \u2014 exit 0, 60.0s"},
      {record("kill -9 $$", -9), "$ kill -9 $$ \u2014 exit -9"},
      {record(""), "$ (command not captured)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionContextEnvelope::commandLine(c.record), c.line);
}

// A desktop with a German locale must still get "3.4s". The locale is built
// from the system's locale sources into a temporary folder.
TEST(SessionContextEnvelope, DurationsIgnoreTheProcessLocale) {
  testing::TempDir dir;
  const std::string build = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  // Building a locale needs a system tool and its sources, so a machine without them skips the
  // test instead of failing it.
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  const char* previous = std::getenv("LOCPATH");
  // The value is copied because the pointer from getenv may no longer be valid after setenv.
  // Afterwards the pointer is only tested for null, to tell an unset variable from an empty one.
  const std::string saved = previous ? previous : "";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  // LOCPATH has to be set before this call, since that is when the C library looks for the locale
  // files.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char printed[16];
  // A control sample, printed while the German locale is active. Without it the test would also
  // pass if the locale had no effect.
  std::snprintf(printed, sizeof printed, "%.1f", 3.44);
  const std::string line = SessionContextEnvelope::commandLine(record("make", 2, 3.44));
  // Locale and LOCPATH are put back before the checks below, because a failing ASSERT leaves the
  // test at once and later tests share this process.
  std::setlocale(LC_ALL, "C");
  if (previous)
    ::setenv("LOCPATH", saved.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
  ASSERT_STREQ(printed, "3,4");  // the locale really was in force
  EXPECT_EQ(line, "$ make \u2014 exit 2, 3.4s");
}

// A session in a project with three finished commands; the last is the
// focal one and never appears in the block.
SessionContextEnvelope shopSession() {
  SessionContextEnvelope envelope(20, "/home/ana/shop", "main", "Node.js project (package.json)");
  // The output ends in a line feed on purpose: it shows up in the block as an extra line holding
  // only the indentation.
  envelope.append(record("npm install", 0, 12.34, "added 212 packages\n"));
  envelope.append(record("npm test", 1, 3.44, "FAIL src/cart.test.js\n  \u2715 adds items (5 ms)"));
  envelope.append(record("git status", 0, 0.02, "On branch main"));
  return envelope;
}

TEST(SessionContextEnvelope, BlockForEachLevel) {
  const std::string header = "Working directory: /home/ana/shop\n"
                             "Git branch: main\n"
                             "Project: Node.js project (package.json)\n";
  const std::string commands = header + "$ npm install \u2014 exit 0, 12.3s\n"
                                        "$ npm test \u2014 exit 1, 3.4s";
  const std::string withOutput = header + "$ npm install \u2014 exit 0, 12.3s\n"
                                          "    added 212 packages\n"
                                          "    \n"
                                          "$ npm test \u2014 exit 1, 3.4s\n"
                                          "    FAIL src/cart.test.js\n"
                                          "      \u2715 adds items (5 ms)";
  const auto envelope = shopSession();
  struct Case {
    bool isLocal;
    CloudContextLevel level;
    std::string block;
  };
  // For local use the level has no effect, so even off renders everything. Otherwise off gives an
  // empty block, without the header.
  const std::vector<Case> cases = {
      {false, CloudContextLevel::off, ""},
      {false, CloudContextLevel::commandsOnly, commands},
      {false, CloudContextLevel::commandsAndOutput, withOutput},
      {true, CloudContextLevel::off, withOutput},
      {true, CloudContextLevel::commandsOnly, withOutput},
      {true, CloudContextLevel::commandsAndOutput, withOutput},
  };
  for (const auto& c : cases) {
    // A budget of 700 tokens at 3.5 characters each is ample here, so differences between the
    // blocks come from the level alone.
    EXPECT_EQ(envelope.situationalBlock(c.isLocal, c.level, 700, 3.5), c.block)
        << "local " << c.isLocal << ", " << cloud_context_level::toString(c.level);
  }
  EXPECT_EQ(envelope, shopSession());  // rendering changes nothing
}

TEST(SessionContextEnvelope, HeaderOnlyWhenTheFocalIsTheOnlyRecord) {
  // The empty directory string must produce no line at all, rather than a label with nothing after
  // it.
  SessionContextEnvelope envelope(20, std::string(), "dev");
  envelope.append(record("ls", 0, 0.0, "a\nb"));
  EXPECT_EQ(envelope.situationalBlock(true, CloudContextLevel::commandsAndOutput, 700, 3.5), "Git branch: dev");

  SessionContextEnvelope bare(20);
  // With neither header nor earlier commands the block is empty, and a lone focal record does not
  // change that.
  EXPECT_EQ(bare.situationalBlock(true, CloudContextLevel::commandsAndOutput, 700, 3.5), "");
  bare.append(record("ls", 0, 0.0, "a\nb"));
  EXPECT_EQ(bare.situationalBlock(true, CloudContextLevel::commandsAndOutput, 700, 3.5), "");
}

TEST(SessionContextEnvelope, TheRingRendersTheNineteenBeforeTheFocal) {
  SessionContextEnvelope envelope(20);
  for (int i = 1; i <= 25; ++i) envelope.append(record("echo " + std::to_string(i)));
  std::string expected;
  // Of 25 commands the ring keeps 6 to 25. Number 25 is focal, which leaves 6 to 24, in the order
  // they were run.
  for (int i = 6; i <= 24; ++i) expected += (i > 6 ? "\n" : "") + std::string("$ echo ") + std::to_string(i);
  EXPECT_EQ(envelope.situationalBlock(false, CloudContextLevel::commandsOnly, 10'000, 3.5), expected);
}

// Rate 1 and no header make every cost the character count of a line.
SessionContextEnvelope bareWith(std::vector<CommandRecord> records) {
  SessionContextEnvelope envelope(20);
  for (auto& r : records) envelope.append(std::move(r));
  // The extra record takes the focal place, so all the records passed in are rendered. At most 19
  // fit beside it in the ring of 20.
  envelope.append(record("focal"));
  return envelope;
}

TEST(SessionContextEnvelope, BudgetChoosesTheNewestCommandsFirst) {
  const auto envelope = bareWith({record("aaaa", std::nullopt, std::nullopt, "out"), record("bb")});
  struct Case {
    int budget;
    std::string block;
  };
  // "$ bb" costs 4 and "$ aaaa" costs 6, so both need 10. At 13 the remaining 3 pay for "out"
  // exactly, which shows that indentation and line breaks are not charged.
  const std::vector<Case> cases = {
      {9, "$ bb"},  // "$ aaaa" would make 10
      {10, "$ aaaa\n$ bb"},
      {2, "$ bb"},  // the newest line is kept even over budget
      {13, "$ aaaa\n    out\n$ bb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(envelope.situationalBlock(true, CloudContextLevel::off, c.budget, 1), c.block) << c.budget;
  }
  // With the newest line over budget no output is given out at all.
  const auto overBudget = bareWith({record("toolong", std::nullopt, std::nullopt, "x")});
  // The line costs 9 against a budget of 3. What is left must count as nothing, not as a negative
  // allowance.
  EXPECT_EQ(overBudget.situationalBlock(true, CloudContextLevel::off, 3, 1), "$ toolong");
  // Commands only never shows output, whatever is left.
  EXPECT_EQ(envelope.situationalBlock(false, CloudContextLevel::commandsOnly, 10'000, 1), "$ aaaa\n$ bb");
}

TEST(SessionContextEnvelope, OutputsGoToTheNewestRecordFirst) {
  const auto envelope = bareWith(
      {record("p", std::nullopt, std::nullopt, "PPPP"), record("q", std::nullopt, std::nullopt, "QQQQ")});
  // The two lines cost 3 each, leaving 4 of 10, and the newer output takes all of it.
  EXPECT_EQ(envelope.situationalBlock(true, CloudContextLevel::off, 10, 1), "$ p\n$ q\n    QQQQ");
  // Now 6 remain: QQQQ takes 4, and the older output keeps its last 2 characters. The cut mark
  // itself is not charged.
  EXPECT_EQ(envelope.situationalBlock(true, CloudContextLevel::off, 12, 1), "$ p\n    \u2026PP\n$ q\n    QQQQ");
  // 3.5 characters a token: 3 tokens left give 10 characters.
  const auto wide = bareWith({record("x", std::nullopt, std::nullopt, "0123456789abcdef")});
  // "$ x" costs ceil(3 / 3.5) = 1, which leaves 3 of the 4 tokens. 3 × 3.5 = 10.5 is rounded down
  // to 10, the length of 6789abcdef.
  EXPECT_EQ(wide.situationalBlock(true, CloudContextLevel::off, 4, 3.5), "$ x\n    \u20266789abcdef");
}

TEST(SessionContextEnvelope, OutputCuts) {
  // "$ x" costs 3, so a budget of 3 + n leaves an allowance of n characters.
  struct Case {
    std::string output;
    int allowance;
    std::string rendered;
  };
  // A cut keeps the end of the output, where errors usually are: 5 of "hello world" leaves
  // "world". In the last case the text has 7 characters, x, five accented letters and one emoji
  // sequence, so 3 of them are two letters and the whole sequence.
  const std::vector<Case> cases = {
      {"hello", 5, "    hello"},
      {"hello world", 5, "    \u2026world"},
      {"one\ntwo\nthree", 10, "    \u2026\n    two\n    three"},
      {"one\ntwo\nthree", 9, "    \u2026\n    three"},  // partial first line dropped
      {"abc\ndef\n", 4, "    def\n    "},               // cut right after a line feed: no mark
      {"ok\n", 3, "    ok\n    "},                      // trailing line feed: a line of blanks
      {"x" + repeat("e\u0301", 5) + "\U0001F469\u200D\U0001F4BB", 3,
       "    \u2026e\u0301e\u0301\U0001F469\u200D\U0001F4BB"},  // whole characters only
  };
  for (const auto& c : cases) {
    const auto envelope = bareWith({record("x", std::nullopt, std::nullopt, c.output)});
    EXPECT_EQ(envelope.situationalBlock(true, CloudContextLevel::off, 3 + c.allowance, 1), "$ x\n" + c.rendered)
        << c.output;
  }
}

TEST(SessionContextEnvelope, RateOfZeroOrBelowCountsOneCharacterPerToken) {
  const auto envelope = bareWith({record("x", std::nullopt, std::nullopt, "hello world")});
  // At one character per token "$ x" costs 3, so a budget of 8 leaves 5 for "world". NaN needs its
  // own case because a plain check for zero or below does not catch it.
  for (double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(envelope.situationalBlock(true, CloudContextLevel::off, 8, rate), "$ x\n    \u2026world") << rate;
  }
}

TEST(SessionContextEnvelope, LongUnicodeOutputIsCutToWholeCharacters) {
  // A stored output of 4,000 characters with no line feed.
  const std::string coder = "\U0001F469\u200D\U0001F4BB";
  SessionContextEnvelope envelope(20);
  // The stored text is already down from 4100 to 4000 characters, so the budget makes a second
  // cut, this time from the front.
  envelope.append(record("cat notes", 0, std::nullopt, CommandRecord::storedOutput(repeat(coder, 4100))));
  envelope.append(record("focal"));
  const std::string block = envelope.situationalBlock(true, CloudContextLevel::off, 700, 3.5);
  const std::string prefix = "$ cat notes \u2014 exit 0\n    \u2026";  // the line costs ceil(20 / 3.5) = 6
  // Asserted rather than expected, since the substr below relies on the prefix being there.
  ASSERT_TRUE(text::startsWith(block, prefix));
  const std::string_view tail = std::string_view(block).substr(prefix.size());
  EXPECT_EQ(tail, repeat(coder, 2429));  // floor(3.5 × 694)
  // A cut in the middle of a multi-byte sequence would leave broken UTF-8 behind the mark.
  EXPECT_TRUE(text::isValidUtf8(block));

  // Lines of mixed scripts: after the mark only whole lines remain.
  const std::string line = "Gr\u00fc\u00dfe \u65e5\u672c e\u0301 \U0001F44D\U0001F3FD\n";  // 13 characters
  SessionContextEnvelope lines(20);
  // 300 lines of 13 characters make 3900, under the storage limit of 4000, so only the budget
  // shortens this output.
  lines.append(record("log", std::nullopt, std::nullopt, CommandRecord::storedOutput(repeat(line, 300))));
  lines.append(record("focal"));
  const std::string rendered = lines.situationalBlock(true, CloudContextLevel::off, 700, 3.5);
  // "$ log" costs 2; 698 tokens leave 2443 characters: 187 whole lines and a
  // 12-character fragment of the line before them.
  std::string expected = "$ log\n    \u2026\n    ";
  // The indentation follows every line feed, including the last, so the block ends in a line of
  // four blanks.
  for (int i = 0; i < 187; ++i) expected += "Gr\u00fc\u00dfe \u65e5\u672c e\u0301 \U0001F44D\U0001F3FD\n    ";
  EXPECT_EQ(rendered, expected);
}

TEST(SessionContextEnvelope, ResolveFocal) {
  using Focal = SessionContextEnvelope::Focal;
  SessionContextEnvelope empty(20);
  // With no record to draw on, the caller's screen text, exit code and last history entry fill the
  // focal. Its fields are command, output and exit code, in that order.
  EXPECT_EQ(empty.resolveFocal("screen text", 127, "gti status"), (Focal{"gti status", "screen text", 127}));
  // Missing values stay missing; no placeholder command or exit code is made up.
  EXPECT_EQ(empty.resolveFocal("", std::nullopt, std::nullopt), (Focal{std::nullopt, "", std::nullopt}));

  SessionContextEnvelope envelope(20);
  envelope.append(record("make", 2, 1.0, "error: x"));
  // Once there is a record, its own command, output and exit code win over all three arguments, so
  // the 0 passed in does not hide the recorded failure.
  EXPECT_EQ(envelope.resolveFocal("screen", 0, "history"), (Focal{"make", "error: x", 2}));
  // An empty command and no exit code stay so; only empty output falls back.
  envelope.append(record("", std::nullopt, std::nullopt, ""));
  EXPECT_EQ(envelope.resolveFocal("screen", 0, "history"), (Focal{std::nullopt, "screen", std::nullopt}));
}

}  // namespace
}  // namespace korvex
