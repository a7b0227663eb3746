/*
 * Checks the status strip in two layers: the static text and size rules of
 * StatusStripPresentation, then the widget that shows such a presentation. State goes in through
 * sync and decides which segments are visible, while clicks come back through the callbacks set on
 * the strip.
 */
#include "UI/Window/StatusStrip.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

using P = StatusStripPresentation;

TEST(StatusStripPresentationTest, DirectoriesCountsAndListHeights) {
  struct Dir {
    std::optional<std::string> in;
    std::string out;
  } dirs[] = {{std::nullopt, "\u2014"},     {"", "\u2014"},  {"/home/ada", "~"}, {"/home/ada/src/x", "~/src/x"},
              {"/home/adam", "/home/adam"}, {"/etc", "/etc"}};
  // "/home/adam" begins with the characters of "/home/ada" but is a different directory, so the
  // home prefix may only be replaced at a path boundary: "/home/ada/src/x" becomes "~/src/x".
  for (const auto& d : dirs) EXPECT_EQ(P::directoryText(d.in, "/home/ada"), d.out);
  EXPECT_EQ(P::noticeCount(1), "1 notice");
  EXPECT_EQ(P::noticeCount(7), "7 notices");
  // The expected heights fit 24 per notice, held between 34 and 260: one notice gives 34 instead
  // of 24, ten give 240, and eleven would need 264 but stop at 260.
  for (auto [n, h] : std::vector<std::pair<int, int>>{{1, 34}, {2, 48}, {10, 240}, {11, 260}, {50, 260}})
    EXPECT_EQ(P::noticeListHeight(n), h) << n;
}

TEST(StatusStripTest, SegmentsFollowThePresentationAndClicksGoBack) {
  testing::widgetApp();
  auto* chip = new QLabel("AI: local");
  StatusStrip strip({.aiChip = chip});
  strip.resize(900, 30);
  strip.show();
  // Nothing has been synced yet, so these are the strip's own starting values.
  EXPECT_EQ(strip.directory()->text().toStdString(), "\u2014");
  EXPECT_FALSE(strip.dryRunPill()->isVisible());
  EXPECT_FALSE(strip.noticeButton()->isVisible());
  EXPECT_FALSE(strip.stopButton()->isVisible());
  EXPECT_EQ(strip.activityWord()->text(), "prompt");
  EXPECT_TRUE(testing::savePicture(strip, "status-strip-idle"));

  P p;
  p.directoryLabel = "~/src/korvex";
  p.gitBranch = "main";
  p.dryRun = true;
  p.updateReady = true;
  p.running = true;
  p.notices = {{P::Notice::Kind::error, "Command failed with exit status 2", std::chrono::system_clock::now()},
               {P::Notice::Kind::warning, "Connection is slow", std::chrono::system_clock::now()}};
  strip.sync(p);
  int stops = 0, dry = 0, updates = 0;
  strip.onStop = [&] { ++stops; };
  strip.onDryRun = [&] { ++dry; };
  strip.onInstallUpdate = [&] { ++updates; };
  EXPECT_TRUE(strip.stopButton()->isVisible());
  EXPECT_EQ(strip.activityWord()->text(), "running");
  EXPECT_LT(strip.dryRunPill()->x(), strip.updatePill()->x());
  EXPECT_TRUE(testing::savePicture(strip, "status-strip-busy"));
  strip.stopButton()->click();
  strip.dryRunPill()->click();
  strip.updatePill()->click();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(dry, 1);
  EXPECT_EQ(updates, 1);
  // The strip hides the pill by itself: no sync came in between, and the presentation still has
  // updateReady set.
  EXPECT_FALSE(strip.updatePill()->isVisible());  // gone at the click

  strip.noticeButton()->click();
  EXPECT_TRUE(strip.noticeHistoryShown());
  // The heading is found by its text among all labels, so the check does not depend on where it
  // sits in the popover.
  auto labels = strip.noticePopover()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "2 notices"; }));
  EXPECT_TRUE(testing::savePicture(*strip.noticePopover(), "status-strip-notices"));
  // The same button opens and closes the history.
  strip.noticeButton()->click();
  EXPECT_FALSE(strip.noticeHistoryShown());

  // A long path loses its start, never its end.
  p.directoryLabel = "~/a/very/long/path/that/goes/on/and/on/through/many/folders/to/the/end";
  // Resized before the sync so that the longer path is fitted to the narrower strip.
  strip.resize(720, 30);
  strip.sync(p);
  EXPECT_TRUE(strip.directory()->text().startsWith(QString::fromUtf8("\u2026")));
  EXPECT_TRUE(strip.directory()->text().endsWith("the/end"));
}

}  // namespace
}  // namespace korvex
