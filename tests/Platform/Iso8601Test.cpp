/*
 * Checks that time points are written as whole-second UTC text, and that text which is malformed
 * or beyond the range of a time point parses to an empty result.
 */
#include "Platform/Iso8601.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace std::chrono;

// Dereferences the parse result unchecked, so the text must be one that parses.
sys_seconds at(const char* text) { return time_point_cast<seconds>(*iso8601::parseInternetDateTime(text)); }

TEST(Iso8601Test, WholeSecondsInUtc) {
  const auto t = sys_days{2025y / 1 / 31} + 9h + 15min + 59s + 999ms;
  EXPECT_EQ(iso8601::formatInternetDateTime(t), "2025-01-31T09:15:59Z");
  // Before 1970 the count is negative, here half a second below zero. It has to round down:
  // cutting toward zero would give 1970-01-01T00:00:00Z.
  EXPECT_EQ(iso8601::formatInternetDateTime(sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms),
            "1969-12-31T23:59:59Z");
  EXPECT_EQ(iso8601::parseInternetDateTime("2025-01-31T04:15:00-05:00"), at("2025-01-31T09:15:00Z"));
  // In turn: no zone, hour 24, a one-digit month, an offset without its colon, and trailing text.
  for (const char* bad : {"2025-01-31T09:15:00", "2025-01-31T24:00:00Z", "2025-1-31T09:15:00Z",
                          "2025-01-31T09:15:00+0100", "2025-01-31T09:15:00Zjunk"})
    EXPECT_FALSE(iso8601::parseInternetDateTime(bad)) << bad;
}

// Nanoseconds in 64 bits reach from 1677-09-21 to 2262-04-11: dates beyond
// have no time point and are refused (converting them overflowed).
TEST(Iso8601Test, DatesOutsideTheRepresentableRangeAreRefused) {
  EXPECT_EQ(iso8601::formatInternetDateTime(*iso8601::parseInternetDateTime("2262-04-11T23:47:16Z")),
            "2262-04-11T23:47:16Z");
  EXPECT_EQ(iso8601::formatInternetDateTime(*iso8601::parseInternetDateTime("1677-09-21T00:12:44Z")),
            "1677-09-21T00:12:44Z");
  // The last one fits as written, but its offset moves it to 23:48:16 UTC, past the limit.
  for (const char* far : {"2262-04-11T23:47:17Z", "9999-12-31T23:59:59Z", "1677-09-21T00:12:43Z",
                          "0000-01-01T00:00:00Z", "2262-04-11T23:47:16-00:01"})
    EXPECT_FALSE(iso8601::parseInternetDateTime(far)) << far;
}

}  // namespace
}  // namespace korvex
