#include "Terminal/Terminal.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

std::string recorded(const char* name) {
  return testing::readFile(std::filesystem::path(KORVEX_SOURCE_DIR) / "tests/Terminal/data" / name);
}

std::string row(const Terminal& t, int r) { return t.grid().screenRowText(r); }

// Recorded start-ups of full-screen programs (24 x 80, xterm-256color).
TEST(TerminalRecorded, VimStartsOnTheAlternateScreenAndQuitRestoresTheShell) {
  Terminal t(24, 80);
  std::string answers;
  t.onOutput = [&](std::string_view b) { answers.append(b); };
  t.feed("$ vim notes.txt\r\n");
  t.feed(recorded("vim-start.bin"));
  EXPECT_TRUE(t.alternateScreen());
  EXPECT_EQ(row(t, 0), "first line");
  EXPECT_EQ(row(t, 1), "second line with café");
  EXPECT_EQ(row(t, 2), "~");
  EXPECT_EQ(row(t, 23).substr(0, 21), "\"notes.txt\" 2L, 34B");
  EXPECT_EQ(t.grid().screenRow(2).cells[0].fg, TerminalColor::indexed(12));  // the "~" in bright blue
  EXPECT_TRUE(t.applicationCursor());
  // vim asked where the cursor is and for the default colours.
  EXPECT_NE(answers.find("\x1b[2;"), std::string::npos);
  EXPECT_NE(answers.find("\x1b]11;rgb:"), std::string::npos);

  t.feed(recorded("vim-quit.bin"));
  EXPECT_FALSE(t.alternateScreen());
  EXPECT_FALSE(t.applicationCursor());
  EXPECT_EQ(row(t, 0), "$ vim notes.txt");
  EXPECT_EQ(row(t, 2), "");
  EXPECT_EQ(t.grid().primary().historySize(), 0);
}

TEST(TerminalRecorded, LessPagesOnTheAlternateScreenWithoutTouchingTheScrollBack) {
  Terminal t(24, 80);
  for (int i = 0; i < 30; ++i) t.feed("shell " + std::to_string(i) + "\r\n");
  const auto historyBefore = t.grid().primary().historySize();
  t.feed(recorded("less-start.bin"));
  EXPECT_TRUE(t.alternateScreen());
  EXPECT_EQ(row(t, 0), "line 1");
  EXPECT_EQ(row(t, 22), "line 23");
  EXPECT_EQ(row(t, 23), "hundred.txt");
  EXPECT_TRUE(t.grid().screenRow(23).cells[0].has(cellattr::reverse));
  t.feed(recorded("less-page.bin"));
  EXPECT_EQ(row(t, 0), "line 24");
  t.feed(recorded("less-quit.bin"));
  EXPECT_FALSE(t.alternateScreen());
  EXPECT_EQ(t.grid().primary().historySize(), historyBefore);
  EXPECT_EQ(row(t, 22), "shell 29");
}

TEST(TerminalRecorded, TopRedrawsInPlaceWithBoldRuns) {
  Terminal t(24, 80);
  t.feed(recorded("top-redraws.bin"));
  EXPECT_EQ(row(t, 0).substr(0, 6), "top - ");
  EXPECT_EQ(row(t, 1).substr(0, 6), "Tasks:");
  const auto& tasks = t.grid().screenRow(1).cells;
  EXPECT_FALSE(tasks[0].has(cellattr::bold));
  EXPECT_TRUE(tasks[8].has(cellattr::bold));       // the task count
  EXPECT_EQ(t.grid().primary().historySize(), 0);  // redraws never scroll
  t.feed(recorded("top-quit.bin"));
  EXPECT_TRUE(t.cursorVisible());
}

// Full-screen programs recorded on a 24 x 80 pty (scripts/record-terminal-
// stream), each compared row by row with the screen the real xterm 379 shows
// after the same bytes (its print-screen dump, *.xterm.txt). vim with
// syntax colours and a split window, less after a search, htop's meters,
// tmux with three panes (scroll regions, the status line), and tmux told to
// scroll its side-by-side panes with left and right margins.
TEST(TerminalRecorded, ProgramsRedrawAsInXterm) {
  const auto rtrim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  for (const char* name : {"vim-split", "less-search", "htop-start", "tmux-split", "tmux-margins"}) {
    for (const bool fast : {true, false}) {
      Terminal t(24, 80);
      t.setFastPaths(fast);
      t.feed(recorded((std::string(name) + ".bin").c_str()));
      std::istringstream xterm(recorded((std::string(name) + ".xterm.txt").c_str()));
      std::string line;
      for (int r = 0; r < 24; ++r) {
        if (!std::getline(xterm, line)) line.clear();
        EXPECT_EQ(rtrim(row(t, r)), rtrim(line)) << name << " row " << r + 1 << (fast ? "" : " (libvterm alone)");
      }
    }
  }
}

