// The terminal as people use it every day: the bytes each key sends, text of
// every script drawn where the program put it, selection by word and line.
#include "Terminal/TerminalView.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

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
  void click(QEvent::Type type, QPoint at) {
    const auto buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &e);
  }
  // Two or three clicks at a cell, as Qt delivers them.
  void clicks(int count, int row, int col) {
    const QSize cell = view->cellSize();
    const QPoint at(col * cell.width() + cell.width() / 2, row * cell.height() + cell.height() / 2);
    for (int i = 0; i < count; ++i) {
      click(i == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at);
      click(QEvent::MouseButtonRelease, at);
    }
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
  for (const auto& c : std::vector<testing::KeyCase>{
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
           {Qt::Key_B, alt, "b",
            "\x1b"
            "b"},
           {Qt::Key_B, alt | shift, "B",
            "\x1b"
            "B"},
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

// Double click takes a word, a third click the line; both go on across a
// soft wrap, so a long path at the right edge is taken whole.
TEST_F(TerminalDailyUse, WordAndLineSelectionFollowSoftWraps) {
  view->grab();
  const int cols = view->terminal().cols();
  const std::string path = "/very/long/path/" + std::string(static_cast<std::size_t>(cols), 'p') + "/end";
  view->feed("first words here\r\nls " + path + " tail\r\nnext line");
  clicks(2, 0, 7);
  EXPECT_EQ(view->selectedText(), "words");
  clicks(3, 0, 7);
  EXPECT_EQ(view->selectedText(), "first words here");
  clicks(2, 2, 3);  // inside the path's second row
  EXPECT_EQ(view->selectedText(), path);
  clicks(2, 1, 5);  // inside its first
  EXPECT_EQ(view->selectedText(), path);
  clicks(3, 2, 0);
  EXPECT_EQ(view->selectedText(), "ls " + path + " tail");
  // A single click after that starts afresh.
  clicks(1, 3, 2);
  EXPECT_FALSE(view->hasSelection());
}

// Copying gives the text as it was written: wide characters whole, also when
// the selection starts on their right half, combining marks with their base,
// trailing blanks of a row dropped.
TEST_F(TerminalDailyUse, CopiedTextKeepsWideAndCombiningCharactersWhole) {
  view->grab();
  view->feed("a\xe6\xbc\xa2\xe5\xad\x97"
             "b e\xcc\x81x   \r\nnext  line\r\n\xf0\x9f\x98\x80|");
  const auto top = view->terminal().grid().screenTopLine();
  struct Case {
    TerminalView::BufferPoint from, to;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {{top, 0},
            {top + 1, 3},
            "a\xe6\xbc\xa2\xe5\xad\x97"
            "b e\xcc\x81x\nnext"},
           {{top, 2}, {top, 3}, "\xe6\xbc\xa2\xe5\xad\x97"},  // from the right half of the first
           {{top + 2, 1}, {top + 2, 2}, "\xf0\x9f\x98\x80|"},
           {{top, 7}, {top, 7}, "e\xcc\x81"},
       }) {
    view->select(c.from, c.to);
    EXPECT_EQ(view->selectedText(), c.text) << c.from.col << "-" << c.to.col;
  }
  // The right half alone selected shows the whole character selected.
  view->select({top, 2}, {top, 2});
  view->flushFrame();
  const QImage image = view->grab().toImage();
  EXPECT_EQ(image.pixelColor(view->cellSize().width() + 1, 1), view->selectionColor());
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

// clear(1) writes ED 2 and then ED 3: the screen and the scroll-back are
// empty after it, as the user asked; ED 2 alone keeps the scroll-back.
TEST(TerminalClear, EraseSavedLinesEmptiesTheScrollBack) {
  Terminal t(24, 80);
  for (int i = 1; i <= 100; ++i) t.feed(std::to_string(i) + "\r\n");
  const auto history = [&] { return t.grid().screenTopLine() - t.grid().oldestLine(); };
  ASSERT_GT(history(), 70);
  t.feed("\x1b[H\x1b[2J");
  EXPECT_GT(history(), 70);
  t.grid().scrollView(5);
  t.feed("\x1b[3J$ ");
  EXPECT_EQ(history(), 0);
  EXPECT_EQ(t.grid().viewOffset(), 0);
  EXPECT_EQ(t.grid().viewRowText(0), "$");
  // On the alternate screen it leaves the shell's scroll-back alone.
  for (int i = 1; i <= 50; ++i) t.feed(std::to_string(i) + "\r\n");
  const auto before = history();
  t.feed("\x1b[?1049h\x1b[3J\x1b[?1049l");
  EXPECT_EQ(history(), before);
}

}  // namespace
}  // namespace korvex
