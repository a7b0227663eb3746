#pragma once
// The one application-wide model: it builds every store and service in a
// fixed order, holds the sessions and the window's tabs and panes, saves the
// last session shortly after each change of them, and stops things in order
// when the application quits. Everything runs on the main thread. The system
// effects it needs (the main queue, the defaults, the windows, the shells'
// window) come in through `Environment`, so tests build it in temporary
// folders.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AI/AIAssist.hpp"
#include "AI/AITranslator.hpp"
#include "App/AIConnection/ConnectionSwitcher.hpp"
#include "App/AIConnection/KeyDoorProvider.hpp"
#include "App/AIConnection/ReadinessDriver.hpp"
#include "App/Engines/EngineLaunch.hpp"
#include "App/Engines/ManagedEngine.hpp"
#include "App/Engines/OllamaSetup.hpp"
#include "App/Panes/PaneGeometry.hpp"
#include "App/Safety/SafetySettings.hpp"
#include "App/SemanticIndexUpkeep.hpp"
#include "App/Sessions/Session.hpp"
#include "App/Sessions/SessionList.hpp"
#include "App/Settings/SettingsApplier.hpp"
#include "App/Settings/SettingsTab.hpp"
#include "App/System/CrashReportWatcher.hpp"
#include "App/Windows/WindowRouting.hpp"
#include "App/Workspaces/SavedWorkspace.hpp"
#include "App/Workspaces/WorkspaceLayout.hpp"
#include "App/Workspaces/WorkspaceRestore.hpp"
#include "App/Workspaces/WorkspaceStore.hpp"
#include "Command/History/CommandHistory.hpp"
#include "Command/Runbooks/RunbookStore.hpp"
#include "Configuration/Configuration.hpp"
#include "Connections/CustomServerStore.hpp"
#include "Connections/ProviderType.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"
#include "LLM/Route/AIConnectionIdentity.hpp"
#include "LLM/Route/AIReadiness.hpp"
#include "LLM/Route/ConnectionMigrations.hpp"
#include "LLM/Route/LLMManager.hpp"

namespace korvex {

class APIKeyStore;
class AppDefaults;
class ConfigurationManager;
class LinkOpening;
class MainQueue;
class ShellSessionHost;
class UpdaterViewModel;

class AppState final : public QObject {
  Q_OBJECT

 public:
  struct Environment {
    MainQueue* main = nullptr;
    AppDefaults* defaults = nullptr;
    Configuration configuration = Configuration::defaultConfiguration();
    std::filesystem::path dataFolder;
    ShellSessionHost* shellHost = nullptr;
    ApplicationWindows* windows = nullptr;
    RouteEnvironment route;
    // A test run: no keychain clean-up, no engine bring-up.
    bool testHost = false;
    // The readiness logic's clock.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // The key store and the shared configuration for the key clean-up and
    // migrations; without them (tests) those steps are skipped.
    APIKeyStore* keys = nullptr;
    ConfigurationManager* configurationManager = nullptr;
    // The safety settings' file dialogs and alerts (the window's).
    SafetyDialogs* safetyDialogs = nullptr;
    // Opens web pages the application model offers; null: the desktop's handler.
    LinkOpening* linkOpener = nullptr;
    // The local model server's address; empty: the one this program owns.
    std::string ollamaHost;
    // How model lists are fetched and which command-line tools are found.
    EngineLaunch::Lister listModels = EngineLaunch::defaultLister();
    EngineLaunch::ToolsDetector installedCLIToolsDetector = EngineLaunch::detectInstalledCLITools;
    // Where crash reports are looked for at launch; empty: no check.
    std::filesystem::path crashReportsFolder;

    // The running program's: the shared configuration and defaults, the
    // data folder, the key store, and the window's safety dialogs.
    static Environment live(MainQueue& main, ShellSessionHost* shellHost, ApplicationWindows* windows,
                            SafetyDialogs* safetyDialogs);
  };

  static constexpr std::chrono::milliseconds lastSessionSaveDelay{1000};

