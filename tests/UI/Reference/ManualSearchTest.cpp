// The manual's search: the score table (equal, prefix, substring,
// subsequence by field weight), ties by order then title, case and the two
// ways of writing an accent, and blank queries.
#include "UI/Reference/ManualSearch.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

ManualPage make(std::string title, std::string slug, std::int64_t order = 1, std::vector<std::string> keywords = {},
                std::string category = "Basics", std::string body = "") {
  return {std::move(title), std::move(slug), std::move(category), order, std::move(keywords), std::move(body)};
}

std::vector<std::string> slugs(const std::vector<ManualPage>& pages) {
  std::vector<std::string> out;
  out.reserve(pages.size());
  for (const auto& p : pages) out.push_back(p.slug);
  return out;
}

TEST(ManualSearch, ScoresEachFieldByItsWeightAndBestMatch) {
  struct Case {
    ManualPage page;
    const char* query;
    int score;
  };
  const std::vector<Case> cases{
      {make("Tabs", "t"), "Tabs", 44},
      {make("Tabs and panes", "t"), "Tabs", 34},
      {make("Split and tabs", "t"), "tabs", 24},
      {make("Split panes", "t"), "sp", 34},
      {make("Other", "k", 1, {"tab"}), "tab", 43},
      {make("Other", "k", 1, {"split", "pane"}), "split pane", 43},
      {make("Other", "k", 1, {"split", "pane"}), "pane", 23},
      {make("Other", "c", 1, {}, "Safety"), "SAFETY", 42},
      {make("Other", "b", 1, {}, "Basics", "some text"), "some text", 41},
      {make("Other", "b", 1, {}, "Basics", "a session that stops"), "sp", 11},
      {make("Other", "b", 1, {}, "Basics", "nothing"), "xyz", 0},
      // The best field wins, not their sum.
      {make("Tab", "m", 1, {"tab"}, "tab", "tab"), "tab", 44},
      // Case both ways, and an accent typed composed or decomposed.
      {make("R\u00e9sum\u00e9", "a"), "R\u00c9SUM\u00c9", 44},
      {make("Re\u0301sume\u0301", "a"), "r\u00e9sum\u00e9", 44},
      {make("\u00c9t\u00e9", "a"), "e\u0301t", 34},
      // No accent folding: "e" is not "é".
      {make("\u00e9t\u00e9", "a"), "ete", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ManualSearch::score(c.page, ManualSearch::normalized(c.query)), c.score)
        << c.page.title << " for " << c.query;
}

TEST(ManualSearch, RanksByScoreThenOrderThenTitle) {
  const std::vector<ManualPage> pages{
      make("Tabs", "tabs-page", 5),  make("Other", "keyword-page", 9, {"tab"}),
      make("Tab bar", "tab-bar", 5), make("Zeta", "body-page", 1, {}, "Basics", "t...a...b"),
      make("Unrelated", "none", 0),  make("Tabs too", "tabs-too", 5),
      make("Also tabs", "also", 2)};
  // keyword equal 43; prefix titles 34 by order then title; substring 24; body subsequence 11.
  EXPECT_EQ(slugs(ManualSearch::rank(pages, "tab")),
            (std::vector<std::string>{"keyword-page", "tab-bar", "tabs-page", "tabs-too", "also", "body-page"}));
  EXPECT_EQ(slugs(ManualSearch::rank(pages, "sp")), (std::vector<std::string>{}));
  // Equal scores and orders: titles by code point, upper case first.
  EXPECT_EQ(slugs(ManualSearch::rank({make("b guide", "lower"), make("B guide", "upper")}, "guide")),
            (std::vector<std::string>{"upper", "lower"}));
}

TEST(ManualSearch, ABlankQueryListsEveryPageInCatalogueOrder) {
  const std::vector<ManualPage> pages{make("b", "b", 2), make("a", "a", 2), make("z", "z", 1), make("B", "B", 2)};
  for (const char* query : {"", "   ", "\n\t \u2003", "\u2028"})
    EXPECT_EQ(slugs(ManualSearch::rank(pages, query)), (std::vector<std::string>{"z", "B", "a", "b"})) << query;
  EXPECT_TRUE(ManualSearch::rank({}, "tab").empty());
  // Leading and trailing white space does not count against a match.
  EXPECT_EQ(slugs(ManualSearch::rank(pages, "  z\n")), (std::vector<std::string>{"z"}));
}

}  // namespace
}  // namespace korvex
