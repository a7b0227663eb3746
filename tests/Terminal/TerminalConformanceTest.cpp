// Cases of xterm's documented behaviour (its control-sequence reference),
// one table per area, each fed to a fresh 25 x 80 engine and compared with
// what xterm does: the cursor (1-based column and row, as a report gives
// it), the cells and the replies.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/Utf8.hpp"
#include "Terminal/Terminal.hpp"

namespace korvex {
namespace {

// A 25 x 80 engine together with the bytes it sends back. The output callback holds `this`, so a
// Fresh is built and used in place: a copied or moved one would have its callback appending to the
// first object's `replies`.
struct Fresh {
  Terminal t{25, 80};
  std::string replies;
  Fresh() {
    t.onOutput = [this](std::string_view b) { replies.append(b); };
  }
  // The cursor as xterm reports it: column, row, 1-based.
  std::pair<int, int> at() const { return {t.cursor().col + 1, t.cursor().row + 1}; }
  // Characters of a row, columns [from, to] 1-based, blanks as '.'.
  std::string cells(int row, int from, int to) const {
    std::string out;
    const auto& r = t.grid().screenRow(row - 1).cells;
    for (int c = from; c <= to; ++c) {
      // A row may store fewer cells than the screen has columns; a column past its end reads as 0
      // and shows as a blank instead of indexing out of range.
      const char32_t ch = c - 1 < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(c - 1)].ch : 0;
      // The cast keeps one byte, so this helper suits rows of ASCII. Rows with UTF-8, wide
      // characters or marks are compared through glyphs().
      out += ch == 0 || ch == U' ' ? '.' : static_cast<char>(ch);
    }
    return out;
  }
  // Columns 1 to `width` of rows 1 to `count`.
  std::vector<std::string> rows(int count, int width) const {
    std::vector<std::string> out;
    for (int r = 1; r <= count; ++r) out.push_back(cells(r, 1, width));
    return out;
  }
  std::string glyphs(int row, int from, int to) const { return glyphsOf(t, row, from, to); }
  std::vector<std::string> glyphRows(int count, int width) const {
    std::vector<std::string> out;
    for (int r = 1; r <= count; ++r) out.push_back(glyphs(r, 1, width));
    return out;
  }
  // Characters of a row as UTF-8, columns [from, to] 1-based: blanks as '.',
  // a wide character once (its second column adds nothing), marks after
  // their character; with `pens`, a cell's attributes and colours as "{…}"
  // after it when they are not the defaults.
  static std::string glyphsOf(const Terminal& t, int row, int from, int to, bool pens = false) {
    std::string out;
    const TerminalRow& r = t.grid().screenRow(row - 1);
    for (int c = from - 1; c < to; ++c) {
      const TerminalCell cell = c < static_cast<int>(r.cells.size()) ? r.cells[static_cast<std::size_t>(c)]
                                                                     : TerminalCell{};
      // The lead cell has already printed the wide character, so its tail is skipped. At the first
      // column asked for, the lead lies outside the range: the tail then shows as '.', so half a
      // character at the edge still takes up a place in the string.
      if (cell.has(cellattr::wideTail) && c > from - 1) continue;
      if (cell.ch == 0 || cell.ch == U' ' || cell.has(cellattr::wideTail)) {
        out += '.';
      } else {
        text::appendUtf8(out, cell.ch);
        if (const std::u32string* marks = r.marksAt(c))
          for (const char32_t m : *marks) text::appendUtf8(out, m);
      }
      // These bits tell how a cell is laid out, not how it is drawn, so they are masked out of the
      // printed pen. Bold in indexed colour 1 shows as "{1,1}": the attribute bits, then the r of
      // the foreground. A background colour is not printed, so a difference there does not show.
      const auto shape = cellattr::wide | cellattr::wideTail | cellattr::combining;
      if (pens && ((cell.attrs & ~shape) != 0 || !cell.fg.isDefault()))
        out += "{" + std::to_string(cell.attrs & ~shape) + "," + std::to_string(cell.fg.r) + "}";
    }
    return out;
  }
};

// `check(f, name)` on a fresh terminal fed `input`, once with the fast
// paths and once with libvterm alone (which `name` then says).
template <class Check>
void onBothPaths(const std::string& input, const std::string& name, Check check) {
  // Each round builds its own engine, so `check` sees a terminal that has been fed this input and
  // nothing else, and can compare its replies whole. setFastPaths comes before feed so that the
  // first byte already takes the chosen path.
  for (const bool fast : {true, false}) {
    Fresh f;
    f.t.setFastPaths(fast);
    f.t.feed(input);
    check(f, name + (fast ? "" : " (libvterm alone)"));
  }
  // Where reads split changes nothing: a program's output arrives in pieces.
  Fresh bytes;
  // The view is given its length, so a zero byte is fed like the others. This run leaves the
  // fast-path setting as the engine starts with it.
  for (const char b : input) bytes.t.feed(std::string_view(&b, 1));
  check(bytes, name + " (byte by byte)");
}

// x is the column and y the row, both 1-based, in the order Fresh::at() returns them. The
// sequences in `input` take the row first, so "\x1b[3;5H" leads to {5, 3}.
struct CursorCase {
  const char* name;
  std::string input;
  int x, y;
};

void expectCursor(const std::vector<CursorCase>& cases) {
  for (const auto& c : cases) {
    onBothPaths(c.input, c.name,
                [&](Fresh& f, const std::string& name) { EXPECT_EQ(f.at(), std::make_pair(c.x, c.y)) << name; });
  }
}

// Needed before left and right margins in a stream: while this mode is off, CSI s saves the cursor
// instead of setting them.
const std::string kLrm = "\x1b[?69h";  // DECLRMM

TEST(TerminalConformance, CursorMovesKeepToTheMargins) {
  // Streams with margins set them before placing the cursor, because setting margins sends it
  // home. Tab stops lie at columns 9, 17, 25 and so on: CBT by three from column 50 passes 49 and
  // 41 and ends at 33. Two CHT by two from column 7 reach 17, then 25, and stop at the margin,
  // column 30. With mode 41 a tab takes up the pending wrap first, so from column 80 it starts at
  // column 1 of row 2 and ends at 9.
  expectCursor({
      {"CUU stops at the top margin", "\x1b[2;4r\x1b[3;5H\x1b[5A", 5, 2},
      {"CUU above the region goes to the top line", "\x1b[5;10r\x1b[3;5H\x1b[9A", 5, 1},
      {"CUD stops at the bottom margin", "\x1b[2;4r\x1b[3;5H\x1b[9B", 5, 4},
      {"CUD below the region goes to the last line", "\x1b[2;4r\x1b[6;5H\x1b[99B", 5, 25},
      {"CNL stops at the bottom margin, column 1", "\x1b[2;4r\x1b[3;5H\x1b[9E", 1, 4},
      {"CPL stops at the top margin", "\x1b[2;4r\x1b[3;5H\x1b[9F", 1, 2},
      {"CPL above the region", "\x1b[6;10r\x1b[5;5H\x1b[9F", 1, 1},
      {"CNL below the region", "\x1b[6;10r\x1b[12;5H\x1b[3E", 1, 15},
      {"CUF stops at the right margin", kLrm + "\x1b[5;10s\x1b[1;7H\x1b[20C", 10, 1},
      {"CUF right of the region goes to the edge", kLrm + "\x1b[5;10s\x1b[1;12H\x1b[99C", 80, 1},
      {"CUB stops at the left margin", kLrm + "\x1b[5;10s\x1b[1;7H\x1b[20D", 5, 1},
      {"CUB left of the region goes to the edge", kLrm + "\x1b[5;10s\x1b[1;4H\x1b[20D", 1, 1},
      {"CR goes to the left margin", kLrm + "\x1b[5;10s\x1b[1;7H\r", 5, 1},
      {"CR left of the margin goes to column 1", kLrm + "\x1b[5;10s\x1b[1;3H\r", 1, 1},
      {"CR in origin mode goes to the left margin", kLrm + "\x1b[5;10s\x1b[?6h\x1b[1;1H\x1b[?6l\x1b[1;3H\x1b[?6h\r", 5,
       1},
      {"BS stops at the left margin", kLrm + "\x1b[5;10s\x1b[1;5H\b", 5, 1},
      {"BS left of the margin", kLrm + "\x1b[5;10s\x1b[1;4H\b", 3, 1},
      {"BS stops at column 1", "\x1b[3;1H\b", 1, 3},
      {"HT stops at the right margin", kLrm + "\x1b[1;20s\x1b[1;17H\t", 20, 1},
      {"CHT stops at the right margin", kLrm + "\x1b[5;30s\x1b[9;7H\x1b[2I\x1b[2I", 30, 9},
      {"CHT from left of the region", kLrm + "\x1b[5;30s\x1b[9;1H\x1b[9I", 30, 9},
      {"CHT by two", "\x1b[2I", 17, 1},
      {"CBT passes the left margin", kLrm + "\x1b[12;30s\x1b[1;20H\x1b[3Z", 1, 1},
      {"HT keeps a pending wrap", std::string(80, 'x') + "\t", 80, 1},
      {"HT with the wrap pending and mode 41 starts the next line", "\x1b[?41h" + std::string(80, 'x') + "\t", 9, 2},
      {"... also at the right margin", "\x1b[?41h" + kLrm + "\x1b[5;10s\x1b[1;5Habcdef\t", 9, 2},
      {"... but not without autowrap", "\x1b[?41h\x1b[?7l" + std::string(80, 'x') + "\t", 80, 1},
      {"CBT", "\x1b[1;50H\x1b[3Z", 33, 1},
  });
}

TEST(TerminalConformance, OriginModeAddressesTheRegion) {
  // The region is rows 6 to 11 and columns 5 to 10, so with origin mode on, address 1;1 is row 6,
  // column 5, and HVP 2;3 is row 6 + 1 = 7, column 5 + 2 = 7. An address past the region is held
  // at its margin: CHA 99 ends at column 10.
  const std::string region = "\x1b[6;11r" + kLrm + "\x1b[5;10s";
  // The report is relative to the region in origin mode: compare absolute.
  expectCursor({
      {"CUP relative to the region", region + "\x1b[?6h\x1b[1;1H", 5, 6},
      {"HVP relative to the region", region + "\x1b[?6h\x1b[2;3f", 7, 7},
      {"CHA relative to the left margin", region + "\x1b[?6h\x1b[1;4H\x1b[2G", 6, 6},
      {"HPA relative to the left margin", region + "\x1b[?6h\x1b[2`", 6, 6},
      {"VPA relative to the top margin", region + "\x1b[?6h\x1b[2d", 5, 7},
      {"CHA clamped to the right margin", region + "\x1b[?6h\x1b[99G", 10, 6},
      {"CHA without origin mode is absolute", region + "\x1b[7;7H\x1b[2G", 2, 7},
  });
  Fresh f;
  // The cursor stands at row 7, column 7 of the screen, but both reports count from the region's
  // corner and say 2;3. cursor() does not follow origin mode, so the table above can compare
  // screen coordinates.
  f.t.feed(region + "\x1b[?6h\x1b[2;3H\x1b[6n\x1b[?6n");
  EXPECT_EQ(f.replies, "\x1b[2;3R\x1b[?2;3R");
  Fresh plain;
  plain.t.feed("\x1b[5;6H\x1b[6n\x1b[?6n\x1b[5n");
  EXPECT_EQ(plain.replies, "\x1b[5;6R\x1b[?5;6R\x1b[0n");
}

TEST(TerminalConformance, ReverseWrapGoesBackOverLineEnds) {
  // Both modes are needed, as the two cases that turn one of them off show. A step back from
  // column 1 lands on column 80 of the line above, so 160 steps from column 5 of row 5 end at
  // column 5 of row 3. At the top margin the step goes round to the bottom margin instead.
  const std::string on = "\x1b[?7h\x1b[?45h";
  expectCursor({
      {"BS wraps to the line above", on + "\x1b[3;1H\b", 80, 2},
      {"BS in the top margin wraps to the bottom margin", on + "\x1b[2;5r\x1b[2;1H\b", 80, 5},
      {"BS with margins wraps to the right margin", on + kLrm + "\x1b[5;10s\x1b[3;5H\b", 10, 2},
      {"BS left of the margin wraps to the right margin", on + kLrm + "\x1b[5;10s\x1b[3;1H\b", 10, 2},
      {"reverse wrap needs autowrap", "\x1b[?7l\x1b[?45h\x1b[3;1H\b", 1, 3},
      {"without reverse wrap BS stops", "\x1b[?45l\x1b[3;1H\b", 1, 3},
      {"CUB wraps over several lines", on + "\x1b[5;5H\x1b[160D", 5, 3},
      {"many BS wrap over several lines", on + "\x1b[5;5H" + std::string(160, '\b'), 5, 3},
  });
}

// The tables below end hex escapes by splitting the literal ("\x1b" "D");
// the formatter would put each half on a line of its own.
// clang-format off
TEST(TerminalConformance, IndexOutsideTheLeftAndRightMarginsDoesNotScroll) {
  for (const std::string move : {"\n", "\x0b", "\x0c", "\x1b" "D", "\x1b" "E"}) {
    Fresh f;
    // The cursor is on the bottom margin, row 5, but at column 2, left of the margins 5 to 10, so
    // no move may scroll. The x at column 3 is outside them too and would leave row 5 if whole
    // lines moved.
    f.t.feed("\x1b[2;5r" + kLrm + "\x1b[5;10s\x1b[5;3Hx\x1b[5;2H" + move);
    EXPECT_EQ(f.cells(5, 3, 3), "x") << "the region did not scroll";
    // Just the row is compared, because ESC E also takes the cursor to column 1.
    EXPECT_EQ(f.at().second, 5);
  }
  Fresh ri;
  ri.t.feed("\x1b[2;5r" + kLrm + "\x1b[5;10s\x1b[2;3Hx\x1b[2;2H\x1bM");
  EXPECT_EQ(ri.cells(2, 3, 3), "x");
  EXPECT_EQ(ri.at(), std::make_pair(2, 2));
  Fresh nel;
  // From column 7, inside the margins, ESC E goes to the left margin 5 and not to column 1.
  nel.t.feed(kLrm + "\x1b[5;10s\x1b[3;7H\x1b" "E");
  EXPECT_EQ(nel.at(), std::make_pair(5, 4));
}
// clang-format on

// clang-format off
TEST(TerminalConformance, BackAndForwardIndex) {
  // Off the margin these move the cursor one column and shift nothing. On the margin the cursor
  // stays and the region's columns shift, which the two streams below the table check.
  expectCursor({
      {"DECBI moves left", "\x1b[6;5H\x1b" "6", 4, 6},
      {"DECBI left of the margin moves left", kLrm + "\x1b[5;10s\x1b[1;2H\x1b" "6", 1, 1},
      {"DECFI moves right", "\x1b[6;5H\x1b" "9", 6, 6},
      {"DECFI right of the margin moves right", kLrm + "\x1b[5;10s\x1b[1;6H\x1b" "9", 7, 1},
      {"DECFI stops at the screen's edge", "\x1b[1;80H\x1b" "9", 80, 1},
  });
  Fresh bi;
  // The cursor is on the left margin of a region of columns 3 to 5: a blank comes in at 3, c and d
  // move right and e falls out past column 5. f and g lie outside and stay.
  bi.t.feed("\x1b[3;1Habcdefg" + kLrm + "\x1b[3;5s\x1b[2;4r\x1b[3;3H\x1b" "6");
  EXPECT_EQ(bi.cells(3, 1, 7), "ab.cdfg");  // the region's columns moved right
  EXPECT_EQ(bi.at(), std::make_pair(3, 3));
  Fresh fi;
  // The mirror case on the right margin, column 5: c falls out, d and e move left and the blank
  // comes in at 5.
  fi.t.feed("\x1b[3;1Habcdefg" + kLrm + "\x1b[3;5s\x1b[2;4r\x1b[3;5H\x1b" "9");
  EXPECT_EQ(fi.cells(3, 1, 7), "abde.fg");  // and left
  EXPECT_EQ(fi.at(), std::make_pair(5, 3));
}
// clang-format on

// clang-format off
TEST(TerminalConformance, SavedCursorIsPerScreen) {
  // Saving and restoring act on the screen shown at the time. In the two-screen case (2,3) is
  // saved on the main screen and (6,7) on the alternate one; after 1049 goes back, ESC 8 finds
  // (2,3). A bare CSI s with mode 69 on counts as setting margins, so the CSI u after it finds
  // nothing saved and goes home.
  expectCursor({
      {"DECSC and DECRC", "\x1b[6;5H\x1b" "7\x1b[1;1H\x1b" "8", 5, 6},
      {"CSI s and CSI u", "\x1b[6;5H\x1b[s\x1b[1;1H\x1b[u", 5, 6},
      {"restore without a save goes home", "\x1b[6;5H\x1b" "8", 1, 1},
      {"CSI s with left and right margins sets them and saves nothing", kLrm + "\x1b[6;5H\x1b[s\x1b[3;3H\x1b[u", 1, 1},
      {"each screen keeps its own", "\x1b[3;2H\x1b" "7\x1b[?1049h\x1b[7;6H\x1b" "7\x1b[?1049l\x1b" "8", 2, 3},
      {"the alternate screen's own", "\x1b[?1049h\x1b[7;6H\x1b" "7\x1b[?1049l\x1b[3;2H\x1b" "7\x1b[?1049h\x1b" "8", 6, 7},
      {"1049 restores the main screen's cursor", "\x1b[4;9H\x1b[?1049h\x1b[7;6H\x1b[?1049l", 9, 4},
      {"1048 saves and restores", "\x1b[4;9H\x1b[?1048h\x1b[1;1H\x1b[?1048l", 9, 4},
      {"DECSTR forgets the saved cursor", "\x1b[6;5H\x1b" "7\x1b[!p\x1b" "8", 1, 1},
      {"RIS forgets the saved cursor", "\x1b[6;5H\x1b" "7\x1b" "c\x1b" "8", 1, 1},
  });
  // Origin mode and the pen come back with the cursor.
  Fresh f;
  // Bold red is saved with origin mode off. The pen is then reset and origin mode turned on, so a
  // restore of the position alone would leave X plain.
  f.t.feed("\x1b[1;31m\x1b" "7\x1b[0m\x1b[5;10r\x1b[?6h\x1b" "8X");
  EXPECT_EQ(f.cells(1, 1, 1), "X");  // origin mode off again: row 1 is the screen's
  EXPECT_TRUE(f.t.grid().screenRow(0).cells[0].has(cellattr::bold));
  EXPECT_EQ(f.t.grid().screenRow(0).cells[0].fg, TerminalColor::indexed(1));
  Fresh origin;
  // The other way round: origin mode is saved on, turned off and brought back by ESC 8, so address
  // 1;1 means the top margin, row 5.
  origin.t.feed("\x1b[5;10r\x1b[?6h\x1b" "7\x1b[?6l\x1b" "8\x1b[1;1HX");
  EXPECT_EQ(origin.cells(5, 1, 1), "X");  // origin mode on again
}
// clang-format on

TEST(TerminalConformance, AlternateScreenModes) {
  // One terminal goes through the whole sequence, so each check depends on what the steps before
  // it left on the alternate screen. A step put in the middle can change the later expectations.
  Fresh f;
  f.t.feed("main\x1b[?47h");
  EXPECT_TRUE(f.t.alternateScreen());
  f.t.feed("\x1b[1;1Halt\x1b[?47l");
  EXPECT_FALSE(f.t.alternateScreen());
  EXPECT_EQ(f.cells(1, 1, 4), "main");
  f.t.feed("\x1b[?47h");
  EXPECT_EQ(f.cells(1, 1, 3), "alt") << "47 keeps the alternate screen";
  f.t.feed("\x1b[?47l\x1b[?1049h");
  EXPECT_EQ(f.cells(1, 1, 3), "...") << "1049 clears it on entry";
  // xyz is written after 1049 cleared the screen and is still there on coming back by 1047:
  // leaving by 1049 does not clear, nor does entering by 1047.
  f.t.feed("\x1b[1;1Hxyz\x1b[?1049l\x1b[?1047h");
  EXPECT_EQ(f.cells(1, 1, 3), "xyz");
  f.t.feed("\x1b[?1047l\x1b[?47h");
  EXPECT_EQ(f.cells(1, 1, 3), "...") << "1047 clears it on leaving";
}

// `reply` is all the bytes sent back for `input`, joined in order. An empty string is a real
// expectation: the engine must stay silent.
struct ReplyCase {
  const char* name;
  std::string input;
  std::string reply;
};

void expectReplies(const std::vector<ReplyCase>& cases) {
  for (const auto& c : cases) {
    Fresh f;
    f.t.feed(c.input);
    EXPECT_EQ(f.replies, c.reply) << c.name;
  }
}

TEST(TerminalConformance, IdentityAndStatusReports) {
  expectReplies({
      {"primary DA: a VT220 with selective erase, ANSI colour and rectangles", "\x1b[c", "\x1b[?62;6;22;28c"},
      {"primary DA 0", "\x1b[0c", "\x1b[?62;6;22;28c"},
      {"DECID answers as DA", "\x1bZ", "\x1b[?62;6;22;28c"},
      {"secondary DA: VT220, firmware 10", "\x1b[>c", "\x1b[>1;10;0c"},
      {"secondary DA 0", "\x1b[>0c", "\x1b[>1;10;0c"},
      {"DSR status", "\x1b[5n", "\x1b[0n"},
      {"DSR printer: none", "\x1b[?15n", "\x1b[?13n"},
      {"DSR user-defined keys", "\x1b[?25n", "\x1b[?21n"},
      {"DSR keyboard", "\x1b[?26n", "\x1b[?27;1n"},
      {"DSR locator", "\x1b[?53n\x1b[?55n", "\x1b[?50n\x1b[?50n"},
      {"DSR locator type", "\x1b[?56n", "\x1b[?57;0n"},
      {"DECMSR: no macro space", "\x1b[?62n", "\x1b[0000*{"},
      {"DECCKSR: the id is a number, the sum zero", "\x1b[?63;123n", "\x1bP123!~0000\x1b\\"},
      {"DSR data integrity", "\x1b[?75n", "\x1b[?70n"},
      {"DSR sessions", "\x1b[?85n", "\x1b[?83n"},
  });
}

// clang-format off
TEST(TerminalConformance, ModeReports) {
  // In a reply the digit before $y is the state: 0 not recognised, 1 set, 2 reset, 4 permanently
  // reset. Modes named as only remembered report whatever was last asked for. DECCOLM stays at 4
  // even after being set, so a program can tell that it did not get 132 columns.
  expectReplies({
      {"IRM reset, then set", "\x1b[4$p\x1b[4h\x1b[4$p", "\x1b[4;2$y\x1b[4;1$y"},
      {"LNM", "\x1b[20h\x1b[20$p", "\x1b[20;1$y"},
      {"KAM only remembered", "\x1b[2h\x1b[2$p\x1b[2l\x1b[2$p", "\x1b[2;1$y\x1b[2;2$y"},
      {"SRM set (no local echo), then only remembered", "\x1b[12$p\x1b[12l\x1b[12$p", "\x1b[12;1$y\x1b[12;2$y"},
      {"permanently reset ANSI modes", "\x1b[1$p\x1b[5$p\x1b[19$p", "\x1b[1;4$y\x1b[5;4$y\x1b[19;4$y"},
      {"an unknown ANSI mode", "\x1b[99$p", "\x1b[99;0$y"},
      {"DECOM", "\x1b[?6$p\x1b[?6h\x1b[?6$p", "\x1b[?6;2$y\x1b[?6;1$y"},
      {"DECAWM", "\x1b[?7$p", "\x1b[?7;1$y"},
      {"DECTCEM", "\x1b[?25l\x1b[?25$p", "\x1b[?25;2$y"},
      {"DECLRMM", "\x1b[?69h\x1b[?69$p", "\x1b[?69;1$y"},
      {"reverse wrap", "\x1b[?45h\x1b[?45$p", "\x1b[?45;1$y"},
      {"the more(1) fix", "\x1b[?41$p\x1b[?41h\x1b[?41$p\x1b" "c\x1b[?41$p", "\x1b[?41;2$y\x1b[?41;1$y\x1b[?41;2$y"},
      {"alternate screen", "\x1b[?1049$p\x1b[?1049h\x1b[?1049$p\x1b[?47$p", "\x1b[?1049;2$y\x1b[?1049;1$y\x1b[?47;1$y"},
      {"DECNKM is the keypad mode", "\x1b[?66h\x1b[?66$p\x1b>\x1b[?66$p", "\x1b[?66;1$y\x1b[?66;2$y"},
      {"DECBKM", "\x1b[?67h\x1b[?67$p", "\x1b[?67;1$y"},
      {"smooth scroll only remembered", "\x1b[?4h\x1b[?4$p\x1b[?4l\x1b[?4$p", "\x1b[?4;1$y\x1b[?4;2$y"},
      {"DECCOLM: never 132 columns", "\x1b[?3h\x1b[?3$p", "\x1b[?3;4$y"},
      {"an unknown DEC mode", "\x1b[?9999$p", "\x1b[?9999;0$y"},
      {"RIS forgets remembered modes", "\x1b[?18h\x1b" "c\x1b[?18$p", "\x1b[?18;2$y"},
  });
}
// clang-format on

TEST(TerminalConformance, SettingReports) {
  // A reply starts 1$r when the setting is known and 0$r when it is not. The pen's report begins
  // with 0, so sending it back as SGR gives the whole pen, and red set by 31 comes back in indexed
  // form as 38;5;1. A reply reaches the program's input as if typed, so an unknown request gets a
  // fixed answer without its text.
  expectReplies({
      {"SGR: the pen, default colours as default", "\x1b[1m\x1bP$qm\x1b\\", "\x1bP1$r0;1m\x1b\\"},
      {"SGR with colours", "\x1b[3;31;48;2;1;2;3m\x1bP$qm\x1b\\", "\x1bP1$r0;3;38;5;1;48;2;1;2;3m\x1b\\"},
      {"SGR of the fast path's pen", "\x1b[4mtext\x1b[7m\x1bP$qm\x1b\\", "\x1bP1$r0;4;7m\x1b\\"},
      {"DECSTBM", "\x1b[5;10r\x1bP$qr\x1b\\", "\x1bP1$r5;10r\x1b\\"},
      {"DECSLRM", "\x1b[?69h\x1b[5;10s\x1bP$qs\x1b\\", "\x1bP1$r5;10s\x1b\\"},
      {"DECSCUSR", "\x1b[4 q\x1bP$q q\x1b\\", "\x1bP1$r4 q\x1b\\"},
      {"DECSCL: VT220 level", "\x1bP$q\"p\x1b\\", "\x1bP1$r62;1\"p\x1b\\"},
      {"DECSLPP", "\x1bP$qt\x1b\\", "\x1bP1$r25t\x1b\\"},
      {"DECSCPP", "\x1bP$q$|\x1b\\", "\x1bP1$r80$|\x1b\\"},
      {"DECSNLS", "\x1bP$q*|\x1b\\", "\x1bP1$r25*|\x1b\\"},
      {"anything else is not echoed", "\x1bP$q\x1b]0;rm -rf ~\x07\x1b\\", "\x1bP0$r\x1b\\"},
      {"a request of program text", "\x1bP$qecho owned\r\x1b\\", "\x1bP0$r\x1b\\"},
  });
}

TEST(TerminalConformance, WindowReportsAndTheTitleStack) {
  Fresh f;
  // Cells of 9 x 18 pixels make the text area 25 * 18 = 450 high and 80 * 9 = 720 wide. The
  // reports give height before width, hence 4;450;720 and 6;18;9, whereas this call takes the
  // width first.
  f.t.setCellPixelSize(9, 18);
  f.t.feed("\x1b[18t\x1b[19t\x1b[14t\x1b[14;2t\x1b[16t\x1b[11t\x1b[13t");
  EXPECT_EQ(f.replies, "\x1b[8;25;80t\x1b[9;25;80t\x1b[4;450;720t\x1b[4;450;720t\x1b[6;18;9t\x1b[1t\x1b[3;0;0t");
  f.t.resize(30, 100);
  f.replies.clear();
  f.t.feed("\x1b[18t");
  EXPECT_EQ(f.replies, "\x1b[8;30;100t");

  Fresh titles;
  std::vector<std::string> shown;
  titles.t.onTitleChanged = [&](const std::string& title) { shown.push_back(title); };
  // Pushes one, then two, and leaves three showing. The first pop brings back two and the next
  // brings back one. An entry pushed with 0 can be popped with 2 and the other way round.
  titles.t.feed("\x1b]2;one\x07\x1b[22;0t\x1b]2;two\x07\x1b[22;2t\x1b]2;three\x07\x1b[23;0t");
  EXPECT_EQ(titles.t.title(), "two");
  titles.t.feed("\x1b[23;2t");
  EXPECT_EQ(titles.t.title(), "one");
  titles.t.feed("\x1b[23t");  // an empty stack changes nothing
  EXPECT_EQ(titles.t.title(), "one");
  // Five changes: the three titles set and two pops. The pop from the empty stack announces
  // nothing.
  EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three", "two", "one"}));
  // Moving and resizing the window are the user's.
  titles.t.feed("\x1b[3;0;0t\x1b[8;10;10t\x1b[9;1t");
  EXPECT_EQ(titles.t.rows(), 25);
  EXPECT_TRUE(titles.replies.empty());
}

// A program must never have Korvex type back what it shows or holds.
TEST(TerminalConformance, NothingReadsBackTheScreenTheTitleOrTheClipboard) {
  // The first three texts end in a carriage return: sent back as input, such a line would be run
  // by a shell. So the expected reply is nothing at all.
  expectReplies({
      {"the icon label (CSI 20 t)", "\x1b]1;rm -rf ~\r\x07\x1b[20t", ""},
      {"the window title (CSI 21 t)", "\x1b]2;rm -rf ~\r\x07\x1b[21t", ""},
      {"a screen checksum (DECRQCRA)", "rm -rf ~\r\x1b[1;1;1;1;1;80*y", ""},
      {"the clipboard (OSC 52 query)", "\x1b]52;c;?\x07", ""},
  });
}

TEST(TerminalConformance, SoftResetResetsWhatXtermResets) {
  // Moves each of these settings away from its start value, so that a reset which leaves one out
  // shows up below. The margins are rows 3 to 4 and columns 5 to 6.
  const std::string set =
      "\x1b[?1h\x1b[?25l\x1b[4h\x1b[?6h\x1b=\x1b[?7l\x1b[3;4r\x1b[?69h\x1b[5;6s\x1b[1;2;31m\x1b(0\x1b[?45h";
  Fresh f;
  // Address 2;3 in origin mode is row 3 + 1 = 4 and column 5 + 2 = 7, held at the right margin 6.
  // The soft reset lifts the margins but does not move the cursor.
  f.t.feed(set + "\x1b[2;3H\x1b[!p");
  EXPECT_EQ(f.at(), std::make_pair(6, 4)) << "the cursor stays where origin mode put it";
  // The answers come in the order asked. Two modes read 1, the visible cursor and autowrap; the
  // others are off, the region is the full 25 rows and the pen is a bare 0.
  f.t.feed("\x1b[?1$p\x1b[?25$p\x1b[4$p\x1b[?6$p\x1b[?66$p\x1b[?7$p\x1b[?69$p\x1b[?45$p\x1bP$qr\x1b\\\x1bP$qm\x1b\\");
  EXPECT_EQ(f.replies, "\x1b[?1;2$y\x1b[?25;1$y\x1b[4;2$y\x1b[?6;2$y\x1b[?66;2$y\x1b[?7;1$y\x1b[?69;2$y\x1b[?45;2$y"
                       "\x1bP1$r1;25r\x1b\\\x1bP1$r0m\x1b\\");
  EXPECT_FALSE(f.t.applicationCursor());
  // Under ESC ( 0 a q is drawn as a horizontal line, so a plain q tells that the character set
  // went back too.
  f.t.feed("\x1b[1;1Hq");
  EXPECT_EQ(f.cells(1, 1, 1), "q") << "G0 is ASCII again";
  EXPECT_EQ(f.t.grid().screenRow(0).cells[0].attrs, 0) << "the pen is plain, faint too";
  // No margins: a line feed at row 4 moves on.
  f.t.feed("\x1b[4;1H\r\n");
  EXPECT_EQ(f.at().second, 5);
  // From column 5 two characters end at column 7. With the old right margin, 6, the cursor would
  // have stopped there with a wrap pending.
  f.t.feed("\x1b[5;5Hab");
  EXPECT_EQ(f.at().first, 7);
}

// clang-format off
TEST(TerminalConformance, ScreenAlignmentAndHardReset) {
  Fresh f;
  // Margins are set on both axes first, to show that DECALN fills the screen to its corner at row
  // 25, column 80, and not just the region.
  f.t.feed("\x1b[2;5r\x1b[?69h\x1b[3;6s\x1b[5;5H\x1b#8");
  EXPECT_EQ(f.at(), std::make_pair(1, 1)) << "DECALN homes the cursor";
  EXPECT_EQ(f.cells(25, 78, 80), "EEE");
  f.t.feed("\x1b[25;1H\n");  // the margins are gone: the whole screen scrolls
  EXPECT_EQ(f.at(), std::make_pair(1, 25));
  EXPECT_EQ(f.cells(25, 1, 3), "...");

  Fresh ris;
  // Leaves a title on the stack, three modes set, a saved cursor at column 5 of row 5 and text on
  // the screen, for RIS to clear.
  ris.t.feed("\x1b]2;t\x07\x1b[22t\x1b[?18h\x1b[?67h\x1b[20h\x1b[5;5H\x1b" "7text\x1b" "c");
  EXPECT_EQ(ris.at(), std::make_pair(1, 1));
  EXPECT_EQ(ris.cells(5, 5, 8), "....");
  ris.t.feed("\x1b" "8\x1b[?18$p\x1b[?67$p\x1b[20$p\x1b[23t");
  EXPECT_EQ(ris.at(), std::make_pair(1, 1));
  EXPECT_EQ(ris.replies, "\x1b[?18;2$y\x1b[?67;2$y\x1b[20;2$y");
}
// clang-format on

// clang-format off
TEST(TerminalConformance, ColoursSetQueriedAndReset) {
  const auto osc = [](const std::string& body) { return "\x1b]" + body + "\x1b\\"; };
  // A reply gives 16 bits per component by repeating the 8-bit value, so 0xcd reads cdcd. An rgb:
  // component is scaled to the full range (f gives ffff, 8 gives 8888), while a short # form is
  // filled up with zeros: #fff gives f0f0. Index 202 is 16 + 36 * 5 + 6 * 1 + 0, so red step 5,
  // green step 1 and blue step 0 give ffff/5f5f/0000. An index above 255 or below 0 is neither set
  // nor answered.
  expectReplies({
      {"OSC 4 rgb:", osc("4;1;rgb:f0f0/0000/0000") + osc("4;1;?"), osc("4;1;rgb:f0f0/0000/0000")},
      {"OSC 4 short rgb: components scale", osc("4;2;rgb:f/0/8") + osc("4;2;?"), osc("4;2;rgb:ffff/0000/8888")},
      {"OSC 4 #rgb", osc("4;0;#fff") + osc("4;0;?"), osc("4;0;rgb:f0f0/f0f0/f0f0")},
      {"OSC 4 #rrggbb", osc("4;0;#808080") + osc("4;0;?"), osc("4;0;rgb:8080/8080/8080")},
      {"OSC 4 #rrrgggbbb", osc("4;0;#f00f00f00") + osc("4;0;?"), osc("4;0;rgb:f0f0/f0f0/f0f0")},
      {"OSC 4 #rrrrggggbbbb", osc("4;0;#800080008000") + osc("4;0;?"), osc("4;0;rgb:8080/8080/8080")},
      {"OSC 4 rgbi:", osc("4;0;rgbi:1/1/1") + osc("4;0;?"), osc("4;0;rgb:ffff/ffff/ffff")},
      {"OSC 4 pairs", osc("4;0;rgb:f0f0/f0f0/f0f0;1;rgb:8080/0/0") + osc("4;0;?;1;?"),
       osc("4;0;rgb:f0f0/f0f0/f0f0") + osc("4;1;rgb:8080/0000/0000")},
      {"OSC 4 the cube", osc("4;202;?"), osc("4;202;rgb:ffff/5f5f/0000")},
      {"a spec that is not one changes nothing", osc("4;1;rgb:zz/0/0") + osc("4;1;#12") + osc("4;1;?"),
       osc("4;1;rgb:cdcd/0000/0000")},
      {"an index out of range", osc("4;256;#fff") + osc("4;256;?") + osc("4;-1;?"), ""},
      {"OSC 104 resets one", osc("4;1;#fff;2;#fff") + osc("104;1") + osc("4;1;?;2;?"),
       osc("4;1;rgb:cdcd/0000/0000") + osc("4;2;rgb:f0f0/f0f0/f0f0")},
      {"OSC 104 resets all", osc("4;1;#fff;2;#fff") + osc("104") + osc("4;2;?"), osc("4;2;rgb:0000/cdcd/0000")},
      {"OSC 10, 11, 12 the theme's", osc("10;?") + osc("11;?") + osc("12;?"),
       osc("10;rgb:d6d6/d6d6/d6d6") + osc("11;rgb:1e1e/1e1e/1e1e") + osc("12;rgb:d6d6/d6d6/d6d6")},
      {"OSC 10 set", osc("10;#f0f0f0") + osc("10;?"), osc("10;rgb:f0f0/f0f0/f0f0")},
      {"OSC 10 on through 11", osc("10;#f0f0f0;#101010") + osc("10;?;?"),
       osc("10;rgb:f0f0/f0f0/f0f0") + osc("11;rgb:1010/1010/1010")},
      {"OSC 111 resets the background", osc("11;#abc") + osc("111") + osc("11;?"), osc("11;rgb:1e1e/1e1e/1e1e")},
      {"OSC 117 resets the highlight", osc("17;rgb:aa/bb/cc") + osc("17;?") + osc("117") + osc("17;?"),
       osc("17;rgb:aaaa/bbbb/cccc") + osc("17;rgb:d6d6/d6d6/d6d6")},
      {"OSC 5 special colours", osc("5;0;#f0f0f0") + osc("5;0;?") + osc("105;0") + osc("5;0;?"),
       osc("5;0;rgb:f0f0/f0f0/f0f0") + osc("5;0;rgb:d6d6/d6d6/d6d6")},
      {"RIS brings the theme's back", osc("4;1;#fff") + osc("11;#fff") + "\x1b" "c" + osc("4;1;?;") + osc("11;?"),
       osc("4;1;rgb:cdcd/0000/0000") + osc("11;rgb:1e1e/1e1e/1e1e")},
  });
  // What is painted follows.
  Fresh f;
  f.t.feed(osc("4;1;#ff8000") + osc("10;#102030"));
  EXPECT_EQ(f.t.resolve(TerminalColor::indexed(1), true), (TerminalRGB{255, 128, 0}));
  EXPECT_EQ(f.t.resolve(TerminalColor{}, true), (TerminalRGB{16, 32, 48}));
  f.t.setPaletteColor(1, {1, 2, 3});  // a theme change does not undo the program's
  EXPECT_EQ(f.t.paletteColor(1), (TerminalRGB{255, 128, 0}));
  // The theme's new value was kept underneath, so the reset gives 1, 2, 3 and not the colour the
  // palette began with.
  f.t.feed(osc("104;1"));
  EXPECT_EQ(f.t.paletteColor(1), (TerminalRGB{1, 2, 3}));
}
// clang-format on

// clang-format off
TEST(TerminalConformance, ProtectedCellsSurviveTheirErases) {
  struct Case {
    const char* name;
    std::string input;
    std::string row1;  // columns 1-5 of row 1 afterwards
  };
  // "ab" plain, "cd" protected, "e" plain; the cursor then at column 3.
  const std::string dec = "ab\x1b[1\"qcd\x1b[0\"qe\x1b[1;3H";
  // The other kind of protection, begun by ESC V and ended by ESC W. The table shows where the two
  // part: EL and ED spare these cells but erase DECSCA's, and DECSERA does the opposite. DECSEL
  // spares both, and DECERA spares neither.
  const std::string iso = "ab\x1bVcd\x1bWe\x1b[1;3H";
  const std::vector<Case> cases = {
      {"DECSEL keeps DECSCA cells", dec + "\x1b[?2K", "..cd."},
      {"DECSEL 0 from the cursor on", dec + "\x1b[?K", "abcd."},
      {"DECSEL 1", dec + "\x1b[1;5H\x1b[?1K", "..cd."},
      {"DECSED keeps DECSCA cells", dec + "\x1b[?2J", "..cd."},
      {"EL erases DECSCA cells", dec + "\x1b[2K", "....."},
      {"ED erases DECSCA cells", dec + "\x1b[2J", "....."},
      {"DECSCA 2 protects nothing", "ab\x1b[2\"qcd\x1b[?2K", "....."},
      {"EL keeps guarded cells", iso + "\x1b[2K", "..cd."},
      {"ED from the cursor on keeps guarded cells", iso + "\x1b[J", "abcd."},
      {"ECH keeps guarded cells", iso + "\x1b[1;1H\x1b[5X", "..cd."},
      {"DECSEL keeps guarded cells", iso + "\x1b[?2K", "..cd."},
      {"SGR 0 keeps protection", "\x1b[1\"q\x1b[1m\x1b[0mab\x1b[?2K", "ab..."},
      {"DECSTR ends protection", "\x1b[1\"q\x1b[!pab\x1b[?2K", "....."},
      {"RIS blanks protected cells too", dec + "\x1b" "c", "....."},
      {"DECSERA keeps DECSCA cells", dec + "\x1b[1;1;1;5${", "..cd."},
      {"DECSERA erases guarded cells", iso + "\x1b[1;1;1;5${", "....."},
      {"DECERA erases DECSCA cells", dec + "\x1b[1;1;1;5$z", "....."},
      {"DECERA erases guarded cells", iso + "\x1b[1;1;1;5$z", "....."},
  };
  for (const auto& c : cases) {
    onBothPaths(c.input, c.name, [&](Fresh& f, const std::string& name) {
      EXPECT_EQ(f.cells(1, 1, 5), c.row1) << name;
    });
  }
  expectReplies({{"DECRQSS DECSCA", "\x1b[1\"q\x1bP$q\"q\x1b\\\x1b[0\"q\x1bP$q\"q\x1b\\", "\x1bP1$r1\"q\x1b\\\x1bP1$r0\"q\x1b\\"}});
}
// clang-format on

TEST(TerminalConformance, RectangularOperations) {
  // Rows 1-4 hold "abcd", "efgh", "ijkl", "mnop".
  const std::string grid = "abcd\r\nefgh\r\nijkl\r\nmnop";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // columns 1-6 of rows 1-4
  };
  // DECCRA reads top, left, bottom, right and page of the source, then top, left and page of the
  // target. The overlap case copies abc and efg one row down and one column right: row 3 gets efg
  // although row 2 is overwritten, so the source counts as it was before the copy. In origin mode
  // both places count from the top margin: with margins 2 to 4, source row 1 is screen row 2 and
  // target row 3 is screen row 4.
  const std::vector<Case> cases = {
      {"DECCRA copies", "\x1b[1;1;2;2;1;3;3;1$v", {"abcd..", "efgh..", "ijab..", "mnef.."}},
      {"DECCRA with overlap", "\x1b[1;1;2;3;1;2;2;1$v", {"abcd..", "eabc..", "iefg..", "mnop.."}},
      {"DECCRA defaults to the whole screen and home", "\x1b[2;2$v", {"fgh...", "jkl...", "nop...", "......"}},
      {"DECCRA clipped at the screen's edge", "\x1b[1;1;1;4;1;1;79;1$v", {"abcd..", "efgh..", "ijkl..", "mnop.."}},
      {"DECCRA in origin mode", "\x1b[2;4r\x1b[?6h\x1b[1;1;1;2;1;3;3;1$v", {"abcd..", "efgh..", "ijkl..", "mnef.."}},
      {"DECERA", "\x1b[2;2;3;3$z", {"abcd..", "e..h..", "i..l..", "mnop.."}},
      {"DECERA defaults to the screen", "\x1b[$z", {"......", "......", "......", "......"}},
      {"DECERA ignores the margins", "\x1b[2;3r\x1b[1;1;4;2$z", {"..cd..", "..gh..", "..kl..", "..op.."}},
      {"DECERA in origin mode", "\x1b[2;3r\x1b[?6h\x1b[1;1;9;1$z", {"abcd..", ".fgh..", ".jkl..", "mnop.."}},
      {"DECFRA", "\x1b[37;1;2;2;5$x", {"a%%%%.", "e%%%%.", "ijkl..", "mnop.."}},
      {"DECFRA of a control changes nothing", "\x1b[7;1;1;4;4$x", {"abcd..", "efgh..", "ijkl..", "mnop.."}},
      {"DECSERA", "\x1b[3;3;4;4${", {"abcd..", "efgh..", "ij....", "mn...."}},
      {"DECRARA of nothing", "\x1b[5;5;9;9$t", {"abcd..", "efgh..", "ijkl..", "mnop.."}},
  };
  for (const auto& c : cases) {
    Fresh f;
    f.t.feed(grid + c.input);
    EXPECT_EQ(f.rows(4, 6), c.rows) << c.name;
  }
  // Attributes: DECSACE 2 works on the rectangle, the default on a stream.
  Fresh rect;
  // The rectangle is rows 1 to 2, columns 2 to 3, made bold and underlined. Column 4 of row 1 and
  // column 1 of row 2 lie between its corners in reading order, so a stream would change them and
  // a rectangle does not.
  rect.t.feed(grid + "\x1b[2*x\x1b[1;2;2;3;1;4$r");
  const auto attrs = [](const Fresh& f, int row, int col) {
    // Indexes the row directly, without the range check of cells(), so ask only for columns the
    // row is known to hold.
    return f.t.grid().screenRow(row - 1).cells[col - 1].attrs;
  };
  EXPECT_EQ(attrs(rect, 1, 2), cellattr::bold | cellattr::underline);
  EXPECT_EQ(attrs(rect, 1, 4), 0);
  EXPECT_EQ(attrs(rect, 2, 1), 0);
  rect.t.feed("\x1b[1;1;2;3;0$r");
  EXPECT_EQ(attrs(rect, 1, 2), 0);
  // The first turns reverse on; the second flips bold and reverse, so bold comes on and reverse
  // goes off again, leaving bold alone.
  rect.t.feed("\x1b[1;1;1;1;7$t\x1b[1;1;1;1;1;7$t");
  EXPECT_EQ(attrs(rect, 1, 1), cellattr::bold);
  Fresh stream;
  // As a stream, 1;3 to 2;2 runs from column 3 to the end of row 1 and on through column 2 of row
  // 2.
  stream.t.feed(grid + "\x1b[1;3;2;2;7$r");
  EXPECT_EQ(attrs(stream, 1, 2), 0);
  EXPECT_EQ(attrs(stream, 1, 3), cellattr::reverse);
  EXPECT_EQ(attrs(stream, 1, 80), cellattr::reverse);
  EXPECT_EQ(attrs(stream, 2, 1), cellattr::reverse);
  EXPECT_EQ(attrs(stream, 2, 3), 0);
}

