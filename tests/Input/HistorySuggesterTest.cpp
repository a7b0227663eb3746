/*
 * Checks which past line is offered for a typed prefix, and how shown notices are kept. A
 * suggestion comes from history entries listed oldest first; it has to extend the prefix, have an
 * acceptable exit code and length, and hide nothing from the reader. Entries from the current
 * folder go before newer ones from elsewhere, and a translated entry can also be found by the
 * request it came from. Notices are kept the other way round, newest first, in a list of limited
 * length.
 */
#include "Input/HistorySuggester.hpp"

#include <gtest/gtest.h>

#include "Input/NoticeHistory.hpp"

namespace korvex {
namespace {

using HistorySuggester::Suggestion;
using Kind = HistorySuggester::Suggestion::Kind;

// The defaults describe an entry that qualifies: it exited 0 and belongs to no folder. A test then
// names only what it varies.
HistoryEntry entry(std::string command, std::optional<std::int32_t> exit = 0,
                   std::optional<std::string> cwd = std::nullopt) {
  HistoryEntry e;
  e.command = std::move(command);
  e.exitCode = exit;
  e.cwd = std::move(cwd);
  return e;
}

std::optional<Suggestion> suggest(const std::string& prefix, const std::vector<HistoryEntry>& entries,
                                  const std::optional<std::string>& cwd = std::nullopt) {
  return HistorySuggester::suggest(prefix, entries, cwd);
}

TEST(HistorySuggester, WhatFits) {
  // The entry does begin with these three spaces, but a blank prefix asks for nothing.
  EXPECT_EQ(suggest("   ", {entry("   ls")}), std::nullopt);
  EXPECT_EQ(suggest("git", {entry("git")}), std::nullopt);  // equal is no suggestion
  EXPECT_EQ(suggest("git ", {entry("git status")}), (Suggestion{"git status", Kind::command}));
  EXPECT_EQ(suggest("git ", {entry("gitk")}), std::nullopt);  // a trailing space must match
  // Exit codes: 0, 1, negative and absent qualify; 2 and up do not.
  for (std::optional<std::int32_t> code : {std::optional<std::int32_t>(0), std::optional<std::int32_t>(1),
                                           std::optional<std::int32_t>(-1), std::optional<std::int32_t>()})
    EXPECT_TRUE(suggest("make", {entry("make all", code)}));
  EXPECT_EQ(suggest("make", {entry("make all", 2)}), std::nullopt);
  // The limit counts the whole command: "x" and 2047 more make 2048, still offered, while one more
  // character makes 2049 and is refused.
  EXPECT_EQ(suggest("x", {entry("x" + std::string(2047, 'y'))}),
            (Suggestion{"x" + std::string(2047, 'y'), Kind::command}));
  EXPECT_EQ(suggest("x", {entry("x" + std::string(2048, 'y'))}), std::nullopt);
  // A decomposed "é" does not begin with "e".
  EXPECT_EQ(suggest("echo caf", {entry("echo cafe\xCC\x81")}), (Suggestion{"echo cafe\xCC\x81", Kind::command}));
  EXPECT_EQ(suggest("echo cafe", {entry("echo cafe\xCC\x81")}), std::nullopt);
}

TEST(HistorySuggester, LinesThatHideTheirContentAreSkipped) {
  // The literals are split because a hex escape takes in every hex digit after it: without the
  // break, the "b" would become part of the escape. The flag says whether the line may be offered;
  // a tab and the zero-width joiner are the two that may.
  const std::vector<std::pair<std::string, bool>> lines = {
      {"echo a\x01"
       "b",
       false},
      {"echo a\xE2\x80\x8B"
       "b",
       false},  // control, zero-width space
      {"echo a\xE3\x85\xA4"
       "b",
       false},
      {"echo a\xE2\x80\xA8"
       "b",
       false},  // Hangul filler, line separator
      {"echo a\xE2\x80\xAE"
       "b",
       false},
      {"echo a\xCD\x8F"
       "b",
       false},  // RTL override, grapheme joiner
      {"echo a\tb", true},
      {"echo a\xE2\x80\x8D"
       "b",
       true},  // tab, zero-width joiner
  };
  for (const auto& [line, shown] : lines) EXPECT_EQ(suggest("echo", {entry(line)}).has_value(), shown) << line;
}

// The entry from /p is the older one and still wins in /p. With no folder given, or one without
// entries, the newest match is taken.
TEST(HistorySuggester, TheCurrentFolderWins) {
  const std::vector<HistoryEntry> entries = {entry("npm run here", 0, "/p"), entry("npm run elsewhere", 0, "/q")};
  EXPECT_EQ(suggest("npm", entries, "/p"), (Suggestion{"npm run here", Kind::command}));
  EXPECT_EQ(suggest("npm", entries), (Suggestion{"npm run elsewhere", Kind::command}));
  EXPECT_EQ(suggest("npm", entries, "/r"), (Suggestion{"npm run elsewhere", Kind::command}));
}

TEST(HistorySuggester, ATranslatedRequest) {
  // Exit code 3 would rule out a command, yet the request is still offered, since it is the
  // English text that would be asked again.
  HistoryEntry e = entry("find . -size +100M", 3);
  e.isTranslated = true;
  e.originalInput = "show big files";
  EXPECT_EQ(suggest("show b", {e}), (Suggestion{"show big files", Kind::englishAsk}));
  // Within one entry the command wins.
  HistoryEntry both = entry("show big files --all", 0);
  both.isTranslated = true;
  both.originalInput = "show big files";
  EXPECT_EQ(suggest("show b", {both}), (Suggestion{"show big files --all", Kind::command}));
}

// Holds just the two fields, kind and text, that a recorded entry takes from a notice; the time is
// passed separately.
struct N {
  NoticeKind kind;
  std::string text;
};

TEST(NoticeHistory, Recording) {
  const auto at = std::chrono::system_clock::now();
  NoticeHistory h;
  h.record(N{NoticeKind::info, "A"}, at);
  // The same text as the newest entry adds nothing, even with another kind and a later time: the
  // first entry keeps its kind and its date.
  h.record(N{NoticeKind::warning, "A"}, at + std::chrono::seconds(1));
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_EQ(h.entries[0].kind, NoticeKind::info);
  EXPECT_EQ(h.entries[0].date, at);
  h.record(N{NoticeKind::info, "B"}, at);
  // "B" came in between, so "A" is no longer the newest and is recorded again, as an entry with
  // its own id.
  h.record(N{NoticeKind::info, "A"}, at);
  ASSERT_EQ(h.entries.size(), 3u);
  EXPECT_EQ(h.entries[0].text, "A");
  EXPECT_EQ(h.entries[1].text, "B");
  EXPECT_EQ(h.entries[2].text, "A");
  EXPECT_NE(h.entries[0].id, h.entries[2].id);

  NoticeHistory full;
  // 51 notices, "0" to "50", go into a list that keeps 50: the oldest, "0", falls out, leaving
  // "50" in front and "1" at the end.
  for (int i = 0; i < 51; ++i) full.record(N{NoticeKind::info, std::to_string(i)}, at);
  ASSERT_EQ(full.entries.size(), 50u);
  EXPECT_EQ(full.entries.front().text, "50");
  EXPECT_EQ(full.entries.back().text, "1");
}

// The values fit 24 for each entry between a floor of 34 and a ceiling of 260: two give 48 and ten
// give 240, one would give 24 and is raised, eleven would give 264 and are capped.
TEST(NoticeHistory, PopoverHeight) {
  EXPECT_EQ(NoticeHistoryPopoverLayout::height(0), 34);
  EXPECT_EQ(NoticeHistoryPopoverLayout::height(1), 34);
  EXPECT_EQ(NoticeHistoryPopoverLayout::height(2), 48);
  EXPECT_EQ(NoticeHistoryPopoverLayout::height(10), 240);
  EXPECT_EQ(NoticeHistoryPopoverLayout::height(11), 260);
  EXPECT_EQ(NoticeHistoryPopoverLayout::height(500), 260);
}

}  // namespace
}  // namespace korvex
