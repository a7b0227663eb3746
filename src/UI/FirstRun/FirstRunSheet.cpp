/*
 * Shows the dialog in which a person chooses a subscription tool, a pasted key or a local model
 * server, and carries the choice out through the application model. Clicks, key presses and late
 * answers change a few members, then call sync(), which builds a fresh Detection, asks
 * FirstRunDoors for the doors and writes the result into the widgets. The reachability probes run
 * in spawned tasks and return through queued calls on the main thread, where the dialog may
 * already be gone. Consent questions of the three places exclude each other, so a handler that
 * opens one closes the rest first. Probing starts with the first show, not in the constructor.
 */
#include "UI/FirstRun/FirstRunSheet.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "App/Sessions/Session.hpp"
#include "Configuration/AppDataDirectory.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/ConnectionPreset.hpp"
#include "Input/InputModel.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "LLM/Engines/MLXEngineRules.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Log.hpp"
#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"
#include "Security/LinkOpener.hpp"
#include "UI/FirstRun/FirstRunDoorViews.hpp"
#include "UI/FirstRun/FirstRunSheetLayout.hpp"
#include "UI/InputBar/AIRouteDisplay.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Style/WarningCaption.hpp"

namespace korvex {

namespace {

using Kind = FirstRunDoors::Door::Kind;
using Step = KeyDoorState::Step;
using Action = CloudConsentAlertPlan::Action;
using ProviderType = LLMProviderFactory::ProviderType;

// The connection's name stands in the readiness sentence as this character
// until the line puts the real name in.
constexpr const char* placeholderChar = "\uFFFC";

// The search goes on behind the inserted text, so a replacement that contains the searched text
// does not loop: "a" to "aa" in "a-a" gives "aa-aa" after two rounds. The searched text must not
// be empty, because an empty one is found at every position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The result is handed to the connection switch as the model, since useSubscription() has no model
// choice to pass on for these tools.
std::string cliModel(ProviderType type) {
  if (type == ProviderType::claudeCodeCLI) return "Claude Code";
  if (type == ProviderType::codexCLI) return "Codex";
  return "default";
}

std::optional<std::string> signInCommand(ProviderType type) {
  if (type == ProviderType::claudeCodeCLI) return "claude /login";
  if (type == ProviderType::codexCLI) return "codex login";
  return std::nullopt;
}

// The recommended catalog of the resources, read once per process.
const std::optional<RecommendedModels>& bundledModels() {
  // The static keeps a failed load as well: if the catalog cannot be read the first time, the
  // hints stay absent until the program restarts.
  static const std::optional<RecommendedModels> models = RecommendedModels::bundled();
  return models;
}

// The choice depends on the physical memory of this computer. Without a catalog there is no model,
// and the hints built on it come out empty instead of naming a guess.
std::optional<RecommendedModel> recommendedModel() {
  if (!bundledModels()) return std::nullopt;
  return RecommendedModels::firstRunDefaultModel(physicalMemoryBytes(), bundledModels()->models);
}

}  // namespace

std::optional<std::string> OnboardingView::recommendedModelHint() {
  const auto model = recommendedModel();
  if (!model) return std::nullopt;
  return "Will install " + model->displayName + " (~" + ByteCountFormat::file(model->approxBytes) + ")";
}

std::optional<std::string> OnboardingView::downloadSizeHint() {
  const auto model = recommendedModel();
  if (!model) return std::nullopt;
  return "~" + ByteCountFormat::file(model->approxBytes);
}

// The first two parts may be missing, the last is always there, so the message is never empty.
// With no model and no manifest it reads only "Nothing leaves your computer."
std::string OnboardingView::downloadConfirmMessage() {
  std::vector<std::string> parts;
  if (auto hint = recommendedModelHint()) parts.push_back(std::move(*hint));
  // Only a manifest that loads names the engine; the built-in one is not quoted.
  if (const auto manifest = RecommendedEngine::loaded()) parts.push_back("Engine: Ollama " + manifest->version + ".");
  parts.push_back("Nothing leaves your computer.");
  std::string message;
  for (const auto& part : parts) message += (message.empty() ? "" : " ") + part;
  return message;
}

// The version is part of the path, so an engine of another version on disk does not count as
// installed.
bool OnboardingView::engineOnDisk() {
  // A resource that does not load falls back to the built-in version.
  const std::string version = RecommendedEngine::effective().version;
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be examined counts as not
  // installed.
  return std::filesystem::exists(AppDataDirectory::url() / "ollama-engine" / version / "bin" / "ollama", ec);
}

// The initial value of keyDoor_ comes from activeType(), which reads app_, so app_ must be
// declared before keyDoor_ in the class. In the body the missing services are filled in first,
// then the widgets are made, and the first sync() comes last because it uses both.
OnboardingView::OnboardingView(AppState& app, Services services, QWidget* parent)
    : QDialog(parent), app_(app), s_(std::move(services)), keyDoor_(KeyDoorState::initial(activeType())) {
  setWindowTitle("Choose how AI runs");
  setAccessibleName("Choose how AI runs");
  if (!s_.ollamaReachable) {
    // The probe runs in a task that may outlast the dialog. Each copy of the function shares
    // ownership of the client, so the client lives until the last running probe is done.
    auto client = std::make_shared<const OllamaClient>(app_.ollamaHostString());
    s_.ollamaReachable = [client] { return client->isReachable(); };
  }
  if (!s_.engineOnDisk) s_.engineOnDisk = [] { return engineOnDisk(); };
  // Later code dereferences installPinned without a test, so it must hold a value from here on.
  if (!s_.installPinned) s_.installPinned = OllamaSetup::installPinned();

  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(16);
  buildContent(contentColumn);
  auto* footer = new QWidget;
  footerColumn_ = new QVBoxLayout(footer);
  footerColumn_->setContentsMargins(0, 0, 0, 0);
  footerColumn_->setSpacing(8);
  buildFooter(footerColumn_);

  layout_ = new FirstRunSheetLayout(content, footer, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The dialog takes its size from the layout and follows it when doors, notes or consent blocks
  // come and go; the user cannot resize it.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  outer->addWidget(layout_);

  // These are the values that readinessChanged() compares with. Setting them here keeps the first
  // signal from counting as a change when nothing moved.
  lastReadiness_ = app_.aiReadiness();
  lastProviderType_ = app_.activeProviderType();
  // The signal also comes for changes other than readiness, such as download progress. The key
  // door's step is brought up to date before sync() draws it.
  connect(&app_, &AppState::requestsChanged, this, [this] {
    readinessChanged();
    // A download that starts or ends may have changed what lies on disk.
    if (downloading() != downloadShown_) {
      // Remembering the last value makes this an edge test: the disk is looked at once when a
      // download starts and once when it ends, not at each progress report in between.
      downloadShown_ = downloading();
      // Before the first show nothing is read from disk; showEvent() does the first look itself.
      if (opened_) refreshEngineOnDisk();
    }
    sync();
  });
  sync();
}

OnboardingView::~OnboardingView() { *alive_ = false; }

// --- layout

void OnboardingView::buildContent(QVBoxLayout* column) {
  column->addWidget(new FirstRunHeader([this] { learnTheBasics(); }, this));
  auto* doors = new QWidget(this);
  doorsColumn_ = new QVBoxLayout(doors);
  doorsColumn_->setContentsMargins(0, 0, 0, 0);
  doorsColumn_->setSpacing(10);
  auto* title = new QLabel("Choose how AI runs", doors);
  title->setFont(ViewStyle::headlineFont());
  doorsColumn_->addWidget(title);
  // The title and this placeholder are items 0 and 1 of the column. syncDoors() inserts the cards
  // from index 2, so an item added before or between them must change that number too.
  placeholder_ = new FirstRunSubscriptionPlaceholder(doors);
  doorsColumn_->addWidget(placeholder_);

  subscriptionControls_ = new SubscriptionDoorControls({[this](ProviderType t) { useSubscription(t); },
                                                        [this](ProviderType t) { signIn(t); },
                                                        [this] { subscriptionConsentGiven(); },
                                                        [this] {
                                                          subscriptionConsentTool_.reset();
                                                          sync();
                                                        }});
  // The controls read keyDoor_ by reference and hand changes back through setKeyDoor(), so the
  // sheet holds the one copy of the state that its Return and Escape rules look at.
  keyControls_ = new KeyDoorControls({[this]() -> const KeyDoorState& { return keyDoor_; },
                                      [this](KeyDoorState next) { setKeyDoor(std::move(next)); }},
                                     {[this] { saveKey(); }, [this](Action a) { answerKeyConsent(a); },
                                      [this](bool focused) { keyFieldFocused_ = focused; }});
  localControls_ = new LocalDoorControls({[this] { localPrimary(); }, [this] { cancelDownload(); },
                                          [this] { recheckOwnOllama(); },
                                          [this](CatalogRowPresentation::Action a) { localFailureAction(a); },
                                          [this](const std::string& url) { app_.linkOpener().open(url); }});
  cards_[Kind::subscription] = new FirstRunDoorCard(subscriptionControls_, doors);
  cards_[Kind::key] = new FirstRunDoorCard(keyControls_, doors);
  cards_[Kind::local] = new FirstRunDoorCard(localControls_, doors);
  // The cards are not in the column yet. syncDoors() puts in those that apply, ahead of the row
  // added below, and shows them.
  for (auto& [kind, card] : cards_) card->hide();
  doorsColumn_->addWidget(new FirstRunMoreRow(
      FirstRunDoors::moreCaption, [this] { openAISettings(); }, doors));
  column->addWidget(doors);
}

void OnboardingView::buildFooter(QVBoxLayout* column) {
  downloadNote_ = FirstRunStyle::caption(
      "Download continues in the background \u2014 watch the pill in the status bar.", this);
  column->addWidget(downloadNote_);

  readinessRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(readinessRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  readinessMark_ = new QLabel(readinessRow_);
  readinessMark_->setAccessibleName({});
  line->addWidget(readinessMark_, 0, Qt::AlignVCenter);
  readinessLabel_ = new QLabel(readinessRow_);
  readinessLabel_->setFont(ViewStyle::captionFont());
  readinessLabel_->setWordWrap(true);
  line->addWidget(readinessLabel_, 1, Qt::AlignVCenter);
  row->addLayout(line, 1);
  checkAgain_ = FirstRunStyle::linkButton("Check again", readinessRow_);
  connect(checkAgain_, &QPushButton::clicked, this, [this] {
    // The driver may be absent, and then the click does nothing.
    if (ReadinessDriver* r = app_.readiness()) r->requestReadinessCheck(ReadinessTrigger::checkButton);
  });
  row->addWidget(checkAgain_, 0, Qt::AlignTop);
  allowCloud_ = FirstRunStyle::linkButton("Allow cloud use\u2026", readinessRow_);
  connect(allowCloud_, &QPushButton::clicked, this, [this] { openFooterConsent(); });
  row->addWidget(allowCloud_, 0, Qt::AlignTop);
  // The row of exit buttons added after this must remain the last item of the column, because
  // syncFooter() inserts the consent block directly before the last item.
  column->addWidget(readinessRow_);

  auto* exits = new QHBoxLayout;
  trySample_ = FirstRunStyle::smallButton("Try a sample", this);
  connect(trySample_, &QPushButton::clicked, this, [this] { trySample(); });
  exits->addWidget(trySample_);
  exits->addStretch(1);
  skip_ = FirstRunStyle::smallButton("Skip for now", this);
  // An exit is reported to the application model; the button does not close the dialog by itself.
  connect(skip_, &QPushButton::clicked, this, [this] { app_.leaveOnboarding(OnboardingExit::skip); });
  exits->addWidget(skip_);
  getStarted_ = FirstRunStyle::smallButton("Get started", this, true);
  getStarted_->setMinimumHeight(getStarted_->sizeHint().height() + 6);
  connect(getStarted_, &QPushButton::clicked, this, [this] { app_.leaveOnboarding(OnboardingExit::getStarted); });
  exits->addWidget(getStarted_);
  column->addLayout(exits);
}

// --- opening

void OnboardingView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets a show event each time it is shown again, so the flag limits the opening work to
  // the first one.
  if (opened_) return;
  opened_ = true;
  startOpeningTask();
  refreshEngineOnDisk();
}

void OnboardingView::startOpeningTask() {
  // The callbacks hold alive_ weakly and test it before they touch any member, because the tool
  // lookup may end after the dialog is gone.
  std::weak_ptr<bool> alive = alive_;
  auto probe = [this, alive] {
    if (alive.expired()) return;
    probeLocal(true);
  };
  if (EngineLaunch* launch = app_.engineLaunch()) {
    // The tools come first and the server probe follows in their callback. The sync() between them
    // replaces the placeholder at once, without waiting for a server that may be slow to answer.
    launch->refreshCLITools([this, alive, probe] {
      if (alive.expired()) return;
      cliResolved_ = true;
      sync();
      probe();
    });
  } else {
    // With no launcher nobody can look for tools. The lookup counts as finished, so detection()
    // reports an empty list and the placeholder does not stay up for good.
    cliResolved_ = true;
    probe();
  }
}

// Probes the local model server off the main thread; only a server that
// answered is asked for its models.
void OnboardingView::probeLocal(bool listModels) {
  QPointer<OnboardingView> self(this);
  // The function is copied here, on the main thread, so the task does not reach into the dialog
  // from another thread.
  auto reachable = s_.ollamaReachable;
  // The newest probe wins. If probe 1 is still waiting when a recheck starts probe 2, localProbe_
  // is 2 by the time probe 1 answers, and its result is dropped.
  const std::uint64_t request = ++localProbe_;
  tasks::spawn([self, reachable, listModels, request] {
    const bool answered = reachable && reachable();
    // The call is posted to the application object, which outlives the dialog; the guarded pointer
    // is then tested on the main thread, where the dialog is also destroyed.
    QMetaObject::invokeMethod(
        qApp,
        [self, answered, listModels, request] {
          if (!self || self->localProbe_ != request) return;
          self->reachable_ = answered;
          // The door shows the reachability before the model names arrive, since listing them is a
          // second request with a delay of its own.
          self->sync();
          EngineLaunch* launch = self->app_.engineLaunch();
          if (!answered || !listModels || !launch) return;
          launch->refreshOllamaModels([self, request](std::vector<std::string> names) {
            // Tested again because the dialog may have closed, or a newer probe begun, while the
            // names were being fetched.
            if (!self || self->localProbe_ != request) return;
            self->ollamaModels_ = std::move(names);
            self->sync();
          });
        },
        Qt::QueuedConnection);
  });
}

void OnboardingView::refreshEngineOnDisk() {
  engineInstalledOnDisk_ = s_.engineOnDisk && s_.engineOnDisk();
  sync();
}

// --- the model's changes

void OnboardingView::readinessChanged() {
  const AIReadiness& now = app_.aiReadiness();
  const bool readinessMoved = !lastReadiness_ || !(*lastReadiness_ == now);
  const bool typeMoved = lastProviderType_ != app_.activeProviderType();
  // Both old values are kept when nothing moved. This return is the usual case during a download,
  // when the signal comes for progress alone.
  if (!readinessMoved && !typeMoved) return;
  lastReadiness_ = now;
  lastProviderType_ = app_.activeProviderType();
  const bool deferred = app_.readiness() && app_.readiness()->deferredReadinessTrigger().has_value();
  keyDoor_.readinessChanged(now, activeType(), deferred);
  if (readinessMoved) {
    // Set once and not cleared here: after a check has been seen, readinessRowShown() keeps the
    // row, even if the result is again unverified.
    if (std::holds_alternative<AIReadiness::Checking>(now.value)) checkedInThisSheet_ = true;
    // When the connection no longer waits for consent, the open question has lost its subject.
    // Without this it would come back by itself the next time consent is pending.
    if (!std::holds_alternative<AIReadiness::ConsentPending>(now.value)) footerConsentOpen_ = false;
  }
}

// --- derived values

OnboardingView::ProviderType OnboardingView::activeType() const {
  // A stored type that cannot be parsed is treated as Ollama, so the doors have a valid type to
  // compare with.
  return LLMProviderFactory::parse(app_.activeProviderType()).value_or(ProviderType::ollama);
}

FirstRunDoors::Detection OnboardingView::detection() const {
  FirstRunDoors::Detection d;
  // Until the lookup is finished the list stays unset, which keeps the placeholder up. An empty
  // list means that the lookup is over and found nothing.
  if (cliResolved_) {
    const EngineLaunch* launch = app_.engineLaunch();
    d.cliTools = launch ? launch->installedCLITools() : std::vector<ProviderType>{};
  }
  d.ollamaReachable = reachable_;
  // Only models that can chat are counted: with three installed models of which one cannot chat,
  // the door speaks of two.
  d.ollamaChatModels = static_cast<int>(OllamaModelCatalog::chatModels(ollamaModels_).size());
  d.engineInstalledOnDisk = engineInstalledOnDisk_;
  d.allowsEngineDownloads = true;
  d.downloadInProgress = downloading();
  // A failure the sheet noted itself comes before the one kept by the set-up, which is asked only
  // if the sheet has none.
  d.localFailure = installFailure_;
  if (!d.localFailure)
    if (const OllamaSetup* setup = app_.ollamaSetup()) d.localFailure = setup->engineInstallFailureKind();
  d.activeProviderType = activeType();
  d.activeHasAnswered = app_.readiness() && app_.readiness()->activeConnectionAnswered();
  return d;
}

// From the install's start, before its first progress report, so that
// Cancel is there at once and a second download cannot be asked for.
bool OnboardingView::downloading() const {
  const OllamaSetup* setup = app_.ollamaSetup();
  return setup && (setup->ollamaBootstrapProgress().has_value() || setup->isInstallingEngine());
}

// The two command-line tools count as picked without a model name; any other type needs one, so a
// fresh Ollama default with no model leaves "Try a sample" disabled.
bool OnboardingView::aiPicked() const {
  const ProviderType t = activeType();
  if (t == ProviderType::claudeCodeCLI || t == ProviderType::codexCLI) return true;
  return !app_.activeModel().empty();
}

// The flag says that the question was opened, the readiness that it still applies. Both are
// needed, since the readiness can change before the flag is cleared.
bool OnboardingView::footerConsentShowing() const {
  return footerConsentOpen_ && std::holds_alternative<AIReadiness::ConsentPending>(app_.aiReadiness().value);
}

// While this is true, Return does not press "Get started". A typed key claims it, so that Return
// cannot leave the sheet and lose the key; a field with only spaces or line breaks does not.
bool OnboardingView::doorClaimsReturn() const {
  if (keyDoor_.step.is<Step::Consent>() || keyDoor_.step.is<Step::Saving>()) return true;
  if (!text::trimWhitespaceAndNewlines(keyDoor_.field.text).empty()) return true;
  if (subscriptionConsentTool_) return true;
  return footerConsentShowing();
}

// Narrower than the rule for Return: a typed key or a running save does not hold Escape, so the
// sheet can still be skipped then. Only an open consent question keeps it.
bool OnboardingView::doorClaimsEscape() const {
  if (keyDoor_.step.is<Step::Consent>()) return true;
  if (subscriptionConsentTool_) return true;
  return footerConsentShowing();
}

std::string OnboardingView::connectionName() const {
  LLMConfiguration llm;
  if (ConfigurationManager* m = app_.configurationManager()) llm = m->getConfiguration().llm;
  return ChipConnectionName::name(llm, app_.customServerStore().servers(), ConnectionPresets::all());
}

AIRouteStatus OnboardingView::routeStatus() const {
  // A missing manager is reported as Unavailable, which the footer shows as a warning and which
  // also keeps the readiness row visible.
  if (const auto& route = app_.llmManager()) return route->routeStatus();
  return {AIRouteStatus::Unavailable{"AI isn\u2019t set up yet."}};
}

std::string OnboardingView::readinessText() const {
  LLMConfiguration llm;
  if (ConfigurationManager* m = app_.configurationManager()) llm = m->getConfiguration().llm;
  const ProviderType type = LLMProviderFactory::parse(llm.providerType).value_or(ProviderType::ollama);
  std::string sentence = AIReadinessPresentation::copy(app_.aiReadiness(), placeholderChar, type,
                                                       LocalDestination::isLocal(type, llm.baseURL),
                                                       std::chrono::system_clock::now(), routeStatus(), false);
  if (const auto dash = sentence.find(" \u2014 "); dash != std::string::npos) sentence.resize(dash);
  const std::string name = connectionName();
  // The sentence must name the connection exactly once. A placeholder is replaced, a sentence that
  // already has the name as a word is left alone, and any other gets the name and a colon in
  // front.
  if (sentence.find(placeholderChar) != std::string::npos) return replaceAll(sentence, placeholderChar, name);
  if (AIReadinessPresentation::namesAsAWord(sentence, name)) return sentence;
  return name + ": " + sentence;
}

bool OnboardingView::readinessRowShown() const {
  const AIReadiness& r = app_.aiReadiness();
  const auto* unverified = std::get_if<AIReadiness::Unverified>(&r.value);
  const bool available = !std::holds_alternative<AIRouteStatus::Unavailable>(routeStatus().value);
  // The row is hidden only if four things hold together: the connection is unverified, has never
  // worked, was not checked while this sheet was open, and its route is available. If one of them
  // fails there is something to tell.
  return !(unverified && !unverified->lastWorked && !checkedInThisSheet_ && available);
}

FirstRunDoorCard* OnboardingView::card(Kind kind) const {
  const auto it = cards_.find(kind);
  // A hidden card counts as absent. isHidden() looks at the card's own flag, so a card that
  // applies is found even before the dialog itself is on screen.
  return it != cards_.end() && !it->second->isHidden() ? it->second : nullptr;
}

// --- consent blocks: one at a time

void OnboardingView::closeKeyConsent() {
  // Only the consent step goes back to idle. A save in progress must keep its step, because
  // finishKeySave() drops the outcome if the step is no longer Saving.
  if (keyDoor_.step.is<Step::Consent>()) keyDoor_.step = {Step::Idle{}};
}

void OnboardingView::takeFocusFromKeyField() {
  keyControls_->releaseKeyField();
  // Cleared here without waiting for the focus callback, so that the next sync() and the next
  // Return already treat the consent block as the one in charge.
  keyFieldFocused_ = false;
}

// The key door's two-way binding: typing closes the subscription door's
// consent block, an equal write does nothing more.
void OnboardingView::setKeyDoor(KeyDoorState next) {
  // sync() below also syncs the key controls. If they write the same state back, this return ends
  // the round instead of starting another.
  if (next == keyDoor_) return;
  keyDoor_ = std::move(next);
  subscriptionConsentTool_.reset();
  sync();
}

// --- local door

void OnboardingView::localPrimary() {
  closeKeyConsent();
  subscriptionConsentTool_.reset();
  footerConsentOpen_ = false;
  // The state is worked out anew and not read from the card, so the click acts on what is true
  // now. The list has exactly one local door, so the loop always sets it.
  std::optional<FirstRunDoors::LocalDoorState> state;
  for (const auto& d : FirstRunDoors::doors(detection()))
    if (const auto* local = std::get_if<FirstRunDoors::Door::Local>(&d.door.value)) state = local->state;
  sync();
  // Only the three states with a primary action lead anywhere.
  using S = FirstRunDoors::LocalDoorState;
  if (!state || !(state->is<S::Reuse>() || state->is<S::StartInstalled>() || state->is<S::OfferDownload>())) return;
  // The row rule sees only reachability and the engine on disk. The test above has already ruled
  // out a running download, a failure and an unfinished probe, which these two values cannot
  // express.
  handleLocalAI(LocalAIRowStateRule::resolve(reachable_, engineInstalledOnDisk_));
}

void OnboardingView::handleLocalAI(LocalAIRowState rowState) {
  QPointer<OnboardingView> self(this);
  switch (rowState) {
    case LocalAIRowState::reuse:
      app_.useRunningLocalAI(ollamaModels_);
      // The pick may not have taken effect. A check is asked for only if Ollama is now active,
      // otherwise it would test some other connection.
      if (app_.activeProviderType() == "ollama")
        if (ReadinessDriver* r = app_.readiness()) r->requestReadinessCheck(ReadinessTrigger::onboardingPick);
      return;
    case LocalAIRowState::startInstalled: {
      EngineLaunch* launch = app_.engineLaunch();
      // starting_ turns away further clicks until the start under way has been answered, in
      // success or failure.
      if (!launch || starting_) return;
      starting_ = true;
      // Held apart from the dialog because an engine that came up must still finish onboarding if
      // the dialog has closed meanwhile. The application model must therefore outlive the task.
      AppState* app = &app_;
      auto reachable = s_.ollamaReachable;
      launch->ensureEngineRunningOnLaunch([self, app, reachable] {
        // The reachability test may block, so it runs in a task, and only its result goes back to
        // the main thread.
        tasks::spawn([self, app, reachable] {
          const bool answered = reachable && reachable();
          QMetaObject::invokeMethod(
              qApp,
              [self, app, answered] {
                if (self) self->starting_ = false;
                if (!answered) {
                  if (self) {
                    // The failure is kept in a member, so the local door goes on showing it at
                    // each sync() until a retry, a recheck or a new download clears it.
                    self->installFailure_ = CatalogFailureKind::localEngineUnreachable;
                    self->sync();
                  }
                  return;
                }
                if (app->activeProviderType() == "ollama")
                  if (ReadinessDriver* r = app->readiness()) r->requestReadinessCheck(ReadinessTrigger::onboardingPick);
                app->completeOnboardingAndDeferModelManager();
              },
              Qt::QueuedConnection);
        });
      });
      return;
    }
    case LocalAIRowState::confirmDownload: break;
  }
  // A copy that pins no digest offers the download disabled: nothing to ask.
  if (!*s_.installPinned || !app_.ollamaSetup() || downloadConfirm_) return;
  // From here to the end the download is only asked about. open() returns at once, so the answer
  // arrives through the signals below and the box must live on the heap.
  showDownloadConfirm_ = true;
  auto* box = new QMessageBox(QMessageBox::Question, "Download local AI?", "Download local AI?", QMessageBox::NoButton,
                              this);
  box->setInformativeText(QString::fromStdString(downloadConfirmMessage()));
  QPushButton* download = box->addButton("Download", QMessageBox::AcceptRole);
  QPushButton* notNow = box->addButton("Not now", QMessageBox::RejectRole);
  box->setDefaultButton(download);
  box->setEscapeButton(notNow);
  // Either answer closes the box and so deletes it. The destroyed handler below therefore clears
  // the flag for every way of closing, not just for the buttons.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::buttonClicked, this, [this, download](QAbstractButton* b) {
    if (b == download) startDownload();
  });
  connect(box, &QObject::destroyed, this, [this] {
    showDownloadConfirm_ = false;
    sync();
  });
  downloadConfirm_ = box;
  box->open();
}