const std::string kHan = "\xe6\xbc\xa2", kZi = "\xe5\xad\x97", kKa = "\xe3\x81\x8b", kNa = "\xe3\x81\xaa";
// The emoji is wide, the acute and circumflex are combining marks that take no column, and kEAcute
// is a single narrow character, not an e with a mark.
const std::string kSmile = "\xf0\x9f\x98\x80", kAcute = "\xcc\x81", kCircumflex = "\xcc\x82", kEAcute = "\xc3\xa9";
const std::string kReplacement = "\xef\xbf\xbd";

// Text keeps to the left and right margins, every character of it (wide
// ones, combining marks, any UTF-8), with xterm's rules where a character
// has no room.
TEST(TerminalConformance, TextKeepsToTheLeftAndRightMargins) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // columns 1-10 of rows 1-3
    std::pair<int, int> at;
  };
  // Margins at columns 3 and 6 give lines of four columns. Setting them leaves the cursor at
  // column 1, left of the region.
  const std::string lrm = "\x1b[?69h\x1b[3;6s";
  // In the expected rows a wide character stands for two columns, so ".." + kHan + "......" is 2 +
  // 2 + 6 = 10.
  const std::string blank = "..........";
  // In the first case AB fill columns 5 and 6, CDEF the four columns of row 2, and GH start row 3,
  // leaving the cursor at column 5. Once the last column is filled the cursor still reports column
  // 6 until the next character wraps. With rows 1 to 2 as the region, ten letters need three
  // lines: abcd scrolls away, while w at column 1 stays because just columns 3 to 6 move.
  const std::vector<Case> cases = {
      {"text wraps at the right margin to the left one",
       lrm + "\x1b[1;5HABCDEFGH",
       {"....AB....", "..CDEF....", "..GH......"},
       {5, 3}},
      {"without autowrap it stays at the margin",
       "\x1b[?7l" + lrm + "\x1b[1;5HABCDEFGH",
       {"....AH....", "..........", ".........."},
       {6, 1}},
      {"the margin's pending wrap waits for the next character",
       lrm + "\x1b[1;5HAB",
       {"....AB....", "..........", ".........."},
       {6, 1}},
      {"a move cancels the pending wrap",
       lrm + "\x1b[1;5HAB\x1b[1;4HC",
       {"...CAB....", "..........", ".........."},
       {5, 1}},
      {"right of the margin text wraps at the screen's edge, to the left margin",
       lrm + "\x1b[1;78HABCD",
       {"..........", "..D.......", ".........."},
       {4, 2}},
      {"the bottom margin scrolls the region's columns",
       "\x1b[1;2r" + lrm + "x\x1b[1;1Hw\x1b[1;3Habcdefghij",
       {"w.efgh....", "..ij......", ".........."},
       {5, 2}},
      {"insert mode shifts within the margins",
       "abcdefghij" + lrm + "\x1b[4h\x1b[1;4HXY\x1b[4l",
       {"abcXYdghij", "..........", ".........."},
       {6, 1}},
      {"REP wraps at the margin", lrm + "\x1b[1;5Ha\x1b[4b", {"....aa....", "..aaa.....", ".........."}, {6, 2}},
      {"DCH within the margins",
       "abcdefghij" + lrm + "\x1b[1;4H\x1b[P",
       {"abcef.ghij", "..........", ".........."},
       {4, 1}},
      {"ICH within the margins",
       "abcdefghij" + lrm + "\x1b[1;4H\x1b[2@",
       {"abc..dghij", "..........", ".........."},
       {4, 1}},
      {"DCH outside the top and bottom margins",
       "\x1b[3;1Habcde\x1b[1;2r\x1b[3;2H\x1b[P",
       {"..........", "..........", "acde......"},
       {2, 3}},
      {"ICH outside the top and bottom margins",
       "\x1b[3;1Habcde\x1b[1;2r\x1b[3;2H\x1b[@",
       {"..........", "..........", "a.bcde...."},
       {2, 3}},
      {"a wide character with one column left goes to the left margin, the column left as it was",
       lrm + "\x1b[1;5Ha" + kHan,
       {"....a.....", ".." + kHan + "......", blank},
       {5, 2}},
      {"a wide character ending at the margin leaves the cursor on its second column",
       lrm + "\x1b[1;5H" + kHan,
       {"...." + kHan + "....", blank, blank},
       {6, 1}},
      {"the character after it wraps",
       lrm + "\x1b[1;5H" + kHan + "b",
       {"...." + kHan + "....", "..b.......", blank},
       {4, 2}},
      {"an emoji is a wide character", lrm + "\x1b[1;6H" + kSmile, {blank, ".." + kSmile + "......", blank}, {5, 2}},
      {"narrow UTF-8 wraps as ASCII does",
       lrm + "\x1b[1;5H" + kEAcute + kEAcute + kEAcute + kEAcute,
       {"...." + kEAcute + kEAcute + "....", ".." + kEAcute + kEAcute + "......", blank},
       {5, 2}},
      {"an invalid byte is U+FFFD, kept to the margins",
       lrm + "\x1b[1;6H\xff\xff",
       {"....." + kReplacement + "....", ".." + kReplacement + ".......", blank},
       {4, 2}},
      {"marks after their character go with it",
       lrm + "\x1b[1;5Hab" + kAcute + "c" + kAcute + kCircumflex,
       {"....ab" + kAcute + "....", "..c" + kAcute + kCircumflex + ".......", blank},
       {4, 2}},
      {"a mark after a sequence joins the character in the margin's last column",
       lrm + "\x1b[1;5Hab\x1b[1m" + kAcute + "c",
       {"....ab" + kAcute + "....", "..c.......", blank},
       {4, 2}},
      {"a mark joins a wide character at the margin",
       lrm + "\x1b[1;5H" + kHan + "\x1b[m" + kAcute + kAcute,
       {"...." + kHan + kAcute + kAcute + "....", blank, blank},
       {6, 1}},
      {"a mark after a move joins the character under the cursor",
       lrm + "\x1b[1;3Habc\x1b[1;4H" + kAcute,
       {"..ab" + kAcute + "c.....", blank, blank},
       {4, 1}},
      {"a mark on a blank is dropped", lrm + "\x1b[1;4H" + kAcute, {blank, blank, blank}, {4, 1}},
      {"left of the margin text wraps at the right margin",
       lrm + "\x1b[1;1H" + kEAcute + kHan + "abcd",
       {kEAcute + kHan + "abc....", "..d.......", blank},
       {4, 2}},
      {"right of the margin a wide character wraps at the screen's edge, to the left margin",
       lrm + "\x1b[1;80H" + kHan,
       {blank, ".." + kHan + "......", blank},
       {5, 2}},
      {"right of the margin a wide character fills the screen's last two columns",
       lrm + "\x1b[1;79H" + kHan + "x",
       {blank, "..x.......", blank},
       {4, 2}},
      {"the bottom margin scrolls the region's columns under wide characters",
       "\x1b[1;2r" + lrm + "x\x1b[1;1Hw\x1b[1;3H" + kHan + kZi + kKa + kNa + "ab",
       {"w." + kKa + kNa + "....", "..ab......", blank},
       {5, 2}},
      {"insert mode shifts within the margins by the character's width",
       "abcdefghij" + lrm + "\x1b[4h\x1b[1;4H" + kHan + "\x1b[4l",
       {"abc" + kHan + "dghij", blank, blank},
       {6, 1}},
      {"REP of a wide character wraps at the margin",
       lrm + "\x1b[1;3H" + kHan + "\x1b[2b",
       {".." + kHan + kHan + "....", ".." + kHan + "......", blank},
       {5, 2}},
      {"REP of a marked character",
       lrm + "\x1b[1;5He" + kAcute + "\x1b[2b",
       {"....e" + kAcute + "e" + kAcute + "....", "..e" + kAcute + ".......", blank},
       {4, 2}},
      {"without autowrap a wide character with no room is dropped, with what follows",
       "\x1b[?7l" + lrm + "\x1b[1;6H" + kHan + "b",
       {blank, blank, blank},
       {6, 1}},
      {"without autowrap the text's last character stays at the margin",
       "\x1b[?7l" + lrm + "\x1b[1;5Hxa" + kEAcute + kHan + "b",
       {"....xb....", blank, blank},
       {6, 1}},
      {"without autowrap a wide character that fits ends at the margin",
       "\x1b[?7l" + lrm + "\x1b[1;5H" + kHan + "\x1b[1;4Hy",
       {"...y" + kHan + "....", blank, blank},
       {5, 1}},
  };
  for (const auto& c : cases) {
    onBothPaths(c.input, c.name, [&](Fresh& f, const std::string& name) {
      EXPECT_EQ(f.glyphRows(3, 10), c.rows) << name;
      EXPECT_EQ(f.at(), c.at) << name;
    });
  }
  // What lies right of the margin stays there.
  Fresh edge;
  edge.t.feed(lrm + "\x1b[1;79H" + kHan + "x");
  EXPECT_EQ(edge.glyphs(1, 78, 80), "." + kHan);
  Fresh kept;
  // At column 80 there is one column left, so the wide character moves to the left margin of row
  // 2; column 80 stays blank and q at 78 is not touched.
  kept.t.feed(lrm + "\x1b[1;78Hq\x1b[1;80H" + kHan);
  EXPECT_EQ(kept.glyphs(1, 77, 80), ".q..");
  EXPECT_EQ(kept.glyphs(2, 1, 10), ".." + kHan + "......");
}

