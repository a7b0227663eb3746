/*
 * Checks how the security log is shown: first the words of a row's detail line, then a live view
 * over a log, and last the colours that are really painted. The view follows the log by itself, so
 * the tests record entries or exit codes and then read the rows without asking for a refresh.
 * Clearing goes through a confirmation box that stays open while the test goes on and presses its
 * buttons. The log is declared before each view because it has to outlive it.
 */
#include "UI/Reference/SecurityLogView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cmath>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/InputBar/RiskPopover.hpp"
#include "UI/InputBar/RiskStyle.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;
using Decision = SecurityLog::Decision;

// Leaves out labels without text, so a caller sees just the parts that carry words.
std::vector<std::string> labels(QWidget* row) {
  std::vector<std::string> texts;
  for (QLabel* l : row->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts.push_back(l->text().toStdString());
  return texts;
}

TEST(SecurityLogViewTest, DetailLinesFollowTheEntry) {
  const Uuid session = *Uuid::parse("1A2B3C4D-0000-4000-8000-000000000000");
  SecurityLog::Entry entry;
  entry.command = "rm -rf build";
  entry.tier = Tier::destructive;
  entry.decision = Decision::confirmed;
  entry.exitCode = 1;
  entry.aiAuthored = true;
  entry.sessionID = session;
  // The tier, a dot and the decision come first; each optional part then brings its own leading
  // dot. The session is cut to its first four digits in lower case, so 1A2B3C4D-… shows as 1a2b.
  EXPECT_EQ(SecurityLogView::detailParts(entry),
            (std::vector<std::string>{"Destructive", "\u00B7", "Confirmed & ran", "\u00B7 exit 1", "\u00B7 AI",
                                      "\u00B7 1a2b"}));
  SecurityLog::Entry plain;
  plain.decision = Decision::dryRun;
  EXPECT_EQ(SecurityLogView::detailParts(plain),
            (std::vector<std::string>{"Safe", "\u00B7", "Dry run \u2014 not executed"}));
  // An exit code of 0 is a value and must be shown; just an absent code leaves the part out, as in
  // the check before. The decision does not matter here: a declined entry that has a code shows
  // it.
  plain.exitCode = 0;
  plain.decision = Decision::declined;
  plain.tier = Tier::irreversible;
  EXPECT_EQ(SecurityLogView::detailParts(plain),
            (std::vector<std::string>{"Irreversible", "\u00B7", "Declined by user", "\u00B7 exit 0"}));
}

TEST(SecurityLogViewTest, ListsNewestFirstFollowsTheLogAndClearsOnlyWhenConfirmed) {
  testing::widgetApp();
  SecurityLog log;
  int reveals = 0, exports = 0;
  {
    // The view lives in an inner block so that it is destroyed before the log is used once more
    // below.
    SecurityLogView view(
        log, [&] { ++reveals; }, [&] { ++exports; });
    view.show();
    EXPECT_TRUE(view.showsEmptyState());
    // Clearing needs entries, while revealing and exporting stay possible on an empty log.
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_TRUE(view.revealButton()->isEnabled());
    EXPECT_TRUE(view.exportButton()->isEnabled());
    EXPECT_EQ(view.exportButton()->toolTip().toStdString(), SecurityLogView::exportTooltip);
    testing::savePicture(view, "security-log-empty");

    log.record("ls -la", Tier::safe, false, Decision::ran, std::nullopt);
    // The id is kept because the exit code is reported later, under this id.
    const Uuid long_ = log.record("echo " + std::string(400, 'x') + " END", Tier::caution, true, Decision::blocked,
                                  Uuid::random());
    EXPECT_FALSE(view.showsEmptyState());
    ASSERT_EQ(view.list()->count(), 2);
    // Row 0 is the newest entry, here the long echo and not the earlier ls.
    QWidget* top = view.list()->itemWidget(view.list()->item(0));
    ElidedLabel* command = nullptr;
    for (QLabel* l : top->findChildren<QLabel*>())
      if (l->accessibleName() == "Command") command = static_cast<ElidedLabel*>(l);
    ASSERT_NE(command, nullptr);
    // Checking both ends of the full text shows that a command too long for its row is shortened
    // in the drawing alone.
    EXPECT_TRUE(command->fullText().startsWith("echo xxx"));
    EXPECT_TRUE(command->fullText().endsWith(" END"));
    log.recordExit(long_, 127);  // arrives after the row was shown
    // The row is fetched again because an update of the log may replace its widget, which would
    // leave the old pointer dangling.
    top = view.list()->itemWidget(view.list()->item(0));
    const auto texts = labels(top);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "\u00B7 exit 127"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Blocked"), texts.end());
    testing::savePicture(view, "security-log-rows");

    view.revealButton()->click();
    view.exportButton()->click();
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(exports, 1);

    // Return answers the confirmation with Cancel.
    view.confirmClear();
    auto* box = qobject_cast<QMessageBox*>(view.clearConfirmation());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Clear the security log?");
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    box->defaultButton()->click();
    QApplication::processEvents();
    // Both entries survive a Cancel.
    EXPECT_EQ(log.entries().size(), 2u);

    view.confirmClear();
    box = qobject_cast<QMessageBox*>(view.clearConfirmation());
    ASSERT_NE(box, nullptr);
    // The button is found by its label, since Clear is not the default that Return would press.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == "Clear") b->click();
    QApplication::processEvents();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_FALSE(view.clearButton()->isEnabled());
  }
  // The view is gone: the log no longer calls it.
  log.record("pwd", Tier::safe, false, Decision::ran, std::nullopt);

  // An empty callback removes its button altogether, so the accessors return null and not a
  // disabled button.
  SecurityLogView bare(log, {}, {});
  EXPECT_EQ(bare.revealButton(), nullptr);
  EXPECT_EQ(bare.exportButton(), nullptr);
}

// The share of `widget`'s text pixels drawn in `colour` rather than in the
// secondary grey: an antialiased pixel lies between the background and its
// ink, so its direction from the background tells which ink it is.
double inkNear(QWidget* widget, const QColor& colour) {
  const QImage drawn = widget->grab().toImage();
  // The corner pixel serves as the background, which relies on the text not reaching the top left
  // of the label.
  const QColor bg = drawn.pixelColor(0, 0);
  const QColor grey = ViewStyle::secondaryText(widget->palette());
  // Gives a colour as its offset from the background, scaled by alpha, which is what blending a
  // translucent ink over that background produces.
  const auto from = [&](const QColor& c, double alpha = 1) {
    return std::array<double, 3>{(c.red() - bg.red()) * alpha, (c.green() - bg.green()) * alpha,
                                 (c.blue() - bg.blue()) * alpha};
  };
  // Compares directions and ignores length, so a faint edge pixel counts for the same ink as a
  // full one. The tiny term keeps a zero offset from dividing by zero.
  const auto cosine = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return dot /
           (std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) +
            1e-9);
  };
  const auto towardColour = from(colour), towardGrey = from(grey, grey.alphaF());
  int ink = 0, near = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const auto d = from(drawn.pixelColor(x, y));
      // Skips the background and the faintest edges, whose direction is mostly rounding: offsets
      // of 15 in each channel add up to 45 and are skipped, 20 in each make 60 and count.
      if (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]) < 60) continue;
      ++ink;
      // On white, a half-covered red pixel (255, 128, 128) has the offset (0, -127, -127). Its
      // cosine is 1 towards pure red and about 0.82 towards a neutral grey, so it counts as red.
      if (cosine(d, towardColour) > cosine(d, towardGrey)) ++near;
    }
  // A label that drew nothing gives 0, so the checks for more than 0.8 fail on it.
  return ink ? double(near) / ink : 0;
}