void OnboardingView::startDownload() {
  OllamaSetup* setup = app_.ollamaSetup();
  if (!*s_.installPinned || !setup) return;
  // An old failure must go first: localState() ranks a failure above a download, so the door would
  // otherwise stay on the failure while the new download runs.
  installFailure_.reset();
  setup->setPendingCloudKeyOffRamp(false);
  // After a failed integrity check the copy on disk goes before the new one comes.
  const bool reinstall = setup->engineIntegrityFailed();
  // Must stay after the integrity question above, since clearing the failure could also remove the
  // reason to reinstall.
  setup->clearEngineInstallFailureKind();
  // The token is shared by the sheet and the end handler. cancelDownload() marks it, and each
  // download has its own, so cancelling one does not silence the failure of a later one.
  auto task = std::make_shared<DownloadTask>();
  bootstrapTask_ = task;
  QPointer<OnboardingView> self(this);
  AppState* app = &app_;
  auto reachable = s_.ollamaReachable;
  // Once the set-up ends: does the server answer now?
  auto ended = [self, app, task, reachable] {
    // Success is judged by whether the server answers, not by what the set-up reports, so both the
    // install and the reinstall path can share this handler.
    tasks::spawn([self, app, task, reachable] {
      const bool answered = reachable && reachable();
      QMetaObject::invokeMethod(
          qApp,
          [self, app, task, answered] {
            if (!self) return;
            self->reachable_ = answered;
            // No answer after a cancel is expected and is not shown as a failure. Otherwise the
            // set-up's own reason is used if it has one, and a general download failure if not.
            if (!answered && !task->cancelled) {
              const OllamaSetup* s = app->ollamaSetup();
              self->installFailure_ = s && s->engineInstallFailureKind() ? *s->engineInstallFailureKind()
                                                                         : CatalogFailureKind::downloadFailed;
            }
            // The server is new, so its models are listed now; until then the door would count the
            // names of an earlier probe.
            if (answered) self->probeLocal(true);
            self->sync();
          },
          Qt::QueuedConnection);
    });
  };
  if (reinstall)
    setup->reinstallEngine([ended](EngineReinstallOutcome) { ended(); });
  else
    setup->installEngineThenBootstrap(ended);
  // Called right after the start, so the door changes to the download state without waiting for a
  // first report.
  sync();
}

