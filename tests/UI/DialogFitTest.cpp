// Sheets centred over their window, and windows kept inside the screen's
// available area.
#include "UI/DialogFit.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QScreen>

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
  EXPECT_LE((sheet.frameGeometry().center() - window.frameGeometry().center()).manhattanLength(), 2);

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

}  // namespace
}  // namespace korvex
