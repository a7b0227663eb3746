/*
 * Checks the Terminal tab's service sections on their own, without the settings window around
 * them. The tests start with the plain mapping from notification state to row, go on to toggles
 * that write straight to a preferences file, and end with an update check against a local server
 * with a freshly made signing key. Background results arrive through a main queue that the test
 * itself has to drain.
 */
#include "UI/Settings/TerminalServiceSections.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

#include "App/System/UpdaterViewModel.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Platform/Concurrency.hpp"
#include "Platform/Crypto.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Sections = TerminalServiceSections;
using Authorization = CommandNotifier::Authorization;

// An unknown state gives no row at all, which is what later keeps the notification label hidden.
TEST(TerminalServiceSectionsTest, TheNotificationRowFollowsTheNotifier) {
  EXPECT_EQ(Sections::notificationRow(std::nullopt), std::nullopt);
  EXPECT_EQ(Sections::notificationRow(Authorization::authorized),
            (Sections::NotificationRow{"bell.badge", "Long-running command notifications are on."}));
  EXPECT_EQ(Sections::notificationRow(Authorization::denied),
            (Sections::NotificationRow{"bell.slash", "Notifications are off for Korvex at the system level."}));
}

// A plain struct that each test creates first, so that the updater and sections declared after it
// are destroyed before the members they use. The folder comes before the preferences because their
// path is built from it.
struct SectionsFixture {
  testing::TempDir dir;
  DrainableMainQueue main;
  AppDefaults defaults{dir / "defaults.json"};
  std::optional<Authorization> status = Authorization::authorized;
  int statusAsked = 0;

  SectionsFixture() { testing::widgetApp(); }
  UpdaterViewModel::Services updates(std::filesystem::path executable) {
    return {&defaults, &main, std::move(executable), dir.path(), "0.2.0"};
  }
  // The callback captures this and reads the status when it is called, so a test can change the
  // status later and see it at the next request.
  Sections::Services services(UpdaterViewModel& updater) {
    return {defaults, updater,
            [this](const CommandNotifier::AuthorizationCompletion& answer) {
              ++statusAsked;
              answer(status);
            },
            "0.2.0"};
  }
};

TEST(TerminalServiceSectionsTest, ItsTogglesWriteAtOnceAndAreReadAgainOnEachShowing) {
  SectionsFixture f;
  UpdaterViewModel updater(f.updates(f.dir / ".local" / "bin" / "korvex"));
  Sections sections(f.services(updater));
  sections.resize(560, 320);
  sections.show();
  EXPECT_EQ(sections.versionLabel()->text(), "0.2.0");
  EXPECT_TRUE(sections.notificationLabel()->isVisibleTo(&sections));
  EXPECT_TRUE(sections.notificationLabel()->text().contains("Long-running command notifications are on."));
  EXPECT_TRUE(sections.crashReportChecks()->isChecked());  // absent: checks on
  EXPECT_TRUE(sections.automaticChecks()->isChecked());
  EXPECT_FALSE(sections.automaticInstalls()->isChecked());  // seeded off
  EXPECT_TRUE(sections.automaticInstalls()->isEnabled());   // the user's own copy
  EXPECT_TRUE(testing::savePicture(sections, "settings-terminal-services"));

  // The crash-report key names the opposite of its toggle.
  sections.crashReportChecks()->click();
  EXPECT_TRUE(f.defaults.boolean(DefaultsKeys::crashReportCheckDisabled));
  EXPECT_TRUE(sections.crashReportChecksDisabled());
  sections.crashReportChecks()->click();
  // With true as the fallback, false proves that the second click stored a value and did not just
  // remove the key.
  EXPECT_FALSE(f.defaults.boolean(DefaultsKeys::crashReportCheckDisabled, true));

  sections.automaticChecks()->click();
  sections.automaticInstalls()->click();
  // Compares the raw stored value, which tells an explicit false from a key that was never
  // written.
  EXPECT_EQ(f.defaults.object(UpdaterViewModel::automaticChecksKey), nlohmann::json(false));
  EXPECT_TRUE(f.defaults.boolean(UpdaterViewModel::automaticDownloadsKey));

  // Changed elsewhere while the window was away: the next showing reads them.
  f.defaults.set(DefaultsKeys::crashReportCheckDisabled, true);
  f.defaults.set(UpdaterViewModel::automaticDownloadsKey, false);
  f.status = std::nullopt;
  // Showing a widget that is already visible sends no new show event, so it has to be hidden first
  // for the values to be read again.
  sections.hide();
  sections.show();
  EXPECT_FALSE(sections.crashReportChecks()->isChecked());
  EXPECT_FALSE(sections.automaticInstalls()->isChecked());
  EXPECT_FALSE(sections.notificationLabel()->isVisibleTo(&sections)) << "an unknown state shows nothing";
  // One request for each of the two showings is the minimum; further ones do no harm.
  EXPECT_GE(f.statusAsked, 2);

  // A copy under /usr is the package manager's: no install of our own.
  UpdaterViewModel packaged(f.updates("/usr/bin/korvex"));
  Sections system(f.services(packaged));
  EXPECT_FALSE(system.automaticInstalls()->isEnabled());
}