  explicit AppState(Environment environment, QObject* parent = nullptr);
  ~AppState() override;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- sessions and layout
  // The sessions in the order of the session list (creation order), its
  // active id the focused pane's.
  std::vector<Session*> sessions() const;
  const SessionList& sessionList() const { return sessionList_; }
  const std::optional<WorkspaceLayout>& layout() const { return layout_; }
  const Session::Shared& shared() const { return *shared_; }
  Session* session(const Uuid& id) const;
  Session* focusedSession() const;
  void setPaneFrames(std::map<Uuid, Rect> frames) { paneFrames_ = std::move(frames); }

  // --- stores and services
  SecurityGate& gate() { return *gate_; }
  CommandHistory& history() { return *history_; }

  // --- runbooks
  // A runbook waiting in the run sheet for the pane that was focused when
  // the run was asked for.
  struct PendingRunbookRun {
    Uuid id;
    Runbook runbook;
    Uuid sessionID;
  };
  RunbookStore& runbookStore() { return *runbookStore_; }
  const std::optional<PendingRunbookRun>& runbookToRun() const { return runbookToRun_; }
  void clearRunbookToRun();
  // A draft for the editor, not yet in the store.
  const std::optional<Runbook>& runbookToEdit() const { return runbookToEdit_; }
  void clearRunbookToEdit();
  void runRunbook(const Runbook& runbook);
  void captureRecentCommands(std::int64_t count);
  void saveFixAsRunbook(const InputModel::FixShare& share);
  void captureCommandsAsRunbook(const std::vector<std::string>& commands);
  // One command of the history, as the editor's draft.
  void draftRunbook(const std::string& name, const std::string& command);
  // Search by meaning over the history, and the upkeep of its index.
  SemanticIndexUpkeep& semanticIndex() { return *semanticIndex_; }
  // Empties the history and its vectors; no pane keeps an inline suggestion.
  void clearHistory() { semanticIndex_->clearHistory(); }
  SecurityLog& securityLog() { return securityLog_; }
  WorkspaceStore& workspaceStore() { return workspaceStore_; }
  CustomServerStore& customServerStore() { return *customServerStore_; }
  bool savedServersUnreadable() const { return savedServersUnreadable_; }
  const std::shared_ptr<LLMManager>& llmManager() const { return llmManager_; }
  AITranslator& translator() { return *translator_; }
  AIAssist& assist() { return *assist_; }
  WindowRouting& windowRouting() { return windowRouting_; }
  const std::filesystem::path& dataFolder() const { return environment_.dataFolder; }
  // Present when the environment has a configuration manager (the safety
  // settings also need the key store and the dialogs).
  SettingsApplier* settingsApplier() { return settingsApplier_.get(); }
  ReadinessDriver* readiness() { return readiness_.get(); }
  ConnectionSwitcher* connections() { return connections_.get(); }
  SafetySettings* safetySettings() { return safetySettings_.get(); }
  EngineLaunch* engineLaunch() { return engineLaunch_.get(); }
  // The local model server's start, install and repair; present with the launch's.
  OllamaSetup* ollamaSetup() { return ollamaSetup_.get(); }
  const std::shared_ptr<OllamaManager>& ollamaManager() const { return ollamaManager_; }
  BundledBinaryBox* bundledBinaryBox() const { return bundledBinaryBox_.get(); }
  // Where the server Korvex starts keeps its models.
  std::string ollamaOwnedModelsPath() const { return (environment_.dataFolder / "ollama-models").string(); }
  // The update prompt's managed-copy way out: the prompt and the nudge go,
  // and the install runs.
  void downloadManagedEngineFromUpdatePrompt();
  ManagedEngine* managedEngine() { return managedEngine_.get(); }
  // The address of the local model server the program talks to.
  const std::string& ollamaHostString() const { return ollamaHost_; }
  ConfigurationManager* configurationManager() const { return environment_.configurationManager; }
  APIKeyStore* keyStore() const { return environment_.keys; }
  AppDefaults* defaults() const { return environment_.defaults; }
  // The program's updater, once main has made it; none in tests.
  UpdaterViewModel* updater() const { return updater_; }
  void setUpdater(UpdaterViewModel* updater) { updater_ = updater; }

