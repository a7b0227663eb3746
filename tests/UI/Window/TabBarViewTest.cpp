/*
 * Tests the tab bar from its row data to its widgets. TabBarPresentation::make turns a layout and
 * a directory lookup into numbered rows; TabBarView::sync then matches those rows to widgets by
 * tab id. Clicks only report through callbacks, and a tab disappears when a later sync leaves it
 * out.
 */
#include "UI/Window/TabBarView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

// Pads n to twelve decimal digits, so id(11) ends in 000000000011 and the same number always gives
// the same id.
Uuid id(int n) {
  return Uuid::parse(QString("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar('0')).toStdString()).value();
}

TEST(TabBarPresentationTest, ATabWithoutItsSessionGetsNoRowAndTheOthersKeepTheirNumbers) {
  WorkspaceLayout layout(
      {TabLayout(id(1), PaneNode::leaf(id(11)), id(11)), TabLayout(id(2), PaneNode::leaf(id(12)), id(12)),
       TabLayout(id(3), PaneNode::leaf(id(13)), id(13))},
      id(3));
  // The outer optional says whether the session exists, the inner one whether its directory is
  // known. Returning nullopt empties the outer one, so tab 2 has no session.
  const auto p = TabBarPresentation::make(layout, [](const Uuid& s) -> std::optional<std::optional<std::string>> {
    if (s == id(12)) return std::nullopt;
    return std::optional<std::string>("/tmp");
  });
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].number, 1);
  // The number is the tab's place in the layout, not in the rows: the second row is still tab 3.
  EXPECT_EQ(p.rows[1].number, 3);
  EXPECT_FALSE(p.rows[0].isActive);
  EXPECT_TRUE(p.rows[1].isActive);
  EXPECT_TRUE(p.rows[0].canClose);

  WorkspaceLayout single(id(1), id(11));
  // Here too nullopt empties the outer optional, so the only tab has no session and gets no row.
  const auto one = TabBarPresentation::make(
      single, [](const Uuid&) { return std::optional<std::optional<std::string>>(std::nullopt); });
  EXPECT_TRUE(one.rows.empty());
}

// Ids and active count from 1. Tab 2 has a name too long for its row, and tabs can be closed only
// when there is more than one.
TabBarPresentation rows(int count, int active) {
  TabBarPresentation p;
  for (int i = 1; i <= count; ++i)
    p.rows.push_back(
        {id(i), i, i == 2 ? "a-directory-name-far-too-long-to-fit-in-one-tab" : "src", i == active, count > 1});
  return p;
}

// Sends the event straight to the widget, so the result does not depend on where the real pointer
// is.
void hover(QWidget* w, bool in) {
  if (in) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
}

TEST(TabBarViewTest, CloseButtonsShowOnTheActiveRowAndUnderThePointerButNeverForTheLastTab) {
  testing::widgetApp();
  TabBarView bar;
  bar.resize(800, TabBarView::height);
  bar.sync(rows(1, 1));
  bar.show();
  auto* only = bar.rowWidget(id(1));
  ASSERT_NE(only, nullptr);
  hover(only, true);
  // isVisibleTo asks whether the button would show if its row did, so the answer does not depend
  // on the window being on screen.
  EXPECT_FALSE(only->closeButton()->isVisibleTo(only));
  int selected = 0;
  bar.onSelect = [&](const Uuid& t) { selected += t == id(1); };
  QTest::mouseClick(only, Qt::LeftButton);
  EXPECT_EQ(selected, 1);  // a click on the only tab still selects it

  bar.sync(rows(2, 1));
  // The same widget is kept across syncs, so its hover state and pointers to it survive.
  EXPECT_EQ(bar.rowWidget(id(1)), only);  // the row follows its tab
  auto* other = bar.rowWidget(id(2));
  EXPECT_TRUE(only->closeButton()->isVisibleTo(only));
  EXPECT_FALSE(other->closeButton()->isVisibleTo(other));
  hover(other, true);
  EXPECT_TRUE(other->closeButton()->isVisibleTo(other));
  std::vector<Uuid> closed;
  bar.onClose = [&](const Uuid& t) { closed.push_back(t); };
  other->closeButton()->click();
  EXPECT_EQ(closed, std::vector<Uuid>{id(2)});
  hover(other, false);
  EXPECT_FALSE(other->closeButton()->isVisibleTo(other));

  // The title stays put whether or not the slot holds its button.
  QApplication::processEvents();
  // The title is taken as the second label of the row, so adding or reordering labels there breaks
  // this lookup.
  const auto* title = other->findChildren<QLabel*>().at(1);
  const int x = title->geometry().x();
  const int w = title->geometry().width();
  hover(other, true);
  QApplication::processEvents();
  EXPECT_EQ(title->geometry().x(), x);
  EXPECT_EQ(title->geometry().width(), w);
  // A long name is cut with an ellipsis; the tooltip has it whole.
  EXPECT_TRUE(title->text().endsWith(QString::fromUtf8("\u2026")));
  EXPECT_EQ(other->toolTip(), "a-directory-name-far-too-long-to-fit-in-one-tab");
  EXPECT_TRUE(testing::savePicture(bar, "tab-bar-two"));

  int added = 0;
  bar.onNewTab = [&] { ++added; };
  bar.newTabButton()->click();
  EXPECT_EQ(added, 1);
}

