/*
 * Drives a real input field with simulated key presses and checks which callback each key reaches
 * and what the field then shows. The harness holds the state that the field presents: typing
 * reports the new text into it, callbacks change it and push it back with sync(), and the tests
 * look at both the field and the log of calls. A test that changes the state directly has to call
 * sync() itself before the field shows it. Most checks need a shown, focused window, because
 * suggestions are drawn only in a focused field.
 */
#include "UI/InputBar/CommandField.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

// A stand-in for the input model: it keeps the line and the suggestion, logs
// each call and syncs the field back as the model's signals would.
struct AppFirst {
  AppFirst() { testing::widgetApp(); }
};

// Derives from AppFirst for the order of construction: a base is built before the members, so the
// application exists by the time the window member is created. A QWidget made without it aborts
// the program.
struct FieldHarness : AppFirst {
  QWidget window;
  // Owned by the window as its Qt parent, which deletes it. It must stay declared after the
  // window, since members are built in that order.
  CommandField* field = new CommandField(&window);
  CommandFieldPresentation p;
  std::vector<std::string> calls;
  // Kept apart from the log of calls, so that the exact bytes sent can be compared.
  std::string sentToShell;
  // When false, a Tab is still logged but answered as not consumed, and the line stays as it is.
  bool completes = true;

  // The callbacks capture this harness by address, so an instance must stay where it was built and
  // not be copied.
  FieldHarness() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(520, 40);
    p.placeholder = "Type a command or ask in plain words";
    field->onSubmit = [this] { calls.push_back("submit " + p.text); };
    field->onCancel = [this] {
      calls.push_back("cancel");
      p.text.clear();
      sync();
    };
    field->onDismissGhost = [this] {
      calls.push_back("dismiss-ghost");
      p.ghost.reset();
      sync();
    };
    // The suggestion holds the whole command, so it replaces the line instead of being added to
    // it: "git st" becomes "git status --short".
    field->onAcceptGhost = [this](const std::optional<std::string>& shown) {
      calls.push_back("accept " + shown.value_or("-"));
      p.text = *shown;
      p.ghost.reset();
      sync();
      return true;
    };
    field->onComplete = [this] {
      calls.push_back("complete");
      if (!completes) return false;
      p.text += "ments/";
      sync();
      return true;
    };
    field->onHistoryUp = [this] {
      calls.push_back("up");
      return false;
    };
    field->onInterrupt = [this] { sentToShell += '\x03'; };
    // Needs no sync(), as the field already has the text. Without this line the state would keep
    // the old text, and the next sync() would put it back over what was typed.
    field->onTextEdited = [this](const std::string& t) { p.text = t; };
    // Lowering the flag marks the request as served, which the focus test reads to tell a pending
    // request from a finished one.
    field->onFocusRequestDone = [this] { p.focusRequest = false; };
    sync();
  }
  void sync() { field->sync(p); }
  // Events are processed so that showing and activating take effect before a test sends its first
  // key.
  void showFocused() {
    window.show();
    window.activateWindow();
    field->setFocus();
    QApplication::processEvents();
  }
};

TEST(CommandFieldTest, ReturnEscapeTabAndArrowsGoToTheCallbacks) {
  FieldHarness h;
  h.showFocused();
  QTest::keyClicks(h.field, "ls -la");
  EXPECT_EQ(h.p.text, "ls -la");
  QTest::keyClick(h.field, Qt::Key_Return);
  // The keypad's Enter is a key of its own in Qt and must submit as Return does. The log shows the
  // same line twice because submitting leaves the text in place here.
  QTest::keyClick(h.field, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"submit ls -la", "submit ls -la"}));

  // Escape: the suggestion first, then the line.
  h.calls.clear();
  h.p.ghost = "ls -la /tmp";
  h.sync();
  EXPECT_TRUE(h.field->ghostShown());
  QTest::keyClick(h.field, Qt::Key_Escape);
  EXPECT_FALSE(h.field->ghostShown());
  EXPECT_EQ(h.field->text(), "ls -la");
  QTest::keyClick(h.field, Qt::Key_Escape);
  EXPECT_EQ(h.field->text(), "");
  EXPECT_EQ(h.calls, (std::vector<std::string>{"dismiss-ghost", "cancel"}));

  // Tab completes and keeps the focus; an unconsumed Tab is left to the focus chain.
  h.calls.clear();
  // The line is empty after the second Escape, so this is the whole text; the harness adds
  // "ments/" to it when Tab is pressed.
  QTest::keyClicks(h.field, "cd Docu");
  QTest::keyClick(h.field, Qt::Key_Tab);
  EXPECT_EQ(h.field->text(), "cd Documents/");
  EXPECT_EQ(h.field->cursorPosition(), h.field->text().size());
  EXPECT_TRUE(h.field->hasFocus());
  EXPECT_EQ(h.calls, (std::vector<std::string>{"complete"}));

  // Up answered false moves nothing and keeps the line.
  QTest::keyClick(h.field, Qt::Key_Up);
  EXPECT_EQ(h.field->text(), "cd Documents/");
  EXPECT_EQ(h.calls.back(), "up");
}