void OnboardingView::cancelDownload() {
  subscriptionConsentTool_.reset();
  footerConsentOpen_ = false;
  if (bootstrapTask_) {
    // Marked before cancelInstall() is called, because the end handler may follow from it and must
    // find the mark. Dropping the pointer afterwards is harmless to the handler, which has its own
    // share of the token.
    bootstrapTask_->cancelled = true;
    bootstrapTask_.reset();
  }
  // Also a download the sheet did not start (the update prompt's): the
  // control that shows it stops it.
  if (OllamaSetup* setup = app_.ollamaSetup()) setup->cancelInstall();
  sync();
}

void OnboardingView::recheckOwnOllama() {
  subscriptionConsentTool_.reset();
  footerConsentOpen_ = false;
  // Unset, not false: the door goes back to "Checking" until the new probe answers. The sheet's
  // failure is cleared too, since it would outrank that state.
  reachable_.reset();
  ollamaModels_.clear();
  installFailure_.reset();
  sync();
  probeLocal(true);
}

void OnboardingView::localFailureAction(CatalogRowPresentation::Action action) {
  closeKeyConsent();
  subscriptionConsentTool_.reset();
  footerConsentOpen_ = false;
  using A = CatalogRowPresentation::Action;
  switch (action) {
    // Both actions mean the same here: forget the failure and try again, by download where that is
    // possible and by a new probe where it is not.
    case A::retry:
    case A::downloadManagedEngine:
      installFailure_.reset();
      // A copy that may not download looks again instead.
      if (!*s_.installPinned || !app_.ollamaSetup()) return recheckOwnOllama();
      return startDownload();
    case A::updateOllama: break;
    case A::useCloudKey:
      // The doors are redrawn without the closed consent questions before the focus moves to the
      // key field. The flag is set by hand so that Return counts as typed in that field from now
      // on.
      sync();
      keyControls_->focusKeyField();
      keyFieldFocused_ = true;
      return;
  }
  sync();
}

