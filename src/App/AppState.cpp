/*
 * Owns the application's state and wires its parts together: sessions in tabs and panes, the model
 * route, the safety gate, the stores and the launch notices. The constructor builds them in
 * dependency order, marking stages with step(); slow questions go to workers, and their answers
 * return through the main queue behind the alive_ token. sessionObjects_ owns the sessions,
 * sessionList_ holds their order and layout_ arranges their ids, so the three must agree. A layout
 * change edits a copy, installs it with setLayout(), then usually applies focus and schedules a
 * save. terminate() saves and flushes before it stops the shells.
 */
#include "App/AppState.hpp"
#include "App/System/CommandNotifier.hpp"
#include "Platform/Paths.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "App/System/QtMainQueue.hpp"
#include "App/Workspaces/WorkspaceCapture.hpp"
#include "App/Workspaces/WorkspacePersistence.hpp"
#include "Configuration/AppDataDirectory.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "KorvexSafety/Lexicon/ProgramLexicon.hpp"
#include "LLM/CLI/CLITool.hpp"
#include "LLM/CLI/LoginShellPath.hpp"
#include "LLM/Route/AIRequestGauge.hpp"
#include "LLM/Route/ConnectionCatalog.hpp"
#include "LLM/Route/ConnectionMigrations.hpp"
#include "LLM/Route/ReadinessRecord.hpp"
#include "Platform/CapturedRun.hpp"
#include "Platform/CrashHandler.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Security/LinkOpener.hpp"

namespace korvex {

namespace {
// The instance is local to the function, so it is built at the first call and no static of another
// translation unit can meet it unconstructed.
const Log& log() {
  static const Log instance("AppState");
  return instance;
}
}  // namespace

// The configuration taken here is the one start-up works from. Code that must see later changes
// asks the manager again, as liveLLMConfiguration() does. Fields not assigned here keep their
// defaults.
AppState::Environment AppState::Environment::live(MainQueue& main, ShellSessionHost* shellHost,
                                                  ApplicationWindows* windows, SafetyDialogs* safetyDialogs) {
  Environment environment;
  environment.main = &main;
  environment.defaults = &AppDefaults::store();
  environment.configurationManager = &ConfigurationManager::shared();
  environment.configuration = environment.configurationManager->getConfiguration();
  environment.dataFolder = AppDataDirectory::url();
  environment.shellHost = shellHost;
  environment.windows = windows;
  environment.route = RouteEnvironment::live(&main);
  environment.keys = &APIKeyStore::shared();
  environment.safetyDialogs = safetyDialogs;
  environment.crashReportsFolder = paths::crashReportsFolder();
  return environment;
}

// The restore's way to make a pane: a session wired as every other.
class AppState::Factory final : public RestoreSessionFactory {
 public:
  // Sessions made through the factory are wired, so their shells already run, but they are not
  // adopted: they wait in `made` until replaceWorkspace() takes the ones it keeps. A rebuild that
  // fails can thus be undone without touching the open panes.
  explicit Factory(AppState& app) : app_(app) {}
  Uuid makeSession(const std::optional<std::string>& directory) override {
    // Dereferences shared_, so the factory may be used only once that is set; replaceWorkspace()
    // checks it first.
    auto session = std::make_unique<Session>(*app_.shared_, directory);
    app_.wire(*session);
    made.push_back(std::move(session));
    return made.back()->id();
  }
  // Owns the new sessions until they are taken. Taking one leaves a null pointer in its slot, so
  // each later walk over the vector has to test the pointer before using it.
  std::vector<std::unique_ptr<Session>> made;

 private:
  AppState& app_;
};

// The name is logged before it is moved into the trace; the other way round the log would get an
// emptied string. The trace keeps the steps in the order they were reached.
void AppState::step(std::string name) {
  log().debug(name);
  trace_.push_back(std::move(name));
}

// The environment is moved into the member before the body runs, so the body reads environment_
// and not the parameter. The references taken here stay valid because they point into the member,
// or to what it points at.
AppState::AppState(Environment environment, QObject* parent) : QObject(parent), environment_(std::move(environment)) {
  AppDefaults& defaults = *environment_.defaults;
  const Configuration& config = environment_.configuration;
  // Single shot, and scheduleLastSessionSave() restarts a running wait: a burst of layout changes
  // ends in one save, one delay after the last of them.
  autosaveTimer_.setSingleShot(true);
  autosaveTimer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  autosaveTimer_.setInterval(lastSessionSaveDelay);
  connect(&autosaveTimer_, &QTimer::timeout, this, [this] { captureAndSaveLastSession(); });
  step("configuration");

  // Copies for the interface to read. They hold the launch values until settingsApplier_->onChange
  // brings them up to date, so a new mirror has to be added there as well.
  activeModel_ = config.llm.modelIdentifier;
  activeProviderType_ = config.llm.providerType;
  terminalFontSize_ = config.terminal.fontSize;
  step("mirrors");

  // The user's shell knows its own search path, aliases and functions; the
  // classifier asks them of every first word, so learn them in the
  // background before the first line is typed. Nothing waits for it.
  CommandLookupPath::warm(config.terminal.shell);
  step("command lookup");

  // The local model server's addresses, its manager and the managed
  // engine's come here once the engine managers exist.

  if (const auto stored = defaults.string(DefaultsKeys::safetyProfile))
    safetyProfile_ = safetyProfileFromStoredName(*stored).value_or(kDefaultSafetyProfile);
  step("safety profile");

  // The gate reads its lexicon of programs once, on first use: read it here,
  // off the main thread, so that neither the window nor the first judged
  // line waits for it.
  lexiconWarmup_ = std::jthread([] { static_cast<void>(lexicon::ProgramLexicon::shared()); });
  // The profile must be read before this, because the gate takes it at construction. A stored name
  // that is not recognised gives the default profile, as does no stored name at all.
  gate_ = std::make_unique<SecurityGate>(std::make_shared<const SecurityValidator>(), config.security, safetyProfile_);
  step("gate");

  // Created empty now because shared_ needs its address; the file is loaded further down, once the
  // first panes exist.
  history_ = std::make_unique<CommandHistory>(config.terminal.maxHistorySize);
  step("history");

  buildSemanticIndex();
  step("semantic vector store");

  customServerStore_ = std::make_unique<CustomServerStore>();
  const auto serversFile = environment_.dataFolder / "custom-servers.json";
  customServerStore_->setAutosaveURL(serversFile);
  // Starts from the pessimistic outcome, and a load that throws ends with it too. The value is
  // used again much later, when keyringAnswered() decides whether keys without a server may be
  // deleted.
  CustomServerStore::LoadOutcome serversOutcome = CustomServerStore::LoadOutcome::unreadable;
  try {
    serversOutcome = customServerStore_->load(serversFile);
  } catch (const std::exception&) {
    serversOutcome = CustomServerStore::LoadOutcome::unreadable;
  }
  // An unreadable server file must not pass for an empty one. The flag is handed to each route
  // that is built, so that a missing server can be told apart from a server list that could not be
  // read.
  savedServersUnreadable_ = serversOutcome == CustomServerStore::LoadOutcome::unreadable;
  // Writing no value removes the key, so a deleted server takes its keyring entry with it. The
  // callback holds the key store's pointer and not this object.
  if (APIKeyStore* keys = environment_.keys)
    customServerStore_->setOnDelete(
        [keys](const Uuid& id) { keys->setValueWithOutcome(std::nullopt, CustomServerKeychain::account(id)); });
  step("saved servers");

  // Needs the server store and the unreadable flag from above, since the route looks its servers
  // up through them. It leaves a usable llmManager_ even when the build fails, so the objects made
  // next always get a route.
  buildFirstRoute();
  step("model route");

  // The provider type is asked for through a callback at the time of use, so the translator
  // follows a change of provider without being rebuilt.
  translator_ = std::make_unique<AITranslator>(llmManager_, [this] { return activeProviderType_; });
  assist_ = std::make_unique<AIAssist>(llmManager_, &AIRequestGauge::shared());
  // Holds plain pointers to the services built above, which is why they come first and why the
  // destructor lets the sessions go before the services. The callbacks assigned after it must also
  // be in place before restoreAtLaunch() makes the first session.
  shared_ = Session::Shared{gate_.get(),
                            history_.get(),
                            translator_.get(),
                            assist_.get(),
                            &securityLog_,
                            config,
                            environment_.main,
                            environment_.shellHost,
                            {},
                            {},
                            {},
                            {},
                            {}};
  if (auto* manager = environment_.configurationManager) {
    // Reads the configuration at each call, so a changed level counts from the next request on.
    // With no level configured the answer is commandsOnly.
    shared_->cloudLevel = [manager] {
      return manager->getConfiguration().llm.cloudContextLevel.value_or(CloudContextLevel::commandsOnly);
    };
  }
  // Settings, servers and keys are looked up when a candidate is wanted, not now: the user may
  // have edited any of them since launch. Without a key store the account lookup finds no key.
  shared_->escalationCandidate = [this] {
    APIKeyStore* keys = environment_.keys;
    return EscalationTargetCandidate::resolve(
        liveLLMConfiguration(), customServerStore_->servers(), ConnectionPresets::all(),
        [keys](const std::string& account) { return keys ? keys->keyOutcome(account).key() : std::nullopt; });
  };
  // Computes the id from the live settings with the same helper type that resolves the candidate.
  // A provider type that does not parse is treated as ollama, so there is an id to ask for in that
  // case too.
  shared_->activeDestinationID = [this]() -> std::optional<std::string> {
    const LLMConfiguration llm = liveLLMConfiguration();
    return EscalationTargetCandidate::destinationID(
        LLMProviderFactory::parse(llm.providerType).value_or(LLMProviderFactory::ProviderType::ollama),
        llm.modelIdentifier, llm.baseURL);
  };
  shared_->cloudConsentGiven = [defaults = environment_.defaults] {
    return defaults->boolean(DefaultsKeys::cloudConsentGiven);
  };
  // The audit store is attached only after the first sessions are made. Until then there is no
  // store to ask, and the answer is that no problem is known.
  shared_->auditRecordingProblem = [this]() -> std::optional<std::string> {
    const auto& store = securityLog_.store();
    return store ? store->recordingProblem() : std::nullopt;
  };
  step("shared");

  // Makes the first panes and, through wire(), starts their shells, so all that sessions use must
  // be ready by now. It also gives the notices further down a focused pane to appear in.
  restoreAtLaunch();
  step("last session");

  // The chain is checked on the store's queue; what it found comes back here.
  MainQueue* main = environment_.main;
  // The opening callback does no work of its own but posts to the main queue. The token is tested
  // inside the posted part, on the thread that also destroys this object, so the test and the
  // destruction cannot overlap. The captured copy keeps the flag itself readable after the object
  // has gone.
  securityLog_.setStore(std::make_shared<AuditLogStore>(
      environment_.dataFolder / "security-audit.jsonl", AuditLogStore::defaultMaxBytes, AuditLogStore::sha256Hash,
      [this, main, alive = alive_](const AuditLogStore::Opening& opening) {
        main->post([this, alive, opening] {
          if (*alive) auditLogOpened(opening);
        });
      }));
  step("audit file");

  if (QCoreApplication* application = QCoreApplication::instance())
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { terminate(); });
  step("termination observer");

