/*
 * Checks how the outcome of an export or engine reinstall becomes a success or failure line, how
 * long such a line stays, and which colour a warning caption takes on light and dark backgrounds.
 * The timing test hands in its own scheduler, so it runs without waiting.
 */
#include "UI/InputBar/ActionStatus.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <map>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/Style/WarningCaption.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

TEST(ActionStatusTest, OutcomesBecomeTheirLines) {
  using F = CatalogFailureKind;
  using E = EngineReinstallOutcome;
  EXPECT_EQ(ActionStatus::policyPackExport(PolicyPackExportOutcome::succeeded("pack.json")),
            ActionStatus::success("Exported pack.json."));
  EXPECT_EQ(ActionStatus::policyPackExport(PolicyPackExportOutcome::failed("Disk is read-only.")),
            ActionStatus::failure("Policy pack export failed: Disk is read-only."));  // one full stop
  // The rows fix an order of precedence. A failed removal is reported even though the engine is
  // reachable; after that a known failure kind names the cause; only without one does reachability
  // decide between "ready" and "still unreachable".
  struct Case {
    E outcome;
    bool reachable;
    std::optional<F> kind;
    ActionStatus status;
  } cases[] = {
      {E::removalFailed, true, std::nullopt,
       ActionStatus::failure("Engine reinstall failed: Korvex couldn\u2019t remove the current engine.")},
      {E::proceeded, true, F::diskFull,
       ActionStatus::failure("Engine reinstall failed: there isn\u2019t enough disk space.")},
      {E::proceeded, false, F::offline,
       ActionStatus::failure("Engine reinstall failed: the computer appears to be offline.")},
      {E::proceeded, true, std::nullopt, ActionStatus::success("Local AI engine is ready.")},
      {E::proceeded, false, std::nullopt,
       ActionStatus::failure("Engine reinstall failed: the engine is still unreachable.")},
  };
  for (const auto& c : cases) EXPECT_EQ(ActionStatus::engineReinstall(c.outcome, c.reachable, c.kind), c.status);
}

TEST(ActionStatusTest, ANewerLineOutlivesTheClearOfTheOneItReplaced) {
  // A clock of our own: each pending clear at its due time.
  std::multimap<int, std::function<void()>> due;
  int now = 0;
  // Takes the place of the real timer. A multimap is used because two clears may fall due at the
  // same moment, and both must be kept.
  auto later = [&](std::chrono::milliseconds d, std::function<void()> f) {
    due.emplace(now + static_cast<int>(d.count()), std::move(f));
  };
  auto advanceTo = [&](int t) {
    while (!due.empty() && due.begin()->first <= t) {
      // The callback is taken out and its entry erased before it runs, so it can schedule another
      // one without disturbing the entry in use.
      auto f = std::move(due.begin()->second);
      due.erase(due.begin());
      f();
    }
    now = t;
  };
  ActionStatusState state;
  const auto ok = ActionStatus::success("Exported pack.json.");
  ActionStatusState::present(state, ok, later);
  advanceTo(1000);
  ActionStatusState::present(state, ok, later);  // the same line restarts the wait
  // Both lines have the same text, so comparing them can't show which one a clear belongs to; the
  // generation, raised by each present, can.
  EXPECT_EQ(state.generation, 2u);
  // The clear from time 0 has already run by now, yet the line stays. The second, started at 1000,
  // is still pending at 2500 and done by 3000, which puts the delay above 1500 ms and at most 2000
  // ms.
  advanceTo(2500);
  EXPECT_EQ(state.current, ok);
  advanceTo(3000);
  EXPECT_EQ(state.current, std::nullopt);
}

TEST(WarningCaptionTest, LightAndDarkPalettes) {
  // Qt needs its application object before the first widget is built.
  testing::widgetApp();
  QPalette light(QColor(240, 240, 240));
  QPalette dark(QColor(40, 40, 40));
  EXPECT_EQ(WarningCaption::color(light), QColor(150, 69, 0));
  EXPECT_EQ(WarningCaption::color(dark), QColor(255, 159, 10));
  for (auto [name, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
    QLabel caption("This key is stored in the clear.");
    caption.setAutoFillBackground(true);
    // Works on a copy, so the caption colour is derived from the untouched palette and not from
    // one whose text colour was already replaced.
    QPalette p = palette;
    p.setColor(QPalette::WindowText, WarningCaption::color(palette));
    caption.setPalette(p);
    caption.resize(260, 24);
    EXPECT_TRUE(testing::savePicture(caption, std::string("warning-caption-") + name));
  }
}

}  // namespace
}  // namespace korvex