// --- subscription door

void OnboardingView::useSubscription(ProviderType tool) {
  // Runs twice for a first pick: without consent it only opens the question, and
  // subscriptionConsentGiven() calls it again once the answer is stored.
  if (app_.defaults() && app_.defaults()->boolean(DefaultsKeys::cloudConsentGiven)) {
    const std::string type(LLMProviderFactory::rawValue(tool));
    if (ConnectionSwitcher* c = app_.connections()) c->switchTo(type, cliModel(tool));
    // The switch can be missing or refused, so the type is compared first; a check then tests the
    // tool that was picked and not the previous connection.
    if (app_.activeProviderType() == type)
      if (ReadinessDriver* r = app_.readiness()) r->requestReadinessCheck(ReadinessTrigger::onboardingPick);
    return sync();
  }
  closeKeyConsent();
  footerConsentOpen_ = false;
  // Otherwise Return would still belong to the key field and could not answer the question that
  // opens here.
  takeFocusFromKeyField();
  subscriptionConsentTool_ = tool;
  sync();
}

void OnboardingView::signIn(ProviderType tool) {
  const auto command = signInCommand(tool);
  if (!command) return;
  // Leaving may end the life of this dialog, so what follows uses only locals: the application
  // pointer and the command taken before.
  AppState* app = &app_;
  app->leaveOnboarding(OnboardingExit::getStarted);
  app->openCLISignIn(*command);
}

