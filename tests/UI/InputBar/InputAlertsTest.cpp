/*
 * Tests the message boxes that ask before text is pasted or a risky command is run. One test
 * presents a plan directly and checks size, scrolling and the button's action; the other lets
 * InputAlerts raise the box from the model's pending confirmation, answers it by keyboard and
 * checks the result on disk and in the audit records.
 */
#include "UI/InputBar/InputAlerts.hpp"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <filesystem>

#include "Input/ModelPane.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// A confirmation of 200 pasted lines stays inside the screen: its text
// scrolls and its buttons stay in view; a short one is left as it is.
TEST(InputAlertsTest, ALongConfirmationScrollsItsTextAndKeepsItsButtons) {
  testing::widgetApp();
  QWidget window;
  window.resize(700, 400);
  window.show();
  const QRect area = window.screen()->availableGeometry();
  // Three lines must stay in the plain box, while 200 must bring in the scroll area.
  for (const int lines : {3, 200}) {
    SCOPED_TRACE(lines);
    std::string message;
    for (int i = 0; i < lines; ++i) message += "echo line-" + std::to_string(i) + "\n";
    // The button's action holds this local by reference, so the box has to be finished before the
    // loop body ends.
    int pasted = 0;
    AlertPlan plan;
    plan.title = "Paste " + std::to_string(lines) + " lines?";
    plan.message = message;
    plan.buttons = {{"Cancel", AlertPlan::Button::Role::cancel, true, {}}, {"Paste", {}, false, [&] { ++pasted; }}};
    // The guarded pointer turns null once the box is deleted, which is how the end of this round
    // confirms that an answered box does not linger.
    QPointer<QMessageBox> box = presentAlert(&window, plan);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_LE(box->frameGeometry().height(), area.height());
    EXPECT_EQ(box->findChild<QScrollArea*>("messageScroll") != nullptr, lines == 200);
    QPushButton* paste = nullptr;
    for (auto* b : box->findChildren<QPushButton*>())
      if (b->text() == "Paste") paste = b;
    ASSERT_NE(paste, nullptr);
    // Maps the button into the box's coordinates, since it may sit inside a nested widget.
    const QRect shown(paste->mapTo(box, QPoint(0, 0)), paste->size());
    EXPECT_TRUE(box->rect().contains(shown));
    if (lines == 200) testing::savePicture(*box, "paste-confirmation-long");
    QTest::mouseClick(paste, Qt::LeftButton);
    EXPECT_EQ(pasted, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 5000));
  }
}

TEST(InputAlertsTest, ADestructiveCommandAnsweredByKeyboardRunsOnce) {
  testing::TempDir dir;
  testing::ModelPane pane(dir.path(), SafetyProfile::work);
  QWidget window;
  window.resize(700, 400);
  window.show();
  InputAlerts alerts(pane.model(), &window);
  // The keys of this test answer the alert; none reaches the pane's terminal.
  pane.window().terminalFocused = false;
  pane.start();
  ASSERT_TRUE(pane.ready());
  // A real directory with content, so whether the command ran can be read from the disk.
  stdfs::create_directories(dir.path() / "victim" / "inner");

  // Return answers Cancel, the default: nothing runs.
  pane.type("rm -rf victim");
  ASSERT_TRUE(pane.model().pendingConfirmation());
  ASSERT_TRUE(alerts.shown());
  EXPECT_EQ(alerts.shown()->windowModality(), Qt::WindowModal);
  EXPECT_EQ(alerts.shown()->text(), "Confirm command");
  EXPECT_EQ(alerts.shown()->defaultButton()->text(), "Cancel");
  EXPECT_EQ(alerts.shown()->escapeButton()->text(), "Cancel");
  EXPECT_TRUE(alerts.shown()->informativeText().contains("\n\nrm -rf victim\n\nBack up first: "));
  EXPECT_TRUE(testing::savePicture(*alerts.shown(), "alert-confirm-command"));
  QTest::keyClick(alerts.shown(), Qt::Key_Return);
  ASSERT_TRUE(pane.until([&] { return !pane.model().pendingConfirmation(); }));
  // Gives a command that was wrongly let through time to delete the directory before the check.
  pane.pump(300ms);
  EXPECT_TRUE(stdfs::exists(dir.path() / "victim"));

  // Asked again: the keyboard walks to "Run anyway" and presses it.
  pane.type("rm -rf victim");
  ASSERT_TRUE(pane.until([&] { return alerts.shown() != nullptr; }));
  auto* box = alerts.shown();
  QAbstractButton* run = nullptr;
  for (auto* b : box->buttons())
    if (b->text() == "Run anyway") run = b;
  ASSERT_NE(run, nullptr);
  box->activateWindow();
  // Tab goes to whichever widget has the focus, as it would from a real keyboard. The limit of six
  // stops the walk if the button cannot be reached.
  for (int i = 0; i < 6 && !run->hasFocus(); ++i)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Tab);
  ASSERT_TRUE(run->hasFocus());
  QTest::keyClick(run, Qt::Key_Return);  // the focused button takes Return
  ASSERT_TRUE(pane.until([&] { return !stdfs::exists(dir.path() / "victim"); }));
  // The directory can vanish before the command's exit has been handled, so the audit is read only
  // when no exit is pending.
  ASSERT_TRUE(pane.until([&] { return pane.pipeline().pendingExitCount() == 0; }));
  const auto decisions = pane.auditDecisions("rm -rf victim");
  ASSERT_EQ(decisions.size(), 1u);  // ran once; the declined one never ran
  EXPECT_EQ(decisions[0].decision, "Confirmed & ran");
  EXPECT_EQ(alerts.shown(), nullptr);
  ASSERT_TRUE(pane.idle());
}

}  // namespace
}  // namespace korvex