  // A refused file is set aside by the load; only then may the history write.
  const auto historyFile = environment_.dataFolder / "history.json";
  // The test for setAsideTo is a precondition and not only a filter: historyLoadFailed()
  // dereferences it without asking again.
  if (const auto failure = history_->loadFromFile(historyFile); failure && failure->setAsideTo)
    historyLoadFailed(*failure);
  if (MainQueue* mainQueue = environment_.main)
    history_->setWriteObserver(
        [this, mainQueue, historyFile, alive = std::weak_ptr<bool>(alive_)](const std::optional<std::string>& failure) {
          // noteSave() changes failingSaves_ and may write a notice into a pane, so the result is
          // handed to the main queue and not handled where the observer was called. A token that
          // has expired or turned false drops the report.
          mainQueue->post([this, alive, historyFile, failure] {
            if (const auto live = alive.lock(); live && *live) noteSave(historyFile, failure);
          });
        });
  history_->setAutosaveURL(historyFile);
  step("history file");

  loadRunbooks();

  const auto workspacesFile = environment_.dataFolder / "workspaces.json";
  try {
    workspaceStore_.load(workspacesFile);
  } catch (const std::exception&) {
  }
  // Observer, autosave path and change callback are attached after the load, so nothing the load
  // does to the store is reported as a save or announced as a change by the user.
  workspaceStore_.setWriteObserver(
      [this, workspacesFile](const std::optional<std::string>& failure) { noteSave(workspacesFile, failure); });
  workspaceStore_.setAutosaveURL(workspacesFile);
  workspaceStore_.setOnChange([this] { emit workspacesChanged(); });
  step("named workspaces");

  // The keyring's first question goes to a worker: a Secret Service that does
  // not answer must not hold the window back. What needs a key (the clean-up,
  // the migrations, the launch tasks and the launch readiness check) waits
  // for its answer.
  if (!environment_.testHost && environment_.keys) {
    // Cleared before the settings components are built, so that afterKeyring() queues the work
    // handed to it below instead of running it at once. With a test host or no key store this
    // block is skipped and nothing has to wait for an answer.
    keyringAnswered_ = false;
    APIKeyStore* keys = environment_.keys;
    MainQueue* mainQueue = environment_.main;
    // The worker touches only the key store and the queue. Everything that uses this object sits
    // in the posted part, behind the token. The outcome of the server load travels along because
    // the clean-up depends on it.
    keyringQuestion_ = std::jthread([this, keys, mainQueue, alive = alive_, serversOutcome] {
      auto listing = keys->accountListing();
      mainQueue->post([this, alive, serversOutcome, listing = std::move(listing)] {
        if (*alive) keyringAnswered(serversOutcome, listing);
      });
    });
  }

  // Goes through the setter and not the field, because opening the sheet also records the
  // connection that leaving it is compared with.
  setShowOnboarding(!defaults.boolean(DefaultsKeys::onboardingComplete));
  aiSetupIncomplete_ = defaults.boolean(DefaultsKeys::aiSetupIncomplete);
  step("onboarding");

  // Unverified, with the time the configured connection last worked.
  const auto identity = AIConnectionIdentity::of(config.llm);
  readinessState_ = ReadinessState::initial(
      identity, ReadinessRecord::persistedLastWorked(defaults, identity, environment_.now()));
  step("readiness");

  if (ConfigurationManager* manager = environment_.configurationManager) {
    // Builds engineLaunch_ and readiness_, which the next lines rely on, so the launch tasks can
    // be queued only after it.
    buildSettingsComponents(*manager);
    step("settings and readiness");
    // A first route that could not be built is said under the input line;
    // the managed engine's own start reports for itself.
    if (firstRouteError_ && config.llm.providerType != "mlx")
      reportProviderUnavailable(config.llm.providerType, firstRouteError_);
    // The provider type is copied as it was at launch, since this may run only after the keyring's
    // answer. With the keyring question out, it joins the queue behind any work queued earlier.
    afterKeyring([this, providerType = config.llm.providerType] {
      engineLaunch_->startLaunchTasks(providerType, environment_.testHost);
      step("launch tasks");
    });
  }

  // The first-run sheet comes first; a crash of that run is offered later.
  // Off the main thread: a report may be large, and the window comes first.
  if (!showOnboarding_ && !environment_.crashReportsFolder.empty() && !environment_.main) {
    // Without a main queue a worker would have no way to bring its result back, so the check runs
    // here and the constructor waits for it.
    std::string problem;
    crashReportOffer_ = CrashReportWatcher::checkOnLaunch("Korvex", environment_.crashReportsFolder, defaults,
                                                          &problem);
    if (!problem.empty()) addStartupNotice(problem);
  } else if (!showOnboarding_ && !environment_.crashReportsFolder.empty()) {
    MainQueue* mainQueue = environment_.main;
    crashReportCheck_ = std::jthread(
        [this, mainQueue, alive = alive_, folder = environment_.crashReportsFolder, defaults = &defaults] {
          std::string problem;
          auto offer = CrashReportWatcher::checkOnLaunch("Korvex", folder, *defaults, &problem);
          // The lambda is mutable because the offer is moved out of it again when it runs; in a
          // const lambda that move would not be possible.
          mainQueue->post([this, alive, offer = std::move(offer), problem = std::move(problem)]() mutable {
            if (!*alive) return;
            // Asked again here because the call at the end of the constructor may be over before
            // this check ends; files set aside in the meantime are then still named.
            noteSetAsideFiles();
            if (!problem.empty()) addStartupNotice(problem);
            if (offer) setCrashReportOffer(std::move(offer));
          });
        });
  }
  CommandNotifier::shared().appState = this;
  // Placed after the stores' loads and after the first pane is made: files the loads set aside can
  // be named together, and there is an input line to show the notice under.
  noteSetAsideFiles();
  if (!environment_.testHost)
    if (const auto problem = CrashHandler::installProblem()) addStartupNotice(*problem);
  if (const auto& notice = defaults.loadNotice()) addStartupNotice(*notice);
  if (ConfigurationManager* manager = environment_.configurationManager)
    manager->setWriteObserver([this, manager](const std::optional<fs::IoError>& failure) {
      noteSave(manager->configFileURL(), failure ? std::optional<std::string>(failure->message) : std::nullopt);
    });
  // A preference that could not be written is said where the user works; it
  // holds in memory and goes out with the next change.
  if (MainQueue* mainQueue = environment_.main)
    defaults.setSaveFailureObserver([this, mainQueue, alive = std::weak_ptr<bool>(alive_)](const std::string& why) {
      // The observer holds only a weak token, so it does not prolong the flag's life. The pane is
      // looked up when the posted part runs, because the focus may have moved by then; with no
      // focused pane nothing is shown.
      mainQueue->post([this, alive, why] {
        const auto live = alive.lock();
        if (!live || !*live) return;
        if (Session* focused = focusedSession())
          focused->inputModel().setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                                             AppDefaults::saveFailureNotice(why), std::nullopt, false));
      });
    });
  step("started");
}