void OnboardingView::subscriptionConsentGiven() {
  if (!subscriptionConsentTool_) return;
  // Copied before the member is reset. The consent is recorded before the second call of
  // useSubscription(), which reads it and would otherwise open the question again.
  const ProviderType tool = *subscriptionConsentTool_;
  app_.acknowledgeCloudConsent(false);
  subscriptionConsentTool_.reset();
  useSubscription(tool);
}

// --- key door

void OnboardingView::saveKey() {
  subscriptionConsentTool_.reset();
  footerConsentOpen_ = false;
  const bool consent = app_.defaults() && app_.defaults()->boolean(DefaultsKeys::cloudConsentGiven);
  // The key door decides from its field and the consent whether there is something to save. Any
  // result other than Save stops here, and the sync() has already shown the step that goes with
  // it.
  const KeyDoorState::SaveStart start = keyDoor_.beginSave(consent);
  sync();
  const auto* save = std::get_if<KeyDoorState::SaveStart::Save>(&start.value);
  if (!save) return;
  QPointer<OnboardingView> self(this);
  // The key goes to the keyring through the application model and nowhere else.
  app_.adoptNativeKey(save->provider, save->key, std::chrono::seconds(30), [self](const NativeKeyAdoption& outcome) {
    if (self) self->finishKeySave(outcome);
  });
}