// Without autowrap text stays on its line, as xterm keeps it: the last
// column takes each character in turn, and a wide character that has no
// room there is dropped (libvterm would start a new line for it).
TEST(TerminalConformance, WithoutAutowrapTextStaysOnItsLine) {
  struct Case {
    const char* name;
    std::string input;
    std::string row1, row2;  // columns 77-80
    std::pair<int, int> at;
  };
  const std::string off = "\x1b[?7l";
  // From column 79 a takes that column, then b, c and d take column 80 one after another, leaving
  // "..ad". In the single-shift case ESC N covers y alone; the e after it is drawn from the
  // line-drawing set in G0 and replaces it. The XTRESTORE cases switch autowrap by CSI ? 7 r
  // rather than h or l, a second way in that has to have the same effect.
  const std::vector<Case> cases = {
      {"the last column takes each character in turn", off + "\x1b[1;79Habcd", "..ad", "....", {80, 1}},
      {"a wide character with no room is dropped, with what follows",
       off + "\x1b[1;80H" + kHan + "x",
       "....",
       "....",
       {80, 1}},
      {"a dropped wide character takes its marks along",
       off + "\x1b[1;79Hq\x1b[1;80H" + kHan + kAcute,
       "..q.",
       "....",
       {80, 1}},
      {"a single shift is for the first character, which the last replaces",
       "\x1b(0" + off + "\x1b[1;80H\x1bNye",
       "...\xe2\x90\x8a",
       "....",
       {80, 1}},
      {"a wide character after text that filled the line's end is skipped",
       off + "\x1b[1;79Hh[" + kHan + "(",
       "..h(",
       "....",
       {80, 1}},
      {"a skipped wide character takes its marks along", off + "\x1b[1;80Hq" + kHan + kAcute, "...q", "....", {80, 1}},
      {"a wide character in the last two columns leaves the cursor on its second",
       off + "\x1b[1;79H" + kHan,
       ".." + kHan,
       "....",
       {80, 1}},
      {"the next character replaces it", off + "\x1b[1;79H" + kHan + "x", "...x", "....", {80, 1}},
      {"REP at the end", off + "\x1b[1;80Hq\x1b[5b", "...q", "....", {80, 1}},
      {"autowrap back on wraps again", off + "\x1b[?7h\x1b[1;80Hab", "...a", "....", {2, 2}},
      {"XTRESTORE brings autowrap back", "\x1b[?7s" + off + "\x1b[?7r\x1b[1;80Hab", "...a", "....", {2, 2}},
      {"XTRESTORE takes autowrap away", off + "\x1b[?7s\x1b[?7h\x1b[?7r\x1b[1;80H" + kHan, "....", "....", {80, 1}},
  };
  for (const auto& c : cases) {
    onBothPaths(c.input, c.name, [&](Fresh& f, const std::string& name) {
      EXPECT_EQ(f.glyphs(1, 77, 80), c.row1) << name;
      EXPECT_EQ(f.glyphs(2, 77, 80), c.row2) << name;
      // The cases expected to end on row 2 print ab, whose b wraps to column 1 there; in the
      // others that cell must stay blank.
      EXPECT_EQ(f.glyphs(2, 1, 1), c.at.second == 2 ? "b" : ".") << name;
      EXPECT_EQ(f.at(), c.at) << name;
    });
  }
  Fresh bottom;
  // On the last row a new line would scroll, so "top" on row 1 is the witness that the wide
  // character was dropped without one.
  bottom.t.feed("top" + off + "\x1b[25;80H" + kHan);
  EXPECT_EQ(bottom.glyphs(1, 1, 3), "top") << "nothing scrolls";
  EXPECT_EQ(bottom.at(), std::make_pair(80, 25));
}

