// Hostile program output: every reproducer below once crashed, hung, read
// out of bounds or left the cursor off the screen. Each step is fed from a
// buffer of exactly its size (so the sanitizer build sees any over-read) and
// the cursor must be on the screen after every step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Terminal/Terminal.hpp"

namespace korvex {
namespace {

using namespace std::string_literals;

struct Feed {
  std::string bytes;
};
struct Resize {
  int rows, cols;
};
using Step = std::variant<Feed, Resize>;

struct Expect {
  int row = 0;
  std::string text;
};

struct Case {
  const char* name;
  int rows, cols;
  std::vector<Step> steps;
  Terminal::CursorPosition cursor;
  std::vector<Expect> rows_;
};

std::string row(const Terminal& t, int r) { return t.grid().screenRowText(r); }

void feedExact(Terminal& t, const std::string& bytes) {
  const auto copy = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), copy.get());
  t.feed({copy.get(), bytes.size()});
}

void expectCursorOnScreen(const Terminal& t, const std::string& where) {
  EXPECT_GE(t.cursor().row, 0) << where;
  EXPECT_LT(t.cursor().row, t.rows()) << where;
  EXPECT_GE(t.cursor().col, 0) << where;
  EXPECT_LT(t.cursor().col, t.cols()) << where;
}

void run(const Case& c, bool fastPaths) {
  const std::string name = std::string(c.name) + (fastPaths ? "" : " (libvterm alone)");
  Terminal t(c.rows, c.cols, 100);
  t.setFastPaths(fastPaths);
  int index = 0;
  for (const Step& step : c.steps) {
    if (const auto* f = std::get_if<Feed>(&step))
      feedExact(t, f->bytes);
    else
      t.resize(std::get<Resize>(step).rows, std::get<Resize>(step).cols);
    expectCursorOnScreen(t, name + ", step " + std::to_string(index++));
  }
  EXPECT_EQ(t.cursor(), c.cursor) << name;
  for (const Expect& e : c.rows_) EXPECT_EQ(row(t, e.row), e.text) << name << ", row " << e.row;
}

