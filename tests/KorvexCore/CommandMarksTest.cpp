#include "KorvexCore/CommandMarks.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace korvex {
namespace {

TEST(CommandMarks, RecordKeepsRowsSortedUniqueAndCapped) {
  struct Case { int cap; std::vector<int> recorded; std::vector<int> rows; };
  const std::vector<Case> cases = {
      {500, {30, 10, 20, 20}, {10, 20, 30}},
      {500, {-1}, {}},
      {500, {5, -1, 5}, {5}},
      {0, {10, 20}, {20}},     // a cap of 0 acts as 1
      {-7, {20, 10}, {20}},    // a lower row than all kept falls off at once
      {3, {1, 2, 3, 0}, {1, 2, 3}},
      {3, {1, 2, 3, 4}, {2, 3, 4}},
  };
  for (const auto& c : cases) {
    CommandMarks marks(c.cap);
    for (int row : c.recorded) marks.record(row);
    EXPECT_EQ(marks.rows(), c.rows) << "cap " << c.cap;
    EXPECT_GE(marks.cap(), 1);
  }

  CommandMarks full(500);
  for (int row = 1; row <= 501; ++row) full.record(row * 3);
  ASSERT_EQ(full.rows().size(), 500u);
  EXPECT_EQ(full.rows().front(), 6);
  EXPECT_EQ(full.rows().back(), 1503);
  CommandMarks before = full;
  full.record(0);
  EXPECT_EQ(full, before);

  full.clear();
  EXPECT_TRUE(full.rows().empty());
  EXPECT_EQ(full.cap(), 500);
}

TEST(CommandMarks, PreviousAndNext) {
  CommandMarks marks(500);
  for (int row : {10, 20, 30}) marks.record(row);
  struct Case { int row; std::optional<int> previous, next; };
  const std::vector<Case> cases = {
      {20, 10, 30}, {30, 20, std::nullopt}, {10, std::nullopt, 20},
      {25, 20, 30}, {0, std::nullopt, 10}, {99, 30, std::nullopt},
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
