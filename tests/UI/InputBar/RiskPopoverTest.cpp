/*
 * Checks how a command's risk is shown, from plain values up to the whole input bar. The first
 * tests feed RiskStyle, BlastRadiusDisplay and the popover's escaping directly. The middle ones
 * place a command in a real input model as a proposal and compare the popover's texts around a
 * preview. The last ones look at the bar's badge and the pixels of its icon. The preview of a
 * deletion may arrive later, so tests wait for it with pane.until before they read the texts.
 */
#include "UI/InputBar/RiskPopover.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "Input/ModelPane.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/InputBar/BlastRadiusDisplay.hpp"
#include "UI/InputBar/CommandInputBar.hpp"
#include "UI/InputBar/RiskBadge.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/AppIcon.hpp"
#include "support/LoopbackServer.hpp"
#include "support/RecordingClipboard.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Tier = RiskAssessment::Tier;
using Forecast = InputModel::GateForecast;
using Radius = DryRunPreview::BlastRadius;
using Lines = std::vector<std::string>;

TEST(RiskStyleTest, TiersAndForecasts) {
  // A blurb joins a sentence about the tier with one about what Return will do. Without a forecast
  // the tier decides the second part: destructive runs, irreversible asks first. A given forecast
  // takes its place, so destructive with confirms announces a confirmation.
  const RiskStyle blockedSafe(Tier::safe, Forecast::blocked);
  EXPECT_EQ(blockedSafe.blurb, "Looks safe. Blocked by your current Safety Profile \u2014 it won't run.");
  EXPECT_EQ(blockedSafe.label, "Safe");
  EXPECT_EQ(blockedSafe.glyph, "checkmark");
  EXPECT_EQ(RiskStyle(Tier::destructive, std::nullopt).blurb,
            "Deletes or overwrites data. Runs when you press Return.");
  EXPECT_EQ(RiskStyle(Tier::irreversible, std::nullopt).blurb,
            "System-wide \u2014 can't be undone. You'll get a confirmation before it runs.");
  EXPECT_EQ(RiskStyle(Tier::caution, Forecast::runs).blurb, "Worth a glance. Runs when you press Return.");
  EXPECT_EQ(RiskStyle(Tier::destructive, Forecast::confirms).blurb,
            "Deletes or overwrites data. You'll get a confirmation before it runs.");
  // Caution and destructive share one glyph, so the symbol alone does not tell these two tiers
  // apart.
  EXPECT_EQ(RiskStyle(Tier::caution, std::nullopt).glyph, RiskStyle(Tier::destructive, std::nullopt).glyph);
  EXPECT_EQ(RiskStyle(Tier::irreversible, std::nullopt).glyph, "exclamationmark.2");
  EXPECT_EQ(RiskStyle(Tier::caution, std::nullopt).color, RiskStyle::Color::orange);
  EXPECT_EQ(RiskStyle(Tier::irreversible, std::nullopt).color, RiskStyle::Color::red);
}

// Builds a radius with the paths /p0, /p1 and so on. The display tests depend on how many there
// are and not on what they are called; truncated means that more exist than are listed.
Radius radius(std::string verb, std::size_t paths, bool truncated, std::optional<std::string> destination = {}) {
  Radius r;
  r.verb = std::move(verb);
  for (std::size_t i = 0; i < paths; ++i) r.paths.push_back("/p" + std::to_string(i));
  r.truncated = truncated;
  r.destination = std::move(destination);
  return r;
}

