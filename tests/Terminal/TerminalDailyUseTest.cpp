// The terminal as people use it every day: the bytes each key sends, text of
// every script drawn where the program put it, selection by word and line.
#include "Terminal/TerminalView.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

class TerminalDailyUse : public ::testing::Test {
 protected:
  TerminalDailyUse() {
    testing::widgetApp();
    view = std::make_unique<TerminalView>(main);
    view->resize(760, 260);
    view->setDelegate(&bytes);
  }
  std::string press(int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    bytes.sent.clear();
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(view.get(), &e);
    return bytes.sent;
  }
  DrainableMainQueue main;
  std::unique_ptr<TerminalView> view;
  testing::RecordingDelegate bytes;
};

// What xterm and the other Linux terminals send, which shells, readline,
// vim and emacs are written against: the classic control bytes, never a
// CSI u form that a shell would insert as text.
TEST_F(TerminalDailyUse, KeysSendWhatLinuxProgramsExpect) {
  const auto ctrl = Qt::ControlModifier;
  const auto alt = Qt::AltModifier;
  const auto shift = Qt::ShiftModifier;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    std::string sent;
  };
  for (const auto& c : std::vector<Case>{
           {Qt::Key_A, ctrl, "\x01", "\x01"},
           {Qt::Key_I, ctrl, "\t", "\t"},
           {Qt::Key_J, ctrl, "\n", "\n"},
           {Qt::Key_M, ctrl, "\r", "\r"},
           {Qt::Key_H, ctrl, "\b", "\b"},
           {Qt::Key_BracketLeft, ctrl, "\x1b", "\x1b"},  // vim's other Escape
           {Qt::Key_Backslash, ctrl, "\x1c", "\x1c"},
           {Qt::Key_BracketRight, ctrl, "\x1d", "\x1d"},
           {Qt::Key_Slash, ctrl, "\x1f", "\x1f"},  // readline's undo
           {Qt::Key_Space, ctrl, " ", std::string(1, '\0')},
           {Qt::Key_2, ctrl, "2", std::string(1, '\0')},
           {Qt::Key_3, ctrl, "3", "\x1b"},
           {Qt::Key_4, ctrl, "4", "\x1c"},
           {Qt::Key_5, ctrl, "5", "\x1d"},
           {Qt::Key_6, ctrl, "6", "\x1e"},
           {Qt::Key_7, ctrl, "7", "\x1f"},
           {Qt::Key_8, ctrl, "8", "\x7f"},
           {Qt::Key_1, ctrl, "1", "1"},
           {Qt::Key_Period, ctrl, ".", "."},
           {Qt::Key_B, alt, "b", "\x1b" "b"},
           {Qt::Key_B, alt | shift, "B", "\x1b" "B"},
           {Qt::Key_Period, alt, ".", "\x1b."},
           {Qt::Key_W, ctrl | alt, "\x17", "\x1b\x17"},
           {Qt::Key_BracketLeft, ctrl | alt, "\x1b", "\x1b\x1b"},
           {Qt::Key_Backspace, Qt::NoModifier, "\x7f", "\x7f"},
           {Qt::Key_Backspace, shift, "\x7f", "\x7f"},
           {Qt::Key_Backspace, ctrl, "\x7f", "\b"},
           {Qt::Key_Backspace, alt, "\x7f", "\x1b\x7f"},
           {Qt::Key_Return, shift, "\r", "\r"},
           {Qt::Key_Return, ctrl, "\r", "\r"},
           {Qt::Key_Return, alt, "\r", "\x1b\r"},
           {Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
           {Qt::Key_Tab, ctrl, "\t", "\t"},
           {Qt::Key_Escape, shift, "\x1b", "\x1b"},
           {Qt::Key_Backtab, shift, "", "\x1b[Z"},
           {Qt::Key_Up, shift, "", "\x1b[1;2A"},
           {Qt::Key_Left, ctrl, "", "\x1b[1;5D"},
           {Qt::Key_Delete, Qt::NoModifier, "", "\x1b[3~"},
           {Qt::Key_F1, Qt::NoModifier, "", "\x1bOP"},
           {Qt::Key_F5, shift, "", "\x1b[15;2~"},
           {Qt::Key_1, Qt::KeypadModifier, "1", "1"},
       }) {
    EXPECT_EQ(press(c.key, c.mods, c.text), c.sent) << "key " << std::hex << c.key << " mods " << c.mods.toInt();
  }
}

// Keypad Enter in the program's application keypad mode stays ESC O M.
TEST_F(TerminalDailyUse, KeypadEnterInApplicationKeypadMode) {
  view->feed("\x1b=");
  EXPECT_EQ(press(Qt::Key_Enter, Qt::KeypadModifier, "\r"), "\x1bOM");
}

// The window resized while vim or less holds the alternate screen: back at
// the shell, the prompt comes on the line below the last output, as before,
// never over it.
TEST(TerminalResize, ThePromptAfterAFullScreenProgramKeepsItsLine) {
  for (const auto& sizes : std::vector<std::vector<int>>{{22}, {40}, {22, 29}, {10, 40, 29}}) {
    Terminal t(29, 80);
    for (int i = 1; i <= 200; ++i) t.feed(std::to_string(i) + "\r\n");
    t.feed("\x1b[?1049h\x1b[H\x1b[2Jvim");
    for (const int rows : sizes) t.resize(rows, 80);
    t.feed("\x1b[?1049lPROMPT");
    const int row = t.cursor().row;
    ASSERT_GE(row, 1);
    EXPECT_EQ(t.grid().screenRowText(row), "PROMPT") << sizes.back();
    EXPECT_EQ(t.grid().screenRowText(row - 1), "200") << sizes.back();
  }
}

}  // namespace
}  // namespace korvex