TEST(TerminalHostileOutput, ReproducersLeaveTheCursorOnTheScreen) {
  const std::string manySeparators(17, ';');
  const std::string kTwentySpaces(20, ' ');
  const std::vector<Case> cases = {
      {"ESC, a non-ASCII byte, then a CSI with 17 parameters",
       24,
       80,
       {Feed{"\x1b[1;80H"}, Feed{"\x1b\xe5[" + manySeparators + "2B"}, Feed{"x"}},
       {0, 79},
       {{0, std::string(79, ' ') + "x"}}},
      {"REP on a fresh terminal", 24, 80, {Feed{"\x1b[b"}, Feed{"\x1b[5b"}}, {0, 0}, {{0, ""}}},
      // REP repeats only what was printed right before it, and wraps (the
      // real xterm's screens for these bytes).
      {"REP with two arguments after text and a line end",
       24,
       80,
       {Feed{"abc\r\n\x1b[1;1b"}},
       {1, 0},
       {{0, "abc"}, {1, ""}}},
      {"REP after a zero-width character", 24, 80, {Feed{"\xe2\x80\x8b\x1b[3b"}, Feed{"ok"}}, {0, 2}, {}},
      {"REP of a wide character at the end of the line",
       3,
       10,
       {Feed{"\x1b[1;8H\xe4\xb8\xad\x1b[9b"}},
       {2, 8},
       {{0, "       中"}, {1, "中中中中中"}, {2, "中中中中"}}},
      {"shrink below the cursor, then grow",
       24,
       80,
       {Feed{"\x1b[12;1Hx\x1b[H"}, Resize{10, 80}, Resize{24, 80}, Feed{"y\x1b#6"}},
       {0, 1},
       {{0, "y"}}},
      {"shrink with the cursor at the top of a full screen",
       6,
       10,
       {Feed{"1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[H"}, Resize{3, 10}, Feed{"x"}},
       {0, 1},
       {{0, "x"}, {1, "2"}, {2, "3"}}},
      {"saved cursor beyond a shrunk screen",
       10,
       40,
       {Feed{"\x1b[10;40H\x1b"
             "7\x1b[s"},
        Resize{4, 8},
        Feed{"\x1b"
             "8"},
        Feed{"\x1b[u"}},
       {3, 7},
       {}},
      {"a control between ESC and P, then ESC NUL backslash",
       4,
       20,
       {Feed{"\xc2\xa0\r"}, Feed{"\x1b\x14P\x1b\x00\\"s}, Feed{"ok"}},
       {0, 2},
       {{0, "ok"}}},
      {"a non-ASCII byte between ESC and ]", 4, 20, {Feed{"\x1b\xe5]0;t\x07ok"}}, {0, 2}, {{0, "ok"}}},
      {"a C1 control in UTF-8",
       24,
       80,
       {Feed{"\xc2\x80"}, Feed{"A\xc2\x9b"
                               "5C"}},
       {0, 3},
       {{0, "A5C"}}},
      {"double height on a one-column terminal", 2, 1, {Feed{"\x1b#3\x1b[s"}, Feed{"\x1b[u\x1b[5C"}}, {0, 0}, {}},
      {"DEL inside a colour", 24, 80, {Feed{"A\x1b[38;2;10\x7f;20;30mB"}}, {0, 2}, {{0, "AB"}}},
      {"DEL and NUL inside sequences",
       24,
       80,
       {Feed{"\x1b\x7f[2;2H\x1b[3\x00;3HA\x1b(\x7f"
             "B\x1b[4\x7f;4HB"s}},
       {3, 4},
       {{2, "  A"}, {3, "   B"}}},
      {"UTF-8 split after ASCII", 24, 80, {Feed{"ab\xe4"}, Feed{"\xb8\xad"}}, {0, 4}, {{0, "ab中"}}},
      {"a UTF-8 lead byte, NUL, then a C1 continuation", 4, 42, {Feed{"\xc2\x00\x8d"s}}, {0, 2}, {}},
      {"a scroll region past a shrunk screen", 33, 33, {Feed{"\x1b[24r"}, Resize{1, 106}, Feed{"\n\n"}}, {0, 0}, {}},
      {"margins past a narrowed screen",
       10,
       40,
       {Feed{"\x1b[?69h\x1b[5;30s\x1b[5;5H"}, Resize{10, 10}, Feed{"\x1b[3@abcdefghijkl"}},
       {5, 6},
       {}},
      {"a restore that libvterm clamps itself after a shrink",
       4,
       11,
       {Feed{"ab\x1b[?1048h\n"}, Resize{1, 1}, Feed{"\x1b[?1049l"}},
       {0, 1},
       {}},
      {"a run of intermediates after ESC, then P",
       4,
       20,
       {Feed{"\x1b\x1b" + kTwentySpaces}, Feed{"\xcfPok"}},
       {0, 8},
       {{0, "    \xef\xbf\xbdPok"}}},
      {"ESC ESC, then REP and text", 3, 4, {Feed{"\x1b\x1b[b  "}}, {0, 2}, {}},
      {"a CSI after an intermediate, with 19 parameters",
       33,
       24,
       {Feed{"\x1b\"[" + std::string(19, ';') + "H"}, Feed{"x"}},
       {0, 1},
       {{0, "x"}}},
      {"an OSC after an intermediate is dropped", 4, 20, {Feed{"\x1b ]0;t\x07ok"}}, {0, 2}, {{0, "ok"}}},
      {"ESC, then a string abandoned by CAN", 4, 20, {Feed{"\x1b\x1b]1;x\x18]0;t\x07ok"}}, {0, 6}, {{0, "]0;tok"}}},
  };
  for (const Case& c : cases) {
    run(c, true);
    run(c, false);
  }
}

// libvterm moves the cursor once for a whole write: text that ends in the
// last column and wraps in the same write still marks a soft wrap.
TEST(TerminalHostileOutput, ASoftWrapInOneWriteIsMarked) {
  for (const bool fast : {true, false}) {
    Terminal t(3, 2);
    t.setFastPaths(fast);
    t.feed(" d\xff");
    EXPECT_TRUE(t.grid().screenRow(0).wrapped) << fast;
    EXPECT_EQ(row(t, 1), "\xef\xbf\xbd") << fast;
  }
}