void OnboardingView::finishKeySave(const NativeKeyAdoption& outcome) {
  // If the step has moved on while the save ran, its outcome no longer belongs to what the user
  // sees and is not applied.
  if (keyDoor_.step.is<Step::Saving>()) {
    std::visit(
        Overload{
            [&](const NativeKeyAdoption::KeychainFailed& f) { keyDoor_.step = {Step::KeychainFailed{f.outcome}}; },
            [&](const NativeKeyAdoption::NoModel& n) { keyDoor_.step = {Step::NoModel{n.failure}}; },
            [&](const NativeKeyAdoption::SwitchedAway& s) {
              keyDoor_.step = {Step::SwitchedAway{s.to}};
              keyDoor_.field = SettingsKeyField::empty();
            },
            [&](const NativeKeyAdoption::ConsentRequired&) { keyDoor_.step = {Step::Consent{}}; },
            [&](const NativeKeyAdoption::Checking&) {
              keyDoor_.step = {Step::Checking{}};
              keyDoor_.field = SettingsKeyField::empty();
            },
        },
        outcome.value);
  }
  const bool deferred = app_.readiness() && app_.readiness()->deferredReadinessTrigger().has_value();
  // The readiness may have moved while the step was still Saving. Applying the current value again
  // lets a step just set to Checking catch up, without waiting for another change.
  keyDoor_.readinessChanged(app_.aiReadiness(), activeType(), deferred);
  sync();
}

void OnboardingView::answerKeyConsent(Action action) {
  // The consent is recorded even if the question has closed in the meantime; only the save below
  // depends on the step still being Consent.
  if (action == Action::useCloud) app_.acknowledgeCloudConsent(false);
  if (!keyDoor_.step.is<Step::Consent>()) return sync();
  // The step leaves Consent before saveKey() starts again, so the second attempt begins from idle
  // and now finds the consent given.
  keyDoor_.step = {Step::Idle{}};
  if (action == Action::useCloud) return saveKey();
  sync();
}

// --- footer

void OnboardingView::openFooterConsent() {
  // The other two questions are closed first and the key field gives up the focus, so that Return
  // and Escape have a single question to answer.
  closeKeyConsent();
  subscriptionConsentTool_.reset();
  takeFocusFromKeyField();
  footerConsentOpen_ = true;
  sync();
}