// A combining mark joins its character however the text around it is cut:
// by a read, a sequence, or the wrap that the character left pending.
TEST(TerminalConformance, MarksJoinTheirCharacterAcrossReadsAndSequences) {
  // The marks stand after plain and wide characters, behind an SGR, and after a character in the
  // last column of the screen or of the margins, where a wrap is pending.
  const std::vector<std::string> streams = {
      "cafe" + kAcute + " na" + kHan + kAcute + kCircumflex + "\x1b[1;80He" + kAcute + kCircumflex + "x",
      "\x1b[1;79H" + kHan + kAcute + "\x1b[31m" + kCircumflex + "y" + kAcute,
      "\x1b[?69h\x1b[3;6s\x1b[1;5Hab" + kAcute + "\x1b[1m" + kCircumflex + "cd" + kHan + kAcute + "e",
  };
  for (const auto& stream : streams) {
    for (const bool fast : {true, false}) {
      Fresh whole;
      whole.t.setFastPaths(fast);
      whole.t.feed(stream);
      // Both parts have at least one byte, and the cut also falls inside UTF-8 characters and
      // escape sequences. Each cut needs a new engine because parser state carries over between
      // reads.
      for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        Fresh split;
        split.t.setFastPaths(fast);
        split.t.feed(std::string_view(stream).substr(0, cut));
        split.t.feed(std::string_view(stream).substr(cut));
        for (int row = 1; row <= 3; ++row)
          EXPECT_EQ(split.glyphs(row, 1, 80), whole.glyphs(row, 1, 80)) << "cut at " << cut << " row " << row;
        EXPECT_EQ(split.at(), whole.at()) << "cut at " << cut;
      }
    }
  }
  Fresh f;
  f.t.feed("\x1b[1;80He\x1b[1m" + kAcute);
  EXPECT_EQ(f.glyphs(1, 80, 80), "e" + kAcute) << "a mark after the last column's character stays on its line";
  EXPECT_EQ(f.glyphs(2, 1, 80), std::string(80, '.'));
  // The first move puts the cursor on b, so the mark joins b and not the a to its left.
  f.t.feed("\x1b[2;1Hab\x1b[2;2H" + kAcute + "\x1b[3;5H" + kAcute);
  EXPECT_EQ(f.glyphs(2, 1, 3), "ab" + kAcute + ".") << "after a move, the character under the cursor";
  EXPECT_EQ(f.glyphs(3, 1, 80), std::string(80, '.')) << "on a blank, nothing";
}

