/*
 * Tests the context chip in three layers: cutting a long block to a line limit, turning a preview
 * into wording and tones, and the widget that shows both. The widget is driven by sync() with a
 * preview, or with nothing to hide it; a click then opens the popover, and Copy writes to the
 * clipboard object given at construction. The widget tests share a fixture that lays the chip out
 * in a small host window.
 */
#include "UI/InputBar/ContextChip.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Clipboard.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

using Tone = ContextChipPresentation::Tone;

// Keeps each write in order, so a test can check how often something was copied as well as what.
// Reading before the first write gives nullopt.
struct RecordingClipboard final : Clipboard {
  std::vector<std::string> writes;
  void setText(std::string_view text) override { writes.emplace_back(text); }
  std::optional<std::string> text() const override {
    return writes.empty() ? std::nullopt : std::optional(writes.back());
  }
};

// Builds n numbered commands with no trailing line feed, so lines(30) counts as exactly 30 lines:
// lines(2) is "$ echo 1\n$ echo 2", and lines(0) is empty.
std::string lines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? "\n" : "") + std::string("$ echo ") + std::to_string(i);
  return out;
}

// Holds one of each kind of line the summary reports: a working directory, two commands and an
// indented output line.
const std::string block = "Working directory: ~/src\n$ make\n    error: missing ;\n$ git status\n";

TEST(ContextBlockDisplayTest, CapsAtThirtyLinesWithANote) {
  EXPECT_EQ(ContextBlockDisplay::resolve("", 30), (ContextBlockDisplay{"(no session context was sent)", std::nullopt}));
  // Exactly at the limit nothing is cut and no note appears; one line more brings the note, in the
  // singular.
  EXPECT_EQ(ContextBlockDisplay::resolve(lines(30), 30), (ContextBlockDisplay{lines(30), std::nullopt}));
  EXPECT_EQ(ContextBlockDisplay::resolve(lines(31), 30),
            (ContextBlockDisplay{lines(30), "\u2026and 1 more line \u2014 Copy shows the full context."}));
  EXPECT_EQ(ContextBlockDisplay::resolve(lines(32), 30),
            (ContextBlockDisplay{lines(30), "\u2026and 2 more lines \u2014 Copy shows the full context."}));
  // Empty lines count, a trailing line feed among them.
  EXPECT_EQ(ContextBlockDisplay::resolve("a\n\nb\n", 3).overflowNote,
            "\u2026and 1 more line \u2014 Copy shows the full context.");
  // The input splits into "a", an empty line, "b" and a final empty line. The limit of 3 leaves
  // out only the last, so the shown text loses just its trailing line feed.
  EXPECT_EQ(ContextBlockDisplay::resolve("a\n\nb\n", 3).text, "a\n\nb");
  // Ties the 30 used in these cases to the limit the class declares.
  EXPECT_EQ(ContextBlockDisplay::maxLines, 30u);
}

// The arguments after the block are whether the route is local, an optional lane name and an
// optional reason why nothing was sent. make() returns an optional that is dereferenced unchecked,
// so each block used here has to yield a value.
TEST(ContextChipPresentationTest, LocalCloudLaneAndNotSent) {
  const auto local = ContextChipPresentation::make(*ContextPreview::make(block, true));
  EXPECT_EQ(local.eyeTone, Tone::secondary);
  EXPECT_EQ(local.leadIn, "The AI saw");
  EXPECT_EQ(local.summary, "2 commands \u00B7 output \u00B7 cwd");
  EXPECT_FALSE(local.redactedToCloud);
  EXPECT_EQ(local.bannerSymbol, "lock.laptopcomputer");
  EXPECT_EQ(local.bannerTone, Tone::good);
  EXPECT_EQ(local.bannerTitle, "Stayed on this computer");
  EXPECT_EQ(local.chipHelp, "See exactly what session context was sent to the AI");

  // A lane name adds the "via" text to the row and to the banner title; the warning tone comes
  // with the route not being local.
  const auto lane = ContextChipPresentation::make(*ContextPreview::make(block, false, std::string("Claude")));
  EXPECT_EQ(lane.eyeTone, Tone::warning);
  EXPECT_TRUE(lane.redactedToCloud);
  EXPECT_EQ(lane.via, "\u00B7 via Claude");
  EXPECT_EQ(lane.bannerSymbol, "cloud");
  EXPECT_EQ(lane.bannerTone, Tone::warning);
  EXPECT_EQ(lane.bannerTitle, "Sent to the cloud \u2014 secrets redacted \u00B7 via Claude");

  // A reason for not sending overrides the rest: although the route is not local and a lane is
  // named, nothing is marked as redacted to the cloud and the title leaves the lane out.
  const auto off = ContextChipPresentation::make(
      *ContextPreview::make("no marks here", false, std::string("Claude"), std::string("No key for OpenAI.")));
  EXPECT_EQ(off.eyeTone, Tone::warning);
  EXPECT_EQ(off.leadIn, "Not sent \u2014 AI is off:");
  EXPECT_EQ(off.summary, std::nullopt);  // no command, output or cwd line
  EXPECT_FALSE(off.redactedToCloud);
  EXPECT_EQ(off.bannerSymbol, "exclamationmark.triangle");
  EXPECT_EQ(off.bannerTitle, "Not sent \u2014 AI is off");  // never a lane
  EXPECT_EQ(off.chipHelp, "See the session context Korvex would have sent \u2014 nothing was sent");
  EXPECT_EQ(off.copyHelp, "Copy the full context block \u2014 nothing was sent");
  EXPECT_NE(off.detail.find("AI is off \u2014 No key for OpenAI. Nothing was sent anywhere;"), std::string::npos);
}

