#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

#include "App/AIConnection/ReadinessDriver.hpp"
#include "App/AppState.hpp"
#include "App/Engines/EngineLaunch.hpp"
#include "App/System/CommandNotifier.hpp"
#include "App/System/DBusNotifications.hpp"
#include "App/System/LaunchOptions.hpp"
#include "App/System/ProblemReport.hpp"
#include "App/System/QtMainQueue.hpp"
#include "App/System/SingleInstance.hpp"
#include "App/System/TerminationSignals.hpp"
#include "App/System/UpdaterViewModel.hpp"
#include "Configuration/AppDataDirectory.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServerStore.hpp"
#include "KorvexCore/POSIXFileWriteIO.hpp"
#include "LLM/Route/LLMManager.hpp"
#include "LLM/Route/ModelListing.hpp"
#include "Platform/CrashHandler.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/KorvexResources.hpp"
#include "Platform/Log.hpp"
#include "Platform/Paths.hpp"
#include "UI/Alerts/QtSafetyDialogs.hpp"
#include "UI/Alerts/UpdateAlerts.hpp"
#include "UI/Reference/KeyboardShortcutsView.hpp"
#include "UI/Reference/ManualView.hpp"
#include "UI/Reference/SecurityLogWindow.hpp"
#include "UI/Settings/SettingsAITab.hpp"
#include "UI/Settings/SettingsEnginePanel.hpp"
#include "UI/Settings/SettingsView.hpp"
#include "UI/Settings/TerminalServiceSections.hpp"
#include "UI/Window/AppIcon.hpp"
#include "UI/Window/MainTerminalWindow.hpp"
#include "UI/Window/QtApplicationWindows.hpp"
#include "UI/Window/SceneWindows.hpp"

using namespace korvex;

