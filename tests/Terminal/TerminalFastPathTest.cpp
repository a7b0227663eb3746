// Plain ASCII runs and plain SGR are handled without libvterm; the grid, the
// cursor and the answers must come out exactly as when every byte goes
// through libvterm (the fast paths off, fed one byte at a time), however the
// reads split the stream.

#include <gtest/gtest.h>

#include <string>

#include "Terminal/Terminal.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

std::string dump(const Terminal& t) {
  std::string out;
  const TerminalGrid& g = t.grid();
  for (std::int64_t line = g.oldestLine(); line < g.screenTopLine() + g.rows(); ++line) {
    const TerminalRow* row = g.line(line);
    out += std::to_string(line) + (row->wrapped ? "w" : "") + ":";
    for (int c = 0; c < g.cols(); ++c) {
      const TerminalCell cell = c < static_cast<int>(row->cells.size()) ? row->cells[static_cast<std::size_t>(c)]
                                                                        : TerminalCell{};
      out += std::to_string(static_cast<std::uint32_t>(cell.ch == 0 ? U' ' : cell.ch)) + "/" +
             std::to_string(cell.attrs) + "/" + std::to_string(static_cast<int>(cell.fg.kind)) + "." +
             std::to_string(cell.fg.r) + "/" + std::to_string(static_cast<int>(cell.bg.kind)) + "." +
             std::to_string(cell.bg.r) + "/" + std::to_string(cell.link) + " ";
    }
    if (const auto* marks = &row->marks; !marks->empty()) out += "+marks" + std::to_string(marks->size());
    out += "\n";
  }
  out += "cursor " + std::to_string(t.cursor().row) + "," + std::to_string(t.cursor().col);
  out += t.alternateScreen() ? " alt" : "";
  return out;
}

void expectSameAsBytewise(const std::string& stream, const std::string& name, int rows = 8, int cols = 40) {
  Terminal whole(rows, cols, 50), bytewise(rows, cols, 50);
  bytewise.setFastPaths(false);
  std::string wholeOut, bytewiseOut;
  whole.onOutput = [&](std::string_view b) { wholeOut.append(b); };
  bytewise.onOutput = [&](std::string_view b) { bytewiseOut.append(b); };
  // The cursor as a mark's handler reads it, in the middle of the stream.
  std::vector<std::string> wholeMarks, bytewiseMarks;
  const auto recordMarks = [](Terminal& t, std::vector<std::string>& into) {
    t.registerOscHandler(133, [&t, &into](std::string_view) {
      into.push_back(std::to_string(t.cursor().row) + "," + std::to_string(t.cursor().col));
    });
  };
  recordMarks(whole, wholeMarks);
  recordMarks(bytewise, bytewiseMarks);
  whole.feed(stream);
  for (char c : stream) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(dump(whole), dump(bytewise)) << name;
  EXPECT_EQ(wholeOut, bytewiseOut) << name;
  EXPECT_EQ(wholeMarks, bytewiseMarks) << name;
  // Reads of every size in between.
  for (unsigned seed : {1u, 7u, 42u}) {
    Terminal chunked(rows, cols, 50);
    std::string chunkedOut;
    chunked.onOutput = [&](std::string_view b) { chunkedOut.append(b); };
    std::size_t at = 0;
    unsigned state = seed;
    while (at < stream.size()) {
      state = state * 1103515245u + 12345u;
      const std::size_t size = 1 + (state >> 16) % 37;
      chunked.feed(std::string_view(stream).substr(at, size));
      at += size;
    }
    EXPECT_EQ(dump(chunked), dump(bytewise)) << name << " in reads from seed " << seed;
    EXPECT_EQ(chunkedOut, bytewiseOut) << name << " in reads from seed " << seed;
  }
}

const std::string kLong = "The quick brown fox jumps over the lazy dog 0123456789";
const std::string kRun = "abcdefghijklmnopqrstuvwxyz";

