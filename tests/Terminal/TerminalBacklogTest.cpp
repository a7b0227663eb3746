/*
 * Feeds raw terminal output, given as a parsed tail plus a list of chunks, to the scan that
 * returns the payloads of OSC 133 marks, newest first. One test drains the scan with all() over a
 * table of byte strings; the other takes payloads one at a time with next() to show how far back a
 * chunk's scan begins.
 */
#include "Terminal/TerminalBacklog.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using TerminalBacklog::semanticMarkPayloadsNewestFirst;
using Chunks = std::vector<std::string>;
using Payloads = std::vector<std::string>;

TEST(TerminalBacklog, FindsMarkPayloadsNewestFirstAcrossChunks) {
  struct Case {
    const char* name;
    std::string tail;
    Chunks chunks;
    Payloads expected;
  };
  const std::vector<Case> cases = {
      {"empty list", "", {}, {}},
      {"split across chunks is reported once", "", {"x\x1b]133;D;0", ";N\x07y"}, {"D;0;N"}},
      {"starts in the parsed tail", "out\x1b]133;", {"C;N\x07"}, {"C;N"}},
      {"two in a chunk come out reversed, newest chunk first",
       "",
       {"\x1b]133;A\x07\x1b]133;B\x07", "\x1b]133;D;1;N\x07"},
       {"D;1;N", "B", "A"}},
      {"ended by ESC backslash", "", {"\x1b]133;A\x1b\\"}, {"A"}},
      {"OSC 7 is not a mark", "", {"\x1b]7;file:///tmp\x07"}, {}},
      {"cancelled", "", {"\x1b]133;A\x18"}, {}},
      {"code 1330", "", {"\x1b]1330;A\x07"}, {}},
      {"leading zeros still 133", "", {"\x1b]0133;A\x07"}, {"A"}},
      {"control bytes dropped",
       "",
       {"\x1b]133;D;\x01"
        "0\x0d;N\x07"},
       {"D;0;N"}},
      {"invalid UTF-8 repaired", "", {"\x1b]133;A;\xff\x07"}, {"A;\xef\xbf\xbd"}},
      {"too long is never reported", "", {"\x1b]133;" + std::string(1100, 'x') + "\x07"}, {}},
  };
  // The comparison covers order as well as content: a D in a later chunk must come before the B
  // and A of an earlier one.
  for (const auto& c : cases) EXPECT_EQ(semanticMarkPayloadsNewestFirst(c.tail, c.chunks).all(), c.expected) << c.name;
}

TEST(TerminalBacklog, ScansLazilyFromTheNewestChunk) {
  // The older chunk holds an unterminated string that would swallow the newer
  // mark if it were scanned from its start; with 512 bytes of context the
  // newer chunk's scan starts in ground.
  Chunks chunks = {"\x1b]2;" + std::string(600, 't'), std::string(600, 'p') + "\x07\x1b]133;A\x07"};
  // The older chunk is 604 bytes, so its last 512 begin 92 bytes in, among the 't's and past the
  // ESC that opens the string.
  auto payloads = semanticMarkPayloadsNewestFirst("", chunks);
  EXPECT_EQ(payloads.next(), "A");
  EXPECT_EQ(payloads.next(), std::nullopt);
}

}  // namespace
}  // namespace korvex
