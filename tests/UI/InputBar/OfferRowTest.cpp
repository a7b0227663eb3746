/*
 * Drives OfferRow directly, with no model behind it. sync takes an offer, a line to reinterpret,
 * whether to show the explainer and, as a last argument, whether the input line is empty; items()
 * then reads back what the row shows. Clicks come out through the callbacks in row.actions, which
 * the tests fill with counters or a call list. A new sync replaces what the row showed before, so
 * one row can serve a whole table of cases.
 */
#include "UI/InputBar/OfferRow.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

using O = InputModel::CommandOffer;
using Items = std::vector<std::string>;

// A failed command with a hint and one without it read differently: exit 1 alone gives "That
// command failed (exit 1).", while exit -1 with "permissions error" gives "Exit -1 — looks like a
// permissions error."
TEST(OfferRowTest, EachCaseReadsAsWritten) {
  testing::widgetApp();
  OfferRow row;
  row.resize(760, 60);
  row.show();
  struct Case {
    std::optional<O> offer;
    // Can be set together with an offer. Alone it brings its own sentence and link; next to a
    // Translate offer its link is appended after a separator.
    std::optional<std::string> reinterpret;
    // Plain strings are labels and "link:" marks something to click, so one comparison pins the
    // wording, the order and the separators.
    Items items;
    // The runbook offer has a Dismiss link of its own, so in that case the row's dismiss button
    // stays hidden.
    bool dismiss;
    const char* picture;
  } cases[] = {
      {std::nullopt,
       "show me big files",
       {"That line reads like English \u2014", "link:Interpret as English"},
       true,
       "offer-reinterpret"},
      {O{O::ProactiveFix{1, std::nullopt, std::nullopt}},
       std::nullopt,
       {"That command failed (exit 1).", "link:Fix?", "\u00b7", "link:Explain"},
       true,
       "offer-proactive"},
      {O{O::ProactiveFix{-1, "permissions error", std::nullopt}},
       std::nullopt,
       {"Exit -1 \u2014 looks like a permissions error.", "link:Fix?", "\u00b7", "link:Explain"},
       true,
       nullptr},
      {O{O::Translate{"list files", InputModel::TranslateReason::cannotTell, std::nullopt}},
       "list files",
       {"Exit 127 \u2014", "link:ask the AI what you meant", "\u00b7", "link:Interpret as English"},
       true,
       "offer-translate"},
      {O{O::SaveRunbook{{"git pull", "make", "make test"}}},
       std::nullopt,
       {"You've run these 3 commands a few times \u2014", "link:Save as runbook", "\u00b7", "link:Dismiss"},
       false,
       "offer-save-runbook"},
      {O{O::ThreadContinue{"Still failing.", std::nullopt}},
       std::nullopt,
       {"Still failing.", "link:Keep going"},
       true,
       nullptr},
      {O{O::ThreadContinue{"Still failing.", "Ask the stronger model"}},
       std::nullopt,
       {"Still failing.", "link:Keep going", "\u00b7", "link:Ask the stronger model"},
       true,
       "offer-thread"},
      {O{O::ThreadEscalate{"Ask the stronger model"}}, std::nullopt, {"link:Ask the stronger model"}, true, nullptr},
      {O{O::Fix{}},
       std::nullopt,
       {"That command failed.", "link:Fix with AI", "\u00b7", "link:Explain"},
       true,
       nullptr},
      {O{O::ExplainOutput{}}, std::nullopt, {"link:Explain this output"}, true, nullptr},
  };
  for (const auto& c : cases) {
    row.sync(c.offer, c.reinterpret, false);
    EXPECT_EQ(row.items(), c.items);
    EXPECT_EQ(row.dismissButton()->isVisible(), c.dismiss) << c.items.front();
    if (c.picture) {
      EXPECT_TRUE(testing::savePicture(row, c.picture));
    }
  }
  row.sync(O{O::ThreadEscalate{"Ask the stronger model"}}, std::nullopt, false);
  EXPECT_EQ(row.link("Ask the stronger model")->toolTip(), OfferRow::escalateHelp);
}