TEST(CommandFieldTest, RightArrowAcceptsOnlyAtTheEndWithTheSuggestionShown) {
  FieldHarness h;
  h.showFocused();
  QTest::keyClicks(h.field, "git st");
  h.p.ghost = "git status --short";
  h.p.ghostHint = "\u23CE asks the AI";
  h.sync();
  ASSERT_TRUE(h.field->ghostShown());
  // Only the part not yet typed is drawn: the six characters of "git st" are taken off the front
  // of "git status --short".
  EXPECT_EQ(h.field->ghostLabel()->text(), "atus --short");
  EXPECT_TRUE(h.field->ghostHintLabel()->isVisible());
  // Assistive tools get the full suggestion, since the drawn remainder "atus --short" makes no
  // sense when read alone.
  EXPECT_EQ(h.field->accessibleDescription(),
            "Suggestion: git status --short (\u23CE asks the AI). Press the right arrow to accept.");
  EXPECT_TRUE(testing::savePicture(h.window, "command-field-ghost"));

  // In the middle of the line the arrow moves the caret and the ghost hides.
  QTest::keyClick(h.field, Qt::Key_Left);
  EXPECT_FALSE(h.field->ghostShown());
  EXPECT_TRUE(h.field->accessibleDescription().isEmpty());
  // This first press only brings the caret back to the end, which shows the suggestion again.
  // Accepting takes a second press, made from the end.
  QTest::keyClick(h.field, Qt::Key_Right);
  EXPECT_TRUE(h.calls.empty());
  EXPECT_TRUE(h.field->ghostShown());
  QTest::keyClick(h.field, Qt::Key_Right);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"accept git status --short"}));
  EXPECT_EQ(h.field->text(), "git status --short");
  EXPECT_EQ(h.field->cursorPosition(), h.field->text().size());
  EXPECT_FALSE(h.field->ghostShown());
  EXPECT_TRUE(testing::savePicture(h.window, "command-field-accepted"));
}

TEST(CommandFieldTest, SuggestionsThatMustNotDraw) {
  FieldHarness h;
  h.showFocused();
  QTest::keyClicks(h.field, "make");
  struct Case {
    const char* ghost;
    const char* why;
  } cases[] = {{"make", "equal to the line"},
               {"cmake ..", "does not begin with it"},
               {"make \u2026 a very long suggestion that cannot fit beside the typed text and the hint at all, "
                "not in five hundred pixels",
                "the rest does not fit"}};
  // The hint is set in each row, so the checks also show that it doesn't stay behind when its
  // suggestion is not drawn.
  for (const auto& c : cases) {
    h.p.ghost = c.ghost;
    h.p.ghostHint = "\u23CE asks the AI";
    h.sync();
    EXPECT_FALSE(h.field->ghostShown()) << c.why;
    EXPECT_FALSE(h.field->ghostHintLabel()->isVisible()) << c.why;
    EXPECT_TRUE(h.field->accessibleDescription().isEmpty()) << c.why;
  }
  // Not drawn in an unfocused field.
  h.p.ghost = "make test";
  h.sync();
  // Establishes that this suggestion does draw, so that its loss in the next step can only come
  // from the focus.
  EXPECT_TRUE(h.field->ghostShown());
  h.field->clearFocus();
  EXPECT_FALSE(h.field->ghostShown());
}

