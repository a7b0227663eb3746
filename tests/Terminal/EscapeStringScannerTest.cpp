/*
 * Checks how a byte stream is split into plain bytes, which pass through, and escape strings such
 * as OSC, DCS and APC, which are delivered whole without their introducer and terminator. The
 * scanner tests write both kinds of call into one event string, so order and content are compared
 * together. The terminal tests then run the same idea end to end: bytes go into a Terminal, and
 * handlers, title, links and screen text must agree with the stream. Much of the input is fed one
 * byte at a time, because a read may end anywhere within a sequence.
 */
#include "Terminal/EscapeStringScanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Terminal/Terminal.hpp"

namespace korvex {
namespace {

struct Recorder : EscapeStringScanner::Sink {
  std::string text;
  std::vector<std::pair<EscapeStringScanner::Kind, std::string>> strings;
  // Text and strings in one sequence, to check the order.
  std::string events;
  void passThrough(std::string_view bytes) override {
    text.append(bytes);
    events.append(bytes);
  }
  // Braces mark a delivered string among the passed-through bytes, so "a{x}b" shows that it
  // arrived between a and b. The body is a view and is copied to keep it.
  void escapeString(EscapeStringScanner::Kind kind, std::string_view body) override {
    strings.emplace_back(kind, std::string(body));
    events += "{" + std::string(body) + "}";
  }
};

std::string feedWhole(EscapeStringScanner& s, Recorder& r, std::string_view bytes) {
  s.feed(bytes, r);
  return r.events;
}

// One scanner serves all the calls, so it must carry a half-read sequence from one feed to the
// next.
std::string feedBytewise(std::string_view bytes) {
  EscapeStringScanner s;
  Recorder r;
  for (char c : bytes) s.feed(std::string_view(&c, 1), r);
  return r.events;
}

TEST(EscapeStringScanner, KeepsStringsWholeAndInOrderHoweverTheReadsSplit) {
  // The literal is broken after \x07 because a hex escape takes in every hex digit that follows,
  // and "b" is one.
  const std::string stream = "a\x1b]133;A\x07"
                             "b\x1b[1mc\x1b]7;file:///tmp/x\x1b\\d\x1bPq$r\x1b\\e\x1b_apc\x1b\\f";
  EscapeStringScanner whole;
  Recorder r;
  const std::string expected = "a{133;A}b\x1b[1mc{7;file:///tmp/x}d{q$r}e{apc}f";
  EXPECT_EQ(feedWhole(whole, r, stream), expected);
  EXPECT_EQ(feedBytewise(stream), expected);
  // Both ends are included, so the first and the last round each feed one empty piece.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    EscapeStringScanner s;
    Recorder rr;
    s.feed(std::string_view(stream).substr(0, cut), rr);
    s.feed(std::string_view(stream).substr(cut), rr);
    EXPECT_EQ(rr.events, expected) << "cut at " << cut;
  }
}

TEST(EscapeStringScanner, TerminatorsAndAbandonedStrings) {
  struct Case {
    const char* name;
    std::string input;
    std::string events;
  };
  // A cancelled string is not delivered at all, whereas an ESC that starts another sequence ends
  // the string and delivers it. A lone ESC is held back because the next byte decides whether it
  // opens a string. In the last row the string is lost and a CAN stands in for the unfinished
  // escape before it.
  const std::vector<Case> cases = {
      // The CAN or SUB goes on, to cancel what libvterm holds.
      {"CAN abandons", "x\x1b]133;A\x18y", "x\x18y"},
      {"SUB abandons", "x\x1b]0;t\x1ay", "x\x1ay"},
      {"control bytes dropped",
       "\x1b]2;a\x01\x0d"
       "b\x07",
       "{2;ab}"},
      {"ESC other than backslash ends it", "\x1b]2;t\x1b[m", "{2;t}\x1b[m"},
      {"BEL does not end a DCS",
       "\x1bPab\x07"
       "c\x1b\\",
       "{abc}"},
      {"UTF-8 inside kept", "\x1b]2;\xe2\x9c\x9c\x07", "{2;\xe2\x9c\x9c}"},
      {"lone ESC at the end is held", "ab\x1b", "ab"},
      // libvterm executes controls and skips NUL, DEL and high bytes after
      // an ESC, and starts an OSC or DCS even after intermediates.
      {"control between ESC and P", "\x1b\x14Pq\x1b\\z", "\x14{q}z"},
      {"high byte between ESC and ]", "\x1b\xe5\x7f]0;t\x07z", "{0;t}z"},
      {"OSC after an intermediate is dropped", "a\x1b ]0;t\x07\x1b(Bz", "a\x18\x1b(Bz"},
  };
  for (const auto& c : cases) {
    EscapeStringScanner s;
    Recorder r;
    EXPECT_EQ(feedWhole(s, r, c.input), c.events) << c.name;
  }
}

TEST(EscapeStringScanner, OversizedStringIsDropped) {
  EscapeStringScanner s;
  Recorder r;
  s.feed("\x1b]1337;", r);
  const std::string block(1 << 20, 'A');
  // The division rounds down and the loop runs once more than its result, so the bytes fed exceed
  // the limit whatever its value.
  for (std::size_t i = 0; i <= EscapeStringScanner::kMaxStringBytes / block.size(); ++i) s.feed(block, r);
  // The BEL ends the dropped string too; the text and the string after it show that the scanner
  // has recovered.
  s.feed("\x07ok\x1b]133;B\x07", r);
  EXPECT_EQ(r.events, "\x18ok{133;B}");  // a CAN for what libvterm may hold
}

TEST(TerminalOsc, HandlersGetPayloadsWholeInStreamOrderFedByteByByte) {
  Terminal t(5, 40);
  std::vector<std::string> seen;
  for (int code : {7, 8, 52, 133, 1337})
    t.registerOscHandler(code, [&seen, code, &t](std::string_view payload) {
      // Records the first screen row as it stands during the call, which proves that text ahead of
      // the string has already been drawn: "133;C" must see the "$" and not yet the "ls".
      seen.push_back(std::to_string(code) + ":" + std::string(payload) + "@" + t.grid().screenRowText(0));
    });
  const std::string stream = "\x1b]133;A\x07$ \x1b]133;C;nonce\x07ls\r\n\x1b]7;file://host/tmp/My%20Dir\x1b\\"
                             "\x1b]8;id=1;https://example.com\x1b\\link\x1b]8;;\x1b\\\x1b]52;c;aGk=\x07"
                             "\x1b]1337;SetUserVar=a=Yg==\x07\x1b]133;D;0;nonce\x07";
  for (char c : stream) t.feed(std::string_view(&c, 1));
  const std::vector<std::string> expected = {
      "133:A@",   "133:C;nonce@$",  "7:file://host/tmp/My%20Dir@$ ls", "8:id=1;https://example.com@$ ls",
      "8:;@$ ls", "52:c;aGk=@$ ls", "1337:SetUserVar=a=Yg==@$ ls",     "133:D;0;nonce@$ ls",
  };
  EXPECT_EQ(seen, expected);
  // A handler on code 8 does not replace the terminal's own link handling: the text is drawn and
  // its cells carry the link.
  EXPECT_EQ(t.grid().screenRowText(1), "link");
  const TerminalCell& cell = t.grid().screenRow(1).cells[0];
  ASSERT_NE(t.grid().link(cell.link), nullptr);
  EXPECT_EQ(t.grid().link(cell.link)->uri, "https://example.com");
  EXPECT_EQ(t.grid().link(cell.link)->id, "1");
  // "link" fills cells 0 to 3; cell 4 comes after the closing OSC 8 and has no link.
  EXPECT_EQ(t.grid().screenRow(1).cells[4].link, 0);
}

TEST(TerminalOsc, AStringEndsTheSequenceOpenBeforeIt) {
  // Each opening is a sequence still waiting for its final byte. If the string did not end it, the
  // "t" fed next would be taken as that byte and the row would read "ax".
  for (const std::string& open :
       {std::string("\x1b[3"), std::string("\x1b[?1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1"), std::string("\x1b(")}) {
    Terminal t(3, 20);
    t.feed("a" + open);
    t.feed("\x1b]133;A\x07");
    t.feed("tx");
    // The ESC is cut from the message so that it does not disturb the console.
    EXPECT_EQ(t.grid().screenRowText(0), "atx") << open.substr(1);
  }
}

TEST(TerminalOsc, TitleLongerThanLibvtermsBufferArrivesWhole) {
  Terminal t(5, 40);
  std::string title(300, 'x');
  std::string got;
  t.onTitleChanged = [&](const std::string& s) { got = s; };
  const std::string stream = "\x1b]2;" + title + "\x07";
  for (char c : stream) t.feed(std::string_view(&c, 1));
  // The callback overwrites got each time, so a title delivered in pieces would leave just the
  // last piece here.
  EXPECT_EQ(got, title);
  // None of the title may spill onto the screen as text.
  EXPECT_EQ(t.grid().screenRowText(0), "");
}

}  // namespace
}  // namespace korvex
