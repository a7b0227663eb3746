/*
 * Checks window routing against real Qt windows: which window is key, and what a close command
 * then closes. QtApplicationWindows knows the main window and WindowRouting makes the choice, so a
 * close issued while a secondary window is active hides that window and returns no pane ids. The
 * tests read the layout afterwards to show that it kept its contents. Results depend on the active
 * window, so activate has to succeed before keys are sent or the routing is queried.
 */
#include "UI/Window/QtApplicationWindows.hpp"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

// Activation can be asynchronous, so this pumps events until Qt reports w as active. It gives up
// after 50 rounds, each limited to about 10 ms, and returns false, which ASSERT_TRUE turns into an
// end of the test.
bool activate(QWidget& w) {
  w.activateWindow();
  for (int i = 0; i < 50 && QApplication::activeWindow() != &w; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return QApplication::activeWindow() == &w;
}

TEST(QtApplicationWindowsTest, CloseCommandOnRealWindows) {
  testing::widgetApp();
  QtApplicationWindows windows;
  WindowRouting routing;
  // Held by pointer so that it can be destroyed midway, while windows is still in use.
  auto main = std::make_unique<QWidget>();
  QWidget log;
  windows.setMainWindow(main.get());
  std::optional<WorkspaceLayout> layout = WorkspaceLayout(Uuid::random(), Uuid::random());

  main->show();
  log.show();
  ASSERT_TRUE(activate(*main));
  EXPECT_TRUE(routing.keyWindowIsMain(windows));
  ASSERT_TRUE(activate(log));
  EXPECT_FALSE(routing.keyWindowIsMain(windows));
  EXPECT_TRUE(routing.closePaneOrKeyWindow(layout, windows).empty());  // the log closes, no pane
  EXPECT_FALSE(log.isVisible());
  EXPECT_EQ(layout->tabs.size(), 1u);

  main.reset();  // held weakly
  EXPECT_EQ(windows.mainWindow(), nullptr);
  EXPECT_FALSE(routing.keyWindowIsMain(windows));
}

TEST(QtApplicationWindowsTest, ReferenceWindowChrome) {
  testing::widgetApp();
  QtApplicationWindows windows;
  WindowRouting app;
  std::vector<std::string> opened;
  QWidget main, manualWindow, shortcutsWindow;
  windows.setMainWindow(&main);
  // The application's close command over a layout of two panes.
  const Uuid kept = Uuid::random();
  std::optional<WorkspaceLayout> layout = WorkspaceLayout(Uuid::random(), kept);
  // With two panes, a close routed to a pane would show up below as a smaller session count.
  layout->splitFocused(SplitAxis::vertical, Uuid::random(), 0.5);
  std::vector<Uuid> closedPanes;
  auto close = [&] {
    for (const Uuid& id : app.closePaneOrKeyWindow(layout, windows)) closedPanes.push_back(id);
  };
  // The two openers add different prefixes, so the entry in opened tells which window's opener the
  // routing called.
  referenceWindowChrome(
      manualWindow, app, windows, ReferenceWindow::manual,
      [&](const std::string& id) { opened.push_back("manual:" + id); }, close);
  referenceWindowChrome(
      shortcutsWindow, app, windows, ReferenceWindow::keyboardShortcuts,
      [&](const std::string& id) { opened.push_back("shortcuts:" + id); }, close);
  EXPECT_EQ(manualWindow.windowTitle(), "Korvex Manual");

  main.show();
  ASSERT_TRUE(activate(main));
  manualWindow.show();
  ASSERT_TRUE(activate(manualWindow));
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::manual);
  app.openSecurityLog();
  EXPECT_EQ(opened, std::vector<std::string>{"manual:security-log"});

  shortcutsWindow.show();
  ASSERT_TRUE(activate(shortcutsWindow));
  EXPECT_EQ(app.keyReferenceWindow(), ReferenceWindow::keyboardShortcuts);
  ASSERT_TRUE(activate(main));  // the terminal window takes the key status
  EXPECT_EQ(app.keyReferenceWindow(), std::nullopt);

  ASSERT_TRUE(activate(manualWindow));
  QTest::keyClick(&manualWindow, Qt::Key_Escape);  // closes the key window
  EXPECT_FALSE(manualWindow.isVisible());
  EXPECT_TRUE(shortcutsWindow.isVisible());
  // The shortcuts window is still open but does not count as key by itself, so it is activated
  // again below.
  EXPECT_EQ(app.keyReferenceWindow(), std::nullopt);

  // Ctrl+Shift+W in a reference window closes that window, never a pane.
  ASSERT_TRUE(activate(shortcutsWindow));
  QTest::keyClick(&shortcutsWindow, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(shortcutsWindow.isVisible());
  EXPECT_TRUE(closedPanes.empty());
  EXPECT_EQ(layout->allSessionIDs().size(), 2u);
  EXPECT_TRUE(main.isVisible());
}

// A window with no chrome of a reference window (the settings window) takes
// the close command's keys the same way.
TEST(QtApplicationWindowsTest, CloseCommandKeysInAnotherWindow) {
  testing::widgetApp();
  QtApplicationWindows windows;
  WindowRouting routing;
  QWidget main, settings;
  windows.setMainWindow(&main);
  std::optional<WorkspaceLayout> layout = WorkspaceLayout(Uuid::random(), Uuid::random());
  // A zero count alone would also hold if the keys did nothing; the hidden settings window is what
  // shows that the command ran.
  int panesClosed = 0;
  closeCommandChrome(settings,
                     [&] { panesClosed += static_cast<int>(routing.closePaneOrKeyWindow(layout, windows).size()); });
  main.show();
  settings.show();
  ASSERT_TRUE(activate(settings));
  QTest::keyClick(&settings, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(settings.isVisible());
  EXPECT_EQ(panesClosed, 0);
  EXPECT_EQ(layout->tabs.size(), 1u);
}

}  // namespace
}  // namespace korvex