// Runs the work before returning once the keyring question is settled, otherwise keeps it in order
// of arrival. Callers must therefore not count on the work being either done or still pending when
// this returns.
void AppState::afterKeyring(std::function<void()> work) {
  if (keyringAnswered_) return work();
  afterKeyring_.push_back(std::move(work));
}

// Both outcomes end the wait. If the keyring stayed silent, clean-up and migrations are skipped,
// since nothing is known about the stored accounts, but the hook is still installed and the
// waiting work still runs. A silent keyring thus costs the user the saved keys and not the launch
// tasks.
void AppState::keyringAnswered(CustomServerStore::LoadOutcome serversOutcome,
                               const std::optional<std::vector<std::string>>& listing) {
  if (!listing) {
    step("keyring silent");
    log().warning("the keyring did not answer; saved keys are unavailable for now");
    addStartupNotice("The keyring didn\u2019t answer \u2014 saved API keys can\u2019t be used until it does. Check "
                     "that your desktop\u2019s keyring is running and unlocked, then restart Korvex.");
  } else {
    APIKeyStore& keys = *environment_.keys;
    // Keys are deleted only if the load outcome proves that the server list is complete. A file
    // that could not be read would leave few or no ids to compare with, and the keys of servers
    // that still exist would look like orphans.
    if (CustomServerStore::provesOrphans(serversOutcome)) {
      std::vector<Uuid> ids;
      for (const auto& server : customServerStore_->servers()) ids.push_back(server.id);
      for (const auto& account : CustomServerKeychain::orphanAccounts(*listing, ids))
        keys.setValueWithOutcome(std::nullopt, account);
    }
    std::vector<std::string> presetIDs;
    for (const auto& preset : ConnectionPresets::all()) presetIDs.push_back(preset.id);
    // Taken from the live settings and passed to the orphan search beside the catalogue's ids, so
    // the search knows which preset is in use before anything is deleted.
    const auto activePreset = liveLLMConfiguration().activePresetID;
    for (const auto& account : PresetKeychain::orphanAccounts(*listing, presetIDs, activePreset))
      keys.setValueWithOutcome(std::nullopt, account);
    if (environment_.configurationManager) {
      // The migrations run after the orphans are gone and before the write hook is installed, so
      // their own key writes do not count as a change to the live connection. They also precede
      // the queued launch work, which may need the migrated keys.
      DefaultServerMigration::run(*customServerStore_, *environment_.defaults, *environment_.configurationManager,
                                  keys);
      PresetKeyMigration::run(*customServerStore_, *environment_.defaults, *environment_.configurationManager, keys);
    }
    step("key clean-up");
  }
  installKeyWriteHook();
  // Set before the queue is run, so work that calls afterKeyring() itself is carried out at once.
  // The queue is swapped out first, which leaves the member empty and the loop walking a list
  // nobody else can change.
  keyringAnswered_ = true;
  for (auto& work : std::exchange(afterKeyring_, {})) work();
}

// After the start-up clean-up, so its deletions do not reach it: every key
// written from then on may be the live connection's, whose verdict is then
// no longer known.
void AppState::installKeyWriteHook() {
  // The hook is static and can be called after this object is gone; the weak token then makes the
  // call do nothing. It carries the account name, by which keyWritten() tells whether the write
  // matters.
  APIKeyStore::setOnWrite([this, alive = std::weak_ptr<bool>(alive_)](const std::string& account) {
    const auto deliver = [this, alive, account] {
      if (const auto live = alive.lock(); live && *live) keyWritten(account);
    };
    // A write on the main thread is handled before the hook returns, so the old verdict is already
    // dropped when the writer goes on. A write from another thread is queued to the application's
    // thread, because readiness state is changed there.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
      deliver();
    else
      QMetaObject::invokeMethod(QCoreApplication::instance(), deliver, Qt::QueuedConnection);
  });
}

// Compares the account with the live connection through a catalogue of presets and saved servers
// built at that moment. A key for some other connection changes nothing. For the live one the time
// it last worked is forgotten too, unlike on the connection switcher's call, which passes false.
void AppState::keyWritten(const std::string& account) {
  const auto catalog = ConnectionCatalog::entries(ConnectionPresets::all(), customServerStore_->servers());
  if (ReadinessInvalidation::keyWriteAffects(liveLLMConfiguration(), catalog, account))
    readiness_->invalidateReadiness(true);
}

void AppState::auditLogOpened(const AuditLogStore::Opening& opening) {
  using Kind = AuditLogStore::Opening::Kind;
  if (opening.kind == Kind::damaged && opening.keptAs) {
    log().warning("the audit log does not verify from line " + std::to_string(opening.damagedLine.value_or(0) + 1) +
                  "; it was kept as " + opening.keptAs->string() + " and a new chain begins");
    addStartupNotice("The audit log was damaged at line " + std::to_string(opening.damagedLine.value_or(0) + 1) +
                     " \u2014 it was kept as \u201c" + opening.keptAs->filename().string() +
                     "\u201d and a new log was started.");
  } else if (opening.problem) {
    log().warning(*opening.problem);
    addStartupNotice(*opening.problem);
  }
  // Independent of the branch above: one opening can report damage and also records left over from
  // the last quit. The notice needs the file name, so a count without a kept file gives none. One
  // record reads \"1 audit record ... it was kept\", two read \"2 audit records ... they were
  // kept\".
  if (opening.unwrittenAtLastQuit > 0 && opening.unwrittenKeptAs) {
    const std::size_t n = opening.unwrittenAtLastQuit;
    addStartupNotice(std::to_string(n) + (n == 1 ? " audit record" : " audit records") +
                     " of the last session couldn\u2019t be written before Korvex quit \u2014 " +
                     (n == 1 ? "it was" : "they were") + " kept in \u201c" +
                     opening.unwrittenKeptAs->filename().string() + "\u201d.");
  }
  // The trace of an append a kill or a crash cut short, not damage.
  if (opening.cutBytes > 0)
    log().warning("the audit log's last line was cut short by an interrupted write; its " +
                  std::to_string(opening.cutBytes) + " bytes were cut off" +
                  (opening.cutKeptAs ? " and kept as " + opening.cutKeptAs->string() : std::string()) +
                  "; the chain goes on after line " + std::to_string(opening.lines));
  step("audit file checked");
}

// Unreadable files are named with the other stores' (set aside and noted);
// one too large says so, and what it gave up.
void AppState::historyLoadFailed(const CommandHistory::LoadError& failure) {
  // Requires setAsideTo to be set, which the constructor checks before it calls.
  log().warning(failure.message + " It was set aside as " + failure.setAsideTo->string() + ".");
  if (failure.kind != CommandHistory::LoadError::Kind::historyFileTooLarge) return;
  // Divides by 1048576 and keeps one decimal, so 2621440 bytes read as \"2.5\". snprintf is given
  // the buffer's size and cannot write past it.
  const auto mebibytes = [](double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / 1048576.0);
    return std::string(text);
  };
  const std::string kept = "\u201c" + failure.setAsideTo->filename().string() + "\u201d";
  std::string sentence = "The command history was too large to load (" +
                         mebibytes(static_cast<double>(failure.actualBytes)) + " MiB; at most " +
                         std::to_string(failure.maximumBytes / 1048576) + " MiB is read)";
  // Whether a number of dropped entries is present decides the story. With keptEntries 5000 and
  // droppedEntries 1 the notice says that the newest 5000 were kept and \"1 older one was\" left
  // out; with no number, nothing was loaded and the history starts empty.
  if (failure.droppedEntries) {
    const std::size_t dropped = *failure.droppedEntries;
    sentence += " \u2014 its newest " + std::to_string(failure.keptEntries) + " commands were kept, " +
                std::to_string(dropped) + (dropped == 1 ? " older one was" : " older ones were") +
                " left out, and the whole file was kept as " + kept + ".";
  } else {
    sentence += " \u2014 it was kept as " + kept + " and Korvex started with an empty history.";
  }
  addStartupNotice(sentence);
}