// Within the four margins text lays out as on a screen of their size:
// random text of every kind (ASCII, narrow and wide UTF-8, emoji, marks,
// zero-width characters, colours, REP, new lines), fed in random reads,
// against such a screen, where the ASCII and UTF-8 fast paths and libvterm
// write it. Around the margins nothing changes.
// clang-format off
TEST(TerminalConformance, TextWithinTheMarginsIsLaidOutAsOnASmallerScreen) {
  const std::vector<std::string> pieces = {
      "a", "Z", "7", " ", "xyz", kEAcute, "\xd0\xb6", kHan, kKa, kSmile, kAcute, kCircumflex, "\xe2\x80\x8b",
      "\x1b[1m", "\x1b[m", "\x1b[32m", "\r\n", "\x1b[2b", "q" + kAcute, kHan + kAcute,
  };
  // The region is 6 rows by 13 columns. Rows 1 and 8 and columns 1 to 7 and 21 to 30 stay free
  // around it, so text that leaves the region has somewhere to show.
  constexpr int kRows = 8, kCols = 30, kTop = 2, kBottom = 7, kLeft = 8, kRight = 20;
  constexpr int kHeight = kBottom - kTop + 1, kWidth = kRight - kLeft + 1;
  const std::string margins = "\x1b[" + std::to_string(kTop) + ";" + std::to_string(kBottom) + "r\x1b[?69h\x1b[" +
                              std::to_string(kLeft) + ";" + std::to_string(kRight) + "s\x1b[" + std::to_string(kTop) +
                              ";" + std::to_string(kLeft) + "H";
  // The fixed seed gives the same rounds on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(20261219);
  for (int round = 0; round < 400; ++round) {
    std::string stream;
    const int length = std::uniform_int_distribution<int>(1, 160)(random);
    for (int k = 0; k < length; ++k)
      stream += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    const bool fast = round % 2 == 0;
    Terminal within(kRows, kCols), smaller(kHeight, kWidth);
    within.setFastPaths(fast);
    smaller.setFastPaths(fast);
    within.feed(margins);
    for (std::size_t at = 0; at < stream.size();) {
      // Reads of 1 to 24 bytes, the same for both screens. substr cuts the last one short at the
      // stream's end, and `at` may then pass the end, which stops the loop.
      const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 24)(random);
      within.feed(std::string_view(stream).substr(at, size));
      smaller.feed(std::string_view(stream).substr(at, size));
      at += size;
    }
    std::string shown;
    // Control bytes and bytes from 0x7f up are written as \x and two digits, so the stream can be
    // read in a failure message. c is unsigned: a negative char would print as more than two
    // digits.
    for (const unsigned char c : stream) {
      char hex[8];
      std::snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7f ? "\\x%02x" : "%c", c);
      shown += hex;
    }
    const std::string context = "\"" + shown + "\"" + (fast ? "" : " (libvterm alone)");
    for (int row = 1; row <= kRows; ++row) {
      const bool inRegion = row >= kTop && row <= kBottom;
      if (inRegion) {
        ASSERT_EQ(Fresh::glyphsOf(within, row, kLeft, kRight, true),
                  Fresh::glyphsOf(smaller, row - kTop + 1, 1, kWidth, true))
            << "row " << row << " of " << context;
      }
      // For a row in the region, the columns left and right of it are joined, 7 + 10 = 17 blanks
      // when nothing has leaked; for the others all 30 columns are taken.
      const std::string around = inRegion ? Fresh::glyphsOf(within, row, 1, kLeft - 1) +
                                                Fresh::glyphsOf(within, row, kRight + 1, kCols)
                                          : Fresh::glyphsOf(within, row, 1, kCols);
      ASSERT_EQ(around, std::string(around.size(), '.')) << "around the margins, row " << row << " of " << context;
    }
    // libvterm leaves the cursor on the first column of a wide character in
    // the last two; xterm, and the margins, on the second.
    int col = smaller.cursor().col;
    const TerminalRow& row = smaller.grid().screenRow(smaller.cursor().row);
    // kWidth - 2 is 11, the last column but one counted from 0. With a wide character's lead there
    // the expected column becomes 12. The size check comes first because the row may store fewer
    // cells than that.
    if (col == kWidth - 2 && static_cast<int>(row.cells.size()) > col &&
        row.cells[static_cast<std::size_t>(col)].has(cellattr::wide))
      ++col;
    // Moves the small screen's 0-based position into the region: row + 1, column + 7. Its last
    // column, 12, becomes 19, which is column 20 as the margins count.
    ASSERT_EQ(within.cursor(), (Terminal::CursorPosition{smaller.cursor().row + kTop - 1, col + kLeft - 1}))
        << "cursor after " << context;
  }
}
// clang-format on