TEST(OfferRowTest, LinksCallBackAndTheExplainerShowsUntilAcknowledged) {
  testing::widgetApp();
  OfferRow row;
  // One list for the four callbacks, so the final comparison checks the order and also that no
  // click set off a second callback.
  std::vector<std::string> calls;
  row.actions.acceptProactiveFix = [&] { calls.push_back("fix"); };
  row.actions.explain = [&] { calls.push_back("explain"); };
  row.actions.dismissOffer = [&] { calls.push_back("dismiss"); };
  row.actions.acknowledgeExplainer = [&] { calls.push_back("got-it"); };
  row.resize(520, 60);
  row.show();
  // 79 characters in a row 520 wide, so the link cannot show the command whole and has to cut it.
  const std::string ready = "sudo chown -R \"$USER\" /usr/local/lib/node_modules/some/very/deep/package/path/x";
  row.sync(O{O::ProactiveFix{13, "permissions error", ready}}, std::nullopt, true);
  // The link's text depends on the width the layout gives it, so pending events are handled before
  // the text is read.
  QApplication::processEvents();
  // Found by object name because row.link looks a link up by its text, and the text is cut here.
  auto* readyLink = row.findChild<QToolButton*>("link");
  ASSERT_NE(readyLink, nullptr);
  EXPECT_TRUE(readyLink->text().startsWith("\u2192 sudo"));
  EXPECT_TRUE(readyLink->text().contains("\u2026"));  // cut in its middle
  EXPECT_TRUE(readyLink->text().endsWith("path/x"));
  EXPECT_TRUE(row.explainer()->isVisible());
  EXPECT_TRUE(testing::savePicture(row, "offer-ready-fix-explainer"));
  QTest::mouseClick(readyLink, Qt::LeftButton);
  QTest::mouseClick(row.link("Explain"), Qt::LeftButton);
  QTest::mouseClick(row.dismissButton(), Qt::LeftButton);
  QTest::mouseClick(row.explainer()->findChild<QToolButton*>(), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"fix", "explain", "dismiss", "got-it"}));
  // The callback above merely recorded the click. Passing false now is what an owner that
  // remembered the acknowledgement would do, and the explainer goes.
  row.sync(O{O::Fix{}}, std::nullopt, false);
  EXPECT_FALSE(row.explainer()->isVisible());
}

// A translation nobody asked for waits here with its answer; it is taken
// only on an empty line, so it never joins what the user is typing.
TEST(OfferRowTest, AnUnaskedTranslationIsTakenOnlyOnAnEmptyLine) {
  testing::widgetApp();
  OfferRow row;
  int taken = 0;
  row.actions.acceptTranslate = [&] { ++taken; };
  row.resize(760, 60);
  row.show();
  const O offer{O::Translate{"frobnicate now", InputModel::TranslateReason::notACommand, "ls -la"}};
  // The empty line comes first and its click counts one. On the busy line the link is disabled, so
  // the same click must change nothing, and taken ends at 1 and not at 2.
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty);
    row.sync(offer, std::nullopt, false, empty);
    QApplication::processEvents();
    EXPECT_EQ(row.items(), (Items{"Not a command \u2014", "link:\u2192 ls -la"}));
    QToolButton* link = row.link("\u2192 ls -la");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->isEnabled(), empty);
    EXPECT_EQ(link->toolTip().toStdString(),
              empty ? "Load this command as an editable proposal \u2014 nothing runs until you press Enter"
                    : "Clear the input line to use this command");
    QTest::mouseClick(link, Qt::LeftButton);
    if (!empty) {
      EXPECT_TRUE(testing::savePicture(row, "offer-translated-line-busy"));
    }
  }
  EXPECT_EQ(taken, 1);
}

// A proposed command takes the room its row has; only a row too narrow for it
// cuts its middle.
TEST(OfferRowTest, AProposedCommandUsesTheRoomItHas) {
  testing::widgetApp();
  OfferRow row;
  row.resize(760, 60);
  row.show();
  const std::string command = "echo translated-line && ls -la /var/log | sort -k5 -n";
  row.sync(O{O::Translate{"show logs", InputModel::TranslateReason::notACommand, command}}, std::nullopt, false, true);
  QApplication::processEvents();
  auto* link = row.findChild<QToolButton*>("link");
  ASSERT_NE(link, nullptr);
  const QString full = QString::fromStdString("\u2192 " + command);
  EXPECT_EQ(link->text(), full);
  EXPECT_TRUE(testing::savePicture(row, "offer-translated-line-wide"));
  // The offer is not synced again: the resize from 760 to 260 alone has to make the row work out
  // the text anew.
  row.resize(260, 60);
  QApplication::processEvents();
  EXPECT_NE(link->text(), full);
  EXPECT_TRUE(link->text().contains(QChar(0x2026)));
  // The cut link must also end inside the row; a text that was shortened but still too wide would
  // pass the checks above.
  EXPECT_LE(link->geometry().right(), row.width());
}

}  // namespace
}  // namespace korvex