// Called several times during launch, so it relies on takeSetAsideFiles() handing over each file
// once. An empty list ends it without a notice.
void AppState::noteSetAsideFiles() {
  auto files = fs::takeSetAsideFiles();
  if (files.empty()) return;
  // Another user's file is no unreadable one: the notice says whose it is.
  std::vector<fs::SetAsideFile> unreadable;
  // Splits the list in two: another user's file gets its own sentence straight away, the rest are
  // collected for one common sentence. The entries are moved out, so `files` must not be read
  // after the loop.
  for (auto& file : files) {
    if (!file.otherOwner) {
      unreadable.push_back(std::move(file));
      continue;
    }
    addStartupNotice("\u201c" + file.original.string() + "\u201d belongs to another user (" + *file.otherOwner +
                     "), so Korvex didn\u2019t use it \u2014 it was set aside as \u201c" +
                     file.setAsideTo.filename().string() + "\u201d.");
  }
  if (unreadable.empty()) return;
  std::string named;
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    // Three files are joined as \"a, b and c\": at index 1 the next position, 2, is not the size,
    // giving a comma; at index 2 it is 3, giving \" and \". Two files get only the \" and \".
    if (i > 0) named += i + 1 == unreadable.size() ? " and " : ", ";
    named += "\u201c" + unreadable[i].original.string() + "\u201d as \u201c" +
             unreadable[i].setAsideTo.filename().string() + "\u201d";
  }
  addStartupNotice(std::string(unreadable.size() == 1 ? "A file couldn\u2019t be read and was set aside"
                                                      : "Files couldn\u2019t be read and were set aside") +
                   " \u2014 " + named + ". Korvex started without " + (unreadable.size() == 1 ? "it." : "them."));
}

// A failed save is said once where the user works, with the file and the
// reason; the store keeps the change and writes it with the next one or at
// quit. A save that works again forgets the failure, so a new one is said.
void AppState::noteSave(const std::filesystem::path& file, const std::optional<std::string>& failure) {
  if (!failure) {
    failingSaves_.erase(file.string());
    return;
  }
  // insert() reports false if the file is already marked as failing, which keeps repeated failures
  // quiet. During termination a first failure is still recorded but not shown, since the panes are
  // about to go.
  if (!failingSaves_.insert(file.string()).second || terminated_) return;
  std::string why = *failure;
  // The sentence goes on with its own full stop, so one at the end of the reason is dropped:
  // \"Disk full.\" becomes \"Disk full\" and the text does not show two in a row.
  if (why.ends_with('.')) why.pop_back();
  showWarning("\u201c" + file.filename().string() + "\u201d couldn\u2019t be saved \u2014 " + why +
              ". The change is kept and saved with the next one, or when Korvex quits.");
}

// The log gets the text in any case; the pane shows it only if one has the focus, and nothing is
// kept to show later. Start-up messages, which must survive the lack of a pane, go through
// addStartupNotice() instead.
void AppState::showWarning(const std::string& text) {
  log().warning(text);
  if (Session* focused = focusedSession())
    focused->inputModel().setNotice(InputModel::Notice(InputModel::Notice::Kind::warning, text, std::nullopt, false));
}

// What start-up has to tell arrives at different times (the files set aside
// now, the audit check and the keyring later): one notice under the input
// line holds it all, unless the user has something newer there.
void AppState::addStartupNotice(const std::string& sentence) {
  // Stored before the checks below, so a sentence that cannot be shown now is not lost: the next
  // call builds the text from the whole list again.
  startupNotice_.push_back(sentence);
  std::string text;
  for (const auto& piece : startupNotice_) text += (text.empty() ? "" : " ") + piece;
  log().info("start-up notice: " + text);
  Session* focused = focusedSession();
  if (!focused) return;
  InputModel& input = focused->inputModel();
  // The slot may be used if it is empty or still holds the notice placed here earlier, known by
  // its id. With any other id in it, something else has been shown since, and the new text gives
  // way.
  if (input.notice() && (!startupNoticeID_ || input.notice()->id != *startupNoticeID_)) return;
  InputModel::Notice notice(InputModel::Notice::Kind::warning, text, std::nullopt, false);
  // The id has to be read before the notice is moved into the model. Without it the next start-up
  // sentence would take this notice for someone else's and stay hidden.
  startupNoticeID_ = notice.id;
  input.setNotice(std::move(notice));
}

void AppState::setCrashReportOffer(std::optional<CrashReportOffer> offer) {
  crashReportOffer_ = std::move(offer);
  emit requestsChanged();
}

AppState::~AppState() {
  *alive_ = false;
  // The preferences and the configuration manager are not owned here and can outlive this object,
  // so both observers are taken out. The manager's observer captures a plain `this` without a
  // token, which makes its removal necessary and not just tidy.
  if (environment_.defaults) environment_.defaults->setSaveFailureObserver({});
  if (environment_.configurationManager) environment_.configurationManager->setWriteObserver({});
  autosaveTimer_.stop();
  // Sessions refer to the shared services: they go first. Taken out before
  // they are destroyed, so a hook that runs meanwhile finds no session at all.
  sessionList_ = SessionList();
  auto objects = std::move(sessionObjects_);
  sessionObjects_.clear();
  objects.clear();
}

// The manager's current settings win; the launch configuration is used only when there is no
// manager. Code that runs after launch should ask here and not read environment_.configuration,
// which does not follow the user's changes.
LLMConfiguration AppState::liveLLMConfiguration() const {
  if (ConfigurationManager* manager = environment_.configurationManager) return manager->getConfiguration().llm;
  return environment_.configuration.llm;
}

// A build that throws still yields a route object, one that carries the error, so translator,
// assist and sessions never have to handle a missing manager. The exception is kept because no
// pane exists yet; the constructor reports it once the settings components are built.
void AppState::buildFirstRoute() {
  const LLMConfiguration& llm = environment_.configuration.llm;
  CustomServerStore* servers = customServerStore_.get();
  auto savedServers = [servers] { return servers->servers(); };
  const bool unreadable = savedServersUnreadable_;
  auto savedServersUnreadable = [unreadable] { return unreadable; };
  try {
    llmManager_ = buildLLMManager(llm);
  } catch (...) {
    firstRouteError_ = std::current_exception();
    llmManager_ = LLMManager::unavailable(llm.providerType, llm.modelIdentifier, llm.systemPrompt, firstRouteError_,
                                          savedServers, savedServersUnreadable, environment_.route);
  }
}

// Builds a route and returns it without installing it; an error goes to the caller as an
// exception. The route reads the saved servers through the store whenever it asks, so later edits
// are seen, while the unreadable flag is fixed by the launch load. The first route, settings
// changes and readiness checks all build through here, so they resolve servers alike.
std::shared_ptr<LLMManager> AppState::buildLLMManager(const LLMConfiguration& llm) const {
  CustomServerStore* servers = customServerStore_.get();
  const bool unreadable = savedServersUnreadable_;
  return LLMManager::create(
      llm.providerType, llm.modelIdentifier, llm.systemPrompt, [servers] { return servers->servers(); },
      [unreadable] { return unreadable; }, environment_.route);
}

