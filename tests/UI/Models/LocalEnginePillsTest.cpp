/*
 * Tests the status pills for local AI in two layers: first the functions that turn progress,
 * failure and setup flags into a state and its wording, then the widgets inside a StatusStrip. The
 * widget test keeps one LocalEnginePresentation, changes a few of its fields and hands it to
 * pills.sync again, since a changed field reaches the pills through that call.
 */
#include "UI/Models/LocalEnginePills.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include <cmath>
#include <limits>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "UI/Window/StatusStrip.hpp"

namespace korvex {
namespace {

using S = BootstrapPillState;

TEST(BootstrapPillStateTest, ProgressIsClampedAndRoundedAndOnboardingHidesThePill) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    // A fraction, where 0.125 is 12.5 percent and rounds up to 13. Values outside 0 to 1 are
    // clamped, the infinities included. NaN counts as 0; it has to be caught before the
    // conversion, because turning NaN into an int is undefined.
    double progress;
    int percent;
  } cases[] = {{0, 0},    {1, 100},   {0.125, 13}, {0.5, 50},  {0.005, 1},
               {-0.3, 0}, {1.7, 100}, {nan, 0},    {inf, 100}, {-inf, 0}};
  for (const auto& c : cases) {
    // A running setup takes precedence: the failure and the nudge flag are passed along as well,
    // and the pill still shows the percentage.
    const auto s = S::resolve(c.progress, CatalogFailureKind::downloadFailed, false, true, true);
    EXPECT_EQ(s, S{S::Progress{c.percent}}) << c.progress;
    EXPECT_EQ(s.label(), "Setting up local AI\u2026 " + std::to_string(c.percent) + "%");
  }
  EXPECT_TRUE(S::resolve(0.4, std::nullopt, true, false, true).hidden());
  // With no progress the failure shows. The two cases marked mlx and nudge below each change one
  // flag of this call, and either change hides the pill.
  EXPECT_EQ(S::resolve(std::nullopt, CatalogFailureKind::downloadFailed, false, false, true), S{S::Failed{}});
  EXPECT_EQ(S{S::Failed{}}.label(), "Local AI setup didn't finish");
  EXPECT_TRUE(S::resolve(std::nullopt, CatalogFailureKind::downloadFailed, false, false, false).hidden());  // mlx
  EXPECT_TRUE(S::resolve(std::nullopt, CatalogFailureKind::downloadFailed, false, true, true).hidden());    // nudge
  EXPECT_TRUE(S::resolve(std::nullopt, std::nullopt, false, false, true).hidden());
  // Zero progress is still a setup under way; it is the missing value that means none is running.
  EXPECT_TRUE(S::showsBackgroundContinuationHint(0.0));
  EXPECT_FALSE(S::showsBackgroundContinuationHint(std::nullopt));
}

TEST(SetupNudgePresentationTest, TooltipsByRouteAndState) {
  namespace N = SetupNudgePresentation;
  EXPECT_EQ(N::label(true), "Check AI setup");
  EXPECT_EQ(N::label(false), "Set up local AI");
  EXPECT_EQ(N::help(false, true, false), N::help(false, false, false));
  EXPECT_EQ(N::help(true, true, false),
            "Local AI is selected but no engine is installed, so AI setup isn't verified yet. Click to set it up.");
  EXPECT_EQ(N::help(true, false, true),
            "AI setup isn\u2019t verified yet. Click to open Settings \u25b8 AI, then click Check.");
  // rfind with position 0 returns 0 only when the text begins with the phrase, so this checks the
  // start of the tooltip and leaves the rest open.
  EXPECT_EQ(N::help(false, false, true).rfind("MLX (managed) is selected", 0), 0u);
}

TEST(LocalEnginePillsTest, SegmentsInTheStrip) {
  testing::widgetApp();
  QWidget host;
  LocalEnginePills pills(&host);
  StatusStrip strip({pills.bootstrapPill(), pills.setupNudge(), pills.updateNudge(), nullptr});
  strip.resize(900, 30);
  strip.show();
  EXPECT_FALSE(pills.bootstrapPill()->isVisible());
  EXPECT_FALSE(pills.setupNudge()->isVisible());
  LocalEnginePresentation p;
  p.activeProviderType = "ollama";
  p.bootstrapProgress = 0.42;
  p.engineSetupNeeded = true;
  p.aiSetupIncomplete = true;
  p.ollamaUpdateAvailable = true;
  pills.sync(p);
  // Compares the end of the text, which leaves room for a mark in front of the wording.
  EXPECT_TRUE(pills.bootstrapPill()->text().endsWith(QString::fromUtf8("Setting up local AI\u2026 42%")));
  EXPECT_TRUE(pills.setupNudge()->text().endsWith("Check AI setup"));
  EXPECT_TRUE(pills.updateNudge()->isVisible());
  int setups = 0;
  pills.onSetupNudge = [&] { ++setups; };
  pills.setupNudge()->click();
  EXPECT_EQ(setups, 1);
  QApplication::processEvents();
  EXPECT_TRUE(testing::savePicture(strip, "status-strip-engine-pills"));
  p.activeProviderType = "mlx";  // another provider: no update nudge
  // NaN has to come through the widget as 0% too, by the same rule as in the table of the first
  // test.
  p.bootstrapProgress = std::numeric_limits<double>::quiet_NaN();
  pills.sync(p);
  EXPECT_FALSE(pills.updateNudge()->isVisible());
  EXPECT_TRUE(pills.bootstrapPill()->text().endsWith("0%"));
  // Where a click would lead, nobody presents: the pills say what they say, disabled.
  p.onboardingPresented = false;
  p.aiSetupPresented = false;
  pills.sync(p);
  EXPECT_FALSE(pills.bootstrapPill()->isEnabled());
  EXPECT_FALSE(pills.setupNudge()->isEnabled());
  EXPECT_TRUE(pills.setupNudge()->isVisible());
}

}  // namespace
}  // namespace korvex