  // --- mirrors of the settings
  SafetyProfile safetyProfile() const { return safetyProfile_; }
  const std::string& activeProviderType() const { return activeProviderType_; }
  const std::string& activeModel() const { return activeModel_; }
  double terminalFontSize() const { return terminalFontSize_; }
  // The view presents the onboarding sheet while this is set (setShowOnboarding; presentsOnboarding).
  bool showOnboarding() const { return showOnboarding_; }
  bool aiSetupIncomplete() const { return aiSetupIncomplete_; }
  // The readiness driver's once it runs, else the state start-up set.
  const AIReadiness& aiReadiness() const { return readinessState().readiness; }
  const ReadinessState& readinessState() const { return readiness_ ? readiness_->readinessState() : readinessState_; }

  // --- tabs, split panes and focus
  // A new tab; its shell starts in `directory` when one is given.
  void newSession(const std::optional<std::string>& directory = std::nullopt);
  void splitFocused(SplitAxis axis);
  // Closing panes where a program runs, and quitting while one does, wait
  // for the user's yes as opening a workspace over them does.
  void closeTab(const Uuid& tabID);
  void closeFocusedPane();
  // The close command: the focused pane in the main window, else the key window.
  void closePaneOrKeyWindow();
  // Quits at once, unless a program runs in a pane: then it asks first.
  // True when the application quits now.
  bool requestQuit();
  // The main window's close from the window manager: while a program runs it
  // asks as quitting does and the window stays; true when it may close.
  bool mayCloseMainWindow();
  struct PendingClose {
    enum class Kind { quit, pane, tab };
    Kind kind = Kind::quit;
    std::optional<Uuid> tabID;
    friend bool operator==(const PendingClose&, const PendingClose&) = default;
  };
  const std::optional<PendingClose>& pendingClose() const { return pendingClose_; }
  void confirmPendingClose();
  void clearPendingClose() { pendingClose_.reset(); }
  // How a confirmed quit ends the application (tests replace it).
  std::function<void()> quitApplication;
  void focus(const Uuid& sessionID);
  void moveFocus(FocusDirection direction);
  void setDividerRatio(const PanePath& path, double ratio);
  void activate(const Uuid& tabID);
  void activateTab(std::int64_t index);
  void activateNextTab();
  void activatePreviousTab();

  // --- the last run's crash report, offered once at launch
  const std::optional<CrashReportOffer>& crashReportOffer() const { return crashReportOffer_; }
  void setCrashReportOffer(std::optional<CrashReportOffer> offer);

  // --- windows, sheets and navigation requests
  enum class Sheet { palette, modelManager, history, shareFix, agentHelp, runbooks, saveWorkspace, workspaceManager };
  using SettingsTab = korvex::SettingsTab;
  enum class AISetupRoute { onboarding, settings };
  struct EscalationConsentRequest {
    Uuid id;
    std::function<void()> accept;
  };

  bool isShown(Sheet sheet) const { return shownSheets_.contains(sheet); }
  // Which sheets a view presents, set by that view: a control that would
  // raise a sheet nobody presents shows disabled instead of doing nothing.
  void setPresents(Sheet sheet, bool presents);
  bool presents(Sheet sheet) const { return presentedSheets_.contains(sheet); }
  void setPresentsOnboarding(bool presents);
  bool presentsOnboarding() const { return presentsOnboarding_; }
  // A settings window has installed its opener.
  bool presentsSettings() const { return settingsOpenerWired_ && static_cast<bool>(settingsOpener_); }
  // Where the set-up-AI route leads is presented by some view.
  bool presentsAISetup() const {
    return aiSetupRoute() == AISetupRoute::onboarding ? presentsOnboarding() : presentsSettings();
  }
  // The view that presents a sheet clears it when the sheet is dismissed.
  void setShown(Sheet sheet, bool shown);
  void setShowOnboarding(bool shown);
  LinkOpening& linkOpener();
  // The outdated-server prompt's cloud-key way out: onboarding opens instead.
  void useCloudKeyFromUpdatePrompt();
  const std::optional<AIConnectionIdentity>& connectionAtOnboardingOpen() const { return connectionAtOnboardingOpen_; }
  AISetupRoute aiSetupRoute() const;