TEST(TerminalHostileOutput, DelInsideAColourIsIgnoredNotFinal) {
  Terminal t(4, 20);
  t.feed("A\x1b[38;2;10\x7f;20;30mB");
  EXPECT_EQ(t.grid().screenRow(0).cells[1].fg, TerminalColor::rgb(10, 20, 30));
}

// UTF-8 text cut at every byte: the grid is what libvterm alone makes of the
// whole text.
TEST(TerminalHostileOutput, UtfEightSplitAtEveryPointGivesTheSameGrid) {
  const std::string text = "ab\xe4\xb8\xad"
                           "c\xc3\xa9"
                           "e\xcc\x81"
                           "\xf0\x9f\x98\x80"
                           "x\xe2\x82\xac\xe4\xb8\xad\xe6\x96\x87"
                           "\x1b[1m\xc3\xa9\x1b[0m d";
  Terminal reference(4, 20, 10);
  reference.setFastPaths(false);
  reference.feed(text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    for (std::size_t second = cut; second <= text.size(); ++second) {
      Terminal t(4, 20, 10);
      feedExact(t, text.substr(0, cut));
      feedExact(t, text.substr(cut, second - cut));
      feedExact(t, text.substr(second));
      for (int r = 0; r < 4; ++r) ASSERT_EQ(row(t, r), row(reference, r)) << "cut at " << cut << " and " << second;
      ASSERT_EQ(t.cursor(), reference.cursor()) << "cut at " << cut << " and " << second;
    }
  }
}

// Link ids are reused once no held row shows them: a long session keeps
// working links, and the table's memory stays bounded.
TEST(TerminalLinks, IdsAndTargetsAreFreedWhenTheirRowsAreRecycled) {
  Terminal t(4, 20, 10);
  for (int i = 0; i < 70'000; ++i) t.feed("\x1b]8;;http://x/" + std::to_string(i) + "\x1b\\L\x1b]8;;\x1b\\\r\n");
  t.feed("\x1b]8;id=z;http://last\x1b\\Z\x1b]8;;\x1b\\");
  const TerminalGrid& g = t.grid();
  const TerminalLink* last = g.link(g.screenRow(3).cells[0].link);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->uri, "http://last");
  EXPECT_EQ(last->id, "z");
  const TerminalLink* above = g.link(g.screenRow(2).cells[0].link);
  ASSERT_TRUE(above);
  EXPECT_EQ(above->uri, "http://x/69999");
  // Long targets: the table never holds much more than the rows show.
  const std::string longTarget = "http://y/" + std::string(8000, 'a');
  for (int i = 0; i < 2'000; ++i) t.feed("\x1b]8;;" + longTarget + std::to_string(i) + "\x1b\\L\x1b]8;;\x1b\\\r\n");
  EXPECT_LT(g.linkCount(), 300u);
  const TerminalLink* held = g.link(g.screenRow(2).cells[0].link);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->uri, longTarget + "1999");
}

std::string numberedLink(int i) {
  const std::string n = std::to_string(i);
  return "\x1b]8;;http://x/" + n + "\x1b\\" + n + "\x1b]8;;\x1b\\ ";
}

// Every linked cell of every held line shows its own target: its text is the
// number its target ends in. Answers how many linked cells there were.
std::size_t expectLinksShowTheirOwnTargets(const TerminalGrid& g) {
  std::size_t linked = 0;
  for (std::int64_t line = g.oldestLine(); line < g.screenTopLine() + g.rows(); ++line) {
    const TerminalRow* row = g.line(line);
    if (!row) continue;
    for (std::size_t c = 0; c < row->cells.size();) {
      const std::uint16_t id = row->cells[c].link;
      if (id == 0) {
        ++c;
        continue;
      }
      std::string digits;
      for (; c < row->cells.size() && row->cells[c].link == id; ++c) digits += static_cast<char>(row->cells[c].ch);
      const TerminalLink* link = g.link(id);
      EXPECT_TRUE(link && link->uri == "http://x/" + digits)
          << "line " << line << ": " << digits << " shows " << (link ? link->uri : "nothing");
      ++linked;
    }
  }
  return linked;
}

