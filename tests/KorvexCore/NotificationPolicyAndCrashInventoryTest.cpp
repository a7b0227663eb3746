/*
 * Exercises two separate pieces of logic. The first decides whether a finished command deserves a
 * notification and words its title and body from the exit code, the duration and whether the user
 * can already see the result. The second works on crash report file names and text: it recognises
 * a program's own reports by their stamp, picks the newest one not yet acknowledged, turns the
 * stamp into a readable time and builds a summary from the JSON on the first line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KorvexCore/CrashReportInventory.hpp"
#include "KorvexCore/NotificationPolicy.hpp"

namespace korvex {
namespace {

namespace NP = NotificationPolicy;
namespace CRI = CrashReportInventory;

TEST(NotificationPolicyTest, DecidesFromDurationVisibilityAndExit) {
  struct Case {
    double seconds;
    std::optional<int> exit;
    bool active, visible;
    std::optional<std::string> title;
  };
  // NaN compares false with everything, so a threshold check written the wrong way round would let
  // it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only active and visible together silence a long command; either one alone does not. Seconds
  // are cut, not rounded, so 59.9 reads 59s, and minutes do not roll into hours: 3725 = 62 × 60 +
  // 5. A missing exit code is worded as finished, while any non-zero code shown here, even -1, is
  // worded as failed.
  const Case cases[] = {
      {14.9, 0, false, false, std::nullopt},
      {nan, 0, false, false, std::nullopt},
      {15.0, 0, false, true, "Command finished after 15s"},
      {59.9, std::nullopt, false, true, "Command finished after 59s"},
      {60, 0, true, false, "Command finished after 1m 0s"},
      {125, 0, false, false, "Command finished after 2m 5s"},
      {3725, 0, false, false, "Command finished after 62m 5s"},
      {1e6, 0, true, true, std::nullopt},
      {20, 2, false, true, "Command failed (exit 2) after 20s"},
      {20, -1, false, true, "Command failed (exit -1) after 20s"},
  };
  for (const Case& c : cases) {
    const auto d = NP::decide("make", c.exit, c.seconds, c.active, c.visible, NP::defaultThresholdSeconds);
    // The ASSERT keeps both sides in step, so the title can be dereferenced whenever a decision
    // exists.
    ASSERT_EQ(d.has_value(), c.title.has_value()) << c.seconds;
    if (d) {
      EXPECT_EQ(d->title, *c.title);
    }
  }
}

TEST(NotificationPolicyTest, BodyIsTheTrimmedCommandCutToItsFirst120Characters) {
  // Twenty seconds against a threshold of 15, with nothing active or visible, yields a decision,
  // which the arrow needs.
  const auto body = [](const std::string& command) { return NP::decide(command, 0, 20, false, false, 15)->body; };
  EXPECT_EQ(body("  make all \n"), "make all");
  EXPECT_EQ(body(" \n\t \n"), "Your command completed.");
  EXPECT_EQ(body(std::string(200, 'x')), std::string(120, 'x'));
  // Clusters, not bytes: an accented letter of two scalars counts once.
  std::string accented;
  for (int i = 0; i < 130; ++i) accented += "e\u0301";
  std::string expected;
  // Each letter here takes 3 bytes, so the expected body is 360 bytes long; a cut at 120 bytes
  // would keep just 40 letters.
  for (int i = 0; i < 120; ++i) expected += "e\u0301";
  EXPECT_EQ(body(accented), expected);
}

TEST(CrashReportInventoryTest, MatchesOnlyThisProgramsStampedReports) {
  struct Case {
    const char* name;
    bool matches;
  };
  // The stamp must be digits in groups of 4, 2, 2 and 6 joined by hyphens, with the program name
  // before it and .ips right after it. The name is compared with its case, and a longer name that
  // merely begins with it does not count.
  const Case cases[] = {
      {"Korvex-2025-01-31-123456.ips", true},
      {"Korvex-\u0662\u0660\u0662\u0665-01-31-123456.ips", true},  // Arabic-Indic digits are numeric
      {"Korvex-2025-01-31-12345.ips", false},
      {"Korvex-2025-01-31-1234567.ips", false},
      {"Korvex-2025_01-31-123456.ips", false},
      {"korvex-2025-01-31-123456.ips", false},
      {"KorvexHelper-2025-01-31-123456.ips", false},
      {"Korvex-2025-01-31-123456.ips.gz", false},
      {"Korvex-2025-01-31-1234a6.ips", false},
      {"Korvex-.ips", false},
      {"Korvex.ips", false},
      {"Korvex", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CRI::matches(c.name, "Korvex"), c.matches) << c.name;
}

TEST(CrashReportInventoryTest, OffersTheNewestReportOnce) {
  // Two entries must be passed over although their dates are later: one belongs to another
  // program, the other has an extra -1 after its stamp.
  const std::vector<std::string> names = {"Korvex-2025-01-30-080000.ips", "Korvex-2025-01-31-123456.ips",
                                          "Other-2025-02-01-000000.ips", "Korvex-2025-02-01-000000-1.ips"};
  EXPECT_EQ(CRI::newestUnacknowledged(names, "Korvex", std::nullopt), "Korvex-2025-01-31-123456.ips");
  // Once the newest report is acknowledged, the older one from 30 January must not be offered in
  // its place.
  EXPECT_EQ(CRI::newestUnacknowledged(names, "Korvex", "Korvex-2025-01-31-123456.ips"), std::nullopt);
  EXPECT_EQ(CRI::newestUnacknowledged(names, "Korvex", "Korvex-2025-01-30-080000.ips"), "Korvex-2025-01-31-123456.ips");
  // An acknowledged name later than all those listed also means nothing new, even though that file
  // is not in the list.
  EXPECT_EQ(CRI::newestUnacknowledged(names, "Korvex", "Korvex-2026-01-01-000000.ips"), std::nullopt);
  EXPECT_EQ(CRI::newestUnacknowledged({}, "Korvex", std::nullopt), std::nullopt);
  EXPECT_EQ(CRI::newestUnacknowledged({"notes.txt"}, "Korvex", std::nullopt), std::nullopt);
}

TEST(CrashReportInventoryTest, ReadsTimeFromTheNameAndSummaryFromTheHeader) {
  EXPECT_EQ(CRI::displayTimestamp("Korvex-2025-01-31-123456.ips", "Korvex"), "2025-01-31 12:34:56");
  // The digits are only regrouped, not checked against a calendar or clock, so month 13 and
  // 99:61:77 come out as they stand.
  EXPECT_EQ(CRI::displayTimestamp("Korvex-2025-13-45-996177.ips", "Korvex"), "2025-13-45 99:61:77");
  EXPECT_EQ(CRI::displayTimestamp("notes.txt", "Korvex"), std::nullopt);

  struct Case {
    std::string text;
    std::optional<std::string> summary;
  };
  // The name is required, while version and system are optional and left out when absent or, as
  // with the numeric version, not a string. Only the first line counts, so a leading line feed
  // leaves an empty header. The long run of brackets is past the size bound and must give no
  // summary.
  const Case cases[] = {
      {R"({"app_name":"Korvex","app_version":"2.1.0","os_version":"Linux 6.1"})"
       "\n{\"rest\":1}",
       "Korvex 2.1.0 on Linux 6.1"},
      {R"({"app_name":"Korvex","app_version":"2.1.0"})", "Korvex 2.1.0"},
      {R"({"app_name":"Korvex","app_version":2,"os_version":"Linux 6.1"})", "Korvex on Linux 6.1"},
      {"not json\n{}", std::nullopt},
      {R"(["Korvex"])", std::nullopt},
      {R"({"app_version":"2.1.0"})", std::nullopt},
      {"\n"
       R"({"app_name":"Korvex"})",
       std::nullopt},
      {std::string(100000, '['), std::nullopt},
  };
  // The message is cut to 40 bytes so that a failure on the 100,000 byte case stays readable.
  for (const Case& c : cases) EXPECT_EQ(CRI::headerSummary(c.text), c.summary) << c.text.substr(0, 40);

  // The bound is the first line's, whatever the caller hands over: a header
  // padded with blanks to the bound is read, one byte more is no header,
  // with or without the rest of the report.
  const std::string header = R"({"app_name":"Korvex"})";
  // Blanks after the closing brace are valid JSON padding, so the text reaches the exact bound
  // without changing what it says.
  const std::string atBound = header + std::string(CRI::maxHeaderBytes - header.size(), ' ');
  const Case bounds[] = {
      {atBound, "Korvex"},
      {atBound + "\n" + std::string(100, 'x'), "Korvex"},
      {atBound + " ", std::nullopt},
      {atBound + " \n{}", std::nullopt},
      {header + std::string(70'000, ' ') + "\n{}", std::nullopt},
  };
  for (const Case& c : bounds) EXPECT_EQ(CRI::headerSummary(c.text), c.summary) << c.text.size();
}

}  // namespace
}  // namespace korvex