// The order follows the references: the applier comes first because the driver adopts routes
// through it and the switcher holds it. Callbacks that reach objects built later test for null, as
// calls may arrive before those exist. Requires environment_.main to be set, since the driver
// takes it by reference.
void AppState::buildSettingsComponents(ConfigurationManager& manager) {
  AppDefaults& defaults = *environment_.defaults;
  auto build = [this](const LLMConfiguration& llm) { return buildLLMManager(llm); };
  settingsApplier_ = std::make_unique<SettingsApplier>(
      SettingsApplier::Services{
          manager, *gate_, build, [this](std::int64_t size) { history_->setMaxSize(size); },
          [this](const TerminalConfiguration& t, bool dryRun) { restyleSessions(t, dryRun); },
          [this] {
            if (readiness_) readiness_->connectionChanged();
          },
          [this] {
            if (readiness_) readiness_->installFailureSignal();
          },
          [this](const std::string& type, std::exception_ptr e) { reportProviderUnavailable(type, e); },
          [this] { retireProviderUnavailableNotice(); },
          [this](const std::shared_ptr<LLMManager>& route) {
            // A new route has to reach every holder: the member, which the readiness driver reads
            // through its callback, the translator and the assist. One left out would go on
            // talking to the old connection.
            llmManager_ = route;
            if (translator_) translator_->setManager(route);
            if (assist_) assist_->setManager(route);
          }},
      llmManager_);
  // The applier is the source and these fields are copies. They are refreshed before the signal,
  // so listeners that read them see the new values.
  settingsApplier_->onChange = [this] {
    activeProviderType_ = settingsApplier_->activeProviderType();
    activeModel_ = settingsApplier_->activeModel();
    terminalFontSize_ = settingsApplier_->terminalFontSize();
    emit requestsChanged();
  };
  // The driver gets the same build function as the applier, so a background check probes a route
  // made just as the live one is. It reads the live route by callback, because llmManager_ is
  // replaced whenever settings change.
  readiness_ = std::make_unique<ReadinessDriver>(ReadinessDriver::Services{
      manager, defaults, *environment_.main, AIRequestGauge::shared(), [this] { return llmManager_; }, build,
      [this](std::shared_ptr<LLMManager> route) { settingsApplier_->adoptLLMManager(std::move(route)); },
      [this](const std::string& type, std::exception_ptr e) { reportProviderUnavailable(type, e); }});
  readiness_->onChange = [this] {
    aiSetupIncomplete_ = readiness_->aiSetupIncomplete();
    emit requestsChanged();
  };
  // Its readiness callbacks can use readiness_ without a test, as the driver was built just
  // before. engineLaunch_ is made only afterwards, hence the null tests in the other two.
  connections_ = std::make_unique<ConnectionSwitcher>(ConnectionSwitcher::Services{
      manager, defaults, *settingsApplier_, [this] { return customServerStore_->servers(); },
      [this](ReadinessTrigger trigger) { readiness_->requestReadinessCheck(trigger); },
      [this] { readiness_->invalidateReadiness(false); },
      [this](const std::string& type) {
        if (engineLaunch_) engineLaunch_->ensureValidModel(type);
      },
      [this] {
        if (engineLaunch_) engineLaunch_->refreshCloudModels();
      }});
  connections_->onConsentRequestChange = [this] { emit requestsChanged(); };
  buildEngineLaunch(manager);
  buildManagedEngine(manager);
  // Comes after the driver, the switcher and the engine parts exist, so an answer or a failure on
  // the first route finds its listeners ready.
  readiness_->installFailureSignal();
  readiness_->armAnswerSignal();
  if (environment_.keys && environment_.safetyDialogs) {
    // Built before the safety settings, which hold a reference to it; both stay absent when there
    // is no key store or no dialogs.
    signingKeys_ = std::make_unique<AuditSigningKey::KeyStoreSource>(*environment_.keys);
    safetySettings_ = std::make_unique<SafetySettings>(
        SafetySettings::Services{manager, *gate_, defaults, securityLog_, *signingKeys_, *environment_.safetyDialogs});
    safetySettings_->onSafetyProfileChange = [this] {
      safetyProfile_ = safetySettings_->safetyProfile();
      emit requestsChanged();
    };
  }
}

// replaceWorkspace() leaves layout_ empty if nothing of the plan could be rebuilt, so a plan alone
// is no proof of success. In that case, as with no plan, the program starts with one tab holding
// one fresh pane.
void AppState::restoreAtLaunch() {
  if (const auto planned = WorkspaceRestore::launchPlan(*environment_.defaults, lastSessionFile())) {
    replaceWorkspace(*planned);
    if (layout_) return;
  }
  Session& session = makeSession(std::nullopt);
  layout_ = WorkspaceLayout(Uuid::random(), session.id());
  applyFocus();
  emit sessionsChanged();
  emit layoutChanged();
}

// Wires, and so starts the shell, before adopting. The new session is not in the layout yet:
// callers emit sessionsChanged and place the id themselves.
Session& AppState::makeSession(const std::optional<std::string>& directory) {
  auto session = std::make_unique<Session>(*shared_, directory);
  wire(*session);
  return adopt(std::move(session));
}

// The reference is taken before the pointer is moved and stays valid, since only the ownership
// changes hands. List and map are filled together so that sessions() can find each id.
Session& AppState::adopt(std::unique_ptr<Session> session) {
  Session& adopted = *session;
  sessionList_.add(adopted.id());
  sessionObjects_[adopted.id()] = std::move(session);
  return adopted;
}

// The order is that of sessionList_; the map sorts by id and would give one without meaning to the
// user. An id with no object is skipped, so the result never holds null.
std::vector<Session*> AppState::sessions() const {
  std::vector<Session*> ordered;
  ordered.reserve(sessionList_.ids.size());
  for (const Uuid& id : sessionList_.ids)
    if (Session* s = session(id)) ordered.push_back(s);
  return ordered;
}

void AppState::wire(Session& session) {
  const Uuid id = session.id();
  // Captures the id and not the session: focus() looks it up in the current layout and ignores a
  // pane that is not in the active tab.
  session.shell().onFocusRequested = [this, id] { focus(id); };
  Session* pane = &session;
  // The plain pointer is enough because the callback belongs to the shell of the very pane it
  // points to. A new directory is part of the saved layout, hence the save, and it can change
  // which suggestion fits.
  session.shell().onDirectoryChanged = [this, pane] {
    scheduleLastSessionSave();
    pane->inputModel().refreshGhost();
  };
  InputModel& input = session.inputModel();
  input.suggestionDefaults = environment_.defaults;
  input.chipExplainerDefaults = environment_.defaults;
  input.dismissedSuggestionsDefaults = environment_.defaults;
  input.cloudConsentDefaults = environment_.defaults;
  input.providerIsCLI = [this] {
    return LLMProviderFactory::cliTool(LLMProviderFactory::providerType(liveLLMConfiguration().providerType))
        .has_value();
  };
  // One hand-off waits for consent at a time; another pane's is refused
  // with a notice in that pane.
  const QPointer<InputModel> model(&input);
  // The request is tried first, so the hand-off is registered whenever no other is waiting. The
  // guarded pointer matters only for the refusal: it turns null when the pane's input model is
  // destroyed, and the notice is then dropped.
  input.presentEscalationConsent = [this, model](std::function<void()> accept) {
    if (requestEscalationConsent(std::move(accept)) || !model) return;
    model->setNotice(InputModel::Notice(InputModel::Notice::Kind::warning,
                                        "Another window is already waiting on an escalation consent — answer it "
                                        "there first.",
                                        std::nullopt, false));
  };
  input.onSetUpAI = [this] {
    openAISetup(LLMProviderFactory::parse(liveLLMConfiguration().providerType)
                    .value_or(LLMProviderFactory::ProviderType::ollama));
  };
  wireRunbookCallbacks(session);
  // Without the pane views no one else starts the shell.
  session.shell().startIfNeeded();
}

Session* AppState::session(const Uuid& id) const {
  const auto it = sessionObjects_.find(id);
  return it == sessionObjects_.end() ? nullptr : it->second.get();
}

// Null when there is no layout, when the layout has no focused id, or when that id has no session
// object. All three can occur during launch and closing, so callers have to test the result.
Session* AppState::focusedSession() const {
  if (!layout_) return nullptr;
  const auto id = layout_->focusedSessionID();
  return id ? session(*id) : nullptr;
}

// Only swaps the value and signals. Moving the focus and scheduling a save are left to the caller,
// because not every change needs both: a dragged divider, for one, leaves the focus alone.
void AppState::setLayout(WorkspaceLayout layout) {
  layout_ = std::move(layout);
  emit layoutChanged();
}

// The other panes give up their focus before the focused one is activated, so two shells do not
// hold it at the same time. With no focused session all of them end up deactivated.
void AppState::applyFocus() {
  Session* focused = focusedSession();
  for (Session* s : sessions())
    if (s != focused) {
      s->shell().deactivate();
      s->shell().resignTerminalFocusIfOwned();
    }
  if (!focused) return;
  sessionList_.activate(focused->id());
  focused->shell().activate();
}