// More links held in the scroll-back than there are ids: new links go
// without one while every id is shown, and get one again as soon as lines
// leave; no cell ever shows another link's target.
TEST(TerminalLinks, AFullTableFreesIdsAsTheirLinesLeave) {
  constexpr int kPerLine = 8;
  Terminal t(4, 120, 9'000);
  std::string text;
  for (int i = 0; i < 100'000; ++i) {
    text += numberedLink(i);
    if ((i + 1) % kPerLine == 0) text += "\r\n";
  }
  for (std::size_t off = 0; off < text.size(); off += 4096) t.feed(std::string_view(text).substr(off, 4096));
  const TerminalGrid& g = t.grid();
  EXPECT_LE(g.linkCount(), 0xFFFFu);
  EXPECT_GT(expectLinksShowTheirOwnTargets(g), 60'000u);
  // The screen's last full line was printed with ids freed by lines that
  // had left: every one of its links has one.
  const TerminalRow& last = g.screenRow(2);
  for (std::size_t c = 0; c < 5; ++c) EXPECT_NE(last.cells[c].link, 0) << c;
}

// Rows moved onto newer lines (lines inserted above them) and the alternate
// screen's rows keep their links while the lines they were first shown on
// leave the scroll-back and their ids would be reused.
TEST(TerminalLinks, MovedRowsAndTheAlternateScreenKeepTheirLinks) {
  Terminal t(10, 40, 0);
  t.feed("\x1b[?47h" + numberedLink(900001) + "\x1b[?47l");
  t.feed("\x1b[H" + numberedLink(900000) + "\x1b[H\x1b[5L");
  t.feed("\x1b[10;1H\r\n\r\n\r\n" + numberedLink(1) + numberedLink(2));
  EXPECT_EQ(expectLinksShowTheirOwnTargets(t.grid()), 3u);
  for (int i = 0; i < 3'000; ++i)
    t.feed("\r\n" + numberedLink(i) + (i % 4 == 0 ? "\x1b[1;6r\x1b[2;1H\x1b[L\x1b[r\x1b[10;1H" : ""));
  expectLinksShowTheirOwnTargets(t.grid());
  t.feed("\x1b[?47h");
  EXPECT_EQ(expectLinksShowTheirOwnTargets(t.grid()), 1u);
}

// A pasted text never ends the bracket: erasing an end marker would join the
// bytes around it into a new one.
TEST(TerminalPaste, NothingPastedCanEndTheBracket) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"safe \x1b[20\x1b[201~1~rm -rf ~\n", "safe [20[201~1~rm -rf ~\r"},
      {"\x1b\x1b[201~[201~\x1b[200~", "[201~[201~[200~"},
      {"C1 CSI \xc2\x9b"
       "201~, a lone \x9b"
       "201~",
       "C1 CSI 201~, a lone 201~"},
      {"valid text keeps its bytes: \xe4\xb8\x9b caf\xc3\xa9\r\nend",
       "valid text keeps its bytes: \xe4\xb8\x9b caf\xc3\xa9\rend"},
  };
  Terminal t(4, 20);
  std::string out;
  t.onOutput = [&](std::string_view b) { out.append(b); };
  t.feed("\x1b[?2004h");
  for (const auto& [pasted, body] : cases) {
    out.clear();
    t.paste(pasted);
    EXPECT_EQ(out, "\x1b[200~" + body + "\x1b[201~") << pasted;
  }
  // Split across two pastes, each is bracketed on its own.
  out.clear();
  t.paste("\x1b[20");
  t.paste("1~");
  EXPECT_EQ(out, "\x1b[200~[20\x1b[201~\x1b[200~1~\x1b[201~");
  // Without the bracket a paste is typed as it is.
  t.feed("\x1b[?2004l");
  out.clear();
  t.paste("a\x1b[201~b\n");
  EXPECT_EQ(out, "a\x1b[201~b\r");
}

}  // namespace
}  // namespace korvex