// Declaration order matters. The application must exist before the host widget, and the clipboard
// is declared before the host so that it outlives the chip using it. The host owns the chip as its
// Qt parent, so the raw pointer is never deleted here.
struct ChipFixture {
  bool app = (testing::widgetApp(), true);  // before any widget
  RecordingClipboard clipboard;
  QWidget host;
  ContextChip* chip;
  ChipFixture() {
    chip = new ContextChip(clipboard, &host);
    (new QVBoxLayout(&host))->addWidget(chip);  // as the input bar lays it
    host.resize(620, 40);
    host.show();
  }
};

TEST(ContextChipTest, RowsInTheirStatesWithColoursAndPictures) {
  ChipFixture f;
  EXPECT_FALSE(f.chip->isVisible());
  // The expected colours are worked out from the chip's own palette, so the cases do not depend on
  // the desktop theme.
  const QPalette pal = f.chip->palette();
  struct Case {
    std::optional<ContextPreview> preview;
    QColor eye;
    bool cloud, via, summary;
    const char* picture;
  } cases[] = {
      {ContextPreview::make(block, true), ViewStyle::secondaryText(pal), false, false, true, "context-chip-local"},
      {ContextPreview::make(block, false), ViewStyle::warning(pal), true, false, true, "context-chip-cloud"},
      {ContextPreview::make(block, false, std::string("Claude")), ViewStyle::warning(pal), true, true, true,
       "context-chip-lane"},
      {ContextPreview::make("nothing marked", false, std::nullopt, std::string("AI isn\u2019t set up yet.")),
       ViewStyle::warning(pal), false, false, false, "context-chip-not-sent"},
  };
  // The same chip goes through all cases, so each one also checks that parts shown for the case
  // before are hidden again, such as the cloud and lane marks in the last.
  for (const auto& c : cases) {
    f.chip->sync(c.preview);
    ASSERT_TRUE(f.chip->isVisible()) << c.picture;
    // Compared as rgba values because QColor equality also takes the colour's internal format into
    // account.
    EXPECT_EQ(f.chip->eye()->palette().color(QPalette::WindowText).rgba(), c.eye.rgba()) << c.picture;
    EXPECT_EQ(f.chip->cloud()->isVisible(), c.cloud) << c.picture;
    EXPECT_EQ(f.chip->via()->isVisible(), c.via) << c.picture;
    EXPECT_EQ(f.chip->summary()->isVisible(), c.summary) << c.picture;
    EXPECT_EQ(f.chip->cloud()->palette().color(QPalette::WindowText).rgba(), ViewStyle::warning(pal).rgba());
    EXPECT_EQ(f.chip->chip()->toolTip().toStdString(), c.preview->chipHelp());
    EXPECT_TRUE(testing::savePicture(f.host, c.picture));
  }
  QPalette dark = f.host.palette();
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  // The lane case is used again because it shows the cloud mark and the lane name together.
  f.chip->sync(cases[2].preview);
  // No sync() follows, so the chip has to recolour itself when its parent's palette changes. The
  // expected warning colour is therefore taken from the dark palette.
  f.host.setPalette(dark);  // the theme changes under a shown chip
  f.host.setAutoFillBackground(true);
  EXPECT_EQ(f.chip->cloud()->palette().color(QPalette::WindowText).rgba(), ViewStyle::warning(dark).rgba());
  EXPECT_TRUE(testing::savePicture(f.host, "context-chip-lane-dark"));
  f.chip->sync(std::nullopt);
  EXPECT_FALSE(f.chip->isVisible());
}