TEST(TerminalFastPath, SameGridAsLibvtermAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"long lines wrap", kLong + kLong + "\r\n" + kLong + "\r\n"},
      {"exactly the width", std::string(40, 'x') + "y" + std::string(39, 'z') + "\r\n"},
      {"colours and links", "\x1b[1;31m" + kRun + "\x1b[0m\x1b]8;;http://a\x1b\\" + kRun + "\x1b]8;;\x1b\\" + kRun},
      {"combining after a run", kRun + "e\xcc\x81" + kRun + "\xcc\x81"},
      {"repeat after a run", kRun + "\x1b[5b\r\n"},
      {"returns after coloured text",
       "\x1b[31mabc\rX\x1b[32mdef\r\n\r\rY\x1b[1m" + kLong + "\r\x1b[3C!\r\x1b[?69h\x1b[5;20s\x1b[1;7Hab\rc\x1b[?69l"},
      {"repeat after colours", "\x1b[31mab\x1b[32m\x1b[3b\x1b[33mc\x1b[0m\x1b[1m\x1b[2bd\x1b[m\x1b[2b\r\n"},
      {"wide characters under a run", "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2\r\x1b[1C" + kRun},
      {"line drawing charset", "\x1b(0" + kRun + "\x1b(B" + kRun},
      {"shift out", "\x1b)0\x0e" + kRun + "\x0f" + kRun},
      {"single shift", "\x1b*0\x1bN" + kRun},
      {"insert mode", kRun + "\r\x1b[4h" + kRun + "\x1b[4l\r" + kRun},
      {"origin mode", "\x1b[3;6r\x1b[?6h\x1b[1;1H" + kRun + "\x1b[?6l\x1b[1;1H" + kRun + "\x1b[r"},
      {"left and right margins", "\x1b[?69h\x1b[5;20s\x1b[1;5H" + kLong + "\x1b[?69l\x1b[s" + kRun},
      {"save and restore with a charset", "\x1b(0\x1b"
                                          "7\x1b(B" +
                                              kRun +
                                              "\x1b"
                                              "8" +
                                              kRun + "\x1b(B" + kRun},
      {"double width line", "\x1b#6" + kRun},
      {"scroll region scrolling", "\x1b[2;5r\x1b[5;1H" + kRun + "\n" + kRun + "\n" + kRun + "\n\x1b[r"},
      {"pending wrap then run", std::string(40, 'q') + kRun},
      {"reset in between", "\x1b(0\x1b"
                           "c" +
                               kRun},
      {"soft reset", "\x1b[4h\x1b[!p" + kRun + kRun},
      {"mode list too long to keep",
       "\x1b[?1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;6h\x1b[3;6r" + kRun + "\x1b[1;1H" + kRun},
      {"colour runs",
       "\x1b[1;31mred\x1b[0m \x1b[38;5;202mo\x1b[38;2;1;2;3;48;5;17mt\x1b[4;7;9;3;5mx\x1b[21;24;22;23;25;27;29m"
       "y\x1b[39;49;90;107mz\x1b[mw\x1b[0;1m" +
           kRun + "\x1b[K"},
      {"SGR libvterm keeps for itself",
       "\x1b[1;31m\x1b[4:3m\x1b[2;53;10mq\x1b[38:2:1:2:3mr\x1b[38;5;300ms\x1b[38;5mt\x1b[0;$mu"},
      {"saved pen", "\x1b[1;32m\x1b"
                    "7\x1b[0;34mA\x1b"
                    "8B"},
      {"saved pen through CSI s", "\x1b[3;5H\x1b[45m\x1b[s\x1b[0;33mC\x1b[uD"},
      {"alternate screen keeps the pen",
       "\x1b[33;44m\x1b[?1049h\x1b[0mE\x1b[?1049lF\x1b[35m\x1b[?1048h\x1b[m\x1b[?1048lG"},
      {"pen query", "\x1b[1;3;38;2;10;20;30m\x1bP$qm\x1b\\\x1b[0m\x1bP$qm\x1b\\"},
      {"erase in the current colour", "\x1b[41m\x1b[2J\x1b[44m\x1b[3;1H\x1b[K\x1b[L\x1b[2@x"},
      {"marks between text", kRun + "\x1b[1m\x1b]133;B\x07" + kRun + "\x1b]133;A\x07" + kRun + "\r\n\x1b[32m" + kRun +
                                 "\x1b]133;C\x07\x1b[0m" + kRun + "\x1b]133;D\x07"},
      {"controls after text", kRun + "\b\bXY\tZ\r" + kRun + "\n" + kRun + "\x0b" + kRun + "\x1b[2D!"},
      {"erase and insert after text",
       kRun + "\x1b[5D\x1b[K" + kRun + "\x1b[3;1H" + kRun + "\x1b[2P\x1b[3@\x1b[1L" + kRun},
      {"text at the bottom scrolls", "\x1b[8;1H" + kLong + kLong + "\r\n" + kRun + kLong},
      {"faint", "\x1b[2mdim" + kRun +
                    "\x1b[22mnormal\x1b[2;38:5:3mx\x1b[1;2m\x1b[0my\x1b[2m\x1b"
                    "7\x1b[m\x1b"
                    "8z"},
      {"colour with an empty component", "\x1b[31m\x1b[38;5;mA\x1b[38;2;;;mB\x1b[48;5;;1mC\x1b[38;2;1;;3mD\x1b[;1mE"
                                         "\x1b[38;5mF\x1b[38;2;1;2mG\x1b[38;;5mH\x1b[48;5;;;mI"},
      {"libvterm reads an SGR after ours",
       "\x1b[32;44m\x1b[38;5mA\x1b[1;35;48;2;1;2;3m\x1b[4:3mB\x1b[7m\x1b[38;5;;27mC"},
      {"SGR too long to hold",
       "\x1b[31;42m\x1b[" + std::string(5000, '0') + "38;5;mA\x1b[" + std::string(5000, '0') + "1mB"},
      {"plain SGR longer than the tracker keeps",
       "\x1b[1;38;2;100;100;100;48;2;200;200;200;4mA\x1b[0;3;9;5;7;38;5;200;48;5;100mB"},
      {"SGR at the argument limit",
       "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mA\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;32mB\x1b[33mC"},
      {"SGR numbers as written",
       "\x1b[01;;031mA\x1b[0038;5;0200mB\x1b[38;2;255;0;256mC\x1b[38;5;255;48;2;0;0;0mD\x1b[107;97mE"},
      {"SGR broken into", "\x1b[3\x1b[31mA\x1b[4\n2mB\x1b\x1b[32mC\x1b[3\x18"
                          "3mD\x1b[1;\x1b]0;t\x07"
                          "4mE"},
      {"SGR then what libvterm keeps",
       "\x1b[35m\x1b[2J\x1b[46m\x1b[2;3H\x1b[K\x1b[33;41m\x1b[1X\x1b[2S\x1b[1T\x1b[44m\x1b[?5h\x1b[1;1Hx"},
      {"escape split from its CSI", kRun +
                                        "\x1b[3"
                                        "1m" +
                                        kRun + "\x1b[1;10H" + kRun},
      {"UTF-8 text",
       "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 na\xc3\xafve \xd0\xbf\xd1\x80\xd0\xb8 \xf0\x9f\x98\x80 " + kLong + "\r\n"},
      {"UTF-8 filling lines",
       "\xe4\xb8\xad" + kRun +
           "\xe4\xb8\xad\xe4\xb8\xad\xc3\xa9\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad" +
           kRun},
      {"marks after UTF-8",
       "e\xcc\x81\xcc\x82 \xe4\xb8\xad\xcc\x81 a\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86\xcc\x87z\xc3\xa9\xcc\x81"},
      {"UTF-8 with colours",
       "\x1b[31m\xc3\xa9t\xc3\xa9\x1b[0m \x1b[1;38;5;20m\xe4\xb8\xad\xe6\x96\x87\x1b[m\xc3\xa9\r\n\xe2\x82\xac"},
      {"UTF-8 then controls and REP", "\xc3\xa9t\xc3\xa9\b\b\xe4\xb8\xad\x1b[3b\r\n\xe4\xb8\xad\x1b[2b\t\xc3\xa9"},
      {"zero-width and other characters", "a\xe2\x80\x8b"
                                          "b\xc2\xad"
                                          "c\xef\xbb\xbf"
                                          "d\xe2\x80\x8d"
                                          "e\xef\xb8\x8f"
                                          "f\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},
      {"UTF-8 over wide and marked cells",
       "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad e\xcc\x81\r\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9x"},
      {"ASCII inside UTF-8 runs",
       "\xc3\xa9" + kLong + "e\xcc\x81\xc3\xa9" + kRun + "a\xcc\x81 \xe4\xb8\xad" + kLong + "\xe4\xb8\xad"},
      {"UTF-8 in a pending wrap",
       std::string(39, 'w') + "\xc3\xa9\xc3\xa9\xe4\xb8\xad" + std::string(38, 'v') + "\xe4\xb8\xad\xe4\xb8\xad"},
      {"text after a repeated wide character in the last columns",
       std::string(34, 'u') + "\xe4\xb8\xad\x1b[2ba" + kRun},
      // Lines many rows long: each row the line wraps onto is laid out as
      // libvterm would, whatever falls at the wrap.
      {"a line many rows long", "ab" + kLong + kLong + kLong + kLong + kLong + kRun + "\r\n" + kLong + kLong + kLong},
      {"a long UTF-8 line",
       [] {
         std::string line;
         for (int k = 0; k < 12; ++k)
           line += "\xe4\xb8\xad" + kRun.substr(0, 3 + k % 5) +
                   "\xc3\xa9"
                   "e\xcc\x81 ";
         return line + "\r\n" + line;
       }()},
      {"marks at every wrap",
       [] {
         std::string line;
         for (int k = 0; k < 6; ++k) line += std::string(39, 'm') + "e\xcc\x81\xcc\x82";
         return line;
       }()},
      {"wide characters at every wrap",
       [] {
         std::string line;
         for (int k = 0; k < 6; ++k) line += std::string(39, 'n') + "\xe4\xb8\xad\xe4\xb8\xad";
         return line;
       }()},
      {"a row's worth of marks", "x" +
                                     [] {
                                       std::string marks;
                                       for (int k = 0; k < 60; ++k) marks += "\xcc\x81";
                                       return marks;
                                     }() +
                                     kLong + kLong},
  };
  for (const auto& [name, stream] : cases) expectSameAsBytewise(stream, name);
}

