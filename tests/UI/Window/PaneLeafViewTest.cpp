/*
 * Checks how a terminal pane's frame is decided and drawn. The first two tests call static
 * functions of PaneLeafPresentation that turn plain state into a badge, label, tooltip or colour,
 * with no widget involved. The others build a real PaneLeafView around a terminal: a presentation
 * value goes in through sync, and geometry and visibility are read back. The last one covers
 * ownership, since there the view dies before its terminal.
 */
#include "UI/Window/PaneLeafView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Badge = PaneAttention::Badge;

TEST(PaneLeafPresentationTest, TheBadgeRanksApprovalBeforeAnOfferBeforeARunningTask) {
  using A = PaneLeafPresentation::Attention;
  struct Case {
    A in;
    std::optional<Badge> badge;
  } cases[] = {
      {A{}, std::nullopt},
      {A{.proposal = true, .agentRunPresent = true, .hasSuggestion = true}, Badge::awaitingApproval},
      {A{.pendingConfirmation = true}, Badge::awaitingApproval},
      {A{.agentRunPresent = true, .agentAwaitingApproval = true}, Badge::awaitingApproval},
      {A{.agentAwaitingApproval = true}, std::nullopt},  // no run, nothing awaits
      {A{.agentRunPresent = true, .hasSuggestion = true}, Badge::offer},
      {A{.agentRunPresent = true}, Badge::running},  // thinking, running, or finished and still shown
      {A{.runbookPresent = true}, Badge::running},
  };
  // A failure prints the row index, because the rows have no names of their own.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(PaneLeafPresentation::attentionBadge(cases[i].in), cases[i].badge) << i;
}

TEST(PaneLeafPresentationTest, AnUnnamedHostProfileShowsItsPattern) {
  HostSafetyProfile p{"db-*.internal", SafetyProfile::production, HostTint::amber, ""};
  EXPECT_EQ(PaneLeafPresentation::hostLabelText(p), "db-*.internal");
  EXPECT_EQ(PaneLeafPresentation::hostLabelTooltip(p),
            "This pane is pointed at a db-*.internal host \u2014 its safety gate is raised to the Production profile "
            "until the SSH session ends.");
  EXPECT_EQ(PaneLeafPresentation::tintColor(HostTint::amber), QColor::fromRgbF(0.95f, 0.72f, 0.05f));
}

struct Leaf {
  Leaf() {
    terminal->feed("ada@box:~$ ls\r\nbin  notes.txt  src\r\nada@box:~$ ");
    findBar->setFixedSize(260, 28);
    findBar->setStyleSheet("background: palette(window); border: 1px solid gray;");
    view.resize(420, 200);
    // A child's isVisible is true only once its ancestors are shown, so the checks that expect a
    // visible badge, label or find bar need this.
    view.show();
  }
  // Declared first because members are built in order and the widgets below need a QApplication.
  // The comma expression calls widgetApp for its effect and stores true.
  bool app_ = (testing::widgetApp(), true);
  DrainableMainQueue main;
  KorvexTerminalView* terminal = new KorvexTerminalView(main);
  QLabel* findBar = new QLabel("find bar");
  PaneLeafView view{terminal, findBar};
};

TEST(PaneLeafViewTest, FocusHidesTheBadgeAndTheHostFrameShowsEitherWay) {
  Leaf leaf;
  PaneLeafPresentation p;
  p.attention = Badge::awaitingApproval;
  p.isFocused = true;
  leaf.view.sync(p);
  // The insets are 11 left, 8 right and 5 at top and bottom: 420 - 11 - 8 = 401 wide and 200 - 5 -
  // 5 = 190 high.
  EXPECT_EQ(leaf.terminal->geometry(), QRect(11, 5, 420 - 19, 200 - 10));
  EXPECT_FALSE(leaf.view.badgeLabel()->isVisible());
  EXPECT_FALSE(leaf.view.hostLabel()->isVisible());
  EXPECT_TRUE(testing::savePicture(leaf.view, "pane-leaf-focused"));

  p.isFocused = false;
  leaf.view.sync(p);
  EXPECT_TRUE(leaf.view.badgeLabel()->isVisible());
  EXPECT_EQ(leaf.view.badgeLabel()->toolTip().toStdString(),
            "This pane has a command waiting for approval \u2014 click to focus.");
  EXPECT_EQ(leaf.view.badgeLabel()->geometry().right(), 420 - 6 - 1);
  EXPECT_TRUE(testing::savePicture(leaf.view, "pane-leaf-unfocused-badge"));

  p.host = HostSafetyProfile::recommendedProduction;
  p.attention = Badge::offer;
  p.searchActive = true;
  leaf.view.sync(p);
  EXPECT_TRUE(leaf.view.hostLabel()->isVisible());
  EXPECT_EQ(leaf.view.hostLabel()->pos(), QPoint(6, 6));
  EXPECT_TRUE(leaf.view.hostLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The find bar sits at the top centre; the terminal has not moved.
  EXPECT_TRUE(leaf.findBar->isVisible());
  // Both centres round down alike: the 260 wide bar at x = 80 spans 80 to 339, and 419 / 2 gives
  // 209, as it does for the view's 0 to 419.
  EXPECT_EQ(leaf.findBar->geometry().center().x(), leaf.view.rect().center().x());
  EXPECT_EQ(leaf.terminal->geometry(), QRect(11, 5, 401, 190));
  EXPECT_TRUE(testing::savePicture(leaf.view, "pane-leaf-host-find"));

  p.searchActive = false;
  leaf.view.sync(p);
  EXPECT_FALSE(leaf.findBar->isVisible());
}

TEST(PaneLeafViewTest, TheTerminalOutlivesItsPaneView) {
  testing::widgetApp();
  DrainableMainQueue main;
  KorvexTerminalView terminal(main);
  {
    // The terminal lives on the stack and a QWidget deletes the children it still has when
    // destroyed, so the view must unparent it first.
    PaneLeafView view(&terminal, nullptr);
    EXPECT_EQ(terminal.parentWidget(), &view);
  }
  EXPECT_EQ(terminal.parentWidget(), nullptr);
}

}  // namespace
}  // namespace korvex