TEST(ContextChipTest, ClickOnlyOpensThePopoverAndCopyTakesTheWholeBlock) {
  ChipFixture f;
  // Ten lines over the limit of 30, so the shown text and the copied text must differ.
  const std::string forty = lines(40);
  f.chip->sync(ContextPreview::make(forty, false, std::string("Claude")));
  f.chip->chip()->click();
  ASSERT_TRUE(f.chip->popoverShown());
  f.chip->chip()->click();  // never a toggle
  EXPECT_TRUE(f.chip->popoverShown());
  EXPECT_EQ(f.chip->popover()->width(), ContextChip::popoverWidth);
  EXPECT_EQ(f.chip->bannerTitle()->text().toStdString(), "Sent to the cloud \u2014 secrets redacted \u00B7 via Claude");
  EXPECT_EQ(f.chip->blockText()->text().toStdString(), lines(30));
  ASSERT_TRUE(f.chip->overflowNote()->isVisible());
  EXPECT_EQ(f.chip->overflowNote()->text().toStdString(),
            "\u2026and 10 more lines \u2014 Copy shows the full context.");
  EXPECT_TRUE(f.chip->blockText()->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Compares screen positions: the popover's top edge may not lie above the chip's bottom edge.
  EXPECT_GE(f.chip->popover()->mapToGlobal(QPoint()).y(),
            f.chip->chip()->mapToGlobal(QPoint(0, f.chip->chip()->height())).y());
  EXPECT_TRUE(testing::savePicture(*f.chip->popover(), "context-popover-cloud-40-lines"));
  f.chip->copyButton()->click();
  // Comparing the whole list also proves that there was exactly one write, so opening the popover
  // copied nothing.
  EXPECT_EQ(f.clipboard.writes, std::vector<std::string>{forty});  // every line, not the 30 shown

  // Changes the preview while the popover is open: the title, the symbol colour and the note must
  // all follow without another click.
  f.chip->sync(ContextPreview::make(block, true));
  EXPECT_TRUE(f.chip->popoverShown());  // the open popover follows the new preview
  EXPECT_EQ(f.chip->bannerTitle()->text().toStdString(), "Stayed on this computer");
  // This block is far below the limit, so the note left from the 40 lines has to go.
  EXPECT_FALSE(f.chip->overflowNote()->isVisible());
  EXPECT_EQ(f.chip->bannerSymbol()->palette().color(QPalette::WindowText).rgba(),
            ViewStyle::success(f.chip->palette()).rgba());
  EXPECT_TRUE(testing::savePicture(*f.chip->popover(), "context-popover-local"));
  // Closed here so that the next click opens the popover afresh with the preview for the unsent
  // case.
  f.chip->setPopoverShown(false);
  EXPECT_FALSE(f.chip->popoverShown());

  f.chip->sync(ContextPreview::make(block, false, std::nullopt, std::string("AI isn\u2019t set up yet.")));
  f.chip->chip()->click();
  EXPECT_EQ(f.chip->copyButton()->toolTip().toStdString(), "Copy the full context block \u2014 nothing was sent");
  EXPECT_TRUE(testing::savePicture(*f.chip->popover(), "context-popover-not-sent"));
  f.chip->sync(std::nullopt);  // the preview went (a translation started): so does the popover
  EXPECT_FALSE(f.chip->popoverShown());
}

TEST(ContextChipTest, ThePopoverOpensAboveWhereTheScreenHasNoRoomBelow) {
  ChipFixture f;
  // The available geometry leaves out panels and docks, so the popover is held to the space that
  // windows can really use.
  const QRect room = f.host.screen()->availableGeometry();
  f.chip->sync(ContextPreview::make(lines(20), true));
  // Near the top edge there is room underneath, so this first half checks the usual placement
  // below the chip.
  f.host.move(room.left() + 10, room.top() + 10);
  f.chip->chip()->click();
  const int chipTop = f.chip->chip()->mapToGlobal(QPoint()).y();
  EXPECT_GE(f.chip->popover()->y(), chipTop + f.chip->chip()->height());
  // Closing and reopening has the popover placed again for the host's new position.
  f.chip->setPopoverShown(false);
  // Puts the host against the bottom edge, where 20 lines of text cannot fit underneath.
  f.host.move(room.left() + 10, room.bottom() - f.host.height());
  f.chip->chip()->click();
  const QRect placed = f.chip->popover()->geometry();
  // QRect::bottom() is the last row inside the rectangle, y + height - 1, so this keeps the
  // popover from covering the chip.
  EXPECT_LE(placed.bottom(), f.chip->chip()->mapToGlobal(QPoint()).y());
  // Opening upwards is not enough by itself: the popover must also stay within the usable area on
  // all four sides.
  EXPECT_TRUE(room.contains(placed)) << placed.y() << " " << placed.height();
}

}  // namespace
}  // namespace korvex