// "Check for Updates…" asks the feed as a check the user started: the
// answer is the updater's to show, and the button waits while it runs.
TEST(TerminalServiceSectionsTest, CheckForUpdatesAsksTheSignedFeed) {
  SectionsFixture f;
  testing::LoopbackServer server;
  const auto key = crypto::Ed25519PrivateKey::generate();
  // Offers 0.3.0 to a program that reports 0.2.0, so there is something newer to find. The digest
  // only has the right form: 64 hex digits, the length of a SHA-256.
  const std::string feed = "{\"version\":\"0.3.0\",\"url\":\"" + server.url("/a.tar.gz") + "\",\"sha256\":\"" +
                           std::string(64, 'a') + "\"}";
  server.get("/feed.json",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(feed, "application/json"); });
  // The signature is made over the very string that the other handler serves. A single differing
  // byte, even a space, would make the verification fail.
  server.get("/feed.json.sig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(crypto::base64Encode(crypto::bytesView(key.sign(feed))), "text/plain");
  });
  auto services = f.updates("/usr/bin/korvex");
  services.feedURL = server.url("/feed.json");
  // The updater gets the public half of the key generated above, so only a feed signed in this
  // test can match it.
  services.publicKey = crypto::base64Encode(crypto::bytesView(key.publicKey()));
  UpdaterViewModel updater(services);
  Sections sections(f.services(updater));
  sections.show();
  QTest::mouseClick(sections.checkNow(), Qt::LeftButton);
  // The test has not drained the queue yet, so the check still counts as running and the button
  // must be disabled.
  EXPECT_TRUE(updater.checking());
  EXPECT_FALSE(sections.checkNow()->isEnabled());
  // Up to 6000 rounds of 10 ms give the check about a minute. Draining inside the loop is what
  // lets the answer arrive; sleeping alone would never end the check.
  for (int i = 0; i < 6000 && updater.checking(); ++i) {
    f.main.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Runs whatever was queued at the very end, before the outcome and the button are looked at.
  f.main.drain();
  ASSERT_FALSE(updater.checking()) << "the check did not end";
  ASSERT_TRUE(updater.outcome());
  EXPECT_TRUE(updater.outcomeWasAsked());
  const auto* available = std::get_if<UpdaterViewModel::Available>(&*updater.outcome());
  ASSERT_NE(available, nullptr);
  EXPECT_EQ(available->release.version, "0.3.0");
  EXPECT_FALSE(updater.updateReady()) << "an asked check raises no pill";
  EXPECT_TRUE(sections.checkNow()->isEnabled());
}

}  // namespace
}  // namespace korvex
