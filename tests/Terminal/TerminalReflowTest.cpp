// A new width lays the primary screen's lines out again: nothing is lost on
// narrowing, soft-wrapped rows join on widening, and the cursor, saved
// cursors, marks and the view stay on their text. Each case runs on both
// parse paths.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Terminal/Terminal.hpp"
#include "Terminal/TerminalView.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

// Every held line of the primary buffer, soft-wrapped rows joined.
std::vector<std::string> logicalLines(const Terminal& t) {
  const TerminalGrid& g = t.grid();
  std::vector<std::string> out;
  std::string current;
  bool open = false;
  for (std::int64_t line = g.primary().oldestLine(); line < g.screenTopLine() + g.rows(); ++line) {
    const TerminalRow& row = g.primary().at(static_cast<int>(line - g.primary().oldestLine()));
    current += row.text(g.cols(), row.wrapped);
    open = true;
    if (!row.wrapped) {
      out.push_back(current);
      current.clear();
      open = false;
    }
  }
  if (open) out.push_back(current);
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The held rows as text, with "~" after a row that wraps.
std::vector<std::string> heldRows(const Terminal& t) {
  const TerminalGrid& g = t.grid();
  std::vector<std::string> out;
  for (int i = 0; i < g.primary().count(); ++i) {
    const TerminalRow& row = g.primary().at(i);
    out.push_back(row.text(g.cols(), row.wrapped) + (row.wrapped ? "~" : ""));
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string longLine(int n) {
  std::string s = "START";
  for (int i = 0; s.size() + 3 < static_cast<std::size_t>(n); ++i) s += static_cast<char>('a' + i % 26);
  return s + "END";
}

TEST(TerminalReflow, NarrowingKeepsEveryCellAndWideningJoinsTheRowsAgain) {
  for (const bool fast : {true, false}) {
    Terminal t(10, 60, 100);
    t.setFastPaths(fast);
    const std::string line = longLine(50);
    t.feed("$ printf long\r\n" + line + "\r\n$ ");
    t.resize(10, 20);
    EXPECT_EQ(logicalLines(t), (std::vector<std::string>{"$ printf long", line, "$"})) << fast;
    EXPECT_EQ(t.grid().screenRowText(1), line.substr(0, 20));
    EXPECT_EQ(t.grid().screenRowText(3), line.substr(40));
    EXPECT_EQ(t.cursor(), (Terminal::CursorPosition{4, 2}));
    // Narrower than the prompt line, then wider than ever: still whole.
    t.resize(10, 7);
    t.resize(10, 80);
    EXPECT_EQ(t.grid().screenRowText(1), line) << fast;
    EXPECT_EQ(t.grid().screenRowText(0), "$ printf long");
    EXPECT_EQ(t.cursor(), (Terminal::CursorPosition{2, 2}));
    t.feed("x");
    EXPECT_EQ(t.grid().screenRowText(2), "$ x");
    t.resize(10, 60);
    EXPECT_EQ(heldRows(t), (std::vector<std::string>{"$ printf long", line, "$ x"})) << fast;
  }
}

// Output printed at one width and laid out at another reads as if printed
// at that width, all the way up the scroll-back, and back again.
TEST(TerminalReflow, AScrollBackOfManyWrappedLinesReadsAsIfPrintedAtTheNewWidth) {
  std::string output;
  for (int i = 0; i < 400; ++i) output += std::to_string(i) + ":" + longLine(40 + (i * 37) % 150) + "\r\n";
  output += "$ ";
  for (const bool fast : {true, false}) {
    for (const int width : {23, 57, 100, 211}) {
      Terminal t(24, 80, 5000);
      t.setFastPaths(fast);
      t.feed(output);
      const std::vector<std::string> before = heldRows(t);
      Terminal fresh(24, width, 5000);
      fresh.setFastPaths(fast);
      fresh.feed(output);
      t.resize(24, width);
      EXPECT_EQ(heldRows(t), heldRows(fresh)) << width << (fast ? "" : ", libvterm alone");
      EXPECT_EQ(t.cursor(), fresh.cursor()) << width;
      t.resize(24, 80);
      EXPECT_EQ(heldRows(t), before) << width << (fast ? "" : ", libvterm alone");
    }
  }
}

TEST(TerminalReflow, ACursorHeldInTheLastColumnGoesOnAfterItsCharacter) {
  for (const bool fast : {true, false}) {
    Terminal t(6, 20, 100);
    t.setFastPaths(fast);
    t.feed(std::string(20, 'a'));  // the wrap is pending
    t.resize(6, 10);
    t.feed("b");
    t.resize(6, 40);
    EXPECT_EQ(t.grid().screenRowText(0), std::string(20, 'a') + "b") << fast;
    EXPECT_EQ(t.cursor(), (Terminal::CursorPosition{0, 21}));
  }
}

TEST(TerminalReflow, WideCharactersAndMarksMoveWhole) {
  for (const bool fast : {true, false}) {
    Terminal t(6, 12, 100);
    t.setFastPaths(fast);
    const std::string text = "ab\xe4\xb8\xad"
                             "cde\xcc\x81"
                             "f\xe4\xb8\xad\xe4\xb8\xadgh";  // ab中cdéf中中gh
    t.feed(text + "\r\n");
    for (const int width : {5, 3, 2, 7, 40}) {
      t.resize(6, width);
      EXPECT_EQ(logicalLines(t).at(0), "ab\xe4\xb8\xad"
                                       "cde\xcc\x81"
                                       "f\xe4\xb8\xad\xe4\xb8\xadgh")
          << width << fast;
    }
  }
}

// While a program holds the alternate screen, the shell's lines below it are
// laid out for the new width too; the program's screen is only cut (it draws
// itself again on SIGWINCH).
TEST(TerminalReflow, TheAlternateScreenIsCutAndThePrimaryLaidOutBeneathIt) {
  for (const bool fast : {true, false}) {
    Terminal t(8, 40, 100);
    t.setFastPaths(fast);
    const std::string line = longLine(35);
    t.feed(line + "\r\n$ less\r\n\x1b[?1049h\x1b[H" + std::string(40, 'z'));
    t.resize(8, 10);
    EXPECT_EQ(t.grid().screenRowText(0), std::string(10, 'z'));
    EXPECT_EQ(t.grid().screenRowText(1), "");
    t.resize(8, 50);
    t.feed("\x1b[?1049l");
    EXPECT_EQ(t.grid().screenRowText(0), line) << fast;
    EXPECT_EQ(t.grid().screenRowText(1), "$ less");
    EXPECT_EQ(t.cursor().row, 2);
  }
}

// Line numbers kept outside the grid follow their text through the remap,
// and the view scrolled back keeps its top line.
TEST(TerminalReflow, MarksAndTheViewStayOnTheirLines) {
  Terminal t(5, 30, 1000);
  std::vector<LineRemap> remaps;
  t.addReflowObserver([&](const LineRemap& r) { remaps.push_back(r); });
  std::vector<std::int64_t> marks;
  for (int i = 0; i < 40; ++i) {
    marks.push_back(t.grid().screenTopLine() + t.cursor().row);
    t.feed("cmd" + std::to_string(i) + " " + longLine(20 + i) + "\r\n");
  }
  int offset = 20;
  while (t.grid().lineText(t.grid().screenTopLine() - offset)->rfind("cmd", 0) != 0) ++offset;
  t.grid().setViewOffset(offset);
  const std::string topText = *t.grid().lineText(t.grid().viewTopLine());
  t.resize(5, 13);
  t.resize(4, 71);
  ASSERT_EQ(remaps.size(), 2u);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const std::int64_t line = remaps[1].line(remaps[0].line(marks[i]));
    const auto text = t.grid().lineText(line);
    ASSERT_TRUE(text) << i;
    EXPECT_EQ(text->substr(0, text->find(' ')), "cmd" + std::to_string(i));
  }
  EXPECT_EQ(t.grid().lineText(t.grid().viewTopLine())->substr(0, 6), topText.substr(0, 6));
  // The same width again moves nothing and tells no one.
  t.resize(4, 71);
  EXPECT_EQ(remaps.size(), 2u);
}

// A selection across a soft wrap keeps to its text through a narrower and
// a wider pane.
TEST(TerminalReflow, ASelectionKeepsItsText) {
  testing::widgetApp();
  DrainableMainQueue main;
  TerminalView view(main);
  const QSize cell = view.cellSize();
  view.resize(60 * cell.width(), 10 * cell.height());
  view.show();
  ASSERT_EQ(view.terminal().cols(), 60);
  const std::string line = longLine(50);
  view.feed("$ x\r\n" + line + "\r\n$ ");
  const std::int64_t at = view.terminal().grid().screenTopLine() + 1;
  view.select({at, 10}, {at, 44});
  const std::string selected = view.selectedText();
  ASSERT_EQ(selected, line.substr(10, 35));
  for (const int cols : {17, 31, 90}) {
    view.resize(cols * cell.width(), 10 * cell.height());
    ASSERT_EQ(view.terminal().cols(), cols);
    EXPECT_EQ(view.selectedText(), selected) << cols;
  }
}

// Output of every kind a program prints going down the screen (text of
// every width, marks, colours, tabs, line ends, backspaces) and resizes of
// every size in turn: no character is lost or made up, the cursor stays on
// the screen, and both parse paths lay the lines out alike. (Each piece of
// output ends with a line end: what stands below the cursor beyond a
// screen's height has no row to go to, as when the height alone shrinks.)
TEST(TerminalReflow, RandomOutputAndResizesLoseNoCharacter) {
  const std::vector<std::string> pieces = {
      "a",        "bc",      "word ",    "\xe4\xb8\xad", "e\xcc\x81",        "\t",   "\r\n", "\r", "\b",
      "\x1b[31m", "\x1b[0m", "\x1b[44m", "  ",           "\xf0\x9f\x98\x80", "x\r\n"};
  const auto characters = [](const Terminal& t) {
    std::size_t n = 0;
    const TerminalGrid& g = t.grid();
    for (int i = 0; i < g.primary().count(); ++i)
      for (const TerminalCell& c : g.primary().at(i).cells)
        n += c.ch != 0 && c.ch != U' ' && !c.has(cellattr::wideTail);
    return n;
  };
  std::mt19937 random(54);
  for (int round = 0; round < 150; ++round) {
    std::uniform_int_distribution<int> height(1, 12), width(2, 40);
    const int rows = height(random), cols = width(random);
    Terminal fast(rows, cols, 3000), slow(rows, cols, 3000);
    slow.setFastPaths(false);
    // Output and resizes in turn, the two paths side by side.
    for (int k = 0; k < 6; ++k) {
      std::string chunk;
      const int length = std::uniform_int_distribution<int>(1, 80)(random);
      for (int i = 0; i < length; ++i) chunk += pieces[random() % pieces.size()];
      chunk += "\r\n";
      fast.feed(chunk);
      slow.feed(chunk);
      const std::size_t before = characters(slow);
      const int r = height(random), c = width(random);
      fast.resize(r, c);
      slow.resize(r, c);
      const std::string where = "round " + std::to_string(round) + ", resize " + std::to_string(k) + " to " +
                                std::to_string(r) + "x" + std::to_string(c);
      ASSERT_EQ(characters(slow), before) << where;
      ASSERT_EQ(heldRows(fast), heldRows(slow)) << where;
      ASSERT_EQ(fast.cursor(), slow.cursor()) << where;
      ASSERT_GE(slow.cursor().row, 0);
      ASSERT_LT(slow.cursor().row, slow.rows());
      ASSERT_LT(slow.cursor().col, slow.cols());
      for (int row = 0; row < slow.rows(); ++row)
        ASSERT_NE(slow.grid().line(slow.grid().screenTopLine() + row), nullptr);
    }
    slow.feed("\r\nend");
    EXPECT_EQ(logicalLines(slow).back(), "end") << round;
  }
}

}  // namespace
}  // namespace korvex
