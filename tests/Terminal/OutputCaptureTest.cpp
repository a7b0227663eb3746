#include "Terminal/OutputCapture.hpp"

#include <gtest/gtest.h>

#include "Security/SecretRedactor.hpp"
#include "Terminal/Terminal.hpp"

namespace korvex {
namespace {

// Rows of a 6-row terminal, written at their places.
std::unique_ptr<Terminal> screen(const std::vector<std::string>& rows) {
  auto t = std::make_unique<Terminal>(6, 80);
  for (std::size_t i = 0; i < rows.size(); ++i) t->feed("\x1b[" + std::to_string(i + 1) + ";1H" + rows[i]);
  return t;
}

TEST(OutputCapture, SnapshotDropsOnlyTrailingBlankRowsAndKeepsTheLastLines) {
  Terminal blankScreen(6, 40);
  EXPECT_EQ(OutputCapture::snapshot(&blankScreen, 40, 6000), "");
  EXPECT_EQ(OutputCapture::snapshot(nullptr, 40, 6000), "");
  auto t = screen({"", "one", "", "two", " \t ", ""});
  EXPECT_EQ(OutputCapture::snapshot(t.get(), 40, 6000), "\none\n\ntwo");
  EXPECT_EQ(OutputCapture::snapshot(t.get(), 2, 6000), "\ntwo");
  EXPECT_EQ(OutputCapture::snapshot(t.get(), 0, 6000), "");
}

TEST(OutputCapture, SnapshotCapturesTheRowsInViewWhenScrolledBack) {
  Terminal t(3, 20);
  for (int i = 0; i < 10; ++i) t.feed("row " + std::to_string(i) + "\r\n");
  t.grid().scrollView(4);
  EXPECT_EQ(OutputCapture::snapshot(&t, 40, 6000), "row 4\nrow 5\nrow 6");
}

TEST(OutputCapture, RegionRowsAreOrderedAndClamped) {
  auto t = screen({"r0", "r1", "r2", "r3", "r4", "r5"});
  struct Case {
    int start, end;
    std::string text;
  };
  const std::vector<Case> cases = {
      {4, 2, "r2\nr3\nr4"}, {-5, 1, "r0\nr1"}, {4, 99, "r4\nr5"}, {7, 9, ""}, {3, 3, "r3"},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputCapture::region(t.get(), c.start, c.end, 6000), c.text) << c.start;
}

TEST(OutputCapture, SecretsAreRedactedOnlyInTheRedactedRegion) {
  auto t = screen({"export OPENAI_API_KEY=sk-abcdefghijklmnopqrstuvwxyz0123456789", "done"});
  const std::string redacted = OutputCapture::region(t.get(), 0, 5, 6000);
  EXPECT_EQ(redacted.find("sk-abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_NE(redacted.find(SecretRedactor::placeholder), std::string::npos);
  EXPECT_NE(OutputCapture::regionRaw(t.get(), 0, 5, 6000).find("sk-abcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
}

TEST(OutputCapture, ASoftWrappedLineIsOneLine) {
  // Ten columns: the screen breaks these lines, the program did not.
  struct Case {
    const char* written;
    const char* captured;
  };
  const Case cases[] = {
      {"No such file or directory\r\n", "No such file or directory"},
      {"abcdefghi jkl\r\n", "abcdefghi jkl"},          // the wrap falls on a space
      {"0123456789\r\nnext\r\n", "0123456789\nnext"},  // a full row, then a real break
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Terminal t(6, 10);
    t.feed(c.written);
    EXPECT_EQ(OutputCapture::snapshot(&t, 40, 6000), c.captured);
    EXPECT_EQ(OutputCapture::region(&t, 0, 5, 6000), c.captured);
  }
  // A wrapped row at the end of a region has nothing to run on into.
  Terminal t(6, 10);
  t.feed("0123456789abc");
  EXPECT_EQ(OutputCapture::region(&t, 0, 0, 6000), "0123456789");
}

TEST(OutputCapture, SanitizeAndCap) {
  EXPECT_EQ(OutputCapture::sanitize("a\tb\nc\x1b[0m\r\x7f\x01\xc2\x85\xc2\x9f"), "a\tb\nc[0m\xc2\x85\xc2\x9f");
  EXPECT_EQ(OutputCapture::capTail("abcde", 5), "abcde");
  EXPECT_EQ(OutputCapture::capTail("abcdef", 5), "\u2026\nbcdef");
  EXPECT_EQ(OutputCapture::capTail("abc", 0), "\u2026\n");
  // Characters are what a user sees: an accented letter and a flag count once.
  EXPECT_EQ(OutputCapture::capTail("xe\xcc\x81\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 2),
            "\u2026\ne\xcc\x81\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
}

}  // namespace
}  // namespace korvex