TEST(TerminalGridText, WideAndCombiningCharacters) {
  Terminal t(3, 10);
  t.feed("a\xe6\xbc\xa2"
         "b e\xcc\x81!");  // a, 漢 (two columns), b, space, e + combining acute, !
  const auto& cells = t.grid().screenRow(0).cells;
  EXPECT_TRUE(cells[1].has(cellattr::wide));
  EXPECT_TRUE(cells[2].has(cellattr::wideTail));
  EXPECT_EQ(cells[3].ch, U'b');
  EXPECT_EQ(row(t, 0), "a\xe6\xbc\xa2"
                       "b e\xcc\x81!");
  EXPECT_EQ(t.cursor().col, 7);
  // Writing over the tail of a wide character blanks its lead.
  t.feed("\x1b[1;3Hx");
  EXPECT_EQ(row(t, 0), "a xb e\xcc\x81!");
  // A wide character that does not fit in the last column wraps whole.
  t.feed("\x1b[2;10H\xe6\xbc\xa2");
  EXPECT_EQ(row(t, 1), "");
  EXPECT_EQ(row(t, 2), "\xe6\xbc\xa2");
}

TEST(TerminalGridText, ColourRunsAndAttributes) {
  Terminal t(2, 40);
  t.feed("\x1b[31mr\x1b[0m \x1b[38;5;202mo\x1b[38;2;1;2;3;48;2;4;5;6mt\x1b[0;1;3;4;7;9mX\x1b[0m\x1b[44m\x1b[K");
  const auto& c = t.grid().screenRow(0).cells;
  EXPECT_EQ(c[0].fg, TerminalColor::indexed(1));
  EXPECT_TRUE(c[1].fg.isDefault());
  EXPECT_EQ(c[2].fg, TerminalColor::indexed(202));
  EXPECT_EQ(c[3].fg, TerminalColor::rgb(1, 2, 3));
  EXPECT_EQ(c[3].bg, TerminalColor::rgb(4, 5, 6));
  for (auto a : {cellattr::bold, cellattr::italic, cellattr::underline, cellattr::reverse, cellattr::strike})
    EXPECT_TRUE(c[4].has(a));
  // Erasing takes the current background (the rest of the row is blue).
  EXPECT_EQ(c[5].bg, TerminalColor::indexed(4));
  EXPECT_EQ(c[39].bg, TerminalColor::indexed(4));
  EXPECT_EQ(t.resolve(TerminalColor::indexed(202), true), (TerminalRGB{255, 95, 0}));
  EXPECT_EQ(t.resolve(TerminalColor::indexed(244), true), (TerminalRGB{128, 128, 128}));
}

// libvterm 0.1 has no faint attribute; the engine keeps SGR 2 itself.
TEST(TerminalGridText, FaintIsKeptBesideLibvtermsAttributes) {
  Terminal t(2, 40);
  t.feed("\x1b[2ma\x1b[22mb\x1b[2;38:5:3mc\x1b[0md\x1b[1;2me\x1b[22;1mf");
  const auto& c = t.grid().screenRow(0).cells;
  EXPECT_TRUE(c[0].has(cellattr::faint));
  EXPECT_FALSE(c[1].has(cellattr::faint));
  EXPECT_TRUE(c[2].has(cellattr::faint));
  EXPECT_EQ(c[2].fg, TerminalColor::indexed(3));
  EXPECT_FALSE(c[3].has(cellattr::faint));
  EXPECT_TRUE(c[4].has(cellattr::faint) && c[4].has(cellattr::bold));
  EXPECT_TRUE(!c[5].has(cellattr::faint) && c[5].has(cellattr::bold));
}

