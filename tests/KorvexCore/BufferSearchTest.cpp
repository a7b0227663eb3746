#include "KorvexCore/BufferSearch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

using Match = BufferSearch::Match;

// A buffer whose rows are counted as the search reads them.
struct Buffer {
  // An empty optional is a row with no text to give. The search must pass over it and keep
  // counting: in the ordering case the last match is still reported in row 3.
  std::vector<std::optional<std::string>> rows;
  // Mutable because lines() is const and its callback still has to log the row.
  mutable std::vector<int> reads;
  BufferSearch::Lines lines() const {
    // The callback captures this, so the Buffer must outlive the reader it returns.
    return [this](int row) -> std::optional<std::string> {
      reads.push_back(row);
      return row < static_cast<int>(rows.size()) ? rows[row] : std::nullopt;
    };
  }
  std::vector<Match> find(std::string_view query, bool caseSensitive = false, int maxMatches = 2000) const {
    return BufferSearch::search(query, caseSensitive, lines(), static_cast<int>(rows.size()), maxMatches);
  }
};

TEST(BufferSearch, Matches) {
  struct Case {
    std::string name;
    std::vector<std::optional<std::string>> rows;
    std::string query;
    bool caseSensitive;
    std::vector<Match> matches;
  };
  // Each Match is {row, column, length}. In "Error error ERROR" the words start at columns 0, 6
  // and 12 and are 5 characters long; the reported row text keeps its own casing.
  const std::vector<Case> cases = {
      {"every casing, length as typed", {"Error error ERROR"}, "eRRor", false, {{0, 0, 5}, {0, 6, 5}, {0, 12, 5}}},
      {"case-sensitive", {"Error error ERROR"}, "error", true, {{0, 6, 5}}},
      {"query trimmed of blanks and line breaks", {"a foo b"}, " \tfoo\n", false, {{0, 2, 3}}},
      {"no overlap", {"aaaa"}, "aa", false, {{0, 0, 2}, {0, 2, 2}}},
      {"ordered by row, then column", {"x.x", std::nullopt, "", "..x"}, "x", false, {{0, 0, 1}, {0, 2, 1}, {3, 2, 1}}},
      {"columns in characters: emoji sequence", {"\U0001F469\u200D\U0001F4BB x"}, "x", false, {{0, 2, 1}}},
      {"columns in characters: combining mark", {"e\u0301 x e\u0301x"}, "x", false, {{0, 2, 1}, {0, 5, 1}}},
      {"canonically equivalent: composed row", {"caf\u00e9 au lait"}, "cafe\u0301", false, {{0, 0, 4}}},
      {"canonically equivalent: decomposed row", {"le cafe\u0301"}, "caf\u00e9", false, {{0, 3, 4}}},
      {"no match inside a character", {"cafe\u0301 bar"}, "cafe", false, {}},
      {"no match of a bare combining mark", {"cafe\u0301"}, "\u0301", false, {}},
      {"non-ASCII case folding", {"STRASSE \u00c4RGER"}, "\u00e4rger", false, {{0, 8, 5}}},
      {"a row of CR LF is one character", {"a\r\nb"}, "b", false, {{0, 2, 1}}},
  };
  for (const auto& c : cases) {
    Buffer buffer{c.rows, {}};
    EXPECT_EQ(buffer.find(c.query, c.caseSensitive), c.matches) << c.name;
  }
}

TEST(BufferSearch, BlankQueryOrNoRowsReadsNothing) {
  Buffer buffer{{"  ", "text"}, {}};
  EXPECT_TRUE(buffer.find(" \n\r\t ").empty());
  EXPECT_TRUE(BufferSearch::search("text", false, buffer.lines(), 0, 2000).empty());
  // A negative row count must act like zero, not reach the callback.
  EXPECT_TRUE(BufferSearch::search("text", false, buffer.lines(), -4, 2000).empty());
  EXPECT_TRUE(buffer.reads.empty());
}

TEST(BufferSearch, StopsReadingAtTheMatchLimit) {
  Buffer buffer{{"ab ab ab ab ab", "ab", "ab"}, {}};
  // Row 0 alone holds five matches, so a limit of 2 is met at columns 0 and 3 and rows 1 and 2 are
  // not requested.
  EXPECT_EQ(buffer.find("ab", false, 2), (std::vector<Match>{{0, 0, 2}, {0, 3, 2}}));
  EXPECT_EQ(buffer.reads, std::vector<int>{0});

  // The log grows across searches, so it is emptied before checking that a limit of 0 reads
  // nothing.
  buffer.reads.clear();
  EXPECT_TRUE(buffer.find("ab", false, 0).empty());
  EXPECT_TRUE(buffer.reads.empty());
}

TEST(BufferSearch, FirstIndexAtOrAfterRow) {
  const std::vector<Match> matches = {{2, 0, 1}, {2, 4, 1}, {7, 1, 1}};
  struct Case {
    int row;
    std::optional<std::size_t> index;
  };
  // Row 3 has no match and moves on to index 2, in row 7; row 2 has two matches and yields the
  // earlier one.
  for (const auto& c : std::vector<Case>{{0, 0}, {2, 0}, {3, 2}, {7, 2}, {8, std::nullopt}}) {
    EXPECT_EQ(BufferSearch::firstIndex(matches, c.row), c.index) << c.row;
  }
  EXPECT_EQ(BufferSearch::firstIndex({}, 0), std::nullopt);
}

TEST(BufferSearch, StepWrapsBothWays) {
  struct Case {
    int index, delta, count, result;
  };
  // From 0 a delta of -11 gives -11, and the C++ remainder by 5 is -1, so it must be brought back
  // up to 4. Going forward, 3 + 12 = 15 lands on 0.
  const std::vector<Case> cases = {
      {4, 1, 5, 0},  {0, -1, 5, 4}, {0, -11, 5, 4}, {2, 1, 5, 3},
      {3, 12, 5, 0}, {0, 1, 1, 0},  {0, 1, 0, 0},  // no matches: never divides by zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BufferSearch::step(c.index, c.delta, c.count), c.result) << c.index << " " << c.delta << " " << c.count;
  }
}

}  // namespace
}  // namespace korvex