// --- tabs, split panes and focus

void AppState::newSession(const std::optional<std::string>& directory) {
  // Sessions are built from shared_, so a request that comes before it exists is ignored.
  if (!shared_) return;
  // The session is in the list and announced before the layout names it, so whoever reacts to
  // layoutChanged can resolve the new id.
  Session& session = makeSession(directory);
  emit sessionsChanged();
  WorkspaceLayout layout = layout_.value_or(WorkspaceLayout({}, std::nullopt));
  layout.newTab(Uuid::random(), session.id());
  setLayout(std::move(layout));
  applyFocus();
  scheduleLastSessionSave();
}

void AppState::splitFocused(SplitAxis axis) {
  Session* focused = focusedSession();
  if (!focused || !layout_) return;
  // Read while the old pane still has the focus, so the new one opens in the directory the user is
  // working in. The two panes start with half the space each.
  const auto directory = focused->shell().currentDirectory();
  Session& session = makeSession(directory);
  emit sessionsChanged();
  WorkspaceLayout layout = *layout_;
  layout.splitFocused(axis, session.id(), 0.5);
  setLayout(std::move(layout));
  applyFocus();
  scheduleLastSessionSave();
}

// Takes the sessions out of both containers but hands them back alive, so the caller decides when
// their shells end. Ids that are unknown or already removed are skipped, which makes a second call
// with the same ids harmless.
std::vector<std::unique_ptr<Session>> AppState::removeSessions(const std::vector<Uuid>& ids) {
  std::vector<std::unique_ptr<Session>> removed;
  for (const Uuid& id : ids) {
    auto node = sessionObjects_.extract(id);
    if (node.empty()) continue;
    sessionList_.remove(id);
    removed.push_back(std::move(node.mapped()));
  }
  return removed;
}

// Expects the ids to be gone from layout_ already. What is left of the layout decides the path:
// with a tab remaining the sessions are removed at once, with none the window is closed as well.
void AppState::teardown(const std::vector<Uuid>& ids) {
  if (ids.empty()) return;
  // The last pane has gone. The shells end first, then the window is asked to close, with the key
  // window as a fallback if there is no main one. The session objects stay until control is back
  // in the event loop, so code that runs during the close can still find them.
  if (!layout_ || !layout_->activeTab()) {
    for (const Uuid& id : ids)
      if (Session* s = session(id)) s->shell().shutdown();
    if (ApplicationWindows* windows = environment_.windows) {
      if (const void* main = windows->mainWindow())
        windows->performClose(main);
      else if (const void* key = windows->keyWindow())
        windows->performClose(key);
    }
    // The ids are captured by value because the caller's vector will be gone by then. With `this`
    // as the context object, Qt drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, ids] {
          auto removed = removeSessions(ids);
          if (!removed.empty()) emit sessionsChanged();
        },
        Qt::QueuedConnection);
    return;
  }
  // Removed from the lists before the signal, so listeners no longer see the closing panes, and
  // destroyed only after their shells have been shut down. Focus is applied last, over the
  // sessions that remain.
  auto removed = removeSessions(ids);
  emit sessionsChanged();
  for (auto& s : removed) s->shell().shutdown();
  removed.clear();
  applyFocus();
  scheduleLastSessionSave();
}

bool AppState::anyRunsAProgram(const std::vector<Uuid>& ids) const {
  return std::any_of(ids.begin(), ids.end(), [this](const Uuid& id) {
    const Session* s = session(id);
    return s && s->runsAProgram();
  });
}

// True means that the question is now open and the caller must stop; confirmPendingClose() carries
// on from there. No ids, or ids without a running program, give false and the close goes ahead. A
// newer question replaces an unanswered one.
bool AppState::askBeforeClosing(const std::vector<Uuid>& ids, PendingClose close) {
  if (!anyRunsAProgram(ids)) return false;
  pendingClose_ = close;
  emit workspacesChanged();
  return true;
}

void AppState::quitNow() {
  if (quitApplication)
    quitApplication();
  else
    QCoreApplication::quit();
}

// False does not mean that quitting is refused, only that the user is being asked first; a yes
// then reaches quitNow() through confirmPendingClose().
bool AppState::requestQuit() {
  if (!mayCloseMainWindow()) return false;
  quitNow();
  return true;
}

bool AppState::mayCloseMainWindow() {
  std::vector<Uuid> all;
  for (const Session* s : sessions()) all.push_back(s->id());
  return !askBeforeClosing(all, {PendingClose::Kind::quit, std::nullopt});
}

// The question is cleared and announced before anything is closed, so it cannot be answered twice.
// What to close is worked out from the layout as it is now, since it may have changed while the
// question stood. Running programs are not asked about again.
void AppState::confirmPendingClose() {
  const auto close = std::exchange(pendingClose_, std::nullopt);
  emit workspacesChanged();
  if (!close) return;
  if (close->kind == PendingClose::Kind::quit) return quitNow();
  if (!layout_) return;
  WorkspaceLayout layout = *layout_;
  // tabID is filled in only by closeTab(), which is why it may be dereferenced for the tab kind
  // and for no other.
  const auto ids = close->kind == PendingClose::Kind::tab ? layout.closeTab(*close->tabID) : layout.closeFocusedPane();
  if (ids.empty()) return;
  setLayout(std::move(layout));
  teardown(ids);
}

void AppState::closeTab(const Uuid& tabID) {
  if (!layout_) return;
  // closeTab() on a layout both changes it and returns the ids it dropped. Running it on a
  // throwaway copy tells which sessions would close, while layout_ stays untouched in case the
  // user has to be asked.
  if (WorkspaceLayout probe = *layout_; askBeforeClosing(probe.closeTab(tabID), {PendingClose::Kind::tab, tabID}))
    return;
  WorkspaceLayout layout = *layout_;
  const auto ids = layout.closeTab(tabID);
  setLayout(std::move(layout));
  teardown(ids);
}

void AppState::closeFocusedPane() {
  if (!layout_) return;
  if (WorkspaceLayout probe = *layout_;
      askBeforeClosing(probe.closeFocusedPane(), {PendingClose::Kind::pane, std::nullopt}))
    return;
  WorkspaceLayout layout = *layout_;
  const auto ids = layout.closeFocusedPane();
  if (ids.empty()) return;
  setLayout(std::move(layout));
  teardown(ids);
}

// The main window, or a setup without window access, closes a pane through closeFocusedPane(),
// which asks about running programs. For any other key window the routing decides; it may change
// layout_ directly, so the old value is kept to tell whether to signal.
void AppState::closePaneOrKeyWindow() {
  if (!environment_.windows) return closeFocusedPane();
  if (layout_ && windowRouting_.keyWindowIsMain(*environment_.windows)) return closeFocusedPane();
  const auto before = layout_;
  const auto ids = windowRouting_.closePaneOrKeyWindow(layout_, *environment_.windows);
  if (layout_ != before) emit layoutChanged();
  teardown(ids);
}

// Works only within the active tab. A request for the pane that already has the focus ends here
// too, so a shell that reports focus on being activated does not start another round of layout
// change and save.
void AppState::focus(const Uuid& sessionID) {
  if (!layout_) return;
  const auto tab = layout_->activeTab();
  if (!tab || tab->focusedSessionID == sessionID || !tab->root.contains(sessionID)) return;
  WorkspaceLayout layout = *layout_;
  layout.focus(sessionID);
  setLayout(std::move(layout));
  applyFocus();
  scheduleLastSessionSave();
}

// Frames are kept for panes in general, so those outside the active tab are filtered out first;
// otherwise the nearest pane could be one that is not on screen.
void AppState::moveFocus(FocusDirection direction) {
  if (!layout_) return;
  const auto tab = layout_->activeTab();
  if (!tab) return;
  std::map<Uuid, Rect> candidates;
  for (const auto& [id, frame] : paneFrames_)
    if (tab->root.contains(id)) candidates.emplace(id, frame);
  if (const auto next = PaneGeometry::nearest(tab->focusedSessionID, candidates, direction)) focus(*next);
}

void AppState::setDividerRatio(const PanePath& path, double ratio) {
  if (!layout_) return;
  WorkspaceLayout layout = *layout_;
  layout.setActiveDividerRatio(path, ratio);
  setLayout(std::move(layout));
  scheduleLastSessionSave();
}