TEST(BlastRadiusDisplayTest, HeadlinesLinesAndNotes) {
  struct Case {
    Radius r;
    // How many paths may be listed. Zero and below list none: a cap of -2 with three paths gives
    // no lines and the note "…and 3 more."
    int cap;
    std::string headline;
    std::size_t lines;
    // Counts what the cap left out. 1000 paths with a cap of 8 leave 992, written "992+" because
    // the list itself was truncated. When 8 truncated paths fit the cap exactly, the remainder is
    // 0 and the note says "…and more" without a number.
    std::optional<std::string> note;
  };
  // A headline ends in a colon when paths follow and in a full stop when none do; a truncated
  // count gets a plus sign. The verb is matched by exact case, so "MV" is not taken for "mv" and
  // gets the same "Would delete" as rm and rmdir.
  const std::vector<Case> cases = {
      {radius("rm", 4, false), 8, "Would delete 4 items:", 4, std::nullopt},
      {radius("rm", 1000, true), 8, "Would delete 1000+ items:", 8, "\u2026and 992+ more (list truncated)."},
      {radius("mv", 1, false, "backup/"), 8, "Would move 1 item \u2192 backup/:", 1, std::nullopt},
      {radius("rmdir", 1, false), 8, "Would delete 1 item:", 1, std::nullopt},
      {radius("rm", 0, false), 8, "Would delete 0 items.", 0, std::nullopt},
      {radius("rm", 5, false), 0, "Would delete 5 items.", 0, "\u2026and 5 more."},
      {radius("rm", 3, false), -2, "Would delete 3 items.", 0, "\u2026and 3 more."},
      {radius("rm", 8, true), 8, "Would delete 8+ items:", 8, "\u2026and more (list truncated)."},
      {radius("MV", 2, false), 8, "Would delete 2 items:", 2, std::nullopt},
      {radius("chmod", 2, false), 8, "Would change permissions on 2 items:", 2, std::nullopt},
      {radius("mv", 1000, true, "dest"), 8, "Would move 1000+ items \u2192 dest:", 8,
       "\u2026and 992+ more (list truncated)."},
  };
  for (const auto& c : cases) {
    const auto d = BlastRadiusDisplay::resolve(c.r, c.cap);
    EXPECT_EQ(d.headline, c.headline);
    EXPECT_EQ(d.lines.size(), c.lines) << c.headline;
    EXPECT_EQ(d.overflowNote, c.note) << c.headline;
  }
  const std::string tail = " \u2014 the real blast radius may be larger.";
  const std::string mark = "\u26A0\uFE0E ";
  // A path with * or ? counts as a glob, another one as a symlinked folder. One kind alone gets
  // its own noun, singular or plural by count, and a mix gets the joint wording. An empty list
  // gives no note.
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({}), std::nullopt);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/a/*", "/b/?"}), mark + "Couldn't expand globs /a/*, /b/?" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/a/*"}), mark + "Couldn't expand glob /a/*" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/link"}),
            mark + "Couldn't look inside symlinked folder /link" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/l", "/m"}),
            mark + "Couldn't look inside symlinked folders /l, /m" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/a/*", "/link"}),
            mark + "Couldn't expand globs or symlinked folders /a/*, /link" + tail);
}

// Outside names shown so that none can pass for another line or hide a part
// of itself; a path stays recoverable in the shell's $'…' form.
TEST(RiskPopoverTest, HostileTextIsShownVisibly) {
  // Plain and accented names pass unchanged. A line break, a byte that is not UTF-8, a direction
  // override or an escape character turns the whole path into the quoted form, in which a quote
  // mark needs a backslash too. A name that really contains U+FFFD is valid UTF-8 and stays as it
  // is, while broken bytes show as \xff, so the two cannot be confused.
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"/tmp/plain name.txt", "/tmp/plain name.txt"},
      {"/tmp/caf\u00e9", "/tmp/caf\u00e9"},
      {"/tmp/a\nb", "$'/tmp/a\\nb'"},
      {"/tmp/bad\xff\xfe", "$'/tmp/bad\\xff\\xfe'"},
      {"/tmp/x\u202Egnp.exe", "$'/tmp/x\\u202Egnp.exe'"},
      {"/tmp/it's\x1b[2J", "$'/tmp/it\\'s\\x1b[2J'"},
      {"/tmp/real\uFFFD", "/tmp/real\uFFFD"},
  };
  for (const auto& [path, shown] : paths) EXPECT_EQ(RiskPopover::visiblePath(path), shown) << shown;
  // visible() loses information where visiblePath() keeps it: the line break, the escape character
  // and the stray byte each become U+FFFD, and the original cannot be read back from that.
  EXPECT_EQ(RiskPopover::visible("rm 'a\nb'\x1b[2J"), "rm 'a\uFFFDb'\uFFFD[2J");
  EXPECT_EQ(RiskPopover::visible("bad\xff"), "bad\uFFFD");
}

// Matches a whole entry and not a part of one, so a file name that merely contains the words of a
// label does not count as that label.
bool has(const Lines& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

struct PopoverFixture {
  testing::TempDir dir;
  // Commands and expected texts are both built from this path. Resolving symlinks first keeps them
  // equal to what is shown on systems where the temporary folder itself lies behind a link.
  std::string root = stdfs::canonical(dir.path()).string();
  testing::ModelPane pane{dir.path(), SafetyProfile::personal};
  InputModel& model = pane.model();
  testing::RecordingClipboard clipboard;

  // The popover's Copy button ends up in this recorder, where a test can read back what was
  // copied.
  PopoverFixture() { model.clipboard = &clipboard; }
  // Preview work can outlast the test body. The destructor's body runs before the members are
  // destroyed, so the folder and the model still exist while the work finishes.
  ~PopoverFixture() { EXPECT_TRUE(testing::waitForBackgroundTasks()); }
  // Puts a command into the model as a proposal. The recomputation comes last so that it sees both
  // the new text and the proposal phase.
  void propose(const std::string& command) {
    model.setInput(command);
    model.setPhase(InputModel::Phase::proposal);
    model.recomputeProposalRisk();
  }
};

TEST(RiskPopoverTest, ADestructiveProposalWithItsPreviewAndRollback) {
  PopoverFixture f;
  stdfs::create_directories(f.root + "/build/obj");
  testing::writeFile(f.root + "/build/obj/a.o", "x");
  testing::writeFile(f.root + "/build/x\nWould delete 0 items.", "x");  // a name that tries to pass for a line
  f.propose("rm -rf " + f.root + "/build");
  // The risk is handed over as a function and not as a value, so the popover can ask for the
  // current one after the proposal has changed.
  RiskPopover p([m = &f.model] { return m->proposalRisk(); }, f.model);
  p.show();
  // Labels come back as they stand and buttons in square brackets, so "[Explain in detail]" checks
  // for a button and "Destructive" for a label.
  auto texts = p.texts();
  EXPECT_TRUE(has(texts, "Destructive"));
  EXPECT_TRUE(has(texts, "Back up first"));
  EXPECT_TRUE(has(texts, "cp -a -- " + f.root + "/build " + f.root + "/build.bak"));
  EXPECT_TRUE(has(texts, "[Preview what this will do]"));
  EXPECT_TRUE(has(texts, "[Explain in detail]"));
  EXPECT_FALSE(has(texts, "Read-only preview \u2014 computed without running anything."));

  QTest::mouseClick(p.button("Preview what this will do"), Qt::LeftButton);
  ASSERT_TRUE(f.pane.until([&] { return f.model.proposalPreview().has_value(); }));
  texts = p.texts();
  // The four are the build folder, obj, obj/a.o and the file with a line break in its name. That
  // file is listed in quoted form, so its second half cannot stand as a headline of its own.
  EXPECT_TRUE(has(texts, "Would delete 4 items:"));
  EXPECT_TRUE(has(texts, f.root + "/build/obj/a.o"));
  EXPECT_TRUE(has(texts, "$'" + f.root + "/build/x\\nWould delete 0 items.'"));
  EXPECT_TRUE(has(texts, "Read-only preview \u2014 computed without running anything."));
  EXPECT_FALSE(has(texts, "[Preview what this will do]"));
  EXPECT_TRUE(testing::savePicture(p, "risk-popover-blast-radius"));

  QTest::mouseClick(p.button("Copy"), Qt::LeftButton);
  EXPECT_EQ(f.clipboard.texts, Lines{"cp -a -- " + f.root + "/build " + f.root + "/build.bak"});
  EXPECT_TRUE(p.copied());
  EXPECT_TRUE(p.button("Copied"));
  // The deletion was previewed and its backup command copied; the file still being there shows
  // that neither step ran the proposal.
  EXPECT_TRUE(stdfs::exists(f.root + "/build/obj/a.o"));
}

TEST(RiskPopoverTest, MissingTargetsAndADryRunForm) {
  PopoverFixture f;
  f.propose("rm -r " + f.root + "/a " + f.root + "/b");
  RiskPopover p([m = &f.model] { return m->proposalRisk(); }, f.model);
  p.show();
  // Called on the model and not through the button, so the open popover has to pick up the result
  // by itself.
  f.model.previewProposal();
  ASSERT_TRUE(f.pane.until([&] { return f.model.proposalPreview().has_value(); }));
  auto texts = p.texts();
  EXPECT_TRUE(has(texts, "No matching files \u2014 target not found."));
  EXPECT_TRUE(has(texts, "Not found: " + f.root + "/a, " + f.root + "/b"));
  EXPECT_TRUE(testing::savePicture(p, "risk-popover-not-found"));

  f.propose("git push origin main");
  // No wait is needed here: for a command that has a dry-run form of its own the preview is there
  // as soon as the call returns.
  f.model.previewProposal();
  texts = p.texts();
  EXPECT_TRUE(has(texts, "git push origin main --dry-run"));
  EXPECT_TRUE(has(texts, "Run the native dry-run form \u2014 it shows what would happen without changing anything:"));
  EXPECT_TRUE(testing::savePicture(p, "risk-popover-dry-run"));
  QTest::mouseClick(p.button("Load dry-run"), Qt::LeftButton);
  // Loading puts the dry-run command in the input line for the user to run. The preview goes with
  // the proposal it belonged to, and the history stays empty because nothing was executed.
  EXPECT_EQ(f.model.input(), "git push origin main --dry-run");
  EXPECT_FALSE(f.model.proposalPreview());
  EXPECT_TRUE(f.pane.history().entries().empty());
}

// A proposal of thousands of targets: every label stays short, so showing the
// popover lays out a bounded amount of text.
TEST(RiskPopoverTest, ALineOfManyTargetsShowsBoundedTexts) {
  PopoverFixture f;
  std::string line = "rm -rf";
  // None of these targets exists, so all 5000 end up in missingTargets, and the label that names
  // them would grow with the list if it were not cut.
  for (int i = 0; i < 5000; ++i) line += " " + f.root + "/t" + std::to_string(i);
  f.propose(line);
  RiskPopover p([m = &f.model] { return m->proposalRisk(); }, f.model);
  f.model.previewProposal();
  ASSERT_TRUE(f.pane.until([&] { return f.model.proposalPreview().has_value(); }));
  ASSERT_EQ(std::get<Radius>(f.model.proposalPreview()->value).missingTargets.size(), 5000u);
  qsizetype longest = 0;
  std::string notFound;
  for (const auto& t : p.texts()) {
    // Measured in QString units, in which the ellipsis counts as one; as UTF-8 it would count as
    // three bytes.
    longest = std::max(longest, QString::fromStdString(t).size());
    if (t.starts_with("Not found: ")) notFound = t;
  }
  EXPECT_LE(longest, 401);
  EXPECT_TRUE(notFound.ends_with("\u2026")) << notFound;
}

TEST(RiskPopoverTest, TheBarsBadgeOpensAndClosesIt) {
  PopoverFixture f;
  QApplication::setWindowIcon(AppIcon::icon());
  CommandInputBar bar(f.model);
  bar.resize(720, 80);
  bar.show();
  EXPECT_TRUE(bar.riskBadge()->isHidden());
  f.propose("rm -rf " + f.root + "/cache");
  ASSERT_FALSE(bar.riskBadge()->isHidden());
  // The badge takes the place of the bar's usual glyph, so both parts of that glyph must be hidden
  // while it shows.
  EXPECT_TRUE(bar.glyph()->isHidden());
  EXPECT_TRUE(bar.glyphMark()->isHidden());
  EXPECT_EQ(bar.riskBadge()->toolTip().toStdString(), "Destructive \u2014 click for details");
  EXPECT_TRUE(testing::savePicture(bar, "input-bar-risk-badge"));
  QTest::mouseClick(bar.riskBadge(), Qt::LeftButton);
  ASSERT_TRUE(bar.riskPopover());
  EXPECT_TRUE(bar.riskPopover()->isVisible());
  EXPECT_TRUE(testing::savePicture(*bar.riskPopover(), "risk-popover-from-bar"));
  f.model.cancel();  // the proposal went: so does its popover, and the badge
  QApplication::processEvents();
  // After the cancel the popover may be gone or merely hidden. Either is accepted, which is why
  // the pointer is tested first.
  EXPECT_FALSE(bar.riskPopover() && bar.riskPopover()->isVisible());
  EXPECT_TRUE(bar.riskBadge()->isHidden());
}

// The bar's badge carries the tier's own style, with the gate's forecast
// for the line folded in, and redraws when the proposal changes.
TEST(RiskPopoverTest, TheBarsBadgeFollowsTheProposal) {
  PopoverFixture f;
  CommandInputBar bar(f.model);
  bar.resize(720, 80);
  bar.show();
  QImage shown[2];
  const std::string commands[2] = {"ls " + f.root, "rm -rf " + f.root + "/cache"};
  for (int i = 0; i < 2; ++i) {
    f.propose(commands[i]);
    ASSERT_TRUE(f.model.proposalRisk().has_value()) << commands[i];
    // The expected style is built from the model's own tier and forecast, so the test does not fix
    // the gate's verdict, only that the badge uses both.
    const RiskStyle style(f.model.proposalRisk()->tier, f.model.proposalGateForecast());
    ASSERT_TRUE(bar.riskBadge()->style());
    EXPECT_EQ(*bar.riskBadge()->style(), style) << commands[i];
    shown[i] = bar.riskBadge()->icon().pixmap(21, 21).toImage();
  }
  EXPECT_EQ(bar.riskBadge()->style()->label, "Destructive");
  EXPECT_NE(shown[0], shown[1]);  // a listing and a deletion are not one tier's mark
}

// Where an image is coloured like `colour` (alpha ignored), within a few
// steps of rounding.
bool near(QColor a, const QColor& b) {
  // Compares channel by channel, so a difference of up to 23 in each of them still matches: (200,
  // 50, 40) is near (220, 60, 30), but (200, 50, 40) is not near (200, 80, 40).
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}
// Counts the matching pixels in area. Those with an alpha of 200 or less are left out, so soft
// edges do not count. QRect's bottom() and right() are inclusive, hence the <=, and area must lie
// inside the image because pixelColor needs valid coordinates.
int pixelsLike(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (QColor c = image.pixelColor(x, y); c.alpha() > 200 && near(c, colour)) ++n;
  return n;
}

TEST(RiskBadgeTest, TheIconCarriesTheTiersDotOverItsCorner) {
  testing::widgetApp();
  QPixmap solid(36, 36);
  // One flat blue for the logo, so a dot-coloured pixel in the upper left would stand out as
  // misplaced.
  solid.fill(QColor(20, 40, 200));
  const QIcon logo(solid);
  const QColor ring(250, 250, 250);
  for (Tier tier : {Tier::safe, Tier::caution, Tier::destructive, Tier::irreversible}) {
    SCOPED_TRACE(static_cast<int>(tier));
    const RiskStyle style(tier, std::nullopt);
    // The second argument is true for the safe tier alone and goes with the fainter logo checked
    // below: an alpha of 0.9 against 1.0 for the other tiers.
    const QImage image =
        RiskBadge::picture(style, tier == Tier::safe, logo, ring).convertToFormat(QImage::Format_ARGB32);
    // 21 is an icon of 18 plus the 3 by which the dot overhangs it to the right and below. Column
    // 20 therefore lies outside the icon: at row 15 it must show something, at row 1 nothing.
    ASSERT_EQ(image.size(), QSize(21, 21));
    const QColor dot = RiskPopover::color(style.color, QApplication::palette());
    // The area covers columns and rows 10 to 20, which is 121 pixels. Twelve matches are enough,
    // since the ring and the blended edges do not have the dot's colour.
    EXPECT_GE(pixelsLike(image, QRect(10, 10, 11, 11), dot), 12) << "the dot sits over the bottom-trailing corner";
    EXPECT_EQ(pixelsLike(image, QRect(0, 0, 9, 9), dot), 0);
    EXPECT_GT(image.pixelColor(20, 15).alpha(), 0) << "the dot overhangs the icon by 3";
    const QColor corner = image.pixelColor(4, 4);
    EXPECT_NEAR(corner.alphaF(), tier == Tier::safe ? 0.9 : 1.0, 0.02);
    EXPECT_EQ(image.pixelColor(20, 1).alpha(), 0) << "nothing outside the icon but the dot";
  }
  // No application icon: an empty image, the dot still there.
  const RiskStyle red(Tier::destructive, std::nullopt);
  const QImage bare = RiskBadge::picture(red, false, QIcon(), ring).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(bare.pixelColor(4, 4).alpha(), 0);
  EXPECT_GE(pixelsLike(bare, QRect(10, 10, 11, 11), RiskPopover::color(red.color, QApplication::palette())), 12);
}

}  // namespace
}  // namespace korvex
