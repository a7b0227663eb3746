/*
 * Exercises plain-text history search and the stored list of dismissed suggestions. Hand-built
 * entries go through search, rank, matchTier and isSubsequence, and results are reduced to their
 * command text so that an expected order reads as a list of strings. The lists run from oldest to
 * newest, so position stands for recency. The test of dismissed suggestions shares one AppDefaults
 * between the object under test and the assertions, and its steps build on each other, so their
 * order matters.
 */
#include "Command/History/HistorySearch.hpp"

#include <gtest/gtest.h>

#include "Command/History/DismissedSuggestions.hpp"
#include "Configuration/AppDefaults.hpp"

namespace korvex {
namespace {

HistoryEntry entry(std::string command, std::optional<std::string> cwd = std::nullopt,
                   std::optional<std::string> request = std::nullopt) {
  HistoryEntry e;
  e.command = std::move(command);
  e.cwd = std::move(cwd);
  e.originalInput = std::move(request);
  // Follows from the request, so an entry with an original input counts as translated and one
  // without does not.
  e.isTranslated = e.originalInput.has_value();
  return e;
}

std::vector<std::string> commands(const std::vector<HistoryEntry>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(e.command);
  return out;
}

TEST(HistorySearch, BlankQueriesReturnTheListUnchanged) {
  const std::vector<HistoryEntry> list = {entry("b"), entry("a")};
  // Whitespace alone counts as blank. The order stays as given and the directory passed to rank
  // plays no part.
  for (const char* q : {"", "   ", "\t\n"}) {
    EXPECT_EQ(HistorySearch::search(list, q), list);
    EXPECT_EQ(HistorySearch::rank(list, q, "/x"), list);
  }
}

TEST(HistorySearch, TiersFromExactToSubsequence) {
  struct Case {
    const char* text;
    const char* needle;
    int tier;
  };
  // Tiers are 4 for equal text, 3 for a prefix, 2 for text found further in, 1 for characters in
  // order with gaps, and 0 for no match. Composed and decomposed accents compare as equal.
  const Case cases[] = {
      {"git", "git", 4},
      {"git status", "git", 3},
      {"my-git-tool", "git", 2},
      {"gxixt", "git", 1},
      {"tig", "git", 0},
      {"", "git", 0},
      {"caf\u00e9", "cafe\u0301", 4},
      {"cafe\u0301 au lait", "caf\u00e9", 3},
      // "e" is not a whole character of "é" written with a combining accent.
      {"cafe\u0301", "cafe", 0},
      {"ab\u00e9c", "a\u00e9", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HistorySearch::matchTier(c.text, c.needle), c.tier) << c.text << " / " << c.needle;
}

TEST(HistorySearch, RankOrdersByTierThenDirectoryThenRecency) {
  const std::vector<HistoryEntry> list = {
      entry("gxixt"),
      entry("my-git-tool"),
      entry("git status", "/old"),
      entry("git"),
      entry("ls"),
      entry("git stash", "/work"),
      entry("git log", "/old"),
      entry("ls -la", std::nullopt, "show git files"),
  };
  // "git" is tier 4. Among the tier 3 entries the two from /old come first, newest leading, then
  // "git stash". "ls -la" reaches tier 2 through its request and beats the older "my-git-tool";
  // "ls" has tier 0 and drops out.
  EXPECT_EQ(commands(HistorySearch::rank(list, "  GIT ", "/old")),
            (std::vector<std::string>{"git", "git log", "git status", "git stash", "ls -la", "my-git-tool", "gxixt"}));
  // Without a directory only the tier and the position decide.
  EXPECT_EQ(commands(HistorySearch::rank(list, "git", std::nullopt)),
            (std::vector<std::string>{"git", "git log", "git stash", "git status", "ls -la", "my-git-tool", "gxixt"}));
  // A request equal to the query ranks as exact.
  const std::vector<HistoryEntry> requests = {entry("git"), entry("du -sh", std::nullopt, "Disk Usage")};
  EXPECT_EQ(commands(HistorySearch::rank(requests, "disk usage", std::nullopt)), std::vector<std::string>{"du -sh"});
  // Found through the request "show git files", which contains "git f" once case is folded.
  EXPECT_EQ(commands(HistorySearch::search(list, "GIT F")), std::vector<std::string>{"ls -la"});
}

TEST(HistorySearch, SubsequenceFoldsNoCase) {
  EXPECT_TRUE(HistorySearch::isSubsequence("", "abc"));
  EXPECT_TRUE(HistorySearch::isSubsequence("", ""));
  EXPECT_FALSE(HistorySearch::isSubsequence("abcd", "abc"));
  // Case counts here, so a caller that wants to ignore it has to fold both strings first.
  EXPECT_FALSE(HistorySearch::isSubsequence("A", "a"));
  EXPECT_TRUE(HistorySearch::isSubsequence("ac", "abc"));
  EXPECT_TRUE(HistorySearch::isSubsequence("\u00e9", "xe\u0301y"));
}

TEST(DismissedSuggestions, MovesRepeatsToTheEndAndKeepsTheCap) {
  AppDefaults defaults;
  DismissedSuggestions dismissed;
  dismissed.defaults = &defaults;
  EXPECT_TRUE(dismissed.keys().empty());
  // A value of the wrong type under the key reads as an empty list instead of failing.
  defaults.set(dismissed.storageKey, "not a list");
  EXPECT_TRUE(dismissed.keys().empty());
  defaults.removeObject(dismissed.storageKey);

  const std::string pair = DismissedSuggestions::key({"make", "make install"});
  EXPECT_EQ(pair, "make\nmake install");
  dismissed.insert(pair);
  dismissed.insert("b");
  // Inserting a key again moves it behind "b", which leaves one copy, at the newest end.
  dismissed.insert(pair);
  EXPECT_EQ(defaults.stringArray(dismissed.storageKey), (std::vector<std::string>{"b", pair}));
  // With "b" and the pair already stored this makes 502 keys. The cap of 500 drops the two oldest,
  // so "k0" becomes the front.
  for (int i = 0; i < 500; ++i) dismissed.insert("k" + std::to_string(i));
  const auto stored = *defaults.stringArray(dismissed.storageKey);
  ASSERT_EQ(stored.size(), 500u);
  EXPECT_EQ(stored.front(), "k0");
  EXPECT_EQ(dismissed.keys().count(pair), 0u);
}

}  // namespace
}  // namespace korvex