// The detail line draws the tier label in the tier colour and a failed exit
// in red; a command of several lines shows each break as a return mark.
TEST(SecurityLogViewTest, RowsDrawTierAndExitColoursAndMarkLineBreaks) {
  testing::widgetApp();
  SecurityLog log;
  SecurityLogView view(log, {}, {});
  view.resize(700, 400);
  view.show();
  // The command mixes a bare line feed with a carriage return and line feed pair, to show that the
  // pair yields one mark and not two.
  const Uuid id = log.record("for f in *; do\n  rm \"$f\"\r\ndone", Tier::destructive, true, Decision::confirmed,
                             std::nullopt);
  log.recordExit(id, 2);
  QApplication::processEvents();
  QWidget* row = view.list()->itemWidget(view.list()->item(0));
  ASSERT_NE(row, nullptr);
  QLabel *tier = nullptr, *exit = nullptr, *confirmed = nullptr;
  ElidedLabel* command = nullptr;
  for (QLabel* l : row->findChildren<QLabel*>()) {
    if (l->text() == "Destructive") tier = l;
    if (l->text() == "\u00B7 exit 2") exit = l;
    if (l->text() == "Confirmed & ran") confirmed = l;
    if (l->accessibleName() == "Command") command = static_cast<ElidedLabel*>(l);
  }
  ASSERT_TRUE(tier && exit && confirmed && command);
  const QColor red = ViewStyle::failure(view.palette());
  // The limits of 0.8 and 0.2 leave room for edge pixels that lean the wrong way. The expected
  // colour comes from the same style that the risk popover uses.
  EXPECT_GT(inkNear(tier, RiskPopover::color(RiskStyle(Tier::destructive, std::nullopt).color, view.palette())), 0.8);
  EXPECT_GT(inkNear(exit, red), 0.8);
  EXPECT_LT(inkNear(confirmed, red), 0.2);  // the decision stays secondary
  // Each break becomes a mark with a space on both sides; the three spaces before `rm` are that
  // space plus the two of the indentation.
  EXPECT_EQ(command->fullText(), "for f in *; do \u23CE   rm \"$f\" \u23CE done");
  EXPECT_FALSE(command->fullText().contains(QChar(0xFFFD)));
  testing::savePicture(view, "security-log-colours");
}

}  // namespace
}  // namespace korvex
