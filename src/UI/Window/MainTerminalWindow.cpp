#include "UI/Window/MainTerminalWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QTimer>

#include "App/AIConnection/ReadinessDriver.hpp"
#include "App/AppState.hpp"
#include "App/Menus/AppStateMenus.hpp"
#include "App/System/QtClipboard.hpp"
#include "Command/Agent/AgentRun.hpp"
#include "Command/Runbooks/RunbookRun.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/TerminalHostView.hpp"
#include "Terminal/TerminalSearchModel.hpp"
#include "UI/Alerts/AppAlerts.hpp"
#include "UI/Assist/ExplanationView.hpp"
#include "UI/Style/DialogFit.hpp"
#include "UI/Window/ActiveChrome.hpp"
#include "UI/Window/QtMenuBar.hpp"
#include "UI/Window/RootView.hpp"
#include "UI/Window/TerminalSearchOverlay.hpp"

namespace korvex {

MainTerminalWindow::MainTerminalWindow() {
  QMainWindow::setWindowTitle("Korvex");
  DialogFit::openInside(this, QSize(960, 640));
}

MainTerminalWindow::~MainTerminalWindow() {
  // Pane views hand back the hosts and find bars before those go.
  delete root_;
  root_ = nullptr;
}

// Only the window manager's close asks. A quit already decided (the menu,
// "Quit anyway", a termination signal) closes every window on its way out;
// refusing those would keep the application running.
void MainTerminalWindow::closeEvent(QCloseEvent* event) {
  if (event->spontaneous() && appAlive_ && !app_->mayCloseMainWindow()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void MainTerminalWindow::follow(AppState& app) {
  app_ = &app;
  appAlive_ = &app;
  RootView::Hooks hooks;
  hooks.selectTab = [this](const Uuid& id) { app_->activate(id); };
  hooks.closeTab = [this](const Uuid& id) { app_->closeTab(id); };
  hooks.newTab = [this] { app_->newSession(); };
  hooks.setDividerRatio = [this](const PanePath& path, double ratio) { app_->setDividerRatio(path, ratio); };
  hooks.paneFrames = [this](const std::map<Uuid, Rect>& frames) { app_->setPaneFrames(frames); };
  hooks.terminalFor = [this](const Uuid& id) { return terminalFor(id); };
  hooks.findBarFor = [this](const Uuid& id) { return findBarFor(id); };
  hooks.chromeFor = [this](const Uuid& id) { return chromeFor(id); };
  // The model may be gone already while the window goes away at exit.
  hooks.windowIsKey = [this](bool key) {
    if (appAlive_) app_->setTerminalWindowIsKey(key);
  };
  hooks.shown = [this] {
    if (!appAlive_) return;
    app_->setMainWindow(this);
    if (settingsOpener_) app_->setSettingsOpener(settingsOpener_);
  };
  root_ = new RootView(std::move(hooks), this);
  setCentralWidget(root_);
  connect(&app, &AppState::layoutChanged, this, [this] { sync(); });
  connect(&app, &AppState::sessionsChanged, this, [this] { sync(); });
  connect(&app, &AppState::raiseRequested, this, [this] {
    show();
    raise();
    activateWindow();
  });
  // The menu bar carries the application's keys (the one shortcut table)
  // and follows every change of the model that its items show.
  for (auto signal : {&AppState::sessionsChanged, &AppState::layoutChanged, &AppState::workspacesChanged,
                      &AppState::requestsChanged, &AppState::terminalWindowIsKeyChanged})
    connect(&app, signal, this, [this] { rebuildMenuBar(); });
  rebuildMenuBar();
  // The model's own alerts and sheets, over this window.
  new AppAlerts(app, this);
  // The launch task: once the window is up, the configured connection's
  // readiness is checked (skipped for a recent working record).
  QTimer::singleShot(0, this, [this] { app_->runLaunchReadinessCheck(); });
  sync();
}

void MainTerminalWindow::rebuildMenuBar() {
  qt_menu_bar::build(*menuBar(),
                     application_menus::menuBar(app_state_menus::state(*app_), app_state_menus::actions(*app_)));
}

QWidget* MainTerminalWindow::terminalFor(const Uuid& id) {
  Session* session = app_->session(id);
  if (!session) return nullptr;
  auto& host = hosts_[id];
  if (!host) {
    // Text the shell keeps from the terminal goes to the end of the pane's
    // input line, after the chrome has moved focus there.
    host = std::make_unique<TerminalHostView>(session->shell(), [this, id](const std::string& text) {
      Session* s = app_->session(id);
      if (!s) return;
      s->inputModel().setInputFocusRequest(true);
      QTimer::singleShot(0, this, [this, id, text] {
        if (Session* s = app_->session(id)) s->inputModel().appendIntercepted(text);
      });
    });
    // A pane re-renders when what it shows changes.
    ShellSession* shell = &session->shell();
    for (auto signal :
         {&ShellSession::currentDirectoryChanged, &ShellSession::foregroundChanged, &ShellSession::gitBranchChanged})
      connect(shell, signal, host.get(), [this] { sync(); });
    connect(&session->searchModel(), &TerminalSearchModel::changed, host.get(), [this] { sync(); });
    connect(&session->hostProfile(), &SessionHostProfile::activeChanged, host.get(), [this] { sync(); });
    InputModel* input = &session->inputModel();
    // The pane's explanation sheet, over this window, for as long as its host.
    new ExplanationPresenter(*input, input->clipboard ? *input->clipboard : QtClipboard::shared(), this, host.get());
    for (auto signal : {&InputModel::phaseChanged, &InputModel::pendingConfirmationChanged, &InputModel::offerChanged,
                        &InputModel::reinterpretOfferChanged, &InputModel::isDryRunChanged,
                        &InputModel::agentRunChanged, &InputModel::runbookChanged})
      connect(input, signal, host.get(), [this] { sync(); });
  }
  return host.get();
}

QWidget* MainTerminalWindow::findBarFor(const Uuid& id) {
  Session* session = app_->session(id);
  if (!session) return nullptr;
  auto& bar = findBars_[id];
  if (!bar) bar = std::make_unique<TerminalSearchOverlay>(session->searchModel());
  return bar.get();
}

QWidget* MainTerminalWindow::chromeFor(const Uuid& id) {
  Session* session = app_->session(id);
  return session ? ActiveChrome::make(*app_, *session) : nullptr;
}

RootPresentation MainTerminalWindow::presentation() const {
  RootPresentation p;
  p.layout = app_->layout();
  if (Session* focused = app_->focusedSession()) p.focusedSessionID = focused->id();
  if (p.layout) {
    p.tabs = TabBarPresentation::make(*p.layout, [this](const Uuid& id) -> std::optional<std::optional<std::string>> {
      if (Session* s = app_->session(id)) return s->shell().currentDirectory();
      return std::nullopt;
    });
    for (const auto& id : p.layout->allSessionIDs()) {
      Session* s = app_->session(id);
      if (!s) continue;
      PaneLeafPresentation leaf;
      leaf.isFocused = p.focusedSessionID == id;
      leaf.host = s->hostProfile().active();
      leaf.searchActive = s->searchModel().isActive();
      leaf.terminalBackground = s->shell().terminalView().backgroundColor();
      const InputModel& input = s->inputModel();
      const auto& agent = input.agentRun();
      leaf.attention = PaneLeafPresentation::attentionBadge(
          {.proposal = input.phase() == InputModel::Phase::proposal,
           .pendingConfirmation = input.pendingConfirmation().has_value(),
           .agentRunPresent = agent.has_value(),
           .agentAwaitingApproval = agent && agent->phase.is<AgentRun::Phase::AwaitingApproval>(),
           .runbookPresent = input.runbook().has_value(),
           .hasSuggestion = input.hasSuggestion()});
      p.panes[id] = leaf;
    }
  }
  return p;
}

void MainTerminalWindow::sync() {
  if (!app_ || !root_ || syncing_) return;
  syncing_ = true;
  const RootPresentation p = presentation();
  root_->sync(p);
  // Hosts and find bars of sessions that are gone, after their panes let go.
  for (auto it = hosts_.begin(); it != hosts_.end();) it = p.panes.count(it->first) ? std::next(it) : hosts_.erase(it);
  for (auto it = findBars_.begin(); it != findBars_.end();)
    it = p.panes.count(it->first) ? std::next(it) : findBars_.erase(it);
  // Keyboard focus follows the chrome of the newly focused session.
  if (p.focusedSessionID != focused_) {
    focused_ = p.focusedSessionID;
    if (Session* s = app_->focusedSession()) QMainWindow::setWindowTitle(QString::fromStdString(s->title()));
  }
  syncing_ = false;
}

bool MainTerminalWindow::terminalHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && qobject_cast<const KorvexTerminalView*>(focus) != nullptr && isAncestorOf(focus);
}

void MainTerminalWindow::focusTerminal() {
  if (!app_) return;
  if (Session* s = app_->focusedSession()) s->shell().terminalView().setFocus();
}

void MainTerminalWindow::resignTerminalFocus() {
  if (terminalHasFocus()) QApplication::focusWidget()->clearFocus();
}

void MainTerminalWindow::setWindowTitle(const std::string& title) {
  QMainWindow::setWindowTitle(title.empty() ? QString("Korvex") : QString::fromStdString(title));
}

}  // namespace korvex