namespace {
// Takes the layout by value and returns the edited copy, so layout_ keeps its old value until
// setLayout() installs the new one and signals.
template <typename Change>
WorkspaceLayout changed(WorkspaceLayout layout, Change change) {
  change(layout);
  return layout;
}
}  // namespace

void AppState::activate(const Uuid& tabID) {
  if (!layout_) return;
  setLayout(changed(*layout_, [&](WorkspaceLayout& l) { l.activate(tabID); }));
  applyFocus();
  scheduleLastSessionSave();
}

void AppState::activateTab(std::int64_t index) {
  if (!layout_) return;
  setLayout(changed(*layout_, [&](WorkspaceLayout& l) { l.activate(static_cast<std::ptrdiff_t>(index)); }));
  applyFocus();
  scheduleLastSessionSave();
}

void AppState::activateNextTab() {
  if (!layout_) return;
  setLayout(changed(*layout_, [](WorkspaceLayout& l) { l.activateNextTab(); }));
  applyFocus();
  scheduleLastSessionSave();
}

void AppState::activatePreviousTab() {
  if (!layout_) return;
  setLayout(changed(*layout_, [](WorkspaceLayout& l) { l.activatePreviousTab(); }));
  applyFocus();
  scheduleLastSessionSave();
}

// --- windows, sheets and navigation requests

namespace {
// False when `sheet` already was (or was not) in `sheets`.
bool setMember(std::set<AppState::Sheet>& sheets, AppState::Sheet sheet, bool member) {
  return member ? sheets.insert(sheet).second : sheets.erase(sheet) > 0;
}
}  // namespace

void AppState::setPresents(Sheet sheet, bool presents) {
  if (setMember(presentedSheets_, sheet, presents)) emit requestsChanged();
}

void AppState::setPresentsOnboarding(bool presents) {
  if (presentsOnboarding_ == presents) return;
  presentsOnboarding_ = presents;
  emit requestsChanged();
}

void AppState::setShown(Sheet sheet, bool shown) {
  if (setMember(shownSheets_, sheet, shown)) emit requestsChanged();
}

// Only the step from hidden to shown records the connection; a repeated call with true keeps the
// first record. The signal is emitted in either case.
void AppState::setShowOnboarding(bool shown) {
  const bool was = showOnboarding_;
  showOnboarding_ = shown;
  // The connection as the sheet opened, compared when it closes.
  if (shown && !was) connectionAtOnboardingOpen_ = AIConnectionIdentity::of(liveLLMConfiguration());
  // A model manager held back opens once the sheet has gone, never beside it.
  if (!shown && was && showModelManagerAfterOnboarding_)
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Tested again because this runs later: the sheet may have been reopened meanwhile, and
          // then the request stays pending for the next time it closes.
          if (!showModelManagerAfterOnboarding_ || showOnboarding_) return;
          showModelManagerAfterOnboarding_ = false;
          setShown(Sheet::modelManager, true);
        },
        Qt::QueuedConnection);
  emit requestsChanged();
}

// The mlx provider is set up in the settings, the others in the onboarding sheet. openAISetup()
// makes the same choice, so the two have to be changed together.
AppState::AISetupRoute AppState::aiSetupRoute() const {
  return activeProviderType_ == LLMProviderFactory::rawValue(LLMProviderFactory::ProviderType::mlx)
             ? AISetupRoute::settings
             : AISetupRoute::onboarding;
}

// The page is stored and announced before the manual opens, so the window can find it from the
// start.
void AppState::openManualPage(const std::string& page) {
  requestedManualPage_ = page;
  emit requestsChanged();
  openManual();
}

// A counter and not a flag: a second request is a new value as well, so the search field can be
// focused again without anyone resetting it.
void AppState::requestManualSearchFocus() {
  ++manualSearchFocusRequest_;
  emit requestsChanged();
}

void AppState::openSettings(SettingsTab tab) {
  requestedSettingsTab_ = tab;
  emit requestsChanged();
  openSettings();
}

// Before the interface has supplied an opener the request is remembered. Several early requests
// become one, with the tab asked for last.
void AppState::openSettings() {
  if (settingsOpenerWired_ && settingsOpener_)
    settingsOpener_();
  else
    settingsOpenQueued_ = true;
}

void AppState::setSettingsOpener(std::function<void()> opener) {
  settingsOpener_ = std::move(opener);
  settingsOpenerWired_ = true;
  emit requestsChanged();  // the controls that open settings come alive
  if (settingsOpenQueued_) {
    // Cleared before the opener is called, so the queued request is served once even if opening
    // leads back here.
    settingsOpenQueued_ = false;
    if (settingsOpener_) settingsOpener_();
  }
}

LinkOpening& AppState::linkOpener() {
  static SystemLinkOpener desktop;
  return environment_.linkOpener ? *environment_.linkOpener : desktop;
}

// The off-ramp is marked before the sheet is shown, so the sheet can see it when it opens.
void AppState::useCloudKeyFromUpdatePrompt() {
  if (engineLaunch_) engineLaunch_->leaveUpdateOllamaPrompt();
  if (ollamaSetup_) ollamaSetup_->setPendingCloudKeyOffRamp(true);
  setShowOnboarding(true);
}

void AppState::openAISetup(LLMProviderFactory::ProviderType type) {
  if (type == LLMProviderFactory::ProviderType::mlx)
    openSettings(SettingsTab::llm);
  else
    setShowOnboarding(true);
}

void AppState::openAISetupFromNudge() {
  if (engineLaunch_) engineLaunch_->clearSetupNudges();
  if (managedEngine_) managedEngine_->clearSetupNeeded();
  openAISetup(LLMProviderFactory::parse(activeProviderType_).value_or(LLMProviderFactory::ProviderType::ollama));
}

// Without window access a probe stands for the question; with no probe either, the answer is no,
// and commands meant for the main window do nothing.
bool AppState::keyWindowIsMain() const {
  if (!environment_.windows) return windowRouting_.keyWindowIsMainProbe && windowRouting_.keyWindowIsMainProbe();
  return windowRouting_.keyWindowIsMain(*environment_.windows);
}

void AppState::setTerminalWindowIsKey(bool key) {
  if (terminalWindowIsKey_ == key) return;
  terminalWindowIsKey_ = key;
  emit terminalWindowIsKeyChanged();
}

const void* AppState::mainWindow() const { return environment_.windows ? environment_.windows->mainWindow() : nullptr; }

void AppState::setMainWindow(QObject* window) {
  if (environment_.windows) environment_.windows->setMainWindow(window);
}

void AppState::withFocusedSession(const std::function<void(Session&)>& action) {
  if (!keyWindowIsMain()) return;
  if (Session* s = focusedSession()) action(*s);
}

void AppState::findCommand() {
  // The manual is asked about first because the main window is not the key window while the manual
  // is, so the next test would end the command. A find there goes to the manual's own search
  // field.
  if (windowRouting_.keyReferenceWindow() == ReferenceWindow::manual) return requestManualSearchFocus();
  if (!keyWindowIsMain()) return;
  Session* s = focusedSession();
  if (!s) return;
  TerminalSearchModel& find = s->searchModel();
  find.setActive(true);
  // With no query yet, opening the search is all there is to do; one left from before is run
  // again, as the output may have grown since.
  if (find.query().empty()) return;
  find.searchAgain();
}

void AppState::openMainWindow(std::function<void()> action) {
  emit raiseRequested();
  windowRouting_.open(std::string("main"));
  runOnMainWindow(std::move(action));
}

