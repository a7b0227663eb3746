/*
 * Checks what a user is told about the risk of a proposed command, from the wording of each tier
 * up to the popover and the badge that opens it. The first tests feed values straight into the
 * text helpers. The later ones put a command into an input model as a proposal, have its preview
 * computed and read the popover's texts. The commands are proposed and previewed but not run,
 * which some tests confirm through files that still exist or a history that stays empty.
 */
#include "UI/RiskPopover.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "Input/ModelPane.hpp"
#include "UI/BlastRadiusDisplay.hpp"
#include "UI/CommandInputBar.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/ViewStyle.hpp"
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
  // A forecast changes just the last part of the blurb: the tier still gives "Looks safe", the
  // label and the glyph, even when the command is blocked.
  const RiskStyle blockedSafe(Tier::safe, Forecast::blocked);
  EXPECT_EQ(blockedSafe.blurb, "Looks safe. Blocked by your current Safety Profile \u2014 it won't run.");
  EXPECT_EQ(blockedSafe.label, "Safe");
  EXPECT_EQ(blockedSafe.glyph, "checkmark");
  // Without a forecast the tier decides the ending: a destructive command is said to run on
  // Return, an irreversible one to ask first.
  EXPECT_EQ(RiskStyle(Tier::destructive, std::nullopt).blurb, "Deletes or overwrites data. Runs when you press Return.");
  EXPECT_EQ(RiskStyle(Tier::irreversible, std::nullopt).blurb,
            "System-wide \u2014 can't be undone. You'll get a confirmation before it runs.");
  EXPECT_EQ(RiskStyle(Tier::caution, Forecast::runs).blurb, "Worth a glance. Runs when you press Return.");
  EXPECT_EQ(RiskStyle(Tier::destructive, Forecast::confirms).blurb,
            "Deletes or overwrites data. You'll get a confirmation before it runs.");
  // Caution and destructive share one glyph, so the mark alone does not tell these two apart.
  EXPECT_EQ(RiskStyle(Tier::caution, std::nullopt).glyph, RiskStyle(Tier::destructive, std::nullopt).glyph);
  EXPECT_EQ(RiskStyle(Tier::irreversible, std::nullopt).glyph, "exclamationmark.2");
  EXPECT_EQ(RiskStyle(Tier::caution, std::nullopt).color, RiskStyle::Color::orange);
  EXPECT_EQ(RiskStyle(Tier::irreversible, std::nullopt).color, RiskStyle::Color::red);
}

// Builds a result with the made-up paths /p0, /p1 and so on, so a case can state just the number
// of paths.
Radius radius(std::string verb, std::size_t paths, bool truncated, std::optional<std::string> destination = {}) {
  Radius r;
  r.verb = std::move(verb);
  for (std::size_t i = 0; i < paths; ++i) r.paths.push_back("/p" + std::to_string(i));
  r.truncated = truncated;
  r.destination = std::move(destination);
  return r;
}

