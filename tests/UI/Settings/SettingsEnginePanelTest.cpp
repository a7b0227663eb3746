// The AI tab's local engine and remote endpoint panels against real servers
// on loopback: the local model server's health, version and update hint,
// which controls a server of Korvex's own offers, the reinstall's outcome
// in the status line; and the endpoint probe, which waits for a pause in
// typing and never shows a late answer for an older address.

#include "UI/Settings/SettingsEnginePanel.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Health = EnginePanelState::Health;

template <class F>
bool pumpUntil(F condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// A missing label and a label without text both give an empty string.
QString labelText(QWidget* root, const QString& accessibleName) {
  for (auto* label : root->findChildren<QLabel*>())
    if (label->accessibleName() == accessibleName) return label->text();
  return {};
}

// The services hold this, so a Fixture has to be declared before the panels that use it and is
// destroyed after them.
struct Fixture {
  // Unset means that nobody knows whose server is running, which is treated as the user's own
  // install. False means Korvex's own copy and makes the reinstall button appear.
  std::optional<bool> reused;
  bool integrity = false;
  std::optional<CatalogFailureKind> failure;
  std::vector<ActionStatus> statuses;
  SettingsEnginePanel::Services services(const std::string& host) {
    SettingsEnginePanel::Services s;
    s.ollamaHost = host;
    // The limit the cases below straddle: 0.21.0 counts as running, 0.19.9 asks for an update.
    s.minimumVersion = "0.20.0";
    s.ownedModelsPath = "/home/me/.local/share/Korvex/ollama-models";
    s.engineReused = [this] { return reused; };
    s.engineIntegrityFailed = [this] { return integrity; };
    s.engineInstallFailureKind = [this] { return failure; };
    s.clearEngineInstallFailureKind = [this] { failure.reset(); };
    s.copy = [](const std::string&) { return true; };
    s.reveal = [](const std::filesystem::path&) {};
    // Kept in order of arrival, so tests can check each status by its index.
    s.presentStatus = [this](ActionStatus status) { statuses.push_back(std::move(status)); };
    return s;
  }
};

TEST(SettingsEnginePanelTest, TheLocalPanelShowsTheServersHealthVersionAndWhatOurOwnCopyOffers) {
  testing::widgetApp();
  testing::OllamaServer server;
  struct Case {
    const char* version;  // "" for no server
    bool integrity;
    Health health;
    bool hint;
  };
  // The last case has a healthy server at 0.21.0 and still expects integrityFailed: a failed
  // integrity check outranks what the server answers.
  for (const auto& c :
       {Case{"0.21.0", false, Health::running, false}, Case{"0.19.9", false, Health::updateAvailable, true},
        Case{"", false, Health::offline, false}, Case{"0.21.0", true, Health::integrityFailed, false}}) {
    SCOPED_TRACE(c.version);
    server.version = c.version;
    Fixture f;
    f.integrity = c.integrity;
    // The first character tells whether there is a version. Without one the panel is pointed at
    // port 9 on loopback, where no server is expected.
    SettingsEnginePanel panel(f.services(*c.version ? server.baseURL() : "http://127.0.0.1:9"));
    panel.stagedChanged("ollama", "", "Ollama");
    panel.refreshEnginePanel();
    // No events have run since the refresh, so no answer can be in yet. Only the integrity failure
    // is known without one.
    EXPECT_EQ(panel.health(), c.integrity ? Health::integrityFailed : Health::checking);
    // Waits for an answer of either kind; an offline server gives false, which is a value too.
    ASSERT_TRUE(pumpUntil([&] { return panel.engineReachable().has_value(); }));
    EXPECT_EQ(panel.health(), c.health);
    EXPECT_EQ(labelText(panel.localPanel(), "Engine health").toStdString(), EnginePanelState::label(c.health));
    EXPECT_EQ(panel.engineVersion(), *c.version ? c.version : "");
    // isVisible() is false for any child of a window that is not shown, so the panel is shown
    // before the buttons are checked.
    panel.show();
    bool hintShown = false;
    for (auto* b : panel.findChildren<QPushButton*>())
      if (b->text() == "Update Ollama") hintShown = b->isVisible();
    EXPECT_EQ(hintShown, c.hint);
    // Whose server it is is unknown: it is the user's install, with nothing to reveal or reinstall.
    EXPECT_FALSE(panel.reinstallButton()->isVisible());
    if (c.hint) {
      EXPECT_TRUE(testing::savePicture(panel, "settings-engine-panel-update"));
    }
  }
}

TEST(SettingsEnginePanelTest, OurOwnCopyCanBeReinstalledAndTheStatusSaysHowItWent) {
  testing::widgetApp();
  testing::OllamaServer server;
  server.version = "0.21.0";
  Fixture f;
  f.reused = false;
  // One outcome for each confirmed reinstall, taken from the front. The list is empty after two,
  // so the cancelled third click must not reach the callback.
  std::vector<EngineReinstallOutcome> outcomes = {EngineReinstallOutcome::removalFailed,
                                                  EngineReinstallOutcome::proceeded};
  auto services = f.services(server.baseURL());
  services.reinstallEngine = [&](const std::function<void(EngineReinstallOutcome)>& then) {
    // Copied out first, because the erase below destroys the element.
    const auto outcome = outcomes.front();
    outcomes.erase(outcomes.begin());
    then(outcome);
  };
  SettingsEnginePanel panel(services);
  panel.stagedChanged("ollama", "", "Ollama");
  panel.show();
  EXPECT_TRUE(panel.reinstallButton()->isVisible());
  EXPECT_TRUE(panel.reinstallButton()->isEnabled());
  // Set so that the test can see the panel clear it when the reinstall is confirmed.
  f.failure = CatalogFailureKind::offline;
  // The click only opens the question; confirmReinstall() then gives the answer in place of a
  // click in the box.
  panel.reinstallButton()->click();
  ASSERT_NE(panel.reinstallConfirm(), nullptr);
  EXPECT_EQ(panel.reinstallConfirm()->text(), "Reinstall the local AI engine?");
  panel.confirmReinstall(true);
  ASSERT_TRUE(pumpUntil([&] { return f.statuses.size() == 1; }));
  EXPECT_FALSE(f.failure);  // cleared before the reinstall
  EXPECT_EQ(f.statuses[0],
            ActionStatus::failure("Engine reinstall failed: Korvex couldn\u2019t remove the current engine."));
  // The second run takes the proceeded outcome, and with the server answering it ends in the
  // success status.
  panel.reinstallButton()->click();
  panel.confirmReinstall(true);
  ASSERT_TRUE(pumpUntil([&] { return f.statuses.size() == 2; }));
  EXPECT_EQ(f.statuses[1], ActionStatus::success("Local AI engine is ready."));
  // Cancel does nothing.
  panel.reinstallButton()->click();
  panel.confirmReinstall(false);
  pumpUntil([] { return false; }, std::chrono::seconds(0));
  EXPECT_EQ(f.statuses.size(), 2u);

  // Without a pinned digest nothing could be installed: the button says so and is off.
  auto unpinned = f.services(server.baseURL());
  unpinned.reinstallEngine = services.reinstallEngine;
  unpinned.installPinned = false;
  SettingsEnginePanel refused(unpinned);
  refused.stagedChanged("ollama", "", "Ollama");
  refused.show();
  EXPECT_TRUE(refused.reinstallButton()->isVisible());
  EXPECT_FALSE(refused.reinstallButton()->isEnabled());
  EXPECT_TRUE(testing::savePicture(refused, "settings-engine-panel-unpinned"));
  // Background work is waited for while the panels, the server and the captured locals still
  // exist.
  EXPECT_TRUE(testing::waitForBackgroundTasks());
}

TEST(SettingsEnginePanelTest, TheEndpointPanelProbesTypedAddressesAndDropsLateAnswers) {
  testing::widgetApp();
  testing::LoopbackServer notFound;  // answers every request with 404
  Fixture f;
  {
    SettingsEnginePanel panel(f.services("http://127.0.0.1:11434"));
    // None of these is a remote endpoint to show: no address, a path without a host, a provider
    // that gets no such panel even with an address, and the local engine.
    for (const auto& [type, address] : std::vector<std::pair<std::string, std::string>>{{"openai_compatible", ""},
                                                                                        {"openai_compatible", "/v1"},
                                                                                        {"anthropic", notFound.url("")},
                                                                                        {"ollama", ""}}) {
      panel.stagedChanged(type, address, "x");
      EXPECT_FALSE(panel.remoteShown()) << type << " " << address;
    }
    // The spaces and the newline around the address must not keep it from being probed.
    panel.stagedChanged("openai_compatible", "  " + notFound.url("/v1") + "\n", "My server");
    ASSERT_TRUE(panel.remoteShown());
    EXPECT_EQ(panel.remotePanel()->title(), "Server status \u2014 My server");
    ASSERT_TRUE(pumpUntil([&] { return panel.remoteReachable().has_value(); }));
    EXPECT_EQ(panel.remoteReachable(), true) << "a 404 is an answer";
    // The panel must drop the earlier true when the address changes. Otherwise the wait below
    // would end at once on the old answer and the check for false would fail.
    panel.stagedChanged("mlx", "http://127.0.0.1:9/v1", "MLX (managed)");
    ASSERT_TRUE(pumpUntil([&] { return panel.remoteReachable().has_value(); }));
    EXPECT_EQ(panel.remoteReachable(), false);
  }

  // The first address answers late, after the second was typed: only the second's answer shows.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  // Atomic because probes run off the test's thread: the first one blocks while the test goes on.
  std::atomic<int> probes{0};
  auto services = f.services("http://127.0.0.1:11434");
  // The two addresses give opposite answers, true for the first and false for the rest, so the
  // value shown tells whose answer it was.
  services.probeRemote = [&](const std::string& url) {
    ++probes;
    if (url == "http://first.invalid/v1") {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });
      return true;
    }
    return false;
  };
  SettingsEnginePanel panel(services);
  panel.stagedChanged("openai_compatible", "http://first.invalid/v1", "x");
  // The first probe must be under way before more is typed, or the pause in typing would drop it
  // and nothing would be late.
  ASSERT_TRUE(pumpUntil([&] { return probes == 1; }));
  // Typing: each keystroke waits for the pause; only the last address is probed.
  for (const char* typed : {"http://s", "http://se", "http://second.invalid/v1"})
    panel.stagedChanged("openai_compatible", typed, "x");
  EXPECT_EQ(panel.remoteReachable(), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return panel.remoteReachable().has_value(); }));
  EXPECT_EQ(panel.remoteReachable(), false);
  EXPECT_EQ(probes, 2);
  {
    // Set under the lock, so the waiting probe cannot miss the change between checking the flag
    // and going to sleep.
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  ASSERT_TRUE(testing::waitForBackgroundTasks());
  // The condition never holds, so this runs the event loop for a full second and gives a queued
  // late answer its chance to be delivered before the last check.
  pumpUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(panel.remoteReachable(), false) << "the first address's late answer showed";
}

}  // namespace
}  // namespace korvex