  void openManual() const { windowRouting_.openManual(); }
  void openKeyboardShortcuts() const { windowRouting_.openKeyboardShortcuts(); }
  void openSecurityLog() const { windowRouting_.openSecurityLog(); }
  void openManualPage(const std::string& page);
  const std::optional<std::string>& requestedManualPage() const { return requestedManualPage_; }
  void clearRequestedManualPage() { requestedManualPage_.reset(); }
  int manualSearchFocusRequest() const { return manualSearchFocusRequest_; }
  void requestManualSearchFocus();

  // Until a settings window installs its opener, one request is held and
  // carried out when it does.
  void openSettings(SettingsTab tab);
  // On the tab the window shows already (the last one).
  void openSettings();
  void setSettingsOpener(std::function<void()> opener);
  const std::optional<SettingsTab>& requestedSettingsTab() const { return requestedSettingsTab_; }
  void clearRequestedSettingsTab() { requestedSettingsTab_.reset(); }
  void openAISetup(LLMProviderFactory::ProviderType type);
  void openAISetupFromNudge();

  bool keyWindowIsMain() const;
  // Whether the terminal window is the key window, as its root view reports
  // it: on showing, on every change of its active state, false on hiding.
  bool terminalWindowIsKey() const { return terminalWindowIsKey_; }
  void setTerminalWindowIsKey(bool key);
  // The terminal window, recorded by its root view and held weakly.
  const void* mainWindow() const;
  void setMainWindow(QObject* window);
  void withFocusedSession(const std::function<void(Session&)>& action);
  void findCommand();
  // Bring the terminal window forward (with a tab, for presentOnMain), then
  // run `action` on a later turn of the main queue.
  void presentOnMain(std::function<void()> action);
  void openMainWindow(std::function<void()> action);

  // --- launch readiness and onboarding
  // Once per process, after the launch's engine bring-up and model check.
  void runLaunchReadinessCheck();
  // Receives the re-check decision instead of running it (tests).
  std::function<void(OnboardingCompletion)> onboardingRecheckOverride;
  void leaveOnboarding(OnboardingExit exit);
  void completeOnboarding();
  // The model manager opens once the onboarding sheet has gone.
  void completeOnboardingAndDeferModelManager();
  bool showModelManagerAfterOnboarding() const { return showModelManagerAfterOnboarding_; }

  // --- first-run connection choices
  // A local model server that already runs: its configured or first chat model.
  void useRunningLocalAI(const std::vector<std::string>& installed);
  // Stores a typed OpenAI or Anthropic key, selects that provider and settles
  // a model, the listing bounded by `listingBound`. `lister` unset: the
  // environment's.
  void adoptNativeKey(KeyDoorProvider provider, const std::string& key, std::chrono::milliseconds listingBound,
                      const std::function<void(NativeKeyAdoption)>& then, EngineLaunch::Lister lister = {});
  // A new tab that runs a command-line tool's sign-in, when the gate allows it.
  void openCLISignIn(const std::string& command);
  // A key was stored or deleted for `account`; the live connection's
  // verdict goes when it reads that account.
  void keyWritten(const std::string& account);
  static constexpr std::chrono::milliseconds cliSignInDelay{400};

  // The live provider and every pane forget the conversation so far.
  void clearAIContext();
  // Every pane's input line recomputes its inline suggestion.
  void suggestionsSettingChanged();

  // False when another request waits for its answer.
  bool requestEscalationConsent(std::function<void()> accept);
  const std::optional<EscalationConsentRequest>& escalationConsentRequest() const { return escalationConsentRequest_; }
  void clearEscalationConsentRequest();
  // "Use the cloud model" on the escalation alert: consent recorded, then the
  // waiting hand-off, then the request cleared.
  void acceptEscalationConsent();
  // Records the user's consent to cloud models; a readiness check that
  // waited for it goes ahead (`checkPending`) or is invalidated.
  void acknowledgeCloudConsent(bool checkPending);

  // --- workspaces and the last session
  bool restoreLastSession() const;
  void setRestoreLastSession(bool on);
  void scheduleLastSessionSave();
  bool lastSessionSavePending() const { return autosaveTimer_.isActive(); }
  void saveWorkspace(const std::string& name);
  void confirmOverwriteWorkspace();
  void openWorkspace(const Uuid& id);
  void confirmOpenPendingWorkspace();
  void replaceWorkspace(const SavedWorkspace& planned);