// The application closes the tab from inside its button's click and the
// bar is synced at once: the row must outlive the click that removed it.
TEST(TabBarViewTest, ATabClosedFromItsOwnButtonGoesAfterTheClick) {
  testing::widgetApp();
  TabBarView bar;
  bar.resize(800, TabBarView::height);
  bar.sync(rows(2, 2));
  bar.show();
  // Turns null when the widget is destroyed, which lets the test look at the row after its removal
  // without touching freed memory.
  QPointer<QWidget> row = bar.rowWidget(id(2));
  ASSERT_TRUE(row);
  bar.onClose = [&](const Uuid&) { bar.sync(rows(1, 1)); };
  QTest::mouseClick(bar.rowWidget(id(2))->closeButton(), Qt::LeftButton);
  // The bar forgets the row at once, even though the widget itself may live a little longer.
  EXPECT_EQ(bar.rowWidget(id(2)), nullptr);
  EXPECT_TRUE(row.isNull() || !row->isVisible());
  // Widgets given to deleteLater wait for the event loop, which does not run here, so the pending
  // deletions are carried out by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(row.isNull());
}

TEST(TabBarViewTest, WithMoreTabsThanFitEveryTabStaysReachable) {
  testing::widgetApp();
  TabBarView bar;
  bar.resize(720, TabBarView::height);
  bar.sync(rows(12, 12));
  bar.show();
  QApplication::processEvents();
  for (int i = 1; i <= 12; ++i) EXPECT_GE(bar.rowWidget(id(i))->width(), TabRowWidget::minWidth);
  // The active last tab is scrolled into view, and an overflow menu lists all.
  EXPECT_TRUE(bar.overflowButton()->isVisible());
  auto* last = bar.rowWidget(id(12));
  // The row's own position is relative to the scrolled content, so it is mapped to the viewport to
  // see whether the whole row is in view.
  const QRect inViewport(last->mapTo(bar.scrollArea()->viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(bar.scrollArea()->viewport()->rect().contains(inViewport));
  EXPECT_TRUE(testing::savePicture(bar, "tab-bar-overflow"));
  // Back to the first by the wheel.
  QWheelEvent wheel(QPointF(10, 10), bar.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 12000), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // A usual wheel notch is 120, so 12000 is a hundred notches, meant to reach the start from any
  // position. The turn is vertical, yet it must move the horizontal bar.
  QApplication::sendEvent(bar.scrollArea()->viewport(), &wheel);
  EXPECT_EQ(bar.scrollArea()->horizontalScrollBar()->value(), 0);

  // Wide enough for all twelve tabs, so the overflow button has no use and must go once the layout
  // has been updated.
  bar.resize(2400, TabBarView::height);
  QApplication::processEvents();
  EXPECT_FALSE(bar.overflowButton()->isVisible());
}

}  // namespace
}  // namespace korvex
