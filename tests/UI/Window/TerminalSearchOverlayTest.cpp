/*
 * Drives the find bar with simulated keys and clicks over a terminal with known text, and checks
 * the label, the buttons and the search model. The fixture feeds the session and binds the model
 * to it; each test then calls open() to put the bar in a shown pane. Keys and clicks go in at the
 * widgets, and results are read from both the widgets and the model they share.
 */
#include "UI/Window/TerminalSearchOverlay.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSession.hpp"
#include "Terminal/TerminalSearchModel.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/PaneLeafView.hpp"

namespace korvex {
namespace {

class FindBar : public ::testing::Test {
 public:
  FindBar() {
    testing::widgetApp();
    session = std::make_unique<ShellSession>(main, TerminalConfiguration{}, std::nullopt);
    std::string text;
    // Rows 7, 57, 107 and 157 get the word, which makes the four matches behind "1/4". Its capital
    // N lets the lowercase query prove that case is ignored.
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + (i % 50 == 7 ? " Needle\r\n" : "\r\n");
    session->terminalView().feed(text);
    model.setShell(session.get());
    model.onDismiss = [this] { ++dismissals; };
  }
  ~FindBar() override {
    // The pane goes before the session its search model points at; the queue is drained last,
    // after the session's teardown.
    pane.reset();
    session.reset();
    main.drain();
  }

 protected:
  void open() {
    model.setActive(true);
    auto* bar = new TerminalSearchOverlay(model);
    overlay = bar;
    pane = std::make_unique<PaneLeafView>(nullptr, bar);
    pane->resize(600, 240);
    PaneLeafPresentation p;
    p.isFocused = true;
    p.searchActive = true;
    pane->sync(p);
    pane->show();
    pane->activateWindow();
    // Runs the pending show and layout events, so the geometry checks see final positions.
    QApplication::processEvents();
  }
  DrainableMainQueue main;
  std::unique_ptr<ShellSession> session;
  TerminalSearchModel model;
  std::unique_ptr<PaneLeafView> pane;
  TerminalSearchOverlay* overlay = nullptr;
  int dismissals = 0;
};

TEST_F(FindBar, ReturnAfterTheFirstMatchGoesToTheSecondAndStepsWrap) {
  open();
  EXPECT_EQ(overlay->geometry().y(), 10);
  EXPECT_LE(overlay->width(), TerminalSearchOverlay::maxWidth);
  EXPECT_EQ(overlay->geometry().center().x(), pane->rect().center().x());
  // Empty query: no label, arrows off.
  EXPECT_FALSE(overlay->position()->isVisible());
  EXPECT_FALSE(overlay->nextButton()->isEnabled());
  QTest::keyClicks(overlay->field(), "needle");
  EXPECT_EQ(model.query(), "needle");
  EXPECT_EQ(overlay->position()->text(), "1/4");
  EXPECT_TRUE(overlay->nextButton()->isEnabled());
  EXPECT_TRUE(testing::savePicture(*pane, "find-bar-matches"));
  QTest::keyClick(overlay->field(), Qt::Key_Return);
  EXPECT_EQ(overlay->position()->text(), "2/4");  // the second match, not past it
  // The index counts from 0 while the label counts from 1.
  EXPECT_EQ(model.currentIndex(), 1);
  // Two steps lead from 2/4 to 4/4; the third wraps to 1/4, and one step back wraps to 4/4 again.
  overlay->nextButton()->click();
  overlay->nextButton()->click();
  EXPECT_EQ(overlay->position()->text(), "4/4");
  overlay->nextButton()->click();
  EXPECT_EQ(overlay->position()->text(), "1/4");
  overlay->previousButton()->click();
  EXPECT_EQ(overlay->position()->text(), "4/4");
}

TEST_F(FindBar, NoMatchesReadZeroAndEscapeClosesKeepingTheQuery) {
  open();
  QTest::keyClicks(overlay->field(), "absent");
  EXPECT_EQ(overlay->position()->text(), "0");
  EXPECT_FALSE(overlay->previousButton()->isEnabled());
  EXPECT_FALSE(overlay->nextButton()->isEnabled());
  EXPECT_TRUE(testing::savePicture(*overlay, "find-bar-no-match"));
  QTest::keyClick(overlay->field(), Qt::Key_Escape);
  // The count comes from the fixture's onDismiss callback, so exactly one call is expected.
  EXPECT_EQ(dismissals, 1);
  EXPECT_FALSE(model.isActive());
  EXPECT_EQ(model.query(), "absent");
  // A new bar shows the kept query.
  TerminalSearchOverlay again(model);
  EXPECT_EQ(again.field()->text(), "absent");
}

}  // namespace
}  // namespace korvex