// Nothing pasted is cut at the toolkit's default length, and a secret is
// drawn masked, never offered to the clipboard.
TEST(CommandFieldTest, ALongPasteStaysWholeAndASecretIsMasked) {
  FieldHarness h;
  h.showFocused();
  // 100,013 characters, well beyond the 32,767 at which a QLineEdit cuts its text by default.
  const QString longLine = QString("echo ") + QString(100'000, 'x') + " | wc -c";
  h.field->insert(longLine);
  EXPECT_EQ(h.field->text(), longLine);
  // Bytes on one side and UTF-16 units on the other; the counts agree because the line is pure
  // ASCII.
  EXPECT_EQ(h.p.text.size(), static_cast<std::size_t>(longLine.size()));

  h.p.text.clear();
  h.p.hidden = true;
  h.sync();
  QTest::keyClicks(h.field, "hunter2");
  // Masking concerns the display only: the typed secret must still reach the state unchanged.
  EXPECT_EQ(h.p.text, "hunter2");
  EXPECT_EQ(h.field->echoMode(), QLineEdit::Password);
  EXPECT_NE(h.field->displayText(), "hunter2");
  EXPECT_TRUE(testing::savePicture(h.window, "command-field-secret"));
  h.p.hidden = false;
  h.p.text.clear();
  h.sync();
  EXPECT_EQ(h.field->echoMode(), QLineEdit::Normal);
}

// A line with breaks (a pasted script) shows a mark on each break, where the
// toolkit would draw a plain space; a masked secret shows none.
TEST(CommandFieldTest, ALineWithBreaksShowsEachBreak) {
  FieldHarness h;
  h.p.placeholder.clear();
  h.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
  h.field->clearFocus();
  const struct {
    std::string text;
    std::size_t marks;
  } cases[] = {
      {"ls -la", 0}, {"cd ~/work\nmake test", 1}, {"a\nb\r\nc\rd\n", 4},  // CR LF once, a lone CR and a last break too
  };
  for (const auto& c : cases) {
    h.p.text = c.text;
    h.sync();
    EXPECT_EQ(h.field->lineBreakMarks().size(), c.marks) << c.text;
  }

  const auto picture = [&](const std::string& text) {
    h.p.text = text;
    h.sync();
    // A caret would be drawn in a focused field, and its blinking could make two pictures differ
    // for reasons unrelated to the mark.
    h.field->clearFocus();
    return h.field->grab().toImage();
  };
  // The texts have five characters each. "ab cd" and "ab\ncd" differ only in the third, so any
  // difference between their pictures is due to the mark, and the blank picture tells where
  // letters have left ink.
  const QImage blank = picture("     "), spaced = picture("ab cd"), broken = picture("ab\ncd");
  const auto marks = h.field->lineBreakMarks();
  ASSERT_EQ(marks.size(), 1U);
  const QRect mark = marks.front();
  // One differing pixel inside the rectangle is enough to prove that the mark is drawn. The other
  // two flags start true, because a single pixel out of place must be able to refute them.
  bool drawn = false, onlyThere = true, onTheSpace = true;
  for (int y = 0; y < broken.height(); ++y)
    for (int x = 0; x < broken.width(); ++x) {
      const bool inside = mark.contains(x, y);
      if (broken.pixel(x, y) != spaced.pixel(x, y)) {
        if (inside)
          drawn = true;
        else
          onlyThere = false;
      }
      // Compares the two pictures without a mark: where they differ inside the rectangle, a letter
      // reaches into the space meant for the mark.
      if (inside && spaced.pixel(x, y) != blank.pixel(x, y)) onTheSpace = false;
    }
  EXPECT_TRUE(drawn) << "the mark draws";
  EXPECT_TRUE(onlyThere) << "nothing else changes";
  EXPECT_TRUE(onTheSpace) << "the mark sits between the lines' characters, over no letter";
  h.p.text = "cd ~/work\nmake test\ngit status";
  h.sync();
  EXPECT_TRUE(testing::savePicture(h.window, "command-field-line-breaks"));

  // The text still holds two breaks here, so an empty list can only come from the masking.
  h.p.hidden = true;
  h.sync();
  EXPECT_TRUE(h.field->lineBreakMarks().empty());
}

TEST(CommandFieldTest, ControlCSendsOneInterruptByteEvenOverTheWindowsCopyShortcut) {
  FieldHarness h;
  int copies = 0;
  // In Qt a window's shortcut normally takes the key before the focused widget sees it. The count
  // staying at zero shows that the field claims Control-C for itself.
  auto* copy = new QAction(&h.window);
  copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  QObject::connect(copy, &QAction::triggered, [&] { ++copies; });
  h.window.addAction(copy);
  h.showFocused();
  QTest::keyClicks(h.field, "sleep 100");
  QTest::keyClick(h.field, Qt::Key_C, Qt::ControlModifier);
  // Comparing the whole string also rules out an interrupt that is sent twice.
  EXPECT_EQ(h.sentToShell, "\x03");
  EXPECT_EQ(copies, 0);
  EXPECT_EQ(h.field->text(), "sleep 100");
  // Control-Shift-C is not an interrupt.
  QTest::keyClick(h.field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(h.sentToShell, "\x03");
}

TEST(CommandFieldTest, FocusRequestWaitsForTheWindow) {
  FieldHarness h;
  h.p.focusRequest = true;
  h.sync();
  // Gives a deferred request the chance to run, so that its staying pending is due to the hidden
  // window and not to a lack of time.
  QApplication::processEvents();
  EXPECT_TRUE(h.p.focusRequest);  // not in a shown window: stays pending
  h.window.show();
  h.window.activateWindow();
  h.p.text = "echo hi";
  // The flag is still set, so this sync() carries the request again, now together with a text and
  // a shown window.
  h.sync();
  QApplication::processEvents();
  EXPECT_FALSE(h.p.focusRequest);
  EXPECT_TRUE(h.field->hasFocus());
  // Taking the focus leaves the caret behind the last of the seven characters of "echo hi", ready
  // for more typing.
  EXPECT_EQ(h.field->cursorPosition(), 7);
  EXPECT_TRUE(testing::savePicture(h.window, "command-field-focused"));
}

}  // namespace
}  // namespace korvex