TEST(BlastRadiusDisplayTest, HeadlinesLinesAndNotes) {
  // `cap` is the most paths to list, `lines` the number expected to be listed, and `note` the text
  // about the rest, absent when nothing was left out.
  struct Case {
    Radius r;
    int cap;
    std::string headline;
    std::size_t lines;
    std::optional<std::string> note;
  };
  // The headline ends in a colon when paths follow and in a full stop when none do. With 1000
  // paths and a cap of 8, the note counts 1000 - 8 = 992, with a plus sign because the list was
  // cut short. With 8 paths and a cap of 8 nothing is left to count, yet a truncated list still
  // says "and more". A negative cap acts like 0, and verbs match by case, so "MV" gets the delete
  // wording.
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
  // The wording depends on the paths: those with `*` or `?` are called globs, the others symlinked
  // folders. A mix names both kinds, in the plural.
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({}), std::nullopt);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/a/*", "/b/?"}), mark + "Couldn't expand globs /a/*, /b/?" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/a/*"}), mark + "Couldn't expand glob /a/*" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/link"}), mark + "Couldn't look inside symlinked folder /link" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/l", "/m"}), mark + "Couldn't look inside symlinked folders /l, /m" + tail);
  EXPECT_EQ(BlastRadiusDisplay::unenumerableNote({"/a/*", "/link"}),
            mark + "Couldn't expand globs or symlinked folders /a/*, /link" + tail);
}

// Outside names shown so that none can pass for another line or hide a part
// of itself; a path stays recoverable in the shell's $'…' form.
TEST(RiskPopoverTest, HostileTextIsShownVisibly) {
  // A path changes form only if it holds something that cannot be shown as it is. Accents and
  // spaces pass unchanged, and so does a genuine U+FFFD, which therefore stays distinct from the
  // invalid bytes written as \xff\xfe. A quote is escaped just inside the $'…' form.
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
  // visible() is the lossy counterpart for whole commands: each control character or invalid byte
  // becomes U+FFFD, and the quotes stay as typed.
  EXPECT_EQ(RiskPopover::visible("rm 'a\nb'\x1b[2J"), "rm 'a\uFFFDb'\uFFFD[2J");
  EXPECT_EQ(RiskPopover::visible("bad\xff"), "bad\uFFFD");
}

// Matches a whole text and not a part of one, so a longer label that merely contains the words
// does not count.
bool has(const Lines& lines, const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); }

// A model over a temporary folder, with a clipboard that records. Tests declare it before the
// popover or bar, which hold on to its model and so have to be destroyed first.
struct PopoverFixture {
  testing::TempDir dir;
  // The canonical path has its symlinks resolved, so the paths built from it in the tests can
  // equal those shown in the popover.
  std::string root = stdfs::canonical(dir.path()).string();
  testing::ModelPane pane{dir.path(), SafetyProfile::personal};
  InputModel& model = pane.model();
  testing::RecordingClipboard clipboard;

  PopoverFixture() { model.clipboard = &clipboard; }
  // The body of a destructor runs before the members are destroyed, so background previews finish
  // while the folder and the model still exist.
  ~PopoverFixture() { EXPECT_TRUE(testing::waitForBackgroundTasks()); }
  // Puts the command in place directly, without asking a model for it. The risk is computed last,
  // once the new input and phase are set.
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
  // The popover gets a function and not a value, so it can read the current risk again whenever
  // the proposal changes.
  RiskPopover p([m = &f.model] { return m->proposalRisk(); }, f.model);
  p.show();
  auto texts = p.texts();
  EXPECT_TRUE(has(texts, "Destructive"));
  EXPECT_TRUE(has(texts, "Back up first"));
  EXPECT_TRUE(has(texts, "cp -a -- " + f.root + "/build " + f.root + "/build.bak"));
  EXPECT_TRUE(has(texts, "[Preview what this will do]"));
  EXPECT_TRUE(has(texts, "[Explain in detail]"));
  // The read-only note belongs to a finished preview, so it must be absent until the button is
  // pressed.
  EXPECT_FALSE(has(texts, "Read-only preview \u2014 computed without running anything."));

  QTest::mouseClick(p.button("Preview what this will do"), Qt::LeftButton);
  // The preview is computed in the background; the wait lets its result arrive before the texts
  // are read again.
  ASSERT_TRUE(f.pane.until([&] { return f.model.proposalPreview().has_value(); }));
  texts = p.texts();
  // The four items are build itself, build/obj, build/obj/a.o and the file with the line break in
  // its name.
  EXPECT_TRUE(has(texts, "Would delete 4 items:"));
  EXPECT_TRUE(has(texts, f.root + "/build/obj/a.o"));
  // The line break is shown as \n inside one quoted text, so the second half of the name cannot
  // stand as a line of its own.
  EXPECT_TRUE(has(texts, "$'" + f.root + "/build/x\\nWould delete 0 items.'"));
  EXPECT_TRUE(has(texts, "Read-only preview \u2014 computed without running anything."));
  EXPECT_FALSE(has(texts, "[Preview what this will do]"));
  EXPECT_TRUE(testing::savePicture(p, "risk-popover-blast-radius"));

  QTest::mouseClick(p.button("Copy"), Qt::LeftButton);
  EXPECT_EQ(f.clipboard.texts, Lines{"cp -a -- " + f.root + "/build " + f.root + "/build.bak"});
  EXPECT_TRUE(p.copied());
  EXPECT_TRUE(p.button("Copied"));
  // Previewing and copying ran nothing: the file that the command would delete is still there.
  EXPECT_TRUE(stdfs::exists(f.root + "/build/obj/a.o"));
}

TEST(RiskPopoverTest, MissingTargetsAndADryRunForm) {
  PopoverFixture f;
  // Neither folder was created, so the preview finds nothing to delete and names both targets as
  // missing.
  f.propose("rm -r " + f.root + "/a " + f.root + "/b");
  RiskPopover p([m = &f.model] { return m->proposalRisk(); }, f.model);
  p.show();
  f.model.previewProposal();
  ASSERT_TRUE(f.pane.until([&] { return f.model.proposalPreview().has_value(); }));
  auto texts = p.texts();
  EXPECT_TRUE(has(texts, "No matching files \u2014 target not found."));
  EXPECT_TRUE(has(texts, "Not found: " + f.root + "/a, " + f.root + "/b"));
  EXPECT_TRUE(testing::savePicture(p, "risk-popover-not-found"));

  f.propose("git push origin main");
  // No wait follows, unlike the rm preview above: the dry-run form has to be there as soon as the
  // call returns.
  f.model.previewProposal();
  texts = p.texts();
  EXPECT_TRUE(has(texts, "git push origin main --dry-run"));
  EXPECT_TRUE(has(texts, "Run the native dry-run form \u2014 it shows what would happen without changing anything:"));
  EXPECT_TRUE(testing::savePicture(p, "risk-popover-dry-run"));
  QTest::mouseClick(p.button("Load dry-run"), Qt::LeftButton);
  EXPECT_EQ(f.model.input(), "git push origin main --dry-run");
  // Loading the dry-run form changes the input, so the preview of the old command has to go. The
  // empty history shows that the form was loaded and not run.
  EXPECT_FALSE(f.model.proposalPreview());
  EXPECT_TRUE(f.pane.history().entries().empty());
}

// A proposal of thousands of targets: every label stays short, so showing the
// popover lays out a bounded amount of text.
TEST(RiskPopoverTest, ALineOfManyTargetsShowsBoundedTexts) {
  PopoverFixture f;
  std::string line = "rm -rf";
  for (int i = 0; i < 5000; ++i) line += " " + f.root + "/t" + std::to_string(i);
  f.propose(line);
  RiskPopover p([m = &f.model] { return m->proposalRisk(); }, f.model);
  f.model.previewProposal();
  ASSERT_TRUE(f.pane.until([&] { return f.model.proposalPreview().has_value(); }));
  // The model keeps all 5000 missing targets, so any shortening seen below happens in the
  // popover's texts.
  ASSERT_EQ(std::get<Radius>(f.model.proposalPreview()->value).missingTargets.size(), 5000u);
  qsizetype longest = 0;
  std::string notFound;
  for (const auto& t : p.texts()) {
    // The length is counted in UTF-16 units, where the closing ellipsis is one unit and not the
    // three bytes it takes in UTF-8.
    longest = std::max(longest, QString::fromStdString(t).size());
    if (t.starts_with("Not found: ")) notFound = t;
  }
  EXPECT_LE(longest, 401);
  // If no "Not found" text was seen, `notFound` is still empty and this check fails too.
  EXPECT_TRUE(notFound.ends_with("\u2026")) << notFound;
}

TEST(RiskPopoverTest, TheBarsBadgeOpensAndClosesIt) {
  PopoverFixture f;
  CommandInputBar bar(f.model);
  bar.resize(720, 80);
  bar.show();
  // The proposal comes after the bar is shown, so the badge has to follow the model's change.
  f.propose("rm -rf " + f.root + "/cache");
  EXPECT_EQ(bar.glyph()->toolTip().toStdString(), "Destructive \u2014 click for details");
  QTest::mouseClick(bar.glyph(), Qt::LeftButton);
  ASSERT_TRUE(bar.riskPopover());
  EXPECT_TRUE(bar.riskPopover()->isVisible());
  EXPECT_TRUE(testing::savePicture(*bar.riskPopover(), "risk-popover-from-bar"));
  f.model.cancel();  // the proposal went: so does its popover
  QApplication::processEvents();
  // The popover may be destroyed or just hidden after the cancel; either way it must no longer be
  // on screen.
  EXPECT_FALSE(bar.riskPopover() && bar.riskPopover()->isVisible());
}

// The bar's badge carries the tier's own mark: a check for a safe
// proposal, an exclamation mark for a destructive one, never one shape for all.
TEST(RiskPopoverTest, TheBarsBadgeShowsTheTiersGlyph) {
  PopoverFixture f;
  CommandInputBar bar(f.model);
  bar.resize(720, 80);
  bar.show();
  QString shown[2];
  std::string glyphs[2];
  const std::string commands[2] = {"ls " + f.root, "rm -rf " + f.root + "/cache"};
  for (int i = 0; i < 2; ++i) {
    f.propose(commands[i]);
    ASSERT_TRUE(f.model.proposalRisk().has_value()) << commands[i];
    // Builds the expected style from the model's own tier and forecast, so the test does not fix
    // which glyph belongs to which command.
    const RiskStyle style(f.model.proposalRisk()->tier, f.model.proposalGateForecast());
    EXPECT_TRUE(bar.glyph()->isVisible());
    // A badge drawn with an icon has no glyph text to compare, so the text is checked just when
    // there is no icon.
    if (bar.glyph()->icon().isNull()) {
      EXPECT_EQ(bar.glyph()->text(), ViewStyle::symbolGlyph(style.glyph.c_str())) << commands[i];
    }
    shown[i] = bar.glyph()->text();
    glyphs[i] = style.glyph;
    f.model.cancel();
  }
  // Guards the comparison below: were both commands given the same glyph, equal badges would prove
  // nothing.
  EXPECT_NE(glyphs[0], glyphs[1]);  // a listing and a deletion are not one tier's mark
  EXPECT_NE(shown[0], shown[1]);
  for (const auto& text : shown) EXPECT_NE(text, ViewStyle::symbolGlyph("exclamationmark.triangle"));
}

}  // namespace
}  // namespace korvex