TEST(TerminalScrollBack, TenThousandLinesWithAbsoluteNumbers) {
  Terminal t(24, 80);
  const int total = 12'345;
  for (int i = 0; i < total; ++i) t.feed("line " + std::to_string(i) + "\r\n");
  const TerminalGrid& g = t.grid();
  EXPECT_EQ(g.primary().historySize(), 10'000);
  // Line n holds "line n": numbers never shift as the ring turns.
  EXPECT_EQ(g.oldestLine(), total + 1 - 24 - 10'000);
  EXPECT_EQ(g.lineText(g.oldestLine()), "line " + std::to_string(g.oldestLine()));
  EXPECT_EQ(g.lineText(5000), "line 5000");
  EXPECT_EQ(g.lineText(g.oldestLine() - 1), std::nullopt);
  EXPECT_EQ(g.screenTopLine(), total + 1 - 24);
  EXPECT_EQ(row(t, 22), "line 12344");
  EXPECT_EQ(g.lineText(g.screenTopLine() + 24), std::nullopt);
}

TEST(TerminalScrollBack, ViewStaysOnItsTextWhileOutputScrolls) {
  Terminal t(5, 20);
  for (int i = 0; i < 20; ++i) t.feed("l" + std::to_string(i) + "\r\n");
  t.grid().scrollView(3);
  const std::string top = t.grid().viewRowText(0);
  t.feed("more\r\nmore\r\n");
  EXPECT_EQ(t.grid().viewRowText(0), top);
  EXPECT_EQ(t.grid().viewOffset(), 5);
  t.grid().setViewOffset(0);
  EXPECT_EQ(t.grid().viewRowText(3), "more");
}

TEST(TerminalScrollBack, ScrollRegionsMoveOnlyTheirRows) {
  Terminal t(6, 10);
  t.feed("top\r\n\x1b[2;4r\x1b[2;1Ha\r\nb\r\nc\r\nd\r\ne");
  EXPECT_EQ(row(t, 0), "top");
  EXPECT_EQ(row(t, 1), "c");
  EXPECT_EQ(row(t, 2), "d");
  EXPECT_EQ(row(t, 3), "e");
  EXPECT_EQ(t.grid().primary().historySize(), 0);
  // A region from the top row keeps what scrolls out, like a full screen.
  t.feed("\x1b[1;3r\x1b[3;1H\n\n");
  EXPECT_EQ(t.grid().primary().historySize(), 2);
  EXPECT_EQ(t.grid().lineText(0), "top");
  EXPECT_EQ(row(t, 3), "e");
  // Reverse index at the top pushes rows down.
  t.feed("\x1b[r\x1b[H\x1bMnew");
  EXPECT_EQ(row(t, 0), "new");
}

// A scroll under a background colour erases the new line in it, column by
// column, however short the line of the history that the row recycles was.
TEST(TerminalScrollBack, ALineScrolledInUnderAColourTakesItAcrossTheRow) {
  for (const bool fast : {true, false}) {
    Terminal t(3, 100, 2);
    t.setFastPaths(fast);
    t.feed("\xc3\xa9\r\n\xc3\xa9\r\n\xc3\xa9\r\n\xc3\xa9\r\n\xc3\xa9\r\nf\x1b[44m\r\n\r\n");
    for (int r = 1; r < 3; ++r) {
      const TerminalRow& tr = t.grid().screenRow(r);
      for (int c = 0; c < 100; ++c) {
        const TerminalCell cell = c < static_cast<int>(tr.cells.size()) ? tr.cells[static_cast<std::size_t>(c)]
                                                                        : TerminalCell{};
        ASSERT_EQ(cell.bg, TerminalColor::indexed(4))
            << "row " << r << " column " << c << (fast ? "" : ", libvterm alone");
      }
    }
  }
}

TEST(TerminalResize, ShrinkPushesTopRowsIntoHistoryAndGrowPullsThemBack) {
  Terminal t(10, 20);
  for (int i = 0; i < 8; ++i) t.feed("r" + std::to_string(i) + "\r\n");
  t.feed("$ ");
  EXPECT_EQ(t.cursor().row, 8);
  t.resize(5, 20);  // the blank row below the cursor goes first, then 4 rows from the top
  EXPECT_EQ(t.grid().primary().historySize(), 4);
  EXPECT_EQ(row(t, 0), "r4");
  EXPECT_EQ(row(t, 4), "$");
  EXPECT_EQ(t.cursor().row, 4);
  EXPECT_EQ(t.cursor().col, 2);
  t.resize(8, 20);
  EXPECT_EQ(t.grid().primary().historySize(), 1);
  EXPECT_EQ(row(t, 0), "r1");
  EXPECT_EQ(t.cursor().row, 7);
  t.feed("x");
  EXPECT_EQ(row(t, 7), "$ x");
  // Narrower, then wider: the line comes back whole.
  t.resize(8, 1);
  t.resize(8, 20);
  EXPECT_EQ(row(t, 7), "$ x");
}

TEST(TerminalDamage, OnlyTouchedRowsAreDamagedAndAScrollDamagesAll) {
  Terminal t(5, 10);
  t.grid().takeDamage();
  t.feed("\x1b[3;1Hx");
  EXPECT_EQ(t.grid().takeDamage(), (std::vector<int>{0, 2}));  // the cursor left row 0
  EXPECT_FALSE(t.grid().anyDamage());
  t.feed("\x1b[5;1H\n");
  EXPECT_EQ(t.grid().takeDamage().size(), 5u);
}

TEST(TerminalGridText, SoftWrapsAreMarked) {
  Terminal t(4, 5);
  t.feed("abcdefg\r\nhi");
  EXPECT_TRUE(t.grid().screenRow(0).wrapped);
  EXPECT_FALSE(t.grid().screenRow(1).wrapped);
  EXPECT_EQ(row(t, 1), "fg");
}

// libvterm 0.1 crashes on a control sequence with more than 16 parameters;
// such a sequence is dropped whole, whatever the reads split.
TEST(TerminalRobustness, OverlongParameterListsAreDroppedNotFedToLibvterm) {
  std::string many = "\x1b[?";
  for (int i = 0; i < 200; ++i) many += "1;";
  many += "6h";
  for (const std::string& final : {std::string("h"), std::string("m"), std::string("H"), std::string("r")}) {
    Terminal t(5, 20);
    std::string stream = "a" + many.substr(0, many.size() - 1) + final + "b\x1b[31mc";
    t.feed(stream.substr(0, 40));
    t.feed(stream.substr(40));
    EXPECT_EQ(t.grid().screenRowText(0), "abc") << final;
    EXPECT_EQ(t.grid().screenRow(0).cells[2].fg, TerminalColor::indexed(1));
    Terminal bytewise(5, 20);
    for (char ch : stream) bytewise.feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytewise.grid().screenRowText(0), "abc");
  }
  Terminal t(5, 20);
  t.feed("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;31mok");  // sixteen are kept
  EXPECT_EQ(t.grid().screenRow(0).cells[0].fg, TerminalColor::indexed(1));
}

TEST(TerminalInputEncoding, MouseReportsInSgrAndBracketedPaste) {
  Terminal t(10, 40);
  std::string out;
  t.onOutput = [&](std::string_view b) { out.append(b); };
  t.mouseButton(1, true, VTERM_MOD_NONE);
  EXPECT_EQ(out, "");  // no reports until the program asks
  t.feed("\x1b[?1000h\x1b[?1006h");
  EXPECT_EQ(t.mouseMode(), Terminal::MouseMode::click);
  t.mouseMove(1, 2, VTERM_MOD_NONE);
  t.mouseButton(1, true, VTERM_MOD_NONE);
  t.mouseButton(1, false, VTERM_MOD_NONE);
  t.mouseButton(4, true, VTERM_MOD_NONE);
  EXPECT_EQ(out, "\x1b[<0;3;2M\x1b[<0;3;2m\x1b[<64;3;2M");
  out.clear();
  t.paste("a\nb");
  EXPECT_EQ(out, "a\rb");
  out.clear();
  t.feed("\x1b[?2004h");
  t.paste("x\x1b[201~y");
  EXPECT_EQ(out, "\x1b[200~x[201~y\x1b[201~");
  out.clear();
  t.sendKey(VTERM_KEY_UP, VTERM_MOD_NONE);
  t.sendChar(U'c', VTERM_MOD_CTRL);
  EXPECT_EQ(out, "\x1b[A\x03");
}

}  // namespace
}  // namespace korvex