void OnboardingView::answerFooterConsent(Action action) {
  footerConsentOpen_ = false;
  if (action == Action::useCloud) app_.acknowledgeCloudConsent(true);
  sync();
}

void OnboardingView::learnTheBasics() { app_.openManualPage(FirstRunDoors::basicsPage); }

void OnboardingView::openAISettings() { app_.openSettings(AppState::SettingsTab::llm); }

void OnboardingView::trySample() {
  if (!aiPicked()) return;
  AppState* app = &app_;
  // Taken before leaving, since leaving may move the focus. With no focused session the sheet
  // still closes, and no sample is sent.
  Session* session = app->focusedSession();
  app->leaveOnboarding(OnboardingExit::trySample);
  if (!session) return;
  session->inputModel().setInput(sampleRequest);
  session->inputModel().submit();
}

// --- keys: the door that claims Return or Escape keeps it

FirstRunConsentBlock* OnboardingView::openConsentBlock() const {
  // Each test asks for both the block and the state behind it, because a block can remain until
  // the next sync() after its question was answered.
  if (keyControls_->consentBlock() && keyDoor_.step.is<Step::Consent>()) return keyControls_->consentBlock();
  if (subscriptionControls_->consentBlock() && subscriptionConsentTool_) return subscriptionControls_->consentBlock();
  if (footerConsent_ && footerConsentShowing()) return footerConsent_;
  return nullptr;
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is ignored, so Enter on the number pad works like Return. With Shift, Ctrl or
  // Alt the event goes to the base class.
  const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier));
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // An open question answers Return unless the key field has the focus. In that case the second
    // test finds Return claimed and nothing happens, so typing cannot give consent by accident.
    // With no claim at all, "Get started" is pressed.
    if (FirstRunConsentBlock* block = openConsentBlock(); block && block->claimsReturn() && !keyFieldFocused_)
      block->answerReturn();
    else if (!doorClaimsReturn())
      getStarted_->click();
    // Accepted even when nothing was done, because QDialog would otherwise press its default
    // button for Return.
    return event->accept();
  }
  if (plain && event->key() == Qt::Key_Escape) {
    if (FirstRunConsentBlock* block = openConsentBlock())
      block->answerEscape();
    else if (!doorClaimsEscape())
      skip_->click();
    return event->accept();
  }
  QDialog::keyPressEvent(event);
}

// The sheet ends only through its exits; a window-manager close is a skip.
void OnboardingView::reject() {
  // An open question takes the close request as its Escape and the dialog stays. The base class is
  // not called on either path, so the dialog does not end without the application model knowing.
  if (doorClaimsEscape()) {
    if (FirstRunConsentBlock* block = openConsentBlock()) block->answerEscape();
    return;
  }
  app_.leaveOnboarding(OnboardingExit::skip);
}

// --- sync

void OnboardingView::sync() {
  syncDoors();
  syncFooter();
  // Put off to a later turn of the event loop, because the tab order is read from widget positions
  // and these settle only after the layout has run. With the dialog as context the call is dropped
  // if it is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { orderTabs(); }, Qt::QueuedConnection);
}