TEST(TerminalConformance, MarginsThatAreNotOnesAreIgnored) {
  expectCursor({
      {"DECSTBM with top at bottom does nothing", "\x1b[5;5H\x1b[3;3r", 5, 5},
      {"DECSTBM with top below bottom does nothing", "\x1b[5;5H\x1b[4;3r", 5, 5},
      {"a valid DECSTBM homes the cursor", "\x1b[5;5H\x1b[3;4r", 1, 1},
      {"DECSLRM with left at right does nothing", "\x1b[?69h\x1b[5;5H\x1b[3;3s", 5, 5},
  });
  Fresh f;
  // A refused region must also leave the old margins in force, so the report still gives the full
  // height.
  f.t.feed("\x1b[3;3r\x1b[25;1H\n\x1bP$qr\x1b\\");
  EXPECT_EQ(f.replies, "\x1bP1$r1;25r\x1b\\");
}

TEST(TerminalConformance, ModesSavedAndRestoredByNumber) {
  Fresh f;
  // Three modes are saved (7 on, 45 and 6 off), then each is switched over, and just 7 and 45 are
  // named in the restore.
  f.t.feed("\x1b[?7;45;6s\x1b[?7l\x1b[?45h\x1b[?6h\x1b[?7;45r");
  f.t.feed("\x1b[?7$p\x1b[?45$p\x1b[?6$p");
  EXPECT_EQ(f.replies, "\x1b[?7;1$y\x1b[?45;2$y\x1b[?6;1$y");  // 6 was not restored
  f.replies.clear();
  // Restoring some modes does not use up the rest: 6 still goes back to its saved value. Mode 1234
  // was not saved, and asking for it brings no reply.
  f.t.feed("\x1b[?6r\x1b[?6$p\x1b[?1234r");
  EXPECT_EQ(f.replies, "\x1b[?6;2$y");
}

