// Sheets centred over their window, and windows kept inside the screen's
// available area.
#include "UI/Style/DialogFit.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

TEST(DialogFitTest, ASheetIsCentredOnItsWindowAndEveryWindowFitsTheScreen) {
  testing::widgetApp();
  QWidget window;
  window.setGeometry(60, 40, 640, 480);
  window.show();
  QDialog sheet(&window);
  sheet.setMinimumSize(300, 200);
  DialogFit::placeOver(&sheet, &window);
  // Framed as its window is once shown.
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  EXPECT_LE((sheet.frameGeometry().center() - window.frameGeometry().center()).manhattanLength(), 2)
      << sheet.frameGeometry().y() << "+" << sheet.frameGeometry().height() << " over " << window.frameGeometry().y()
      << "+" << window.frameGeometry().height();

  const QRect area = window.screen()->availableGeometry();
  QWidget huge;
  huge.resize(area.width() + 400, area.height() + 300);
  huge.move(area.right() - 50, area.bottom() - 50);
  DialogFit::keepOnScreen(&huge);
  EXPECT_TRUE(area.contains(huge.frameGeometry())) << huge.frameGeometry().x() << "," << huge.frameGeometry().y();
  // A sheet over a window near the screen's edge stays inside it too.
  window.move(area.right() - 200, area.bottom() - 150);
  DialogFit::placeOver(&sheet, &window);
  EXPECT_TRUE(area.contains(sheet.frameGeometry()));
}

// A window that would not fit opens as large as the screen's available area leaves
// room for with a frame, centred in it; one that fits keeps its size.
TEST(DialogFitTest, AWindowOpensInsideTheAvailableAreaWithRoomForItsFrame) {
  testing::widgetApp();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget big;
  DialogFit::openInside(&big, area.size() + QSize(300, 200));
  EXPECT_LT(big.width(), area.width());
  EXPECT_LE(big.height(), area.height() - 30);  // a title bar's room
  EXPECT_TRUE(area.contains(big.frameGeometry()));
  big.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
  QCoreApplication::processEvents();
  EXPECT_TRUE(area.contains(big.frameGeometry()));

  QWidget small;
  DialogFit::openInside(&small, QSize(300, 200));
  EXPECT_EQ(small.size(), QSize(300, 200));
  EXPECT_LE((small.frameGeometry().center() - area.center()).manhattanLength(), 40);
  EXPECT_TRUE(area.contains(small.frameGeometry()));
}

// A sheet asked for before its window stands where the window manager put it is
// centred on that place once it is mapped.
TEST(DialogFitTest, ASheetIsCentredAgainOnceMapped) {
  testing::widgetApp();
  QWidget window;
  window.setGeometry(60, 40, 640, 480);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QDialog sheet(&window);
  sheet.setMinimumSize(300, 200);
  DialogFit::placeOver(&sheet, &window);
  window.move(140, 90);  // placed again meanwhile
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (sheet.frameGeometry().center() - window.frameGeometry().center()).manhattanLength() <= 2; }));
}

// The expose watch runs once, after the show, and never for a context that is gone.
TEST(DialogFitTest, WhenExposedRunsOnceTheWindowIsExposed) {
  testing::widgetApp();
  QWidget window;
  window.resize(200, 100);
  int calls = 0, late = 0;
  DialogFit::whenExposed(&window, &window, [&] { ++calls; });
  auto* context = new QObject;
  DialogFit::whenExposed(&window, context, [&] { ++late; });
  delete context;
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(late, 0);
  DialogFit::whenExposed(&window, &window, [&] { ++calls; });  // already exposed: at once
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace korvex