TEST(TerminalFastPath, RecordedProgramsGiveTheSameGrid) {
  const auto data = std::filesystem::path(KORVEX_SOURCE_DIR) / "tests/Terminal/data";
  for (const char* name : {"vim-start.bin", "less-start.bin", "top-redraws.bin"}) {
    std::string stream = testing::readFile(data / name);
    expectSameAsBytewise(stream, name, 24, 80);
  }
}

// Coloured text as floods print it, with the SGR a hostile program may send
// among the plain ones: lists past every limit, huge numbers, colons and
// subparameters, empty and missing colour components, private and
// intermediate forms, sequences broken by controls; REP, moves and erases
// after the text. Each stream is cut at
// every byte into two reads, and read whole, in random reads and byte by
// byte, against libvterm alone.
std::string randomSgrStream(unsigned seed, std::size_t pieces) {
  static const char* const plain[] = {"0",          "",           "1",       "22",         "2",
                                      "3",          "23",         "4",       "24",         "5",
                                      "7",          "9",          "21",      "27",         "31",
                                      "47",         "39",         "49",      "92",         "103",
                                      "38;5;0",     "38;5;255",   "48;5;17", "38;2;1;2;3", "48;2;255;255;255",
                                      "1;38;5;202", "0;1;4;31;46"};
  // NOLINTBEGIN(bugprone-suspicious-missing-comma): the split ends the \x08 escape before "9"
  static const char* const hostile[] = {"38;5;256",
                                        "38;5;99999999999",
                                        "38;2;1;2",
                                        "38;2;;;",
                                        "38;5",
                                        "48;5;;1",
                                        "38:5:9",
                                        "38:2::1:2:3",
                                        "4:3",
                                        "58;5;3",
                                        "1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9;31",
                                        "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;32",
                                        "00000000000000000000031",
                                        "4294967297",
                                        ";;;;",
                                        "?1",
                                        ">4;2",
                                        "1$",
                                        "1 ",
                                        "3\x18",
                                        "3\x1b[1",
                                        "1;\n2",
                                        "38;5;\x08"
                                        "9",
                                        "65535;65536"};
  // NOLINTEND(bugprone-suspicious-missing-comma)
  std::string out;
  unsigned state = seed;
  const auto next = [&state](unsigned bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  for (std::size_t k = 0; k < pieces; ++k) {
    switch (next(9)) {
      case 0: out += "\x1b[" + std::string(hostile[next(std::size(hostile))]) + "m"; break;
      case 1: out += next(2) ? "\r\n" : "\n"; break;
      // No combining marks: libvterm alone joins one to a glyph in the last
      // column only when both come in one write, so byte by byte is no
      // reference for them there.
      case 2: out += next(2) ? "\xc3\xa9" : "\xe4\xb8\xad"; break;
      case 3: {
        static const char* const others[] = {"\x1b[0m ", "\t", "\x1b[3b", "\x1b[2D", "\x1b[K", "\b", "\x1b[1;20H"};
        out += others[next(std::size(others))];
        break;
      }
      default:
        out += "\x1b[" + std::string(plain[next(std::size(plain))]) + "m";
        if (next(4) != 0) out += kRun.substr(next(20), 1 + next(12));
    }
  }
  return out;
}

TEST(TerminalFastPath, SgrDenseStreamsCutAnywhereGiveTheSameGrid) {
  for (unsigned seed : {3u, 11u, 29u, 101u, 577u, 4099u}) {
    const std::string stream = randomSgrStream(seed, 80);
    const std::string name = "SGR-dense stream " + std::to_string(seed);
    expectSameAsBytewise(stream, name, 6, 24);
    Terminal bytewise(6, 24, 50);
    bytewise.setFastPaths(false);
    for (char c : stream) bytewise.feed(std::string_view(&c, 1));
    const std::string expected = dump(bytewise);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      Terminal split(6, 24, 50);
      split.feed(std::string_view(stream).substr(0, cut));
      split.feed(std::string_view(stream).substr(cut));
      ASSERT_EQ(dump(split), expected) << name << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace korvex
