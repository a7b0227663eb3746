/*
 * Drives a real terminal widget with synthetic key, mouse and wheel events and checks what reaches
 * the program, the pane's hooks and the scroll position. The fixture puts a recording gate in the
 * view, so bytes meant for the shell and requested links can be read back without a process. Two
 * tests do start a child process, to check the wait for output that has been printed but not yet
 * parsed. The last two tests cover the plain arithmetic for wheel steps, scrolling and font size
 * without a widget.
 */
#include "Terminal/KorvexTerminalView.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <QMouseEvent>
#include <QPointingDevice>

#include <chrono>
#include <thread>

#include "Terminal/AlternateScroll.hpp"
#include "Terminal/EdgeAutoScroll.hpp"
#include "Terminal/FontSizeStep.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "Terminal/WheelSteps.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using RecordingGate = testing::RecordingDelegate;

// Gives each test a new 640 by 384 view with a recording gate installed. The members are destroyed
// in reverse order, so the view goes before the queue it was built with.
class KorvexTerminalViewTest : public ::testing::Test {
 protected:
  KorvexTerminalViewTest() {
    // Must come first, since Qt needs an application object before any widget is made.
    testing::widgetApp();
    view = std::make_unique<KorvexTerminalView>(main);
    view->resize(640, 384);
    auto g = std::make_unique<RecordingGate>();
    // Taken before the move, which leaves g empty. The fixture's pointer does not own the gate.
    gate = g.get();
    view->installLinkGate(std::move(g));
  }
  // sendEvent delivers the event before it returns, so the effect can be checked on the next line.
  // "button" is the one that changed and "buttons" are those held afterwards: a drag passes
  // NoButton with the left one held, and a release passes the left one with none held.
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &e);
  }
  DrainableMainQueue main;
  std::unique_ptr<KorvexTerminalView> view;
  RecordingGate* gate = nullptr;
};

TEST_F(KorvexTerminalViewTest, ParsedTailKeepsTheLast512Bytes) {
  std::string big(600, 'a');
  // The repeating alphabet makes a cut in the wrong place visible, which a run of one letter would
  // hide.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  view->receive(big);
  // 600 bytes less the 512 kept leaves 88 to drop from the front.
  EXPECT_EQ(view->parsedTail(), big.substr(88));
  std::string first(300, 'x'), second(300, 'y');
  first[299] = 'z';
  view->receive(first);
  view->receive(second);
  // The second 300 bytes fit whole, so 212 of the first 300 remain, again without their first 88.
  // The "z" marks the join between the two.
  EXPECT_EQ(view->parsedTail(), first.substr(88) + second);
  EXPECT_EQ(view->parsedTail().size(), 512u);
}

TEST_F(KorvexTerminalViewTest, HooksSeePasteAndTypedTextFirst) {
  std::vector<std::string> offered;
  bool handle = true;
  // The return value says whether the hook dealt with the text: true keeps it from the shell,
  // false lets the paste go on. handle is captured by reference, so changing it below changes the
  // hook's answer.
  view->onPaste = [&](const std::string& s) {
    offered.push_back(s);
    return handle;
  };
  view->paste("ls");
  EXPECT_EQ(gate->sent, "");
  handle = false;
  view->paste("pwd");
  EXPECT_EQ(gate->sent, "pwd");
  EXPECT_EQ(offered, (std::vector<std::string>{"ls", "pwd"}));

  gate->sent.clear();
  int typed = 0;
  view->onInsertText = [&](const std::string&) {
    ++typed;
    return true;
  };
  QKeyEvent key(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "l");
  QApplication::sendEvent(view.get(), &key);
  EXPECT_EQ(typed, 1);
  EXPECT_EQ(gate->sent, "");
  // Keys that are not text never go through the hook.
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(view.get(), &ret);
  EXPECT_EQ(typed, 1);
  EXPECT_EQ(gate->sent, "\r");
}