int main(int argc, char* argv[]) {
  const LaunchOptions options = LaunchOptions::parse(std::vector<std::string>(argv, argv + argc));
  switch (options.action) {
    case LaunchOptions::Action::help: std::cout << LaunchOptions::helpText(); return EXIT_SUCCESS;
    case LaunchOptions::Action::version: std::cout << LaunchOptions::versionText(); return EXIT_SUCCESS;
    case LaunchOptions::Action::usageError: std::cerr << options.message << '\n'; return 2;
    case LaunchOptions::Action::run: break;
  }
  // Qt ends the process from inside its constructor when there is no display.
  if (const auto problem = LaunchOptions::displayProblem([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      })) {
    std::cerr << *problem << '\n';
    return EXIT_FAILURE;
  }

  // A crash from here on leaves a report the next launch offers.
  CrashHandler::install(paths::crashReportsFolder(), "Korvex", AppBundleVersion::marketing());
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvex");
  QApplication::setDesktopFileName("com.holbrin.korvex");
  QApplication::setWindowIcon(AppIcon::icon());
  const Log log("App");
  // Read by the main loop: a signal during start-up quits once it runs. A
  // refused launch's dialog has a loop of its own, which the signal ends.
  std::function<void()> onQuitSignal = [] { QCoreApplication::quit(); };
  TerminationSignals quitOnSignal([&onQuitSignal](int) { onQuitSignal(); });

  // What keeps a launch from starting goes to stderr and to a dialog: a
  // launch from the desktop has no terminal to show it.
  auto refuseToStart = [&onQuitSignal, &quitOnSignal](const std::string& text) {
    std::cerr << "korvex: " << text << '\n';
    if (quitOnSignal.takePending()) return EXIT_FAILURE;
    QMessageBox box(QMessageBox::Critical, "Korvex", QString::fromStdString(text), QMessageBox::Ok);
    onQuitSignal = [&box] { box.done(QMessageBox::Cancel); };
    box.exec();
    onQuitSignal = [] {};
    return EXIT_FAILURE;
  };

  // First come, first served; the kernel drops the lock with the process.
  // The first may still be starting (its bus name comes last) or may have
  // just ended; ask for a few seconds, or take over once its lock is free.
  // A quit signal ends every wait at once.
  const auto dataFolder = AppDataDirectory::url();
  const auto lockFile = dataFolder / "korvex.lock";
  InstanceLock lock = InstanceLock::acquire(lockFile);
  const auto signalled = [&quitOnSignal] { return quitOnSignal.waitForPending(std::chrono::milliseconds(20)); };
  for (int attempt = 0; lock.outcome() == InstanceLock::Outcome::heldByAnother; ++attempt) {
    if (quitOnSignal.takePending()) return EXIT_SUCCESS;
    switch (InstanceService::askRunningToActivate(QDir::currentPath().toStdString(), signalled)) {
      case InstanceService::Answer::answered:
      case InstanceService::Answer::interrupted: return EXIT_SUCCESS;
      case InstanceService::Answer::noAnswer: break;
    }
    if (attempt == 50)
      return refuseToStart("Korvex is already running and did not answer. Quit the other Korvex (it may be on "
                           "another desktop session), then start Korvex again.");
    if (quitOnSignal.waitForPending(std::chrono::milliseconds(200))) return EXIT_SUCCESS;
    lock = InstanceLock::acquire(lockFile);
  }
  // Without the lock a second writer could fork the audit chain.
  if (lock.outcome() == InstanceLock::Outcome::unavailable) return refuseToStart(lock.problem());
  if (quitOnSignal.takePending()) return EXIT_SUCCESS;
  // The only writer now: any temporary in its folders is a killed writer's.
  fs::removeAllStaleTemporaries(dataFolder);
  fs::removeAllStaleTemporaries(paths::korvexConfigFolder());
  // What the last run's agent writes left half-done in the user's folders;
  // off the main thread, as any of them may sit on a slow mount.
  std::jthread agentWriteSweep([folders = POSIXFileWriteIO::startFolderList(dataFolder / "agent-write-folders.json")] {
    for (const auto& folder : folders) POSIXFileWriteIO::removeAbandonedTemporaries(folder);
  });

  QtMainQueue main(&app);
  QtApplicationWindows windows;
  MainTerminalWindow window;
  QtSafetyDialogs safetyDialogs(&window, main);
  // Outlives the model, whose shells may still finish commands as they end.
  DBusNotifications desktopNotifications;
  CommandNotifier::shared().service = &desktopNotifications;
  AppState state(AppState::Environment::live(main, &window, &windows, &safetyDialogs));

  // The reference windows register their scenes as they are built.
  SceneWindows scenes;
  scenes.adopt("main", &window);
  const WindowRouting::WindowOpener openScene = [&scenes, &log](const std::string& id) {
    if (!scenes.open(id)) log.info("no window for the scene \"" + id + "\" yet");
  };
  state.windowRouting().setWindowOpener(openScene);
  scenes.registerScene("keyboard-shortcuts", [&state, &windows, openScene] {
    auto* reference = new KeyboardShortcutsView;
    reference->setAttribute(Qt::WA_DeleteOnClose);  // the next request builds it anew
    referenceWindowChrome(*reference, state.windowRouting(), windows, ReferenceWindow::keyboardShortcuts, openScene,
                          [&state] { state.closePaneOrKeyWindow(); });
    return reference;
  });
  scenes.registerScene("manual", [&state, &windows, openScene] {
    auto* manual = ManualView::forApp(state);
    manual->setAttribute(Qt::WA_DeleteOnClose);  // opened afresh: pages read again, no query
    referenceWindowChrome(*manual, state.windowRouting(), windows, ReferenceWindow::manual, openScene,
                          [&state] { state.closePaneOrKeyWindow(); });
    return manual;
  });
  // The settings window: made on request, and again after it was closed.
  if (state.configurationManager() && state.settingsApplier() && state.safetySettings()) {
    scenes.registerScene("settings", [&state, &app, &safetyDialogs] {
      AppState* m = &state;
      // The AI tab is made with the window; Apply stages its fields too.
      auto aiTab = std::make_shared<QPointer<SettingsAITab>>();
      auto* settings = new SettingsView(
          SettingsView::Services{*m->configurationManager(), AppDefaults::store(), *m->safetySettings(),
                                 [m](Configuration c) -> std::optional<fs::IoError> {
                                   return m->settingsApplier()->applyFromSettingsWindow(std::move(c));
                                 },
                                 [m] {
                                   if (m->readiness()) m->readiness()->requestReadinessCheck(ReadinessTrigger::apply);
                                 },
                                 [m] { return m->terminalFontSize(); }, [m] { m->suggestionsSettingChanged(); },
                                 [m]() -> std::optional<SettingsTab> {
                                   auto tab = m->requestedSettingsTab();
                                   m->clearRequestedSettingsTab();
                                   return tab;
                                 },
                                 [&app](std::chrono::milliseconds delay, std::function<void()> work) {
                                   QTimer::singleShot(delay, &app, std::move(work));
                                 }});
      APIKeyStore* keys = m->keyStore() ? m->keyStore() : &APIKeyStore::shared();
      *aiTab = new SettingsAITab(SettingsAITab::Services{
          *m->configurationManager(), m->customServerStore(),
          [keys](const std::string& account) { return keys->keyOutcome(account); },
          [keys](std::optional<std::string_view> value, const std::string& account) {
            return keys->setValueWithOutcome(value, account);
          },
          [](LLMProviderFactory::ProviderType type, const std::optional<std::string>& key,
             const std::optional<std::string>& baseURL, std::stop_token stop) {
            return ModelListing::listAvailableModelsResult(type, key, baseURL, std::move(stop));
          },
          [m](const CustomServer& saved, const std::optional<CustomServer>& previous) {
            return m->connections() && m->connections()->followResavedServer(saved, previous);
          },
          [m] { return m->aiReadiness(); },
          [m] {
            return m->llmManager() ? m->llmManager()->routeStatus()
                                   : AIRouteStatus{AIRouteStatus::Unavailable{"AI isn\u2019t set up yet."}};
          },
          [m] {
            if (m->readiness()) m->readiness()->requestReadinessCheck(ReadinessTrigger::checkButton);
          },
          [m] {
            if (!m->readiness()) return;
            m->readiness()->clearDeferredReadinessTrigger();
            if (m->readiness()->checkRunning()) m->readiness()->invalidateReadiness(false);
          },
          [m](const Uuid& id) { return m->connections() && m->connections()->repointLiveConnection(id); },
          SettingsManagedEnginePanel::Services{
              [m] { return m->managedEngine(); }, [m] { return m->activeModel(); },
              [](const std::optional<std::string>& baseURL) {
                return ModelListing::listAvailableModelsResult(LLMProviderFactory::ProviderType::mlx, std::nullopt,
                                                               baseURL, {})
                    .models;
              },
              [m, settings] {
                settings->close();
                m->setShowOnboarding(true);
              },
              [m](const std::string& model) {
                if (m->connections()) m->connections()->switchMLXModel(model);
              },
              [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }},
          [m](std::optional<std::string> connectionID, std::optional<std::string> model) {
            return m->safetySettings()->setEscalationDesignation(std::move(connectionID), std::move(model));
          }});
      QObject::connect(m, &AppState::requestsChanged, *aiTab, [tab = *aiTab] { tab->managedEngineChanged(); });
      QPointer<SettingsView> window(settings);
      (*aiTab)->setHooks(SettingsAITab::Hooks{
          [m] {
            return m->engineLaunch() ? m->engineLaunch()->installedCLITools()
                                     : std::vector<LLMProviderFactory::ProviderType>{};
          },
          [m](const std::string& command) { m->openCLISignIn(command); },
          [m, window](std::function<void()> action) {
            if (window) window->close();
            // Once the settings window is gone, over the main window.
            QTimer::singleShot(0, m, [m, action = std::move(action)] { m->presentOnMain(action); });
          },
          [m] { m->setShowOnboarding(true); },
          [window](ActionStatus status) {
            if (window) window->presentActionStatus(std::move(status));
          },
          [window]() -> std::optional<std::string> { return window ? window->applyBlockedMessage() : std::nullopt; },
          [window](std::optional<std::string> message) {
            if (window) window->setApplyBlockedMessage(std::move(message));
          },
          [m] {
            if (m->connections())
              m->connections()->presentCloudConsent(CloudConsentAlertPlan::Origin::readinessReview,
                                                    m->activeProviderType());
          },
          [m](LLMProviderFactory::ProviderType type) { m->openAISetup(type); }});
      settings->setAITabStaging(
          {[aiTab] { return *aiTab ? (*aiTab)->form().systemPrompt : std::string(); },
           [aiTab] {
             if (*aiTab) (*aiTab)->resetToDefaults();
           },
           [aiTab](Configuration& record) -> std::optional<std::string> {
             return *aiTab ? (*aiTab)->stage(record).blocked : std::nullopt;
           },
           [aiTab]() -> std::optional<std::string> { return *aiTab ? (*aiTab)->applied() : std::nullopt; }});
      settings->setAITab(*aiTab);
      if (UpdaterViewModel* updater = m->updater())
        settings->setTerminalServices(new TerminalServiceSections({AppDefaults::store(), *updater,
                                                                   [](CommandNotifier::AuthorizationCompletion answer) {
                                                                     CommandNotifier::shared().authorizationStatus(
                                                                         std::move(answer));
                                                                   },
                                                                   AppBundleVersion::marketing()}));
      SettingsEnginePanel::hangIn(*m, **aiTab, *settings, safetyDialogs);
      (*aiTab)->placeInFocusChainAfter(settings->tabs()->tabBar());
      settings->setAttribute(Qt::WA_DeleteOnClose);  // unapplied edits go with it
      closeCommandChrome(*settings, [m] { m->closePaneOrKeyWindow(); });
      QObject::connect(m, &AppState::requestsChanged, settings, [settings] { settings->modelChanged(); });
      return settings;
    });
    window.setSettingsOpener([&scenes] { scenes.open("settings"); });
  }
  scenes.registerScene("security-log", [&state, &windows, openScene] {
    auto* log = new SecurityLogWindow(state);
    log->setAttribute(Qt::WA_DeleteOnClose);
    referenceWindowChrome(*log, state.windowRouting(), windows, ReferenceWindow::securityLog, openScene,
                          [&state] { state.closePaneOrKeyWindow(); });
    return log;
  });
  state.windowRouting().setSceneProbe([&scenes](const std::string& id) { return scenes.has(id); });

  InstanceService service([&state](const std::optional<std::string>& folder) {
    state.openMainWindow([&state, folder] { state.newSession(folder); });
  });
  if (!service.registerOnSessionBus()) log.warning("not on the session bus: a second launch cannot reach this one");

  std::error_code selfError;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", selfError);
  UpdaterViewModel::Services updates{&AppDefaults::store(), &main, self, paths::homeDirectory(),
                                     AppBundleVersion::marketing()};
  // Another feed (a mirror, a test's loopback server) is still checked
  // against the key built in: it can announce nothing the signer did not sign.
  if (const char* feed = std::getenv("KORVEX_UPDATE_FEED_URL"); feed && *feed) updates.feedURL = feed;
  UpdaterViewModel updater(std::move(updates));
  state.setUpdater(&updater);

  window.follow(state);
  window.show();
  log.info("the window is shown");
  auto* updateAlerts = new UpdateAlerts(updater, &window, state.linkOpener());
  if (const auto& resources = KorvexResources::bundle(); resources && !selfError)
    updateAlerts->offerInstallLocation(self, resources->root);
  updater.startSchedule(std::chrono::minutes(1));
  const int code = QApplication::exec();
  state.terminate();
  // The audit writer is stuck on its disk: nothing would end its wait.
  if (state.auditUnfinishedAtQuit()) std::_Exit(code);
  return code;
}
