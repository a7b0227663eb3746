// The application model's side of AI set-up: the launch tasks and the launch
// readiness check that waits for them, leaving and completing onboarding,
// the first-run connection choices, the provider-unavailable notice and the
// restyling of the open terminals when settings change.
#include <QMetaObject>
#include <QTimer>

#include "App/AppState.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/APIKeyStore.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/EngineDecisions.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "Platform/Text.hpp"

namespace korvex {

// Builds the engine manager, the launch tasks and the engine set-up, which reach each other
// through lambdas on this object. The readiness object must exist beforehand, since its change
// handler is read and wrapped at the end.
void AppState::buildEngineLaunch(ConfigurationManager& manager) {
  const std::string host = environment_.ollamaHost.empty() ? OllamaLifecycle::ownedHost() : environment_.ollamaHost;
  ollamaHost_ = host;
  auto client = std::make_shared<OllamaClient>(host);
  bundledBinaryBox_ = std::make_shared<BundledBinaryBox>(environment_.dataFolder);
  OllamaManager::Config engine;
  engine.serving = client;
  engine.process = std::make_shared<SystemProcessSpawner>();
  engine.fs = std::make_shared<SystemFileSystem>();
  // The box is asked at each call, not once here, so an engine installed later in the run can be
  // found. Launch, set-up and manager share the one box.
  engine.bundledBinaryURL = [box = bundledBinaryBox_] { return box->resolve(); };
  engine.ownedModelsDir = ollamaOwnedModelsPath();
  engine.host = host;
  engine.minimumVersion = OllamaLifecycle::minimumVersion;
  // The seal lies in the version's folder, two levels above bin/ollama.
  engine.verifyBeforeSpawn = [](const std::filesystem::path& binary) {
    // For engines/v1/bin/ollama the first argument is engines/v1 and the second is the binary
    // itself.
    return SystemCodeSigningVerifier().verify(binary.parent_path().parent_path(), binary);
  };
  ollamaManager_ = std::make_shared<OllamaManager>(std::move(engine));
  // Some of these hooks use the set-up object, which is created only further down, so none of them
  // may run before this method has finished.
  engineLaunch_ = std::make_unique<EngineLaunch>(EngineLaunch::Services{
      manager, *environment_.defaults, *environment_.main, client, [this] { return customServerStore_->servers(); },
      environment_.route.readKey,
      [this](const std::string& type, const std::string& model) { connections_->switchTo(type, model); },
      [this] { readiness_->invalidateReadiness(false); }, [this] { setShowOnboarding(true); },
      [this](LLMProviderFactory::ProviderType type) { openAISetup(type); }, environment_.listModels,
      environment_.installedCLIToolsDetector,
      [this](EngineLaunch::Done done) { ollamaSetup_->startOrBootstrapReachable(std::move(done)); },
      [box = bundledBinaryBox_] { return box->installed().has_value(); },
      [this](const std::string& sentence) { addStartupNotice(sentence); }});
  engineLaunch_->onChange = [this] { emit requestsChanged(); };
  // Its hooks call back into the launch object made above: a finished set-up can select an
  // installed model, raise the update prompt or change the set-up nudge through it.
  ollamaSetup_ = std::make_unique<OllamaSetup>(OllamaSetup::Services{
      *environment_.defaults,
      *environment_.main,
      ollamaManager_,
      bundledBinaryBox_,
      environment_.dataFolder,
      // Off the main thread: it holds what it asks, never the launch itself.
      [client, box = bundledBinaryBox_] {
        return EngineLaunch::probeEngineState(*client, [box] { return box->installed().has_value(); });
      },
      [] { return NetworkReachability::isOnline(std::chrono::seconds(3)); },
      {},
      {},
      [this](EngineLaunch::Done done) { engineLaunch_->ensureInstalledModelSelected(std::move(done)); },
      [this](const std::string& type, const std::string& model) { connections_->switchTo(type, model); },
      [this] {
        return std::pair{activeProviderType_, activeModel_};
      },
      [this](bool needed) { engineLaunch_->setEngineSetupNeeded(needed); },
      [this] { setShowOnboarding(true); },
      [this] { engineLaunch_->raiseUpdateOllamaPrompt(); },
      physicalMemoryBytes()});
  ollamaSetup_->onChange = [this] { emit requestsChanged(); };
  // A local server that answers once the launch has passed: its set-up nudge goes.
  readiness_->onChange = [this, before = readiness_->onChange] {
    // The handler installed earlier still runs, and runs first; replacing it outright would cut
    // off whoever set it.
    if (before) before();
    // This only takes the nudge away, never raises it, and a working cloud provider says nothing
    // about the local server, hence the provider test.
    if (std::holds_alternative<AIReadiness::Working>(readiness_->aiReadiness().value) &&
        liveLLMConfiguration().providerType == "ollama")
      engineLaunch_->setEngineSetupNeeded(false);
  };
}

// The prompt is closed before the install starts. Without both the launch and the set-up object
// the call does nothing.
void AppState::downloadManagedEngineFromUpdatePrompt() {
  if (!engineLaunch_ || !ollamaSetup_) return;
  engineLaunch_->leaveUpdateOllamaPrompt();
  ollamaSetup_->installEngineThenBootstrap();
}

void AppState::runLaunchReadinessCheck() {
  if (!readiness_) return;
  // The launch tasks start once the keyring has answered; so does the wait.
  afterKeyring([this] {
    // With no launch object there are no tasks to wait for, so the check runs at once.
    if (!engineLaunch_) return readiness_->runLaunchReadinessCheck();
    engineLaunch_->whenLaunchTasksEnd([this] { readiness_->runLaunchReadinessCheck(); });
  });
}

// --- onboarding

void AppState::leaveOnboarding(OnboardingExit exit) {
  if (!readiness_) return;
  readiness_->leaveOnboarding(exit, connectionAtOnboardingOpen_);
  finishOnboarding();
}

void AppState::completeOnboarding() {
  // Without a readiness object the completion flag is written here directly; either way this comes
  // before finishOnboarding, which relies on it.
  if (readiness_)
    readiness_->completeOnboarding();
  else
    environment_.defaults->set(DefaultsKeys::onboardingComplete, true);
  finishOnboarding();
}

// After the completion flag is written: the sheet goes, and the engine the
// user may just have set up is looked at again.
void AppState::finishOnboarding() {
  setShowOnboarding(false);
  // An install or bootstrap under way brings the server up itself.
  const bool underWay = ollamaSetup_ && (ollamaSetup_->isInstallingEngine() || ollamaSetup_->ollamaBootstrapProgress());
  const auto type = LLMProviderFactory::parse(liveLLMConfiguration().providerType);
  // A provider name that can't be parsed is treated as ollama for this decision.
  const OnboardingCompletion decision = OnboardingCompletionRule::decide(
      type.value_or(LLMProviderFactory::ProviderType::ollama), underWay);
  // When set, the override receives the decision in place of the engine launch, and it is asked
  // before the launch object is tested, so it works without one.
  if (onboardingRecheckOverride) return onboardingRecheckOverride(decision);
  if (!engineLaunch_) return;
  if (decision == OnboardingCompletion::recheckOllama) engineLaunch_->ensureEngineRunningOnLaunch();
  if (decision == OnboardingCompletion::recheckMLX) engineLaunch_->ensureMLXEngineRunningOnLaunch();
}

void AppState::completeOnboardingAndDeferModelManager() {
  // While onboarding is still shown, the model manager is held back by a flag. The flag is set
  // before completeOnboarding because that call ends by hiding the onboarding sheet, and the
  // deferred request must stand by then. Otherwise onboarding is completed first and the manager
  // opens straight away.
  if (OnboardingModelManagerHandoffRule::decide(showOnboarding_) == OnboardingModelManagerHandoff::deferToDismissal) {
    setShown(Sheet::modelManager, false);
    showModelManagerAfterOnboarding_ = true;
    completeOnboarding();
    return;
  }
  completeOnboarding();
  setShown(Sheet::modelManager, true);
}

// --- first-run connection choices

void AppState::useRunningLocalAI(const std::vector<std::string>& installed) {
  if (connections_ && environment_.configurationManager) {
    const LLMConfiguration llm = environment_.configurationManager->getConfiguration().llm;
    // The preferred model is the live one if ollama is already the provider, otherwise the one
    // last used with ollama, if there is one. When no installed model suits, onboarding completes
    // and the model manager takes over.
    const std::optional<std::string> configured = llm.providerType == "ollama" ? std::optional(llm.modelIdentifier)
                                                                               : connections_->lastModel("ollama");
    // A model that fits: switched to, and the sheet stays for its exits.
    if (const auto pick = EngineLaunch::setupLocalModel(installed, configured))
      return connections_->switchTo(std::string("ollama"), *pick);
  }
  completeOnboardingAndDeferModelManager();
}

// Stores a pasted key, switches to its provider, lists that provider's models within the given
// bound and reports how it went through the callback, which may be empty. Failures before the
// switch answer at once; later results arrive when the model selection ends.
void AppState::adoptNativeKey(KeyDoorProvider provider, const std::string& key, std::chrono::milliseconds listingBound,
                              const std::function<void(NativeKeyAdoption)>& then, EngineLaunch::Lister lister) {
  auto answer = [then](NativeKeyAdoption result) {
    if (then) then(std::move(result));
  };
  if (!connections_ || !engineLaunch_ || !environment_.configurationManager)
    return answer({NativeKeyAdoption::KeychainFailed{APIKeyStore::WriteOutcome::notAttempted}});
  // Consent is tested before the key is touched, so a missing consent leaves nothing written and
  // the connection unchanged.
  if (!environment_.defaults->boolean(DefaultsKeys::cloudConsentGiven))
    return answer({NativeKeyAdoption::ConsentRequired{}});
  const std::string trimmed(text::trimWhitespaceAndNewlines(key));
  if (trimmed.empty()) return answer({NativeKeyAdoption::KeychainFailed{APIKeyStore::WriteOutcome::notAttempted}});
  const std::string type = provider == KeyDoorProvider::openAI ? "openai" : "anthropic";
  const auto outcome = environment_.keys ? environment_.keys->setValueWithOutcome(trimmed, type)
                                         : APIKeyStore::WriteOutcome::failed;
  // Both access outcomes mean the key was stored; anything else, including having no key store,
  // ends here before the connection is switched.
  if (outcome != APIKeyStore::WriteOutcome::preferredAccess && outcome != APIKeyStore::WriteOutcome::fallbackAccess)
    return answer({NativeKeyAdoption::KeychainFailed{outcome}});

  // With no remembered model the switch is made with an empty one, which the ensureValidModel call
  // below gets the chance to fill.
  connections_->switchTo(type, connections_->lastModel(type).value_or(""));
  readiness_->invalidateReadiness(true);

  // Written by the listing off the main thread, read after it has posted its end.
  auto failure = std::make_shared<std::optional<ReadinessFailure>>();
  // A lister passed by the caller takes precedence over the environment's own.
  EngineLaunch::Lister inner = lister ? std::move(lister) : environment_.listModels;
  EngineLaunch::Lister bounded = [inner, listingBound, failure](
                                     EngineLaunch::ProviderType t, const std::optional<std::string>& k,
                                     const std::optional<std::string>& base, bool consent, std::stop_token) {
    const auto raced = ListingRace::run(listingBound, [inner, t, k, base, consent](std::stop_token stop) {
      return inner(t, k, base, consent, std::move(stop));
    });
    if (!raced) {
      *failure = ReadinessFailure::timedOut(30);
      return ListingOutcome{};
    }
    // The end callback receives no listing result, so the reason for a failure is kept in the
    // shared slot for it to read.
    if (!raced->succeeded()) {
      *failure = NativeKeyAdoption::classifyListing(raced->error);
      return ListingOutcome{};
    }
    return *raced;
  };
  engineLaunch_->ensureValidModel(type, std::move(bounded), [this, type, failure, answer] {
    // The configuration is read afresh because the user may have changed the connection while the
    // listing ran; the answer then names the connection now in use.
    const LLMConfiguration llm = environment_.configurationManager->getConfiguration().llm;
    if (llm.providerType != type) return answer({NativeKeyAdoption::SwitchedAway{connections_->connectionName(llm)}});
    using Kind = ReadinessFailure::Kind;
    // An unreadable or rejected key is reported even if a remembered model is configured. Other
    // failures, such as a timeout, go on: with a remembered model the answer is Checking, without
    // one NoModel.
    if (*failure && ((*failure)->kind == Kind::keyUnreadable || (*failure)->kind == Kind::keyRejected))
      return answer({NativeKeyAdoption::NoModel{*failure}});
    if (!text::trimWhitespaceAndNewlines(llm.modelIdentifier).empty()) {
      readiness_->requestReadinessCheck(ReadinessTrigger::onboardingPick);
      return answer({NativeKeyAdoption::Checking{}});
    }
    // The failure may be empty here, when the listing itself succeeded but still left no model
    // selected.
    answer({NativeKeyAdoption::NoModel{*failure}});
  });
}

// The command goes into a tab of its own, so it can't land in a shell that is busy with something
// else.
void AppState::openCLISignIn(const std::string& command) {
  newSession();
  Session* session = focusedSession();
  if (!session) return;
  const GateDecision decision = gate_->evaluate(command, GateEnforcement::respectUserSetting, std::nullopt);
  // Typed only with the gate's approval; otherwise the new tab waits at its prompt.
  const auto* allowed = std::get_if<GateDecision::Allow>(&decision.value);
  if (!allowed) return;
  // The text run is the one the gate returned, not the raw argument. The tab is looked up again by
  // id because it may have been closed during the delay.
  QTimer::singleShot(cliSignInDelay, this, [this, id = session->id(), vetted = allowed->command] {
    if (Session* s = this->session(id)) s->shell().run(vetted);
  });
}

// --- what a changed configuration reaches

void AppState::restyleSessions(const TerminalConfiguration& terminal, bool startInDryRun) {
  // Panes opened later start with the new settings too.
  if (shared_) {
    // The shared configuration and the open panes are updated separately, so both parts are needed
    // for old and new panes to agree.
    shared_->config.terminal = terminal;
    shared_->config.security.startInDryRunMode = startInDryRun;
  }
  for (Session* s : sessions()) {
    s->shell().applyAppearance(terminal);
    s->inputModel().setDryRun(startInDryRun);
  }
}

// The applier clears the context if there is one, otherwise the manager is cleared directly. The
// panes' own context envelopes are emptied in either case.
void AppState::clearAIContext() {
  if (settingsApplier_)
    settingsApplier_->clearAIContext();
  else if (llmManager_)
    llmManager_->clearContext();
  for (Session* s : sessions()) s->contextBox().envelope.clear();
}

void AppState::suggestionsSettingChanged() {
  for (Session* s : sessions()) s->inputModel().suggestionsSettingChanged();
}

void AppState::reportProviderUnavailable(const std::string& providerType, std::exception_ptr error) {
  InputModel::Notice notice(InputModel::Notice::Kind::error,
                            ConnectionSwitcher::providerUnavailableNotice(providerType, error), std::nullopt, false);
  // The id is taken before the notice is moved into the pane; it is what
  // retireProviderUnavailableNotice later compares. With no focused pane the record is still kept,
  // but without a session.
  ShownNotice shown{std::nullopt, notice.id};
  if (Session* focused = focusedSession()) {
    shown.session = focused->id();
    focused->inputModel().setNotice(std::move(notice));
  }
  unavailableNotice_ = shown;
}

// The record is dropped in every case, even if the pane has closed or now shows a different
// notice, which is left in place.
void AppState::retireProviderUnavailableNotice() {
  if (!unavailableNotice_) return;
  // Only the notice put up, and only while its pane still shows it.
  if (unavailableNotice_->session)
    if (Session* s = session(*unavailableNotice_->session))
      if (const auto& current = s->inputModel().notice(); current && current->id == unavailableNotice_->id)
        s->inputModel().setNotice(std::nullopt);
  unavailableNotice_.reset();
}

}  // namespace korvex
