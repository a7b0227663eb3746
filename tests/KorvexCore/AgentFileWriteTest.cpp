/*
 * Pins down what a user is shown before approving a whole-file write, and how the target path is
 * judged. A preview compares new contents with old ones and yields a mode, line counts and a
 * summary; past a size bound, or when the old contents can't be read as text, it gives up the
 * exact diff. Display text is escaped and cut separately, with a note saying how much is shown.
 * The tests pass in strings and ready-made snapshots and write no files themselves.
 */
#include <gtest/gtest.h>

#include "KorvexCore/AgentFileWrite.hpp"
#include "Platform/Text.hpp"

namespace korvex {
namespace {

using Mode = AgentFileWrite::Preview::Mode;

// Numbers each line so that no two are equal: repeatLines(2) gives "x0\nx1\n". The result has
// exactly n lines, each ended by a feed.
std::string repeatLines(std::size_t n, const std::string& line = "x") {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += line + std::to_string(i) + "\n";
  return out;
}

TEST(AgentFileWrite, Previews) {
  struct Case {
    const char* name;
    std::string newContents;
    std::optional<std::string> old;
    std::string summary;
    bool noOp;
  };
  // A final feed ends a line and does not open another, so "a\n\n" is 2 lines. It still counts in
  // the comparison: "a" against "a\n" is 1 line each way, yet +1 / −1. In "three in", X and 9 go
  // while A, B and C arrive, hence +3 / −2 and 10 → 11 lines.
  const Case cases[] = {
      {"new empty", "", std::nullopt, "New file, 0 lines", false},
      {"new one line", "a", std::nullopt, "New file, 1 line", false},
      {"new two", "a\n\n", std::nullopt, "New file, 2 lines", false},
      {"same bytes", "a\nb\n", "a\nb\n", "Overwrites an existing file: +0 / \u22120 (2 \u2192 2 lines)", true},
      {"trailing feed", "a\n", "a", "Overwrites an existing file: +1 / \u22121 (1 \u2192 1 lines)", false},
      {"reordered", "b\na\n", "a\nb\n", "Overwrites an existing file: +1 / \u22121 (2 \u2192 2 lines)", false},
      {"three in", "1\n2\n3\n4\nA\nB\nC\n5\n6\n7\n8\n", "1\n2\n3\n4\nX\n5\n6\n7\n8\n9\n",
       "Overwrites an existing file: +3 / \u22122 (10 \u2192 11 lines)", false},
  };
  for (const auto& c : cases) {
    const auto p = AgentFileWrite::preview("/p/f", c.newContents, c.old);
    EXPECT_EQ(p.approvalSummary(), c.summary) << c.name;
    EXPECT_EQ(p.isNoOp(), c.noOp) << c.name;
    EXPECT_EQ(p.mode, Mode::exact) << c.name;
    EXPECT_EQ(p.path, "/p/f");
  }
}

TEST(AgentFileWrite, DiffBounds) {
  // The line bound is inclusive: 3000 lines still get an exact diff, 3001 do not, whichever side
  // is the long one. A full replacement counts all old lines as removed and all new ones as added.
  const std::string at = repeatLines(3000), over = repeatLines(3001), small = "x\n";
  EXPECT_EQ(AgentFileWrite::preview("f", small, at).mode, Mode::exact);
  const auto full = AgentFileWrite::preview("f", small, over);
  EXPECT_EQ(full.mode, Mode::fullReplacement);
  EXPECT_EQ(full.addedLines, 1u);
  EXPECT_EQ(full.removedLines, 3001u);
  EXPECT_EQ(full.approvalSummary(), "Replaces entire file (3001 \u2192 1 lines)");
  EXPECT_EQ(AgentFileWrite::preview("f", over, small).mode, Mode::fullReplacement);
  // One unbroken line keeps the line bound out of play, so only the byte bound of 2,000,000
  // decides.
  const std::string bytesAt(2'000'000, 'a'), bytesOver(2'000'001, 'a');
  EXPECT_EQ(AgentFileWrite::preview("f", small, bytesAt).mode, Mode::exact);
  EXPECT_EQ(AgentFileWrite::preview("f", small, bytesOver).mode, Mode::fullReplacement);
}

TEST(AgentFileWrite, PreviewFromSnapshots) {
  // A directory and a file that is not valid UTF-8 end up in the same mode. The old side reports
  // zero lines because its contents are unknown, not because it is empty; the new lines are still
  // counted.
  for (const auto& snapshot : {FileSnapshot::unreadable("Path is a directory."), FileSnapshot::regularFile("\xFF")}) {
    const auto p = AgentFileWrite::preview("f", "a\nb\n", snapshot);
    EXPECT_EQ(p.mode, Mode::opaqueReplacement);
    EXPECT_EQ(p.removedLines, 0u);
    EXPECT_EQ(p.oldLineCount, 0u);
    EXPECT_EQ(p.addedLines, 2u);
    EXPECT_EQ(p.approvalSummary(), "Replaces an existing file whose contents can't be shown");
  }
  // An absent file makes a new file, unlike an unreadable one, which counts as existing.
  EXPECT_TRUE(AgentFileWrite::preview("f", "a", FileSnapshot::absent()).isNewFile);
  EXPECT_TRUE(AgentFileWrite::preview("f", "a", FileSnapshot::regularFile("a")).isNoOp());
}

TEST(AgentFileWrite, EscapesForDisplay) {
  const std::string family = "\U0001F468\u200D\U0001F469";
  struct Case {
    std::string in, out;
  };
  // Controls, direction overrides, tags and joiners become visible as uppercase hex of at least
  // four digits, so the joined family falls apart into its parts. Tab, feed, combining accents and
  // the emoji variation selector stay as they are. The last input gives its length because a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {"\x1B[31m", "\\u{001B}[31m"},
      {"a\r\n", "a\\u{000D}\n"},
      {"\u202Eevil", "\\u{202E}evil"},
      {"\U000E0001", "\\u{E0001}"},
      {family, "\U0001F468\\u{200D}\U0001F469"},
      {"\u0085\u2028\u00AD\uFEFF", "\\u{0085}\\u{2028}\\u{00AD}\\u{FEFF}"},
      {"tab\tfeed\ne\u0301 \u2764\uFE0F \U0001F600", "tab\tfeed\ne\u0301 \u2764\uFE0F \U0001F600"},
      {std::string("nul\0", 4), "nul\\u{0000}"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentFileWrite::escapeForDisplay(c.in), c.out) << c.in;
}

TEST(AgentFileWrite, Excerpts) {
  const auto standard = [](const std::string& t) {
    return AgentFileWrite::contentsExcerpt(t, AgentFileWrite::excerptLineCap, AgentFileWrite::excerptByteCap);
  };
  const auto whole = standard("a\x1B\nb");
  EXPECT_EQ(whole.text, "a\\u{001B}\nb");
  EXPECT_FALSE(whole.note());

  // One line over the cap of 400, which is enough to bring up the note.
  const auto lines = standard(repeatLines(401));
  EXPECT_EQ(lines.shownLines, 400u);
  EXPECT_EQ(lines.note(), "Showing the first 400 of 401 lines \u2014 approve only if you trust the rest.");

  std::string oneLine;
  while (oneLine.size() < 100'000) oneLine += "\u00E9";
  const auto prefix = standard(oneLine);
  EXPECT_EQ(prefix.shownBytes, 64'000u);
  EXPECT_EQ(prefix.shownLines, 1u);
  EXPECT_TRUE(text::isValidUtf8(prefix.text));
  EXPECT_EQ(prefix.note(), "Showing the first 64000 of 100000 bytes \u2014 approve only if you trust the rest.");
  // The one-byte "a" shifts the letters to odd offsets: 1 + 31,999 × 2 = 63,999 bytes fit, and the
  // next letter would end at 64,001.
  std::string odd = "a" + oneLine;  // the cap falls inside a two-byte letter
  EXPECT_EQ(standard(odd).shownBytes, 63'999u);

  // The cut falls inside the third line. Keeping whole lines only would have shown just the two
  // blank ones.
  const auto fallback = standard("\n\n" + std::string(70'000, 'x'));
  EXPECT_EQ(fallback.shownBytes, 64'000u);
  EXPECT_EQ(fallback.shownLines, 3u);

  // 400 empty lines need only 399 feeds between them, so the feed that ends the last shown line is
  // not counted.
  const auto feeds = standard(std::string(1000, '\n'));
  EXPECT_EQ(feeds.shownLines, 400u);
  EXPECT_EQ(feeds.shownBytes, 399u);
  EXPECT_EQ(feeds.note(), "Showing the first 400 of 1000 lines \u2014 approve only if you trust the rest.");
  EXPECT_EQ(standard(""), AgentFileWrite::ContentsExcerpt{});
}

TEST(AgentFileWrite, Classifies) {
  using V = AgentFileWrite::Verdict;
  EXPECT_EQ(AgentFileWrite::classify("src/a.cpp", "/work/p", "/home/u"), V::allow);
  EXPECT_EQ(AgentFileWrite::classify("/tmp/x", "/work/p", "/home/u"), V::warnOutsideRoot);
  // The tilde stands for the given home. That path is outside /work/p too, so the protected
  // verdict outranks the outside-root warning.
  EXPECT_EQ(AgentFileWrite::classify("~/.ssh/config", "/work/p", "/home/u"), V::blockProtected);
}

}  // namespace
}  // namespace korvex
