/*
 * Checks a bounded, ordered set of row numbers and the lookups that jump between them. Rows are
 * recorded in any order, duplicates and negative rows are ignored, and once the cap is reached the
 * lowest row gives way. The neighbour lookups rely on that order and return nothing past either
 * end. Rows are 64-bit throughout.
 */
#include "KorvexCore/CommandMarks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvex {
namespace {

TEST(CommandMarks, RecordKeepsRowsSortedUniqueAndCapped) {
  struct Case {
    int cap;
    std::vector<std::int64_t> recorded;
    std::vector<std::int64_t> rows;
  };
  // With a cap of 3, recording 4 after 1, 2, 3 pushes out 1, while recording 0 changes nothing
  // because 0 is itself the lowest.
  const std::vector<Case> cases = {
      {500, {30, 10, 20, 20}, {10, 20, 30}},
      {500, {-1}, {}},
      {500, {5, -1, 5}, {5}},
      {0, {10, 20}, {20}},   // a cap of 0 acts as 1
      {-7, {20, 10}, {20}},  // a lower row than all kept falls off at once
      {3, {1, 2, 3, 0}, {1, 2, 3}},
      {3, {1, 2, 3, 4}, {2, 3, 4}},
      // a long session's line numbers pass 2^31
      {3, {3'000'000'000, 2'147'483'648, 5}, {5, 2'147'483'648, 3'000'000'000}},
  };
  for (const auto& c : cases) {
    CommandMarks marks(c.cap);
    for (std::int64_t row : c.recorded) marks.record(row);
    EXPECT_EQ(marks.rows(), c.rows) << "cap " << c.cap;
    EXPECT_GE(marks.cap(), 1);
  }

  CommandMarks full(500);
  // Rows 3 to 1503 are recorded, one more than the cap, so 3 falls off and 6 becomes the front.
  for (int row = 1; row <= 501; ++row) full.record(std::int64_t{row} * 3);
  ASSERT_EQ(full.rows().size(), 500u);
  EXPECT_EQ(full.rows().front(), 6);
  EXPECT_EQ(full.rows().back(), 1503);
  // Comparing whole objects shows that the rejected row leaves no trace anywhere in the state.
  CommandMarks before = full;
  full.record(0);
  EXPECT_EQ(full, before);

  full.clear();
  EXPECT_TRUE(full.rows().empty());
  EXPECT_EQ(full.cap(), 500);
}

TEST(CommandMarks, PreviousAndNext) {
  CommandMarks marks(500);
  constexpr std::int64_t kFar = 5'000'000'000;
  for (std::int64_t row : {std::int64_t{10}, std::int64_t{20}, std::int64_t{30}, kFar}) marks.record(row);
  struct Case {
    std::int64_t row;
    std::optional<std::int64_t> previous, next;
  };
  // Both lookups are strict: from 20 they give 10 and 30, not 20 itself. A row that was not
  // recorded, such as 25, still finds its neighbours.
  const std::vector<Case> cases = {
      {20, 10, 30},          {30, 20, kFar}, {10, std::nullopt, 20},         {25, 20, 30},
      {0, std::nullopt, 10}, {99, 30, kFar}, {kFar + 1, kFar, std::nullopt}, {kFar, 30, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(marks.previous(c.row), c.previous) << c.row;
    EXPECT_EQ(marks.next(c.row), c.next) << c.row;
  }
  EXPECT_EQ(CommandMarks(5).previous(3), std::nullopt);
  EXPECT_EQ(CommandMarks(5).next(3), std::nullopt);
}

}  // namespace
}  // namespace korvex
