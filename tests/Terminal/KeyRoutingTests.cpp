/*
 * Checks the small decisions behind keyboard handling: what kind of input a key is, whether it is
 * printable, and whether the input bar or the terminal should get it. The functions take plain
 * flags and optional strings and are called without a window or any set-up. Most of the flag rules
 * need several conditions at once, and the tests turn single conditions off to show that each one
 * matters.
 */
#include "Terminal/KeyRouting.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace KeyRouting;
using std::nullopt;

TEST(KeyRouting, InterruptsAndLineEnds) {
  EXPECT_TRUE(isInterruptKeystroke(true, "C"));
  EXPECT_TRUE(isInterruptKeystroke(true, "c"));
  EXPECT_FALSE(isInterruptKeystroke(false, "c"));
  EXPECT_FALSE(isInterruptKeystroke(true, nullopt));
  EXPECT_FALSE(isInterruptKeystroke(true, "d"));

  EXPECT_EQ(terminalInput(true, "c", "\x03"), TerminalInput::interrupt);
  // The same character without Control is a line end, not an interrupt, so the modifier has to be
  // looked at first.
  EXPECT_EQ(terminalInput(false, "c", "\x03"), TerminalInput::lineEnd);
  EXPECT_EQ(terminalInput(false, nullopt, "\r"), TerminalInput::lineEnd);
  EXPECT_EQ(terminalInput(true, "j", "\n"), TerminalInput::lineEnd);  // control-J
  EXPECT_EQ(terminalInput(false, "a", "a"), TerminalInput::text);
  EXPECT_EQ(terminalInput(false, nullopt, nullopt), TerminalInput::text);
  // A line end must be the whole text; a carriage return after other characters leaves it as text.
  EXPECT_EQ(terminalInput(false, "ab", "a\r"), TerminalInput::text);
}

TEST(KeyRouting, PrintableKeystrokes) {
  EXPECT_FALSE(isPrintableKeystroke(false, "\x1b"));
  EXPECT_FALSE(isPrintableKeystroke(false, ""));
  EXPECT_FALSE(isPrintableKeystroke(false, nullopt));
  EXPECT_FALSE(isPrintableKeystroke(true, "a"));
  EXPECT_FALSE(isPrintableKeystroke(false, "\xE2\x80\x8B\xE2\x80\x8E"));  // Cf only
  // One printable character is enough, even behind an ESC. The literal is split because "a" is a
  // hex digit and would be read into the escape.
  EXPECT_TRUE(isPrintableKeystroke(false, "\x1b"
                                          "a"));
  EXPECT_TRUE(isPrintableKeystroke(false, "\xC3\xA9"));
}

TEST(KeyRouting, ConjunctionsOfTheirFlags) {
  EXPECT_TRUE(shouldIntercept(true, true, true, true, true, false));
  // Clears one of the five required flags per round, so each is shown to be needed by itself.
  for (int off = 0; off < 5; ++off) {
    bool f[5] = {true, true, true, true, true};
    f[off] = false;
    EXPECT_FALSE(shouldIntercept(f[0], f[1], f[2], f[3], f[4], false)) << off;
  }
  // The sixth flag works the other way round: set, it vetoes the interception although all the
  // others hold.
  EXPECT_FALSE(shouldIntercept(true, true, true, true, true, true));

  EXPECT_TRUE(keystrokeReachesTerminal(true, true, true, false));
  EXPECT_FALSE(keystrokeReachesTerminal(true, true, true, true));
  EXPECT_FALSE(keystrokeReachesTerminal(true, false, true, false));

  // The input bar gets the focus just for false and true in this order; the other two pairs tried
  // give the terminal.
  EXPECT_EQ(focusTarget(false, true), FocusTarget::inputBar);
  EXPECT_EQ(focusTarget(true, true), FocusTarget::terminal);
  EXPECT_EQ(focusTarget(false, false), FocusTarget::terminal);

  EXPECT_TRUE(shouldArmIdleReturn(true, true));
  EXPECT_FALSE(shouldArmIdleReturn(true, false));

  // The first three flags are set in all three calls, so each refusal below comes from the one
  // flag that was changed.
  EXPECT_TRUE(shouldRedirectPaste(true, true, true, false, false));
  EXPECT_FALSE(shouldRedirectPaste(true, true, true, true, false));  // multi-line
  EXPECT_FALSE(shouldRedirectPaste(true, true, true, false, true));

  EXPECT_TRUE(shouldGrabTerminalFocus(true, true));
  EXPECT_FALSE(shouldGrabTerminalFocus(true, false));
  EXPECT_EQ(idleReturnSeconds, 15.0);
}

}  // namespace
}  // namespace korvex