// Ctrl+Shift chords are the application's: one whose shortcut did not fire
// (the window not active) must not reach the shell as a control byte, where
// Ctrl+Shift+D would end it. Plain Ctrl keys and named keys stay the shell's.
TEST_F(KorvexTerminalViewTest, CtrlShiftChordsNeverReachTheShellAsControlBytes) {
  const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  // The third field is the text Qt reports with the key and the fourth what the shell must get,
  // empty meaning nothing. In the last row, the 6 in the arrow sequence is xterm's modifier code:
  // 1, plus 1 for Shift and 4 for Control.
  for (const auto& c : std::vector<testing::KeyCase>{
           {Qt::Key_D, Qt::ControlModifier, "\x04", "\x04"},
           {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
           {Qt::Key_D, ctrlShift, "\x04", ""},
           {Qt::Key_T, ctrlShift, "\x14", ""},
           {Qt::Key_W, ctrlShift, "\x17", ""},
           {Qt::Key_D, ctrlShift | Qt::AltModifier, "\x04", ""},
           {Qt::Key_Underscore, ctrlShift, "\x1f", ""},
           {Qt::Key_Question, ctrlShift, "\x7f", ""},
           {Qt::Key_Plus, ctrlShift, "+", ""},
           {Qt::Key_0, ctrlShift, "0", ""},
           {Qt::Key_Up, ctrlShift, "", "\x1b[1;6A"},
       }) {
    // The gate appends to sent, so it is emptied before each key.
    gate->sent.clear();
    QKeyEvent key(QEvent::KeyPress, c.key, c.mods, c.text);
    QApplication::sendEvent(view.get(), &key);
    EXPECT_EQ(gate->sent, c.sent) << c.key << " " << c.mods.toInt();
  }
}

TEST_F(KorvexTerminalViewTest, ClickAndWheelReachThePaneAndLinksNeverOpenByThemselves) {
  int clicks = 0;
  std::vector<double> wheel;
  view->onClick = [&] { ++clicks; };
  view->onScroll = [&](double d) { wheel.push_back(d); };
  mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks, 1);
  // A wheel notch is 120 units, so 240 without a pixel delta must arrive as 2.0.
  QWheelEvent w(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 240), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.get(), &w);
  EXPECT_EQ(wheel, (std::vector<double>{2.0}));

  view->feed("\x1b]8;;https://example.com/a\x1b\\link\x1b]8;;\x1b\\");
  // The link text was printed at the top left of an empty screen, so this point lies on its first
  // cell.
  QMouseEvent ctrl(QEvent::MouseButtonPress, QPointF(2, 2), view->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                   Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(view.get(), &ctrl);
  // The click hands the address to the gate, which records it, and it is the gate that decides
  // what happens next.
  EXPECT_EQ(gate->links, (std::vector<std::string>{"https://example.com/a"}));
}

