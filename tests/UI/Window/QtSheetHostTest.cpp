/*
 * Runs message boxes through QtSheetHost and checks which window hosts them, how modal they are
 * and when the answer arrives. With a usable window the box is window-modal and the answer waits
 * on the main queue until it is drained. Without one, run blocks until the box is closed and
 * answers before it returns.
 */
#include "UI/Window/QtSheetHost.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

TEST(QtSheetHostTest, ASheetOfTheMainWindowAnswersOnTheMainQueue) {
  testing::widgetApp();
  QWidget main;
  main.setWindowTitle("Korvex");
  main.show();
  DrainableMainQueue queue;
  // Lives on the stack although main becomes its parent. Declared after main, it is destroyed
  // first and leaves the parent's child list, so main does not try to delete it.
  QMessageBox alert(QMessageBox::Warning, "Import", "Replace the policy pack?", QMessageBox::Ok | QMessageBox::Cancel);
  std::vector<ModalResponse> answers;
  QtSheetHost::run(alert, &main, queue, [&](ModalResponse r) { answers.push_back(r); });
  EXPECT_EQ(alert.parentWidget(), &main);
  EXPECT_EQ(alert.windowModality(), Qt::WindowModal);
  EXPECT_TRUE(alert.isVisible());
  alert.done(QMessageBox::Cancel);
  EXPECT_TRUE(answers.empty());  // not inside the dialog's own completion
  queue.drain();
  EXPECT_EQ(answers, std::vector<ModalResponse>{QMessageBox::Cancel});
  alert.done(QMessageBox::Ok);  // a second finish is not reported again
  queue.drain();
  EXPECT_EQ(answers.size(), 1u);
}

TEST(QtSheetHostTest, WithoutAVisibleWindowTheDialogIsApplicationModal) {
  testing::widgetApp();
  QWidget hidden;  // never shown
  DrainableMainQueue queue;
  QMessageBox alert(QMessageBox::Information, "Export", "Saved.", QMessageBox::Ok);
  // Must be set up before run, which blocks here: the timer fires inside the dialog's own event
  // loop and closes it. Set up afterwards, it would never be reached.
  QTimer::singleShot(0, &alert, [&] {
    EXPECT_EQ(alert.windowModality(), Qt::ApplicationModal);
    alert.done(QMessageBox::Ok);
  });
  std::vector<ModalResponse> answers;
  QtSheetHost::run(alert, &hidden, queue, [&](ModalResponse r) { answers.push_back(r); });
  EXPECT_EQ(answers, std::vector<ModalResponse>{QMessageBox::Ok});  // before run returned
  // The answer was given directly, with nothing left for the queue to deliver.
  EXPECT_EQ(queue.pending(), 0u);
}

TEST(QtSheetHostTest, CandidatesThatCannotBecomeKeyArePassedOver) {
  testing::widgetApp();
  QWidget tip(nullptr, Qt::ToolTip), plain;
  tip.show();
  plain.show();
  // A tooltip is on screen yet cannot take the keyboard, so visibility alone does not make a
  // window a host.
  EXPECT_TRUE((QtSheetWindow{&tip}).isVisible());
  EXPECT_FALSE((QtSheetWindow{&tip}).canBecomeKeyWindow());
  EXPECT_TRUE((QtSheetWindow{&plain}).canBecomeKeyWindow());
  // QWidget itself still reports a minimized window as visible, so QtSheetWindow has to test for
  // it separately.
  plain.showMinimized();
  EXPECT_FALSE((QtSheetWindow{&plain}).isVisible());
}

TEST(QtSheetHostTest, TheKeyWindowHostsBeforeTheMainWindow) {
  testing::widgetApp();
  QWidget main, log;
  main.show();
  log.show();
  log.activateWindow();
  // The window system activates windows asynchronously, so the loop waits for it, but for no more
  // than 50 short rounds.
  for (int i = 0; i < 50 && QApplication::activeWindow() != &log; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(QApplication::activeWindow(), &log);
  DrainableMainQueue queue;
  QMessageBox alert(QMessageBox::Warning, "Export", "Export the audit transcript?", QMessageBox::Ok);
  QtSheetHost::run(alert, &main, queue, [](ModalResponse) {});
  EXPECT_EQ(alert.parentWidget(), &log);
  alert.done(QMessageBox::Ok);
  queue.drain();
}

}  // namespace
}  // namespace korvex