// Tab walks the controls as they read, top to bottom and left to right,
// whatever order the doors' controls were made in.
void OnboardingView::orderTabs() {
  std::vector<std::pair<QPoint, QWidget*>> controls;
  for (QWidget* w : findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
      controls.emplace_back(w->mapTo(this, QPoint(0, w->height() / 2)), w);
  // Sorted by the middle of each control and not its top edge, so a tall button and a low link in
  // one row come out close together.
  std::stable_sort(controls.begin(), controls.end(),
                   [](const auto& a, const auto& b) { return a.first.y() < b.first.y(); });
  // Controls whose middles lie within a few pixels share a row: left to right.
  for (std::size_t start = 0; start < controls.size();) {
    // Each control is compared with the one before it, not with the first of the row. Middles at
    // 100, 105, 112 and 130 have gaps of 5, 7 and 18, so the first three form a row and the fourth
    // starts the next.
    std::size_t end = start + 1;
    while (end < controls.size() && controls[end].first.y() - controls[end - 1].first.y() < 8) ++end;
    std::stable_sort(controls.begin() + static_cast<std::ptrdiff_t>(start),
                     controls.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const auto& a, const auto& b) { return a.first.x() < b.first.x(); });
    start = end;
  }
  // Each call links one neighbour to the next, so the calls must run in order from the first pair;
  // with fewer than two controls there is nothing to link.
  for (std::size_t i = 1; i < controls.size(); ++i) setTabOrder(controls[i - 1].second, controls[i].second);
  // The keyboard starts at the top, and comes back there when the control
  // it was on went away.
  QWidget* focused = focusWidget();
  if (!controls.empty() && (!focused || !focused->isVisibleTo(this) || !focused->isEnabled()))
    controls.front().second->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::syncDoors() {
  const FirstRunDoors::Detection d = detection();
  placeholder_->setVisible(!d.cliTools.has_value());
  // Looking up a kind that was not set creates it as false, which is how the last loop finds the
  // cards that no door asked for.
  std::map<Kind, bool> shown;
  int at = 2;  // after the title and the placeholder
  for (const FirstRunDoors::DoorModel& model : FirstRunDoors::doors(d)) {
    const Kind kind = model.door.kind();
    FirstRunDoorCard* card = cards_.at(kind);
    shown[kind] = true;
    // A card already in its place is not touched. When tools turn up later, the subscription card
    // goes in at 2 and pushes the key and local cards to 3 and 4, where they are then expected, so
    // neither moves.
    if (doorsColumn_->indexOf(card) != at) {
      doorsColumn_->removeWidget(card);
      doorsColumn_->insertWidget(at, card);
    }
    ++at;
    std::visit(Overload{
                   [&](const FirstRunDoors::Door::Subscription& s) {
                     card->set(model, FirstRunDoors::subscriptionSentence, false);
                     // Stays empty while no question is open, since an unset optional equals
                     // neither tool; the controls then have no consent to show.
                     std::optional<CLITool> consentTool;
                     if (subscriptionConsentTool_ == ProviderType::claudeCodeCLI) consentTool = CLITool::claudeCode;
                     if (subscriptionConsentTool_ == ProviderType::codexCLI) consentTool = CLITool::codex;
                     subscriptionControls_->set(
                         {s.tools, activeType(), model.active,
                          FirstRunDoors::signIn(s.tools, activeType(), app_.aiReadiness()),
                          FirstRunDoors::subscriptionIsChecking(s.tools, activeType(), app_.aiReadiness()), consentTool,
                          !keyFieldFocused_});
                   },
                   [&](const FirstRunDoors::Door::Key&) {
                     card->set(model, keyDoorSentence, false);
                     keyControls_->sync();
                   },
                   [&](const FirstRunDoors::Door::Local& l) {
                     const bool offer = l.state.is<FirstRunDoors::LocalDoorState::OfferDownload>();
                     card->set(model, FirstRunDoors::localSentence(l.state, offer ? downloadSizeHint() : std::nullopt),
                               l.state.is<FirstRunDoors::LocalDoorState::Failed>());
                     const OllamaSetup* setup = app_.ollamaSetup();
                     std::optional<std::string> blocked;
                     // Set when a download cannot be started. The same two conditions stop
                     // startDownload(), so the door explains what a click could not do.
                     if (!*s_.installPinned || !setup) blocked = OllamaSetup::unpinnedExplanation;
                     localControls_->set(
                         {l.state, model.active, setup ? setup->ollamaBootstrapProgress() : std::nullopt, blocked});
                     // What the door offers, once per change, for the log a person reads.
                     std::string shown = "first-run local door: ";
                     if (offer)
                       shown += blocked ? "\u201CDownload & set up\u201D disabled: " + *blocked
                                        : std::string("\u201CDownload & set up\u201D");
                     else if (l.state.is<FirstRunDoors::LocalDoorState::Downloading>())
                       shown += "downloading";
                     else
                       shown += FirstRunDoors::localSentence(l.state, std::nullopt);
                     // sync() runs for every progress report and key stroke, so the line is
                     // written only when it differs from the last one.
                     if (shown != shownLocalLog_) {
                       shownLocalLog_ = shown;
                       Log("FirstRunSheet").info(shown);
                     }
                   },
               },
               model.door.value);
    // Shown only after its contents are set, so a card does not appear with words from an earlier
    // state.
    card->show();
  }
  for (auto& [kind, card] : cards_)
    if (!shown[kind]) card->hide();
}

void OnboardingView::syncFooter() {
  {
    const OllamaSetup* setup = app_.ollamaSetup();
    // Tied to reported progress, so the note can appear a little later than the Cancel control,
    // which downloading() already allows for during the start.
    downloadNote_->setVisible(setup && setup->ollamaBootstrapProgress().has_value());
  }

  readinessRow_->setVisible(readinessRowShown());
  const AIRouteStatus status = routeStatus();
  const bool unavailable = std::holds_alternative<AIRouteStatus::Unavailable>(status.value);
  const AIReadiness& readiness = app_.aiReadiness();
  const QPalette p = palette();
  // The colour of the sentence warns in three cases: no usable route, a failed check, or a consent
  // still owed. The mark beside it is chosen separately below.
  const bool warn = unavailable || std::holds_alternative<AIReadiness::Failed>(readiness.value) ||
                    std::holds_alternative<AIReadiness::ConsentPending>(readiness.value);
  readinessLabel_->setText(QString::fromStdString(readinessText()));
  readinessLabel_->setAccessibleName(readinessLabel_->text());
  ViewStyle::tint(readinessLabel_, warn ? WarningCaption::color(p) : ViewStyle::secondaryText(p));
  // A missing route comes before the readiness mark, since an earlier good result would mislead
  // while nothing can be reached.
  if (unavailable) {
    ViewStyle::setSymbol(readinessMark_, "exclamationmark.triangle", 12);
    ViewStyle::tint(readinessMark_, WarningCaption::color(p));
    readinessMark_->show();
  } else if (const auto mark = AIReadinessPresentation::chipMark(readiness, status)) {
    ViewStyle::setSymbol(readinessMark_, mark->symbol.c_str(), 12);
    using Tone = AIReadinessPresentation::ChipMark::Tone;
    ViewStyle::tint(readinessMark_, mark->tone == Tone::good      ? ViewStyle::success(p)
                                    : mark->tone == Tone::warning ? WarningCaption::color(p)
                                                                  : ViewStyle::secondaryText(p));
    readinessMark_->show();
  } else {
    readinessMark_->hide();
  }
  checkAgain_->setVisible(FirstRunDoors::showsCheckAgain(aiPicked(), readiness));
  checkAgain_->setToolTip(QString::fromStdString("Sends one short message to " + connectionName()));
  // The link gives way to the question it opens and returns if that is closed while consent is
  // still pending.
  allowCloud_->setVisible(std::holds_alternative<AIReadiness::ConsentPending>(readiness.value) &&
                          !footerConsentShowing());

  // The footer's consent block is made anew for each opening, so its words
  // follow the connection it asks about.
  if (footerConsentShowing() && !footerConsent_) {
    footerConsent_ = new FirstRunConsentBlock(
        CloudConsentAlertPlan::footerMessage(activeType(), connectionName()), std::string("Use the cloud model"),
        !keyFieldFocused_, [this](Action a) { answerFooterConsent(a); }, this);
    // The last item is the row of exits, so the block lands just above it: with three items it
    // goes in at index 2.
    footerColumn_->insertWidget(footerColumn_->count() - 1, footerConsent_);
  } else if (!footerConsentShowing() && footerConsent_) {
    // Hidden at once but deleted later, because this can run inside the block's own answer
    // callback. The pointer is cleared so that the next opening makes a new block.
    footerConsent_->hide();
    footerConsent_->deleteLater();
    footerConsent_ = nullptr;
  }

  const bool picked = aiPicked();
  trySample_->setEnabled(picked);
  trySample_->setToolTip(picked ? "Watch AI propose a command" : "Pick an AI above first");
  // The button looks like the default only while Return would press it, by the same test that
  // keyPressEvent() uses.
  FirstRunStyle::setProminent(getStarted_, !doorClaimsReturn());
}

}  // namespace korvex