// With the window already there the action runs now, in the order of the
// keys that asked for it: a close typed after a new tab or a split must
// find them. Only a window still to be shown makes it wait its turn.
void AppState::runOnMainWindow(std::function<void()> action) {
  if (environment_.windows && environment_.windows->mainWindow()) return action();
  QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void AppState::presentOnMain(std::function<void()> action) {
  emit raiseRequested();
  windowRouting_.open(std::string("main"));
  // The action may need a pane to work on, so an empty window gets a tab before it runs.
  if (!layout_ || !layout_->activeTabID) newSession();
  runOnMainWindow(std::move(action));
}

// False means that another hand-off is already waiting and `accept` is not kept; the caller has to
// tell the user, as the callback set in wire() does.
bool AppState::requestEscalationConsent(std::function<void()> accept) {
  if (escalationConsentRequest_) return false;
  escalationConsentRequest_ = EscalationConsentRequest{Uuid::random(), std::move(accept)};
  emit requestsChanged();
  return true;
}

void AppState::clearEscalationConsentRequest() {
  escalationConsentRequest_.reset();
  emit requestsChanged();
}

void AppState::acceptEscalationConsent() {
  if (!escalationConsentRequest_) return;
  // Consent is recorded before the hand-off runs, so a consent check made by the hand-off already
  // finds it given.
  acknowledgeCloudConsent(true);
  // Taken first: the hand-off may ask again only after this one is done.
  const auto accept = std::move(escalationConsentRequest_->accept);
  escalationConsentRequest_.reset();
  if (accept) accept();
  emit requestsChanged();
}

// The switcher exists only with a configuration manager. Without one the preference is written
// directly and checkPending has no effect.
void AppState::acknowledgeCloudConsent(bool checkPending) {
  if (connections_)
    connections_->acknowledgeCloudConsent(checkPending);
  else
    environment_.defaults->set(DefaultsKeys::cloudConsentGiven, true);
}

// --- workspaces and the last session

bool AppState::restoreLastSession() const {
  // The second argument is the value for a preference never set, so restoring is on until the user
  // turns it off.
  return environment_.defaults->boolean(DefaultsKeys::restoreLastSession, true);
}

void AppState::setRestoreLastSession(bool on) { environment_.defaults->set(DefaultsKeys::restoreLastSession, on); }

void AppState::scheduleLastSessionSave() {
  if (terminated_) return;
  autosaveTimer_.start();  // a running wait starts again
}

// Requires layout_, which both callers check. A pane whose session has gone is captured without a
// directory and still keeps its place in the layout.
SavedWorkspace AppState::captureLayout() const {
  return WorkspaceCapture::capture(*layout_, [this](const Uuid& id) -> std::optional<std::string> {
    if (const Session* s = session(id)) return s->shell().currentDirectory();
    return std::nullopt;
  });
}

void AppState::captureAndSaveLastSession() {
  if (!layout_) return;
  const auto failure = WorkspacePersistence::saveLastSession(captureLayout(), lastSessionFile());
  // Reported on success too, with no failure: that clears the mark noteSave() keeps, so a later
  // failure is shown again.
  noteSave(lastSessionFile(), failure ? std::optional<std::string>(failure->message) : std::nullopt);
  if (onLastSessionWritten) onLastSessionWritten();
}

void AppState::saveWorkspace(const std::string& name) {
  if (!layout_) return;
  // Captured before asking about an overwrite, so confirming saves the layout as it was when the
  // user chose to save and not as it is when the question is answered.
  SavedWorkspace workspace = captureLayout();
  if (!workspaceStore_.entry(name)) {
    workspaceStore_.upsert(name, workspace);
    return;
  }
  pendingOverwriteWorkspace_ = PendingWorkspaceOverwrite{Uuid::random(), name, std::move(workspace)};
  emit workspacesChanged();
}

void AppState::confirmOverwriteWorkspace() {
  if (pendingOverwriteWorkspace_)
    workspaceStore_.upsert(pendingOverwriteWorkspace_->name, pendingOverwriteWorkspace_->workspace);
  pendingOverwriteWorkspace_.reset();
  emit workspacesChanged();
}

void AppState::openWorkspace(const Uuid& id) {
  const auto& entries = workspaceStore_.entries();
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const NamedWorkspace& e) { return e.id == id; });
  if (it == entries.end()) return;
  // The plan limits how many panes are opened. It is made before the open sessions are looked at,
  // so a workspace that cannot be planned ends here without a question.
  const auto planned = WorkspaceRestore::plan(it->workspace, WorkspaceRestore::defaultMaxPanes);
  if (!planned) return;
  const auto open = sessions();
  if (std::any_of(open.begin(), open.end(), [](const Session* s) { return s->isReplaceRisky(); })) {
    // The plan is stored and not the id: confirming opens what was chosen even if the named entry
    // is changed or deleted in the meantime.
    pendingOpenWorkspace_ = *planned;
    emit workspacesChanged();
    return;
  }
  replaceWorkspace(*planned);
}

void AppState::confirmOpenPendingWorkspace() {
  if (pendingOpenWorkspace_) replaceWorkspace(*pendingOpenWorkspace_);
  pendingOpenWorkspace_.reset();
  emit workspacesChanged();
}

// Builds the new sessions beside the old ones and changes the containers only when a layout came
// out of it. Until then a failure costs the user nothing that is open. Asking about risky sessions
// is the caller's part.
void AppState::replaceWorkspace(const SavedWorkspace& planned) {
  if (!shared_) return;
  Factory factory(*this);
  const auto rebuilt = WorkspaceRestore::rebuild(planned, factory);
  // Moves the session out and leaves a null slot, so each can be taken once. Unknown ids give
  // null, which the callers below test for.
  auto takeMade = [&](const Uuid& id) -> std::unique_ptr<Session> {
    for (auto& s : factory.made)
      if (s && s->id() == id) return std::move(s);
    return nullptr;
  };
  // Wiring has already started these shells, so sessions the rebuild did not use must be shut down
  // and not simply dropped.
  for (const Uuid& id : rebuilt.discardedSessions)
    if (auto s = takeMade(id)) s->shell().shutdown();
  if (!rebuilt.layout) {
    for (auto& s : factory.made)
      if (s) s->shell().shutdown();
    return;
  }
  // The open sessions are shut down only once the new ones are in place.
  std::map<Uuid, std::unique_ptr<Session>> old = std::move(sessionObjects_);
  sessionObjects_.clear();
  sessionList_ = SessionList();
  // Adopted in the order the rebuild gives, which becomes the order of sessionList_ and thus of
  // sessions().
  for (const Uuid& id : rebuilt.keptSessions)
    if (auto s = takeMade(id)) adopt(std::move(s));
  layout_ = *rebuilt.layout;
  emit sessionsChanged();
  emit layoutChanged();
  applyFocus();
  for (auto& [id, s] : old) s->shell().shutdown();
}

// --- termination

// Bounded: a quit must not hang on a slow disk, and what it leaves unwritten
// is said now and kept for the next start to say again.
void AppState::finishAudit(AuditLogStore& store) {
  // Returns after at most auditQuitWait. If not everything was written, the log line tells what
  // became of the rest: 3 unwritten records with a file read \"3 records could not be written and
  // were kept in\" and its path, while 0 adds nothing to the first clause.
  const auto finish = store.finishWithin(auditQuitWait);
  if (finish.finished) return;
  auditUnfinishedAtQuit_ = true;
  std::string text = "the audit log was still being written when Korvex quit";
  if (finish.unwritten > 0)
    text += "; " + std::to_string(finish.unwritten) + (finish.unwritten == 1 ? " record" : " records") +
            " could not be written" +
            (finish.keptAs ? " and were kept in " + finish.keptAs->string() : std::string(" and are lost"));
  log().error(text);  // standard error, with the journal
}

// Runs once, however often it is asked for. The flag is set first, so nothing below can start the
// autosave timer again or put save failures into panes that are closing.
void AppState::terminate() {
  if (terminated_) return;
  terminated_ = true;
  autosaveTimer_.stop();
  step("cancel pending save");
  // Must come while the shells still run and the sessions exist, because the saved layout takes
  // each pane's directory from its shell.
  captureAndSaveLastSession();
  step("last session written");
  // What a failed save kept in memory gets one more try.
  if (ConfigurationManager* manager = environment_.configurationManager) (void)manager->saveAgainIfLastWriteFailed();
  workspaceStore_.saveAgainIfLastWriteFailed();
  // Exit statuses already read from a pane reach the history and the audit
  // file before either is finished.
  for (Session* s : sessions()) s->shell().terminal().drainBacklog();
  step("pane output read");
  // Follows the draining of the panes, so commands that ended just before the quit are included. A
  // failure goes to the log, as nobody is left to read a notice.
  if (const auto failure = history_->saveAgainIfLastWriteFailed())
    log().error("the command history could not be saved at quit: " + *failure);
  step("history flushed");
  if (const auto& store = securityLog_.store()) finishAudit(*store);
  step("audit flushed");
  semanticIndex_->store().flush();
  step("vectors flushed");
  CapturedRun::stopAll();  // a model tool still answering
  // A server this program started goes with it (SIGTERM, a bounded wait,
  // SIGKILL); the user's own keeps running.
  if (ollamaManager_) {
    ollamaManager_->shutdown();
    step("local model server stopped");
  }
  // Every shell is hung up now; whatever of a pane's processes is left after
  // its grace is killed, and the program joins those waits before it exits.
  for (Session* s : sessions()) s->shell().shutdown();
  step("shells stopped");
}

}  // namespace korvex
