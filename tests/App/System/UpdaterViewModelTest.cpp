/*
 * Checks how the updater's view model keeps its settings and reports the outcome of a check. The
 * settings tests build several models over the same stored defaults, to tell one-time changes at
 * start from choices that last. The check test serves a signed feed over loopback and drains the
 * main queue by hand, since results arrive there. The same feed is read first as a scheduled check
 * and then as one the user asked for.
 */
#include "App/System/UpdaterViewModel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Configuration/AppDefaults.hpp"
#include "Platform/Concurrency.hpp"
#include "Platform/Crypto.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using U = UpdaterViewModel;

TEST(UpdaterViewModelTest, SeedsAutomaticInstallsOffOnceAndRepairsAStoredCheckOffOnce) {
  testing::TempDir dir;
  DrainableMainQueue main;
  {
    AppDefaults defaults(dir / "first.json");
    U updater({&defaults, &main, "/usr/bin/korvex", "/home/ada", "0.1.0"});
    EXPECT_FALSE(updater.automaticallyInstallsUpdates());
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(defaults.boolean(DefaultsKeys::updaterAutoInstallDefaultSeeded));
    EXPECT_TRUE(defaults.boolean(DefaultsKeys::updaterAutoCheckRescued));
    EXPECT_FALSE(defaults.object(U::automaticChecksKey).has_value());  // absent stays absent
  }
  AppDefaults defaults(dir / "old.json");
  // This store has old values but neither marker, so the first model turns checks back on and
  // automatic installs off. Both markers are then set, and the next model leaves the user's
  // choices alone.
  defaults.set(U::automaticChecksKey, false);
  defaults.set(U::automaticDownloadsKey, true);
  {
    U updater({&defaults, &main, "/usr/bin/korvex", "/home/ada", "0.1.0"});
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.automaticallyInstallsUpdates());
    updater.setAutomaticallyChecksForUpdates(false);
    updater.setAutomaticallyInstallsUpdates(true);
  }
  U again({&defaults, &main, "/usr/bin/korvex", "/home/ada", "0.1.0"});
  EXPECT_FALSE(again.automaticallyChecksForUpdates());  // the user's later choice holds
  EXPECT_TRUE(again.automaticallyInstallsUpdates());
  defaults.set(U::automaticDownloadsKey, false);  // changed elsewhere
  // The model answers from its own copies, so a value written straight to the defaults shows only
  // after a refresh.
  again.refreshUpdaterMirrors();
  EXPECT_FALSE(again.automaticallyInstallsUpdates());
}

TEST(UpdaterViewModelTest, AScheduledCheckRaisesThePillAndAnAskedOneAnswers) {
  testing::TempDir dir;
  DrainableMainQueue main;
  AppDefaults defaults(dir / "defaults.json");
  testing::LoopbackServer server;
  const auto key = crypto::Ed25519PrivateKey::generate();
  // The digest only needs the shape of a SHA-256, 64 hex digits: this test installs nothing, and
  // the server has no handler for the archive.
  std::string feed = "{\"version\":\"0.3.0\",\"url\":\"" + server.url("/a.tar.gz") + "\",\"sha256\":\"" +
                     std::string(64, 'a') + "\"}";
  server.get("/feed.json",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(feed, "application/json"); });
  // Signing happens on each request, so the feed can be edited later in the test and still verify.
  server.get("/feed.json.sig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(crypto::base64Encode(crypto::bytesView(key.sign(feed))), "text/plain");
  });
  U::Services services{&defaults,
                       &main,
                       "/usr/bin/korvex",
                       "/home/ada",
                       "0.2.0",
                       server.url("/feed.json"),
                       crypto::base64Encode(crypto::bytesView(key.publicKey()))};
  U updater(services);
  // Waits up to 6000 rounds of 10 ms, about a minute, and drains in each round so that posted
  // results can take effect. The last drain runs what is still queued. The ASSERT leaves only this
  // lambda, not the test that calls it.
  const auto settle = [&] {
    for (int i = 0; i < 6000 && updater.checking(); ++i) {
      main.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    main.drain();
    ASSERT_FALSE(updater.checking()) << "the check did not end";
  };

  updater.checkForUpdates(false);
  settle();
  EXPECT_TRUE(updater.updateReady());
  EXPECT_FALSE(updater.outcomeWasAsked());

  // The pill is lowered first, so that finding it still down afterwards shows that an asked check
  // answers through `outcome` instead.
  updater.setUpdateReady(false);
  updater.checkForUpdates(true);
  settle();
  EXPECT_FALSE(updater.updateReady());
  ASSERT_TRUE(updater.outcome());
  const auto* available = std::get_if<U::Available>(&*updater.outcome());
  ASSERT_NE(available, nullptr);
  EXPECT_EQ(available->release.version, "0.3.0");
  EXPECT_EQ(available->kind, SoftwareUpdate::InstallKind::packageManager);

  // The feed now offers 0.2.0, the version that is running, so the answer must be UpToDate.
  // Clearing the outcome first keeps the earlier answer from being taken for the new one.
  feed.replace(feed.find("0.3.0"), 5, "0.2.0");
  updater.clearOutcome();
  updater.checkForUpdates(true);
  settle();
  ASSERT_TRUE(updater.outcome());
  EXPECT_TRUE(std::holds_alternative<U::UpToDate>(*updater.outcome()));
}

}  // namespace
}  // namespace korvex