// REP repeats the character printed right before it, whoever printed it;
// after a control or another sequence it does nothing (the real xterm's
// screens for the same bytes).
// clang-format off
TEST(TerminalConformance, RepeatFollowsThePrintedCharacter) {
  struct Case {
    const char* name;
    std::string input;
    std::string row1, row2;
  };
  // The @ shows where the cursor stood after the repeats. With 80 repeats after ab, 78 of them
  // fill row 1 and the last two b go to row 2 ahead of the @. In insert mode each repeat pushes xy
  // on, so a and two repeats give aaaxy.
  const std::vector<Case> cases = {
      {"ASCII", "ab\x1b[3b@", "abbbb@", ""},
      {"across the line's end", "ab\x1b[80b@", "ab" + std::string(78, 'b'), "bb@"},
      {"UTF-8", "\xc3\xa9\x1b[3b@", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9@", ""},
      {"a wide character", "\xe6\xbc\xa2\x1b[2b@", "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2@", ""},
      {"line drawing", "\x1b(0q\x1b[3b\x1b(B@", "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80@", ""},
      {"in insert mode", "xy\x1b[1;1H\x1b[4ha\x1b[2b\x1b[4l", "aaaxy", ""},
      {"not after CR", "a\r\x1b[3b@", "@", ""},
      {"not after SGR", "a\x1b[1m\x1b[3b@", "a@", ""},
      {"not after a line feed", "a\n\x1b[2b@", "a", " @"},
      {"not after RIS", "a\x1b" "c\x1b[3b@", "@", ""},
      {"nothing to repeat", "\x1b[3b@", "@", ""},
  };
  for (const auto& c : cases) {
    onBothPaths(c.input, c.name, [&](Fresh& f, const std::string& name) {
      // In these expectations screenRowText gives inner blanks as spaces and leaves out those at
      // the end, so an untouched row is "" and the line-feed case reads " @".
      EXPECT_EQ(f.t.grid().screenRowText(0), c.row1) << name;
      EXPECT_EQ(f.t.grid().screenRowText(1), c.row2) << name;
    });
  }
  // Split across reads, the sequence still follows the character.
  Fresh split;
  split.t.feed("a\x1b[");
  split.t.feed("2b");
  EXPECT_EQ(split.t.grid().screenRowText(0), "aaa");
}
// clang-format on

// Hostile parameters to the controls the engine carries out itself: huge
// counts and coordinates, margins past a screen that has since shrunk,
// floods of saves; the cursor stays on the screen and every cost stays
// bounded.
// clang-format off
TEST(TerminalConformance, HostileParametersStayBounded) {
  // 2 to the power 32, one more than an unsigned 32-bit number holds, so it would turn into 0
  // there. 65535 is likewise the greatest 16-bit value.
  const std::string huge = "4294967296";
  const std::vector<std::string> streams = {
      "\x1b[65535A\x1b[" + huge + "B\x1b[" + huge + "C\x1b[65535D\x1b[65535E\x1b[65535F\x1b[" + huge + "G\x1b[65535I\x1b[65535Z",
      "\x1b[?69h\x1b[5;30s\x1b[3;20r\x1b[?6h\x1b[65535;65535H\x1b[" + huge + "`\x1b[6n\x1b[?6n",
      "\x1b[65535;65535;65535;65535;65535;65535;65535;65535$v\x1b[" + huge + ";1;1;" + huge + "$z\x1b[65;0;0;0;0$x",
      "\x1b[1;1;99999;99999;0;1;4;5;7;22;24;25;27$r\x1b[1;1;99999;99999;0;1;4;5;7$t\x1b[9999*x\x1b[1;1;99999;99999${",
      "\x1b[65535;1;1;2;2$x\x1b[1114111;1;1;2;2$x\x1b[127;1;1;2;2$x",
      "\x1b[?45h\x1b[?7h\x1b[1;1H\x1b[65535D" + std::string(1000, '\b'),
      "\x1b[?69h\x1b[3;60s\x1b[2;20ra" + [] {
        std::string r;
        for (int i = 0; i < 50; ++i) r += "\x1b[65535b";
        return r;
      }(),
      "\x1b[?2;4;18;19;35;42;95;66;67;45;47;1047;1048;1049;1;5;6;7;25;69;1000;2004;9999h",
      "\x1b[?69h\x1b[3;4s\x1b[2;20r\x1b[4h" + [] {
        std::string r;  // wide characters and marks between margins two columns apart
        for (int i = 0; i < 2000; ++i) r += "\xe6\xbc\xa2\xcc\x81\x1b[m\xcc\x82\xcc\x83\x1b[3b";
        return r;
      }(),
      "\x1b]4;" + [] {
        std::string r;
        // Indices 0 to 299 go into a single OSC 4, so the last 44 lie past the palette's 255.
        for (int i = 0; i < 300; ++i) r += std::to_string(i) + ";#fff;";
        return r;
      }() + "\x1b\\\x1b]104\x1b\\",
  };
  for (const auto& stream : streams) {
    for (const bool fast : {true, false}) {
      Terminal t(25, 80);
      t.setFastPaths(fast);
      std::string replies;
      t.onOutput = [&](std::string_view b) { replies.append(b); };
      t.feed(stream);
      t.resize(6, 12);  // the margins and saved places now lie past the screen
      // Uses what was stored before the shrink: both cursor restores, then moves, index, column
      // edits, a copy, text, a repeat and a line feed, each of which has to work with 6 rows and
      // 12 columns.
      t.feed("\x1b" "8\x1b[u\x1b[65535C\x1b[9I\x1b" "9\x1b" "6\x1b[P\x1b[@\x1b[1;1;99;99;1;1;1;1$vxyz\x1b[99b\r\n");
      EXPECT_GE(t.cursor().row, 0);
      EXPECT_LT(t.cursor().row, t.rows());
      EXPECT_GE(t.cursor().col, 0);
      EXPECT_LT(t.cursor().col, t.cols());
      EXPECT_LT(replies.size(), 64u * 1024) << "replies stay proportionate";
    }
  }
  // The title stack and the saved modes have a depth.
  Fresh f;
  // Each round shows a title and pushes it. With ten places the stack holds t90 to t99; popping
  // goes down from t99, and after the tenth pop the other 90 find it empty, so t90 stays.
  for (int i = 0; i < 100; ++i) f.t.feed("\x1b]2;t" + std::to_string(i) + "\x07\x1b[22t");
  for (int i = 0; i < 100; ++i) f.t.feed("\x1b[23t");
  EXPECT_EQ(f.t.title(), "t90");  // the ten latest only
  // Saves 4999 mode numbers. Mode 7 was the seventh, and the ones after it must not push its value
  // out: it is switched off and still comes back on.
  for (int m = 1; m < 5000; ++m) f.t.feed("\x1b[?" + std::to_string(m) + "s");
  f.t.feed("\x1b[?7l\x1b[?7r\x1b[?7$p");
  EXPECT_EQ(f.replies, "\x1b[?7;1$y");
}
// clang-format on

// What resets and mode changes leave behind, on both paths: a soft reset
// ends protection, left and right margins go with their mode, 8-bit controls
// change the form of every reply but none of its content, and the DEC
// cursor report has no page.
// clang-format off
TEST(TerminalConformance, StateAfterResetsAndModeChanges) {
  struct Case {
    const char* name;
    std::string input;
    std::string reply;
    std::string row1{};  // columns 1-3 of row 1, when it matters
  };
  // In 8-bit form a reply's two-byte controls become single bytes: 0x9b for ESC [, 0x90 for ESC P,
  // 0x9d for ESC ] and 0x9c for the closing ESC backslash. DECSCL's answer also ends in 0 instead
  // of 1, to say which form is in use.
  const std::string s8 = "\x1b G";  // S8C1T
  // After a soft reset EL erases the guarded ab, yet when ESC V is used again ab survives together
  // with the new c: the cells' marks outlast the reset. Switching mode 69 off drops the margins,
  // which read 1;80 when it comes back, while setting it a second time without switching off keeps
  // 5;10.
  const std::vector<Case> cases = {
      {"a soft reset ends guarded protection", "\x1bVab\x1bW\x1b[!p\x1b[H\x1b[2K", "", "..."},
      {"a soft reset ends DECSCA protection", "\x1b[1\"qab\x1b[0\"q\x1b[!p\x1b[H\x1b[?2K", "", "..."},
      {"without one, guarded cells keep", "\x1bVab\x1bW\x1b[H\x1b[2K", "", "ab."},
      {"protection asked for again after a soft reset", "\x1bVab\x1bW\x1b[!p\x1bVc\x1bW\x1b[H\x1b[2K", "", "abc"},
      {"margins after mode 69 off and on are the full width",
       "\x1b[?69h\x1b[5;10s\x1b[?69l\x1b[?69h\x1bP$qs\x1b\\", "\x1bP1$r1;80s\x1b\\"},
      {"mode 69 off leaves the cursor where it was",
       "\x1b[?69h\x1b[5;10s\x1b[3;7H\x1b[?69l\x1b[6n", "\x1b[3;7R"},
      {"mode 69 set again keeps margins set while it was on",
       "\x1b[?69h\x1b[5;10s\x1b[?69h\x1bP$qs\x1b\\", "\x1bP1$r5;10s\x1b\\"},
      {"8-bit: DECRQSS of the margins", s8 + "\x1b[3;9r\x1bP$qr\x1b\\", "\x90" "1$r3;9r\x9c"},
      {"8-bit: DECRQSS of the left and right margins", s8 + "\x1b[?69h\x1b[5;10s\x1bP$qs\x1b\\", "\x90" "1$r5;10s\x9c"},
      {"8-bit: DECRQSS of the cursor style", s8 + "\x1b[4 q\x1bP$q q\x1b\\", "\x90" "1$r4 q\x9c"},
      {"8-bit: DECRQSS of the pen", s8 + "\x1b[1m\x1bP$qm\x1b\\", "\x90" "1$r0;1m\x9c"},
      {"8-bit: DECSCL says so", s8 + "\x1bP$q\"p\x1b\\", "\x90" "1$r62;0\"p\x9c"},
      {"8-bit: the keypad mode", s8 + "\x1b=\x1b[?66$p\x1b>\x1b[?66$p", "\x9b?66;1$y\x9b?66;2$y"},
      {"8-bit: the cursor-key mode", s8 + "\x1b[?1h\x1b[?1$p", "\x9b?1;1$y"},
      {"8-bit: DA and the cursor report", s8 + "\x1b[c\x1b[2;3H\x1b[6n", "\x9b?62;6;22;28c\x9b" "2;3R"},
      {"8-bit: a colour report", s8 + "\x1b]10;?\x1b\\", "\x9d" "10;rgb:d6d6/d6d6/d6d6\x9c"},
      {"S7C1T returns to 7-bit", s8 + "\x1b F\x1b[5n", "\x1b[0n"},
      {"RIS returns to 7-bit", s8 + "\x1b" "c\x1b[5n", "\x1b[0n"},
      {"DECSCL in 7-bit", "\x1bP$q\"p\x1b\\", "\x1bP1$r62;1\"p\x1b\\"},
      {"DECXCPR has no page, as a VT220", "\x1b[5;6H\x1b[?6n", "\x1b[?5;6R"},
  };
  for (const auto& c : cases) {
    onBothPaths(c.input, c.name, [&](Fresh& f, const std::string& name) {
      EXPECT_EQ(f.replies, c.reply) << name;
      // An empty row1 means the case is about the reply alone; it does not ask for an empty row.
      if (!c.row1.empty()) {
        EXPECT_EQ(f.cells(1, 1, 3), c.row1) << name;
      }
    });
  }
}
// clang-format on

// Wrong screens the engine once drew, fed whole, cut into two reads at every
// byte and byte by byte, with the fast paths and without: every way gives
// the screen the case names.
// clang-format off
TEST(TerminalConformance, ScreensDoNotDependOnReadsOrFastPaths) {
  struct Case {
    const char* name;
    int rows, cols;
    std::string input;
    std::vector<std::string> screen;  // glyphs of each row, with pens
    std::pair<int, int> at;           // column, row, 1-based
  };
  const std::string acute = "\xcc\x81";
  // In the expected glyphs {0,1} is plain in colour 1, {1,1} bold in colour 1 and {2048,0} faint
  // in the default colour. The stream with a zero byte is built with its length, 9, since a plain
  // literal would end at the zero. Where \b stands inside the margin sequence, the margins become
  // 2 to 4, so origin address 1;1 is column 2 and q replaces y. A double-width line holds half the
  // columns, so on six the cursor is brought from 6 to 3.
  const std::vector<Case> cases = {
      {"a replacement character after a colour lands at the cursor", 2, 8, "abc\x1b[31m\xff" "def\x1b[m",
       {"abc\xef\xbf\xbd{0,1}d{0,1}e{0,1}f{0,1}.", "........"}, {8, 1}},
      {"a mark at the last column joins after ESC ( B", 2, 4, "\x1b(Babce" + acute + "Z",
       {"abce" + acute, "Z..."}, {2, 2}},
      {"a mark at the last column joins within a line of marks", 2, 4, "\x1b(Ba" + acute + "b" + acute + "c" + acute + "d" + acute + "x",
       {"a" + acute + "b" + acute + "c" + acute + "d" + acute, "x..."}, {2, 2}},
      {"autowrap off drops the wrap pending", 2, 4, "AAAA\x1b[?7lxyz", {"AAAz", "...."}, {4, 1}},
      {"a parameter byte after an intermediate ends the sequence; the rest is text", 1, 10, "ab\x1b[#7lZ\x1b[ 4lY",
       {"ablZlY...."}, {7, 1}},
      {"a private marker after an argument ends the sequence; the rest is text", 1, 10,
       "ab\x1b[4?lZ\x1b[?4?mY\x1b[1;<mX", {"ablZmYmX.."}, {9, 1}},
      {"a mode number too long to keep is read as libvterm reads it (it wraps to 7)", 2, 4,
       "AAAA\x1b[?50000000000000000000000000000007lxyz", {"AAAz", "...."}, {4, 1}},
      {"a left margin beyond the right one is refused, controls and all", 2, 2,
       "\x1b[?69h\x1b[2;\r1s\x1b[1;1Hab", {"ab", ".."}, {2, 1}},
      {"controls inside a margin sequence take effect first", 3, 6, "\x1b[?69hxy\x1b[2\b;4s\x1b[1;1H\x1b[?6h\x1b[1;1Hq",
       {"xq....", "......", "......"}, {3, 1}},
      {"ASCII after a UTF-8 character under ESC ( 0", 1, 6, "\x1b(0\xc3\xa9qx\x1b(Bq", {"\xc3\xa9\xe2\x94\x80\xe2\x94\x82q.."}, {5, 1}},
      {"an incomplete character before an OSC is one replacement", 1, 6, "a\xe4\xb8\x1b]0;t\x07" "b", {"a\xef\xbf\xbd" "b..."}, {4, 1}},
      {"SGR 38 without a colour changes nothing", 1, 4, "\x1b[31m\x1b[38ma\x1b[48;5mb\x1b[1;38;2;1mc", {"a{0,1}b{0,1}c{1,1}."}, {4, 1}},
      {"SGR 02 is faint", 1, 4, "\x1b[02ma\x1b[022mb", {"a{2048,0}b.."}, {3, 1}},
      {"a byte above 0x7F ends a CSI and is text", 1, 5, "\x1b[1?\xc8" "01?", {"\xef\xbf\xbd" "01?."}, {5, 1}},
      {"a mark after a dropped C1 control joins at the last column within margins", 2, 4,
       "\x1b(B\x1b[?69habc3" + acute + "\xc2\x9b" + acute + "x", {"abc3" + acute + acute, "x..."}, {2, 2}},
      {"ASCII after a UTF-8 character under ESC ( 0 within margins", 1, 6, "\x1b(0\x1b[?69h[\xe4\xb8\xad#9h",
       {"[\xe4\xb8\xad#9\xe2\x90\xa4"}, {6, 1}},
      {"a line made double width brings the cursor into its half at once", 2, 6, "abcdef\x1b#3\x1b[1m",
       {"abcdef", "......"}, {3, 1}},
      {"in origin mode too, and a mark joins the character there", 1, 3, "\x1b[?6h~\x1b#6\x1b[?7l~" + acute,
       {"~" + acute + ".."}, {1, 1}},
      {"without autowrap text in origin mode stays in the half", 4, 2, "\x1b[?6h9B.0%~~\x1b#6\x1b[?7l~~",
       {"9B", ".0", "%~", "~."}, {1, 4}},
      {"an escape abandoned beyond the half", 4, 39, "\x1b[?6h\x1b[?7l\x1b[5;42H\x1b\x1b#3[&",
       {std::string(39, '.'), std::string(39, '.'), std::string(39, '.'), std::string(18, '.') + "&" + std::string(20, '.')}, {19, 4}},
      {"SGR 38 without a colour around a control", 1, 8, std::string(";1\x1b[\0" "38mh", 9), {";1h....."}, {4, 1}},
      {"a mark after a double-width line's last character in origin mode", 4, 21,
       "\x1b[?6h\x1b[?7l\t\xff\xfe\x1b#66" + acute,
       {"........\xef\xbf\xbd" "6" + acute + std::string(11, '.'), std::string(21, '.'), std::string(21, '.'), std::string(21, '.')}, {10, 1}},
      {"each mode of a list is set", 2, 4, "xyz\r\x1b[4h\x1b[2;4lab\x1b[?1;7l\x1b[2;1HABCDE", {"abz.", "ABCE"}, {4, 2}},
      {"a mode number's leading zeros", 2, 4, "AAAA\x1b[?00000000000000000000000000000007lxy", {"AAAy", "...."}, {4, 1}},
      {"a single shift at the double-width line's end", 1, 11, "\x1b#6\x1b[?7l\x1b(0\x09\x1bNye",
       {"....\xe2\x90\x8a......"}, {5, 1}},
      {"a mode sequence with an intermediate byte changes no mode", 1, 6, "\x1b[4h\xd7\r\x1b[4 l??",
       {"??\xef\xbf\xbd..."}, {3, 1}},
      {"text from a wide character's tail clears its lead", 1, 10,
       "e" + acute + "\xe4\xb8\xad\xe6\x96\x87x\r\x1b[2C\xc3\xbc\xe6\x97\xa5" "ab",
       {"e" + acute + ".\xc3\xbc\xe6\x97\xa5" "ab..."}, {8, 1}},
      {"text ending on a wide character's lead clears its tail, and marks go with their cells", 2, 10,
       "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\rab\xc3\xa9\x1b[m\r\na" + acute + "b" + acute + "c\rxy\xc3\xa9\x1b[m",
       {"ab\xc3\xa9.\xe4\xb8\xad\xe6\x96\x87..", "xy\xc3\xa9......."}, {4, 2}},
  };
  const auto screenOf = [](const Terminal& t, int rows, int cols) {
    std::vector<std::string> out;
    // Pens are included, so a wrong colour or attribute fails a case as a wrong character does.
    for (int r = 1; r <= rows; ++r) out.push_back(Fresh::glyphsOf(t, r, 1, cols, true));
    return out;
  };
  const auto expectScreen = [&](const Case& c, const Terminal& t, const std::string& how) {
    EXPECT_EQ(screenOf(t, c.rows, c.cols), c.screen) << c.name << ", " << how;
    EXPECT_EQ(std::make_pair(t.cursor().col + 1, t.cursor().row + 1), c.at) << c.name << ", " << how;
  };
  for (const auto& c : cases) {
    for (const bool fast : {true, false}) {
      const std::string path = fast ? "fast paths" : "libvterm alone";
      {
        Terminal t(c.rows, c.cols);
        t.setFastPaths(fast);
        t.feed(c.input);
        expectScreen(c, t, path + ", whole");
      }
      for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
        Terminal t(c.rows, c.cols);
        t.setFastPaths(fast);
        t.feed(std::string_view(c.input).substr(0, cut));
        t.feed(std::string_view(c.input).substr(cut));
        expectScreen(c, t, path + ", cut at " + std::to_string(cut));
      }
      // Single bytes are fed under both settings here, while onBothPaths does it with the starting
      // setting alone.
      Terminal t(c.rows, c.cols);
      t.setFastPaths(fast);
      for (const char b : c.input) t.feed(std::string_view(&b, 1));
      expectScreen(c, t, path + ", byte by byte");
    }
  }
}
// clang-format on

}  // namespace
}  // namespace korvex
