// The alternate screen shows the line numbers of the primary screen's rows:
// a selection keeps its place on the screen across a full-screen program,
// and what was selected before it is selected again after it.

#include <gtest/gtest.h>

#include "Terminal/TerminalView.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

std::string recorded(const char* name) {
  return testing::readFile(std::filesystem::path(KORVEX_SOURCE_DIR) / "tests/Terminal/data" / name);
}

TEST(TerminalAlternateScreen, SelectionAcrossAVimRoundTrip) {
  testing::widgetApp();
  DrainableMainQueue main;
  TerminalView view(main);
  view.terminal().resize(24, 80);
  for (int i = 0; i < 60; ++i) view.feed("output line " + std::to_string(i) + "\r\n");
  view.feed("$ vim notes.txt");
  const TerminalGrid& g = view.terminal().grid();
  const std::int64_t top = g.screenTopLine();
  ASSERT_GT(top, 30);  // history above the screen

  // Before vim: a selection on screen rows 2 and 3.
  view.select({top + 2, 0}, {top + 3, 79});
  const std::string before = view.selectedText();
  EXPECT_EQ(before, "output line 39\noutput line 40");

  view.feed(recorded("vim-start.bin"));
  ASSERT_TRUE(view.terminal().alternateScreen());
  EXPECT_EQ(g.screenTopLine(), top);
  EXPECT_EQ(g.oldestLine(), top);  // no history on the alternate screen
  EXPECT_EQ(g.lineText(top), g.screenRowText(0));
  EXPECT_FALSE(g.line(top - 1));
  EXPECT_FALSE(g.line(top + 24));
  // A selection in vim, on its first two rows.
  view.select({top, 0}, {top + 1, 79});
  const std::string inVim = g.screenRowText(0) + "\n" + g.screenRowText(1);
  EXPECT_EQ(view.selectedText(), inVim);

  view.feed(recorded("vim-quit.bin"));
  ASSERT_FALSE(view.terminal().alternateScreen());
  EXPECT_EQ(g.screenTopLine(), top);
  // The selection taken in vim stays on the screen rows it covered, not on
  // lines deep in the history.
  EXPECT_EQ(view.selectedText(), g.screenRowText(0) + "\n" + g.screenRowText(1));
  view.select({top + 2, 0}, {top + 3, 79});
  EXPECT_EQ(view.selectedText(), before);
}

}  // namespace
}  // namespace korvex
