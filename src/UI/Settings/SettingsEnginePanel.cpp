/*
 * Shows the state of the AI engine behind the staged connection, in one box for the local Ollama
 * and one for a remote endpoint. Probes run off the main thread and post their answers back, where
 * a generation counter drops outdated ones and a shared alive flag drops those arriving after the
 * panel is gone. The answers land in fields from which sync() redraws both boxes. Effects outside
 * the panel go through the Services callbacks, which hangIn binds to the application and the
 * settings window. A reinstall runs from the question through the service to a fresh local probe,
 * and only then reports its result.
 */
#include "UI/Settings/SettingsEnginePanel.hpp"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/AppState.hpp"
#include "App/Safety/SafetySettings.hpp"
#include "App/System/QtClipboard.hpp"
#include "Connections/ProviderType.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Http.hpp"
#include "Platform/Log.hpp"
#include "Platform/Url.hpp"
#include "Security/LinkOpener.hpp"
#include "UI/Settings/SettingsAITab.hpp"
#include "UI/Settings/SettingsView.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Style/WarningCaption.hpp"

namespace korvex {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* secondary(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  ViewStyle::setTextColour(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

QLabel* dot(QWidget* parent) {
  auto* label = new QLabel(ViewStyle::symbolGlyph("circle.fill"), parent);
  label->setFont(ViewStyle::captionFont());
  return label;
}

void colour(QLabel* dotLabel, const QColor& c) { ViewStyle::setTextColour(dotLabel, c); }

QColor checkingYellow() { return QColor(0xd4, 0xa7, 0x00); }

// A row: its name on the left, then the given widgets.
QHBoxLayout* row(QVBoxLayout* column, const QString& name, QWidget* parent) {
  auto* line = new QHBoxLayout;
  auto* label = new QLabel(name, parent);
  label->setMinimumWidth(72);
  line->addWidget(label);
  column->addLayout(line);
  return line;
}

// Blocks on the network, so it runs through offMain. The version is asked for only when the server
// answers; an unknown one becomes an empty string, which sync() shows as a dash.
std::pair<bool, std::string> probeLocalServer(const std::string& baseURL) {
  const OllamaClient client(baseURL);
  if (!client.isReachable()) return {false, ""};
  return {true, client.version().value_or("")};
}

// Asks only whether something answers, not whether it accepts the request: a head with status 401
// passes the test 401 >= 0 and counts as reachable.
bool probeAnyAnswer(const std::string& url) {
  http::Request request;
  request.url = url;
  request.timeout = SettingsEnginePanel::remoteTimeout;
  try {
    // The head is the answer; the body is not read.
    const auto head = http::perform(http::Session{}, request, {}, {[](const http::Response&) { return false; }, {}});
    return head.status >= 0;
  } catch (...) {
    // Whatever perform throws means unreachable. It has to be caught here, because the task in
    // offMain that runs the probe has no handler of its own.
    return false;
  }
}

// Keeps half-typed addresses away from the probes: text that does not parse, or parses with a
// missing or empty host, is refused.
bool parsesWithHost(const std::string& text) {
  const auto url = Url::parse(text);
  return url && url->host && !url->host->empty();
}

}  // namespace

SettingsEnginePanel::SettingsEnginePanel(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  // The built-in probes stand in only where the caller gave none, so both can be replaced through
  // Services.
  if (!s_.probeLocal) s_.probeLocal = probeLocalServer;
  if (!s_.probeRemote) s_.probeRemote = probeAnyAnswer;
  // Starting a running single-shot timer begins its interval anew. A run of keystrokes therefore
  // leads to one probe, after the last of them.
  remotePause_.setSingleShot(true);
  remotePause_.setInterval(typingPause);
  connect(&remotePause_, &QTimer::timeout, this, [this] { refreshRemoteEndpoint(); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  local_ = new QGroupBox("Local AI Engine", this);
  local_->setAccessibleName("Local AI Engine");
  auto* l = new QVBoxLayout(local_);
  auto* health = row(l, "Health", local_);
  healthDot_ = dot(local_);
  health->addWidget(healthDot_);
  healthLabel_ = secondary({}, local_);
  healthLabel_->setAccessibleName("Engine health");
  health->addWidget(healthLabel_, 1);
  auto* refresh = new QPushButton("Refresh", local_);
  refresh->setAccessibleName("Refresh engine");
  health->addWidget(refresh);
  connect(refresh, &QPushButton::clicked, this, [this] { refreshEnginePanel(); });

  // A widget of its own around the note and its two buttons, so that sync() can show or hide them
  // together.
  updateHint_ = new QWidget(local_);
  auto* hint = new QHBoxLayout(updateHint_);
  hint->setContentsMargins(0, 0, 0, 0);
  hint->addWidget(secondary(q("Your Ollama is older than " + s_.minimumVersion + ". Update it, or:"), updateHint_), 1);
  auto* update = new QPushButton("Update Ollama", updateHint_);
  update->setFlat(true);
  update->setStyleSheet(ViewStyle::linkButtonStyle(update->palette()));
  hint->addWidget(update);
  connect(update, &QPushButton::clicked, this, [this] {
    if (s_.openLink) s_.openLink(OllamaLifecycle::downloadPageURL);
  });
  setUpAI_ = new QPushButton("Set Up AI\u2026", updateHint_);
  hint->addWidget(setUpAI_);
  connect(setUpAI_, &QPushButton::clicked, this, [this] {
    if (s_.setUpAI) s_.setUpAI();
  });
  l->addWidget(updateHint_);

  auto* endpoint = row(l, "Endpoint", local_);
  // Set once from the services and not touched by sync(), so a host that changes later would not
  // appear here.
  endpoint_ = new QLabel(q(s_.ollamaHost), local_);
  endpoint_->setFont(ViewStyle::monospacedCaption());
  endpoint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  endpoint->addWidget(endpoint_, 1);
  auto* copy = new QPushButton("Copy", local_);
  copy->setAccessibleName("Copy endpoint");
  endpoint->addWidget(copy);
  connect(copy, &QPushButton::clicked, this, [this] {
    // A missing copy service is reported in the same way as a failed copy.
    const bool copied = s_.copy && s_.copy(s_.ollamaHost);
    if (s_.presentStatus)
      s_.presentStatus(copied ? ActionStatus::success("Endpoint copied.")
                              : ActionStatus::failure("Couldn\u2019t copy the endpoint to the clipboard."));
  });

  auto* version = row(l, "Version", local_);
  version_ = secondary({}, local_);
  version->addWidget(version_);
  updateRecommended_ = new QLabel("Update recommended", local_);
  updateRecommended_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(updateRecommended_, WarningCaption::color(updateRecommended_->palette()));
  version->addWidget(updateRecommended_);
  version->addStretch();

  auto* models = row(l, "Models", local_);
  models_ = secondary({}, local_);
  models_->setFont(ViewStyle::monospacedCaption());
  models_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  models->addWidget(models_, 1);
  revealButton_ = new QPushButton("Reveal in File Manager", local_);
  models->addWidget(revealButton_);
  connect(revealButton_, &QPushButton::clicked, this, [this] {
    if (s_.reveal) s_.reveal(s_.ownedModelsPath);
  });

  reinstall_ = new QPushButton("Reinstall Engine\u2026", local_);
  l->addWidget(reinstall_, 0, Qt::AlignLeft);
  connect(reinstall_, &QPushButton::clicked, this, [this] { requestReinstall(); });
  // Explains a greyed-out button: sync() shows it only when a reinstall is offered but
  // installPinned is false.
  reinstallCaption_ = secondary("This build of Korvex has no pinned checksum for the Ollama download, so it can\u2019t "
                                "reinstall the engine itself.",
                                local_);
  reinstallCaption_->setWordWrap(true);
  reinstallCaption_->setFont(ViewStyle::captionFont());
  l->addWidget(reinstallCaption_);
  column->addWidget(local_);

  remote_ = new QGroupBox(this);
  auto* r = new QVBoxLayout(remote_);
  auto* remoteHealth = row(r, "Health", remote_);
  remoteDot_ = dot(remote_);
  remoteHealth->addWidget(remoteDot_);
  remoteLabel_ = secondary({}, remote_);
  remoteLabel_->setAccessibleName("Server health");
  remoteHealth->addWidget(remoteLabel_, 1);
  auto* remoteRefresh = new QPushButton("Refresh", remote_);
  remoteRefresh->setAccessibleName("Refresh server status");
  remoteHealth->addWidget(remoteRefresh);
  connect(remoteRefresh, &QPushButton::clicked, this, [this] { refreshRemoteEndpoint(); });
  auto* remoteEndpoint = row(r, "Endpoint", remote_);
  remoteAddress_ = new QLabel(remote_);
  remoteAddress_->setFont(ViewStyle::monospacedCaption());
  ViewStyle::setTextColour(remoteAddress_, ViewStyle::secondaryText(remoteAddress_->palette()));
  remoteEndpoint->addWidget(remoteAddress_, 1);
  column->addWidget(remote_);
  // A fixed vertical policy keeps each box at its natural height when the tab is taller than its
  // content.
  for (QWidget* panel : {static_cast<QWidget*>(local_), static_cast<QWidget*>(remote_)})
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  sync();
}

// Answers still under way hold a copy of this flag's pointer, so they can read it after the
// panel's own members are gone. It is cleared here and tested in the posted call, both on the main
// thread, so the two cannot overlap.
SettingsEnginePanel::~SettingsEnginePanel() { *alive_ = false; }

// Fills Services from the application, makes the panel a child of the tab and starts the first
// local check. The callbacks hold app and window through QPointer and test it on each call, since
// either may be destroyed while the panel still has work pending.
SettingsEnginePanel* SettingsEnginePanel::hangIn(AppState& app, SettingsAITab& tab, SettingsView& window,
                                                 SafetyDialogs& dialogs) {
  QPointer<AppState> m(&app);
  QPointer<SettingsView> settings(&window);
  Services services;
  services.ollamaHost = app.ollamaHostString();
  services.minimumVersion = OllamaLifecycle::minimumVersion;
  services.ownedModelsPath = app.ollamaOwnedModelsPath();
  // Has three answers: reused, not reused, and none while there is no set-up object.
  // ranOurEngine() relies on the difference.
  services.engineReused = [m]() -> std::optional<bool> {
    return m && m->ollamaSetup() ? m->ollamaSetup()->engineReused() : std::nullopt;
  };
  services.engineIntegrityFailed = [m] { return m && m->ollamaSetup() && m->ollamaSetup()->engineIntegrityFailed(); };
  services.engineInstallFailureKind = [m]() -> std::optional<CatalogFailureKind> {
    return m && m->ollamaSetup() ? m->ollamaSetup()->engineInstallFailureKind() : std::nullopt;
  };
  services.clearEngineInstallFailureKind = [m] {
    if (m && m->ollamaSetup()) m->ollamaSetup()->clearEngineInstallFailureKind();
  };
  // Bound only if the set-up object exists now. Left empty, the callback makes sync() hide the
  // reinstall button altogether.
  if (app.ollamaSetup())
    services.reinstallEngine = [m](std::function<void(EngineReinstallOutcome)> then) {
      if (m && m->ollamaSetup()) m->ollamaSetup()->reinstallEngine(std::move(then));
    };
  services.installPinned = OllamaSetup::installPinned();
  // Reads the clipboard back, so that success is reported only when the text really arrived there.
  services.copy = [](const std::string& text) {
    QtClipboard::shared().setText(text);
    return QtClipboard::shared().text() == text;
  };
  // The dialogs are captured by plain reference, unlike the application and the window, so they
  // must outlive the panel.
  services.reveal = [&dialogs](const std::filesystem::path& folder) { dialogs.revealInFileManager(folder); };
  services.openLink = [m](const std::string& url) {
    if (m) m->linkOpener().open(url);
  };
  services.canSetUpAI = [m] { return m && m->presentsOnboarding(); };
  // The settings window goes; the first-run set-up opens over the main window.
  services.setUpAI = [m, settings] {
    if (settings) settings->close();
    if (m)
      m->openMainWindow([m] {
        if (m) m->setShowOnboarding(true);
      });
  };
  services.presentStatus = [settings](ActionStatus status) {
    if (settings) settings->presentActionStatus(std::move(status));
  };
  auto* panel = new SettingsEnginePanel(std::move(services), &tab);
  QPointer<SettingsAITab> staged(&tab);
  // Hands over the values staged in the form rather than the applied ones, so the remote box
  // follows the address while it is being typed.
  tab.addConfigurePanel(panel, [staged, panel] {
    if (staged)
      panel->stagedChanged(staged->form().providerTypeString, staged->form().baseURL, staged->stagedConnectionName());
  });
  // The application model's flags (reused, integrity) show as they change.
  QObject::connect(&app, &AppState::requestsChanged, panel, [panel] { panel->sync(); });
  // The constructor only draws; without this call the local box would not be probed until someone
  // pressed Refresh.
  panel->refreshEnginePanel();
  return panel;
}

// Runs work in a background task and then on the main thread. Because the panel may be destroyed
// meanwhile, work must not touch it: callers copy the probe and the address into the closure. For
// a destroyed panel, then is dropped without being called.
template <class R>
void SettingsEnginePanel::offMain(std::function<R()> work, std::function<void(R)> then) {
  tasks::spawn([work = std::move(work), then = std::move(then), alive = alive_]() mutable {
    R result = work();
    // Posted to the application object and not to the panel, which may already be deleted when the
    // background task gets here. The flag is tested only once the call runs on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, then = std::move(then), result = std::move(result)]() mutable {
          if (*alive) then(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

// Only a definite "not reused" counts. An empty optional compares unequal to false, so an unknown
// state is treated as not ours and offers no reveal or reinstall.
bool SettingsEnginePanel::ranOurEngine() const { return s_.engineReused && s_.engineReused() == false; }

// Combines three inputs: the last probe's answer, which is empty while a check runs, the version
// compared with the minimum, and the integrity flag read afresh from the service.
EnginePanelState::Health SettingsEnginePanel::health() const {
  const bool tooOld = EnginePanelState::showsUpdateNote(engineVersion_, s_.minimumVersion);
  return EnginePanelState::health(engineReachable_, tooOld, s_.engineIntegrityFailed && s_.engineIntegrityFailed());
}

// A provider type that does not parse counts as local, so the local box shows for it too.
bool SettingsEnginePanel::localShown() const {
  const auto type = LLMProviderFactory::parse(providerType_);
  return !type || *type == LLMProviderFactory::ProviderType::ollama;
}

bool SettingsEnginePanel::remoteShown() const { return remoteTarget_.has_value(); }

// Takes over the staged connection. Only a changed probe target starts a new check; a new title or
// an edit that leaves the target alone just redraws.
void SettingsEnginePanel::stagedChanged(const std::string& providerType, const std::string& baseURL,
                                        const std::string& title) {
  providerType_ = providerType;
  title_ = title;
  std::optional<std::string> target;
  if (const auto type = LLMProviderFactory::parse(providerType)) {
    const auto probed = SelectedEngineProbe::target(*type, baseURL);
    // An address without a host yields no target, which hides the remote box until the text
    // becomes usable.
    if (const auto* remote = std::get_if<SelectedEngineProbe::RemoteEndpoint>(&probed);
        remote && parsesWithHost(remote->baseURL))
      target = remote->baseURL;
  }
  if (target != remoteTarget_) {
    remoteTarget_ = target;
    // A probe under way is for the old address; it is dropped when it answers.
    ++remoteGeneration_;
    // The old answer belonged to another address; emptying it stops the new one from inheriting
    // its colour and label.
    remoteReachable_.reset();
    if (remoteTarget_) {
      // The first address is probed at once; the next ones after a pause in typing.
      if (!remoteProbedOnce_)
        refreshRemoteEndpoint();
      else
        remotePause_.start();
    } else {
      // With no target left, a pause still running would only fire for nothing.
      remotePause_.stop();
    }
  }
  sync();
}

// Starts a new local check and shows the checking state at once. The optional done runs after the
// answer, even one that a newer check has overtaken, so a caller waiting to report is not left
// hanging; it is skipped only if the panel is gone.
void SettingsEnginePanel::refreshEnginePanel(std::function<void()> done) {
  engineReachable_.reset();
  const std::uint64_t generation = ++engineGeneration_;
  sync();
  const std::string address = parsesWithHost(s_.ollamaHost) ? s_.ollamaHost : std::string(localFallbackAddress);
  offMain<std::pair<bool, std::string>>(
      [probe = s_.probeLocal, address] { return probe(address); },
      [this, generation, done = std::move(done)](std::pair<bool, std::string> answer) {
        // If checks 4 and 5 overlap, the answer to 4 finds the counter at 5 and changes nothing,
        // whichever arrives first.
        if (generation == engineGeneration_) {
          engineReachable_ = answer.first;
          // An unreachable engine loses its version as well, so the update note cannot linger from
          // an earlier answer.
          engineVersion_ = answer.first ? answer.second : std::string();
          sync();
        }
        if (done) done();
      });
}

void SettingsEnginePanel::refreshRemoteEndpoint() {
  // Pressing Refresh during the typing pause would otherwise probe the same address twice.
  remotePause_.stop();
  if (!remoteTarget_) {
    remoteReachable_.reset();
    return sync();
  }
  remoteProbedOnce_ = true;
  remoteReachable_.reset();
  // Shares its counter with stagedChanged: a probe started as 8 is dropped as soon as a new
  // address raises the counter to 9, even before the next probe begins.
  const std::uint64_t generation = ++remoteGeneration_;
  sync();
  offMain<bool>([probe = s_.probeRemote, url = *remoteTarget_] { return probe(url); },
                [this, generation](bool reachable) {
                  // An answer for an older address, or an older check, never shows.
                  if (generation != remoteGeneration_) return;
                  remoteReachable_ = reachable;
                  sync();
                });
}

// Redraws both boxes from the fields and services. It starts no probe, so it may be called after
// any change.
void SettingsEnginePanel::sync() {
  using Health = EnginePanelState::Health;
  const Health h = health();
  local_->setVisible(localShown());
  healthLabel_->setText(q(std::string(EnginePanelState::label(h))));
  const QPalette& palette = healthDot_->palette();
  switch (h) {
    case Health::running: colour(healthDot_, ViewStyle::success(palette)); break;
    case Health::offline: colour(healthDot_, ViewStyle::secondaryText(palette)); break;
    case Health::checking: colour(healthDot_, checkingYellow()); break;
    case Health::updateAvailable: colour(healthDot_, ViewStyle::warning(palette)); break;
    case Health::integrityFailed: colour(healthDot_, ViewStyle::failure(palette)); break;
  }
  if (localShown()) {
    const std::string shown = std::string(EnginePanelState::label(h)) +
                              (engineVersion_.empty() ? "" : ", version " + engineVersion_);
    // Redraws are frequent, for example on each AppState::requestsChanged, so a line is logged
    // only when the label or version differs from the last one logged.
    if (shown != shownLog_) {
      shownLog_ = shown;
      Log("SettingsEnginePanel").info("Local AI Engine: " + shown);
    }
  }
  updateHint_->setVisible(h == Health::updateAvailable);
  setUpAI_->setEnabled(s_.setUpAI && s_.canSetUpAI && s_.canSetUpAI());
  version_->setText(engineVersion_.empty() ? QStringLiteral("\u2014") : q(engineVersion_));
  updateRecommended_->setVisible(EnginePanelState::showsUpdateNote(engineVersion_, s_.minimumVersion));
  const bool ours = ranOurEngine();
  models_->setText(q(EnginePanelState::modelsPathLabel(ours, s_.ownedModelsPath)));
  // The folder is offered only for an engine the application runs itself; one that was reused may
  // keep its models elsewhere.
  revealButton_->setVisible(ours && s_.reveal);
  // The button has three states: hidden when no reinstall is offered, visible but disabled with
  // the caption when installPinned is false, and enabled otherwise.
  const bool offered = EnginePanelState::reinstallEnabled(ours) && s_.reinstallEngine;
  reinstall_->setVisible(offered);
  reinstall_->setEnabled(s_.installPinned);
  reinstallCaption_->setVisible(offered && !s_.installPinned);

  remote_->setVisible(remoteShown());
  remote_->setTitle(q("Server status \u2014 " + title_));
  const auto remoteHealth = SelectedEngineProbe::remoteHealth(remoteReachable_);
  remoteLabel_->setText(q(std::string(SelectedEngineProbe::label(remoteHealth))));
  switch (remoteHealth) {
    case SelectedEngineProbe::RemoteHealth::reachable: colour(remoteDot_, ViewStyle::success(palette)); break;
    case SelectedEngineProbe::RemoteHealth::unreachable: colour(remoteDot_, ViewStyle::secondaryText(palette)); break;
    case SelectedEngineProbe::RemoteHealth::checking: colour(remoteDot_, checkingYellow()); break;
  }
  const QString address = q(remoteTarget_.value_or(""));
  remoteAddress_->setToolTip(address);
  // Cut in the middle to 360 pixels, so both the start and the end of a long address stay
  // readable; the tooltip carries it whole.
  remoteAddress_->setText(remoteAddress_->fontMetrics().elidedText(address, Qt::ElideMiddle, 360));
}

void SettingsEnginePanel::requestReinstall() {
  // A non-null confirm_ means the question is already open, so a second click does not stack
  // another box on it.
  if (!s_.reinstallEngine || !s_.installPinned || confirm_) return;
  confirm_ = new QMessageBox(QMessageBox::Warning, "Reinstall the local AI engine?", "Reinstall the local AI engine?",
                             QMessageBox::NoButton, this);
  confirm_->setInformativeText("This removes the current managed engine and restores local AI, downloading a fresh "
                               "copy (~137 MB) when no compatible external Ollama is running. Your installed models "
                               "are kept.");
  QPushButton* yes = confirm_->addButton("Reinstall", QMessageBox::DestructiveRole);
  QPushButton* no = confirm_->addButton("Cancel", QMessageBox::RejectRole);
  // Cancel is both the default and the escape button, so neither Return nor Escape alone can start
  // the removal.
  confirm_->setDefaultButton(no);
  confirm_->setEscapeButton(no);
  confirm_->setAttribute(Qt::WA_DeleteOnClose);
  confirm_->setWindowModality(Qt::WindowModal);
  connect(confirm_, &QMessageBox::buttonClicked, this, [this, yes](QAbstractButton* b) { confirmReinstall(b == yes); });
  // open() returns at once instead of blocking; the answer comes through buttonClicked into
  // confirmReinstall.
  confirm_->open();
}

void SettingsEnginePanel::confirmReinstall(bool reinstall) {
  if (confirm_) {
    QPointer<QMessageBox> box = confirm_;
    // Emptied before close(), so whatever closing sets off finds no open question, and a later
    // request can show a new box.
    confirm_ = nullptr;
    box->close();
  }
  if (!reinstall || !s_.reinstallEngine) return;
  // Cleared before the start, so that the failure kind read at the end belongs to this attempt and
  // not to an earlier one.
  if (s_.clearEngineInstallFailureKind) s_.clearEngineInstallFailureKind();
  // A reinstall can outlast the panel. Both callbacks below test the flag before touching any
  // member: a failed lock or a false value means the panel is gone.
  std::weak_ptr<bool> alive = alive_;
  s_.reinstallEngine([this, alive](EngineReinstallOutcome outcome) {
    if (const auto live = alive.lock(); !live || !*live) return;
    // The status waits for a fresh probe, because the message depends on whether the engine
    // answers after the reinstall as well as on the outcome. An answer still missing counts as not
    // reachable.
    refreshEnginePanel([this, alive, outcome] {
      if (const auto live = alive.lock(); !live || !*live) return;
      const auto failure = s_.engineInstallFailureKind ? s_.engineInstallFailureKind() : std::nullopt;
      if (s_.presentStatus)
        s_.presentStatus(ActionStatus::engineReinstall(outcome, engineReachable_.value_or(false), failure));
    });
  });
}

}  // namespace korvex