  struct PendingWorkspaceOverwrite {
    Uuid id;
    std::string name;
    SavedWorkspace workspace;
  };
  const std::optional<PendingWorkspaceOverwrite>& pendingOverwriteWorkspace() const {
    return pendingOverwriteWorkspace_;
  }
  void clearPendingOverwriteWorkspace() { pendingOverwriteWorkspace_.reset(); }
  const std::optional<SavedWorkspace>& pendingOpenWorkspace() const { return pendingOpenWorkspace_; }
  void clearPendingOpenWorkspace() { pendingOpenWorkspace_.reset(); }

  // The orderly end: the last session written, the history's and the audit
  // file's pending writes on disk, every shell stopped. Runs once, on the
  // application's about-to-quit or when called; later calls do nothing.
  // The audit file is waited for at most `auditQuitWait`; what it could not
  // write by then is said on standard error and at the next start.
  void terminate();
  static constexpr std::chrono::milliseconds auditQuitWait{10'000};
  // The audit file's writer was still at work when terminate gave up on it:
  // the process must end without waiting for it again.
  bool auditUnfinishedAtQuit() const { return auditUnfinishedAtQuit_; }

  // The steps of start-up and termination in the order they ran, for the
  // log and for tests.
  const std::vector<std::string>& trace() const { return trace_; }
  // After each write of "lastSession.json".
  std::function<void()> onLastSessionWritten;

 signals:
  void sessionsChanged();
  void layoutChanged();
  void workspacesChanged();
  // A sheet, alert or window request was set or cleared.
  void requestsChanged();
  // The window should come to the front (a second launch asked).
  void raiseRequested();
  void terminalWindowIsKeyChanged();

 private:
  void runOnMainWindow(std::function<void()> action);
  bool terminalWindowIsKey_ = false;
  class Factory;
  void step(std::string name);
  void buildFirstRoute();
  std::shared_ptr<LLMManager> buildLLMManager(const LLMConfiguration& llm) const;
  void buildSettingsComponents(ConfigurationManager& manager);
  void buildEngineLaunch(ConfigurationManager& manager);
  void buildManagedEngine(ConfigurationManager& manager);
  void buildSemanticIndex();
  void restyleSessions(const TerminalConfiguration& terminal, bool startInDryRun);
  void reportProviderUnavailable(const std::string& providerType, std::exception_ptr error);
  void auditLogOpened(const AuditLogStore::Opening& opening);
  void afterKeyring(std::function<void()> work);
  void installKeyWriteHook();
  void keyringAnswered(CustomServerStore::LoadOutcome serversOutcome,
                       const std::optional<std::vector<std::string>>& listing);
  void noteSetAsideFiles();
  void addStartupNotice(const std::string& sentence);
  void historyLoadFailed(const CommandHistory::LoadError& failure);
  void finishAudit(AuditLogStore& store);
  void noteSave(const std::filesystem::path& file, const std::optional<std::string>& failure);
  void showWarning(const std::string& text);
  void retireProviderUnavailableNotice();
  void finishOnboarding();
  void restoreAtLaunch();
  Session& makeSession(const std::optional<std::string>& directory);
  void wire(Session& session);
  void wireRunbookCallbacks(Session& session);
  void loadRunbooks();
  LLMConfiguration liveLLMConfiguration() const;
  void applyFocus();
  void teardown(const std::vector<Uuid>& ids);
  void setLayout(WorkspaceLayout layout);
  void captureAndSaveLastSession();
  SavedWorkspace captureLayout() const;
  std::filesystem::path lastSessionFile() const { return environment_.dataFolder / "lastSession.json"; }
  std::vector<std::unique_ptr<Session>> removeSessions(const std::vector<Uuid>& ids);
  // Takes a made session into the list (last) and the objects.
  Session& adopt(std::unique_ptr<Session> session);

  Environment environment_;
  // Read on the main thread by work posted from other threads: false once
  // this object is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::string> trace_;
  bool terminated_ = false;
  bool auditUnfinishedAtQuit_ = false;
  std::set<std::string> failingSaves_;  // files whose last save failed, said once

  // The one list of sessions; the objects it names are held by id.
  SessionList sessionList_;
  std::map<Uuid, std::unique_ptr<Session>> sessionObjects_;
  std::optional<WorkspaceLayout> layout_;
  std::optional<Session::Shared> shared_;
  std::map<Uuid, Rect> paneFrames_;
  QTimer autosaveTimer_;

  SecurityLog securityLog_;
  std::unique_ptr<SecurityGate> gate_;
  std::unique_ptr<CommandHistory> history_;
  std::unique_ptr<RunbookStore> runbookStore_ = std::make_unique<RunbookStore>();
  std::optional<PendingRunbookRun> runbookToRun_;
  std::optional<Runbook> runbookToEdit_;
  std::unique_ptr<SemanticIndexUpkeep> semanticIndex_;
  WorkspaceStore workspaceStore_;
  std::unique_ptr<CustomServerStore> customServerStore_;
  bool savedServersUnreadable_ = false;
  std::shared_ptr<LLMManager> llmManager_;
  std::unique_ptr<AITranslator> translator_;
  std::unique_ptr<AIAssist> assist_;
  std::exception_ptr firstRouteError_;
  WindowRouting windowRouting_;

  SafetyProfile safetyProfile_ = kDefaultSafetyProfile;
  std::string activeProviderType_;
  std::string activeModel_;
  double terminalFontSize_ = 12.0;
  bool showOnboarding_ = false;
  bool aiSetupIncomplete_ = false;
  ReadinessState readinessState_;

  std::set<Sheet> shownSheets_;
  std::set<Sheet> presentedSheets_;
  bool presentsOnboarding_ = false;
  std::optional<AIConnectionIdentity> connectionAtOnboardingOpen_;
  std::optional<std::string> requestedManualPage_;
  int manualSearchFocusRequest_ = 0;
  std::optional<SettingsTab> requestedSettingsTab_;
  std::function<void()> settingsOpener_;
  bool settingsOpenerWired_ = false;
  bool settingsOpenQueued_ = false;
  std::optional<EscalationConsentRequest> escalationConsentRequest_;
  std::optional<CrashReportOffer> crashReportOffer_;
  UpdaterViewModel* updater_ = nullptr;
  bool showModelManagerAfterOnboarding_ = false;
  // The provider-unavailable notice: the pane it was put on and its id.
  struct ShownNotice {
    std::optional<Uuid> session;
    Uuid id;
  };
  std::optional<ShownNotice> unavailableNotice_;
  // Start-up's one notice: its sentences so far and the id it was shown with.
  std::vector<std::string> startupNotice_;
  std::optional<Uuid> startupNoticeID_;
  // The keyring's first question and what waits for its answer.
  bool keyringAnswered_ = true;
  std::vector<std::function<void()>> afterKeyring_;

  std::optional<PendingWorkspaceOverwrite> pendingOverwriteWorkspace_;
  std::optional<SavedWorkspace> pendingOpenWorkspace_;
  std::optional<PendingClose> pendingClose_;
  bool anyRunsAProgram(const std::vector<Uuid>& ids) const;
  void quitNow();
  // Sets the question and answers true when one of `ids` runs a program.
  bool askBeforeClosing(const std::vector<Uuid>& ids, PendingClose close);
  // Last, so they go first: the readiness driver's threads end before the
  // services they use.
  std::unique_ptr<AuditSigningKey::KeyStoreSource> signingKeys_;
  std::unique_ptr<SettingsApplier> settingsApplier_;
  std::unique_ptr<ReadinessDriver> readiness_;
  std::unique_ptr<ConnectionSwitcher> connections_;
  std::unique_ptr<SafetySettings> safetySettings_;
  std::shared_ptr<BundledBinaryBox> bundledBinaryBox_;
  std::shared_ptr<OllamaManager> ollamaManager_;
  std::unique_ptr<EngineLaunch> engineLaunch_;
  std::unique_ptr<OllamaSetup> ollamaSetup_;
  std::unique_ptr<ManagedEngine> managedEngine_;
  std::string ollamaHost_;
  // Joined first: its answer is posted, never delivered to a half-gone object.
  std::jthread keyringQuestion_;
  std::jthread crashReportCheck_;
  std::jthread lexiconWarmup_;
};

}  // namespace korvex