TEST_F(KorvexTerminalViewTest, DragBelowTheViewAutoScrollsUnlessTheProgramWantsTheMouse) {
  for (int i = 0; i < 100; ++i) view->feed("line " + std::to_string(i) + "\r\n");
  // Leaves room below the view, without which a downward scroll would change nothing.
  view->scrollUp(50);
  const double rowHeight = static_cast<double>(view->height()) / view->terminal().rows();
  // Three and a half rows is the middle of a step, so cutting to whole pixels does not change the
  // result of four lines per tick.
  const int below = view->height() + static_cast<int>(3.5 * rowHeight);
  mouse(QEvent::MouseButtonPress, {20, 100}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {20, 150}, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {20, below}, Qt::NoButton, Qt::LeftButton);
  ASSERT_TRUE(view->currentAutoScrollIntent().has_value());
  EXPECT_EQ(*view->currentAutoScrollIntent(), (EdgeAutoScroll::Intent{false, 4}));
  EXPECT_TRUE(view->autoScrollRunning());
  const int before = view->terminal().grid().viewOffset();
  // Called by hand, so the check does not depend on a timer. The offset counts lines back into the
  // history and therefore falls by 4 when scrolling down.
  view->autoScrollTick();
  EXPECT_EQ(view->terminal().grid().viewOffset(), before - 4);
  mouse(QEvent::MouseButtonRelease, {20, below}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(view->autoScrollRunning());
  // Releasing the button stops the scrolling but keeps the selection.
  EXPECT_FALSE(view->selectedText().empty());

  // Not focused: no scrolling.
  view->isPaneFocused = [] { return false; };
  mouse(QEvent::MouseButtonPress, {20, 100}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {20, below}, Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(view->autoScrollRunning());
  mouse(QEvent::MouseButtonRelease, {20, below}, Qt::LeftButton, Qt::NoButton);

  // Without this hook the pane counts as focused, as in the first drag, so what stops the
  // scrolling below is the mouse mode alone.
  view->isPaneFocused = nullptr;
  // Mode 1002 asks for reports of motion while a button is held, so the drag belongs to the
  // program and not to the selection.
  view->feed("\x1b[?1002h");
  mouse(QEvent::MouseButtonPress, {20, 100}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {20, below}, Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(view->autoScrollRunning());
  EXPECT_FALSE(view->currentAutoScrollIntent().has_value());
}

TEST_F(KorvexTerminalViewTest, WaitForPrintedOutput) {
  EXPECT_TRUE(view->waitUntilPrintedOutputIsInTheBacklog(0.05));  // no child
  testing::TempDir dir;
  // cat prints nothing of its own and waits for input, which keeps the child alive after "ready".
  ASSERT_TRUE(view->startProcess("/bin/sh", {"-c", "printf ready; exec cat"}, std::nullopt, dir.path().string()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Makes sure the text has arrived before the wait is tested; the deadline keeps a broken child
  // from hanging the test.
  while (view->process().unparsedChunks().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(view->waitUntilPrintedOutputIsInTheBacklog(0.5));
  // Reads may split the output anywhere, so the chunks are joined before they are compared.
  std::string backlog;
  for (const auto& c : view->process().unparsedChunks()) backlog += c;
  EXPECT_EQ(backlog, "ready");
  view->terminateProcess();
  // The child does not have to be gone when terminateProcess returns, so its end is polled for,
  // still under the first deadline.
  while (view->processRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(view->waitUntilPrintedOutputIsInTheBacklog(0.05));  // exited: at once
}

// A flood no one parses fills the backlog; what is left in the pty can only
// come once this thread parses, so the wait gives up at once, not at its
// deadline.
TEST_F(KorvexTerminalViewTest, WaitForPrintedOutputGivesUpOnAFullBacklog) {
  testing::TempDir dir;
  ASSERT_TRUE(view->startProcess("/bin/sh", {"-c", "exec yes"}, std::nullopt, dir.path().string()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Held, and output waiting in the pty behind the full backlog.
  const auto waiting = [&] {
    // A timeout of 0 makes poll look without waiting. Both conditions are needed: the reader has
    // paused, and there is more in the pty that it is not taking.
    pollfd fd{view->process().fd(), POLLIN, 0};
    return view->process().readerHeld() && ::poll(&fd, 1, 0) == 1;
  };
  while (!waiting() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The loop may also have ended at its deadline, so the state is checked once more.
  ASSERT_TRUE(waiting());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(view->waitUntilPrintedOutputIsInTheBacklog(10.0));
  // The wait was allowed 10 seconds; returning within 5 shows that it gave up early and did not
  // run out its time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  view->terminateProcess();
}

// High-resolution wheels report an eighth of a notch an event, touchpads
// pixels: the fractions add up to whole lines, notches and reports instead of
// being rounded away one event at a time.
TEST_F(KorvexTerminalViewTest, SmallWheelStepsAddUp) {
  const int cell = view->cellSize().height();
  auto wheel = [&](QPoint pixels, QPoint angle) {
    QWheelEvent w(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &w);
  };
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\r\n";
  view->feed(lines);

  struct Case {
    const char* name;
    std::vector<std::pair<QPoint, QPoint>> events;  // pixel delta, angle delta
    int offset;                                     // the view's scroll-back offset after them
  };
  // Three lines go to a notch, and eight events of 15 make the 120 units of one. In the pixel row,
  // six half rows, rounded up, give three rows, while the angles add up to just 90 units, or 2.25
  // lines, so an offset of 3 shows that the pixels were used.
  const std::vector<Case> cases = {
      {"eighths of a notch", std::vector<std::pair<QPoint, QPoint>>(8, {{}, {0, 15}}), 3},
      {"a notch", {{{}, {0, 120}}}, 3},
      {"half rows of pixels", std::vector<std::pair<QPoint, QPoint>>(6, {{0, cell / 2 + cell % 2}, {0, 15}}), 3},
      {"a reversal drops the remainder", {{{}, {0, 30}}, {{}, {0, -30}}, {{}, {0, 30}}}, 0},
  };
  for (const auto& c : cases) {
    // Scrolls further than the history is long, so each row starts at offset 0.
    view->scrollDown(1000);
    for (const auto& [pixels, angle] : c.events) wheel(pixels, angle);
    EXPECT_EQ(view->terminal().grid().viewOffset(), c.offset) << c.name;
    wheel({}, {0, -1200});  // back down, the remainder gone
  }

  // The pane hears whole notches.
  std::vector<double> notches;
  view->onScroll = [&](double d) { notches.push_back(d); };
  // 16 times -15 is -240, two notches. The hook is called as each one is completed, and not for
  // the fractions between.
  for (int i = 0; i < 16; ++i) wheel({}, {0, -15});
  EXPECT_EQ(notches, (std::vector<double>{-1.0, -1.0}));

  // A program that reads the mouse gets one wheel report a notch.
  view->onScroll = nullptr;
  // Mode 1000 makes the terminal report mouse buttons to the program, and the wheel counts as
  // buttons.
  view->feed("\x1b[?1000h");
  gate->sent.clear();
  // 180 units are a notch and a half; the half must not produce a second report.
  for (int i = 0; i < 12; ++i) wheel({}, {0, 15});
  std::size_t reports = 0;
  // ESC [ M opens each report in the classic mouse encoding, so counting it counts the reports.
  for (auto at = gate->sent.find("\x1b[M"); at != std::string::npos; at = gate->sent.find("\x1b[M", at + 1)) ++reports;
  EXPECT_EQ(reports, 1u) << gate->sent.size();
}

TEST(TerminalValueRules, WheelSteps) {
  struct Case {
    std::vector<double> deltas;
    double perStep;
    std::vector<int> steps;
  };
  // With 100 three times and 120 per step, the sums are 100, then 200 for one step with 80 left,
  // then 180 for another. After -50 twice, the turn to 80 drops the -100, so the second 80 reaches
  // 160 and gives a step. A step size of 0 gives no steps.
  const std::vector<Case> cases = {
      {{120, 240, -120}, 120, {1, 2, -1}}, {{15, 15, 15, 15, 15, 15, 15, 15}, 120, {0, 0, 0, 0, 0, 0, 0, 1}},
      {{100, 100, 100}, 120, {0, 1, 1}},   {{-50, -50, 80, 80}, 120, {0, 0, 0, 1}},  // the turn starts from nothing
      {{7, 7, 7, 7}, 10, {0, 1, 1, 0}},    {{1, 1}, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    // The remainder is kept in the object, so each row needs a new one.
    WheelSteps w;
    std::vector<int> got;
    for (double d : c.deltas) got.push_back(w.add(d, c.perStep));
    EXPECT_EQ(got, c.steps);
  }
}

TEST(TerminalValueRules, AlternateScrollEdgeAutoScrollAndFontSize) {
  struct LinesCase {
    double delta;
    int lines;
  };
  // The sign does not affect the number of lines, and the count grows in stages: 9 still gives 3
  // lines, 9.5 gives 5.
  for (auto [delta, lines] : std::vector<LinesCase>{{0, 0}, {-0.5, 1}, {1, 1}, {1.5, 2}, {9, 3}, {9.5, 5}, {-6, 3}})
    EXPECT_EQ(AlternateScroll::lines(delta), lines) << delta;
  EXPECT_EQ(AlternateScroll::wheelButton(0.1), 4);
  EXPECT_EQ(AlternateScroll::wheelButton(-1), 5);
  // The sign picks the up or down arrow and the size picks how often it is repeated. The flag
  // changes the form from ESC [ to ESC O, which programs expect in application cursor mode.
  EXPECT_EQ(AlternateScroll::arrowBytes(7, false), "\x1b[A\x1b[A\x1b[A");
  EXPECT_EQ(AlternateScroll::arrowBytes(3, false), "\x1b[A\x1b[A");
  EXPECT_EQ(AlternateScroll::arrowBytes(-1, true), "\x1bOB");
  EXPECT_EQ(AlternateScroll::arrowBytes(0, true), "");

  using EdgeAutoScroll::decide;
  using EdgeAutoScroll::Intent;
  // Each full row past the edge adds a line to a first one, so 3.5 rows give 4 and a fifth of a
  // row gives 1. Ten rows would give 11 but stop at the cap of 5.
  EXPECT_EQ(decide(100 + 3.5 * 20, 0, 100, true, 20, true, true), (Intent{false, 4}));
  EXPECT_EQ(decide(-0.2 * 20, 0, 100, true, 20, true, true), (Intent{true, 1}));
  EXPECT_EQ(decide(-10 * 20, 0, 100, true, 20, true, true), (Intent{true, 5}));
  EXPECT_EQ(decide(100 + 4, 0, 100, false, 20, true, true), (Intent{true, 1}));  // not flipped: above is larger y
  EXPECT_EQ(decide(50, 0, 100, true, 20, true, true), std::nullopt);
  EXPECT_EQ(decide(150, 0, 100, true, 20, true, false), std::nullopt);
  EXPECT_EQ(decide(150, 0, 100, true, 20, false, true), std::nullopt);
  // A row height of zero must still give a usable step and not a division by zero.
  EXPECT_EQ(decide(101, 0, 100, true, 0, true, true), (Intent{false, 2}));

  EXPECT_EQ(FontSizeStep::clamped(30), 24);
  EXPECT_EQ(FontSizeStep::clamped(7), 8);
  EXPECT_EQ(FontSizeStep::clamped(13.5), 13.5);
  // NaN compares false with both limits, so it needs its own answer, here the smallest size.
  EXPECT_EQ(FontSizeStep::clamped(std::nan("")), 8);
}

}  // namespace
}  // namespace korvex
