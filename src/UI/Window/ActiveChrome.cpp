/*
 * Stacks a session's status, agent, runbook and input rows and keeps them in step with its shell
 * and input model. make() does the wiring: the rows' callbacks go out to the app, shell and model,
 * and change signals come back into syncStrip, syncBar and syncPanel, which read the state afresh.
 * ChromeFocus decides whether the input field or the terminal takes the focus and acts through the
 * hooks that make() fills in. Those hooks and slots share one Live by its address, so it must stay
 * put for as long as they can run.
 */
#include "UI/Window/ActiveChrome.hpp"
#include "UI/Runbooks/RunbookBar.hpp"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/AppState.hpp"
#include "App/Sessions/Session.hpp"
#include "App/System/UpdaterViewModel.hpp"
#include "Platform/Log.hpp"
#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSession.hpp"
#include "UI/Agent/AgentBar.hpp"
#include "UI/Agent/AutopilotPanel.hpp"
#include "UI/Agent/FileWriteApprovalCard.hpp"
#include "UI/InputBar/AIChip.hpp"
#include "UI/InputBar/CommandInputBar.hpp"
#include "UI/InputBar/InputAlerts.hpp"
#include "UI/Models/LocalEnginePills.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Window/StatusStrip.hpp"
#include "UI/Window/WidgetPositionLog.hpp"

namespace korvex {

void ChromeFocus::focusInput() {
  hooks_.later(inputDelay, [this] {
    // Read again when the step runs: direct typing begun meanwhile wins.
    if (!hooks_.prefersTerminalInput()) hooks_.setFocusRequest(true);
  });
}

// The terminal gets the focus at once when keys belong there, for direct typing or a full-screen
// program; the input field gets it through focusInput's delay.
void ChromeFocus::focusByMode() {
  if (hooks_.prefersTerminalInput() || hooks_.fullScreenProgram())
    hooks_.focusTerminal();
  else
    focusInput();
}

void ChromeFocus::modelRequestedInputFocus() {
  // Unlike focusInput, this neither waits nor asks about direct typing. The model's flag is
  // cleared afterwards, so an answered request is not left standing.
  hooks_.setFocusRequest(true);
  hooks_.clearModelFocusRequest();
}

void ChromeFocus::foregroundBecamePrompt() {
  if (!hooks_.prefersTerminalInput()) focusInput();
}

void ChromeFocus::proposalStarted() {
  // A proposal always brings the user back to the input line.
  hooks_.cancelIdleReturn();
  // Direct typing has to end before focusInput: its delayed step asks again and would drop the
  // request if the terminal were still preferred.
  hooks_.exitDirectTyping();
  focusInput();
}

void ChromeFocus::directTypingChanged(bool on) {
  if (on) {
    // The request for the field is withdrawn before the terminal takes the focus, so the two do
    // not both stand.
    hooks_.setFocusRequest(false);
    hooks_.focusTerminal();
  } else {
    focusInput();
    hooks_.agentFocusReturned();
  }
}

// What a live session's chrome follows. The shell and the input model are
// held weakly: a closed pane's session may go a moment before its chrome.
struct ActiveChrome::Live {
  // A plain reference, unlike the two weak pointers below, so the app has to outlive the chrome.
  AppState& app;
  QPointer<ShellSession> shell;
  QPointer<InputModel> model;
  // The three row pointers do not own: the widgets are children of the chrome, which deletes them.
  StatusStrip* strip = nullptr;
  LocalEnginePills* pills = nullptr;
  CommandInputBar* bar = nullptr;
  std::unique_ptr<ChromeFocus> focus;
  // The last phase seen, kept so that a phase change can be told from a repeat.
  InputModel::Phase phase = InputModel::Phase::idle;
  bool shown = false;

  void syncStrip();
  void syncBar();
};

// Rebuilds both presentations from nothing at every call, so any one signal is enough to bring the
// whole strip up to date. Does nothing once the shell or the model is gone.
void ActiveChrome::Live::syncStrip() {
  if (!shell || !model) return;
  StatusStripPresentation p;
  p.directoryLabel = StatusStripPresentation::directoryText(shell->currentDirectory(), QDir::homePath().toStdString());
  p.gitBranch = shell->gitBranch();
  // The session keeps the mode the last start mark set; a shell that has
  // exited runs nothing, and its stop button would signal no one.
  p.running = !shell->shellExited() && shell->foreground() == TerminalForegroundMode::passthrough;
  p.exited = shell->shellExited();
  p.dryRun = model->isDryRun();
  p.updateReady = app.updater() && app.updater()->updateReady();
  for (const auto& entry : model->noticeHistory().entries) {
    using Kind = StatusStripPresentation::Notice::Kind;
    const Kind kind = entry.kind == NoticeKind::error     ? Kind::error
                      : entry.kind == NoticeKind::warning ? Kind::warning
                                                          : Kind::info;
    p.notices.push_back({kind, entry.text, entry.date});
  }
  strip->sync(p);

  LocalEnginePresentation engine;
  engine.showOnboarding = app.showOnboarding();
  engine.aiSetupIncomplete = app.aiSetupIncomplete();
  engine.activeProviderType = app.activeProviderType();
  engine.aiSetupRoute = app.aiSetupRoute() == AppState::AISetupRoute::settings;
  engine.onboardingPresented = app.presentsOnboarding();
  engine.aiSetupPresented = app.presentsAISetup();
  // The launch, the setup and the managed engine may each be absent; the fields they would fill
  // then keep their defaults.
  if (const EngineLaunch* launch = app.engineLaunch()) {
    engine.engineSetupNeeded = launch->engineSetupNeeded();
    engine.mlxSetupNeeded = launch->mlxSetupNeeded();
    engine.ollamaUpdateAvailable = launch->ollamaUpdateAvailable();
  }
  if (const OllamaSetup* setup = app.ollamaSetup()) {
    engine.bootstrapProgress = setup->ollamaBootstrapProgress();
    engine.engineInstallFailureKind = setup->engineInstallFailureKind();
  }
  if (const ManagedEngine* managed = app.managedEngine()) {
    // A managed engine's answer replaces the one the launch gave above, so the order of these
    // blocks decides which of them counts.
    engine.mlxSetupNeeded = managed->mlxSetupNeeded();
    // The managed engine's set-up shows on the same pill.
    if (!engine.bootstrapProgress) engine.bootstrapProgress = managed->mlxBootstrapProgress();
  }
  pills->sync(engine);
}

void ActiveChrome::Live::syncBar() {
  if (!shell) return;
  bar->directTyping = shell->prefersTerminalInput();
  bar->sync();
}

// The order matters: the rows are made first, the chrome adopts them, Live is filled with their
// pointers, the focus rules get hooks into Live, and only then are the signals connected. The
// syncs at the end draw the first state.
ActiveChrome* ActiveChrome::make(AppState& app, Session& session, QWidget* parent) {
  ShellSession& shell = session.shell();
  InputModel& model = session.inputModel();
  const Uuid id = session.id();

  // The pills' buttons move into the strip; the holder only parents them until then.
  QWidget holder;
  auto* pills = new LocalEnginePills(&holder);
  pills->onBootstrap = [&app] { app.setShowOnboarding(true); };
  pills->onSetupNudge = [&app] { app.openAISetupFromNudge(); };
  // A fresh probe of the local model server: a recent one clears the nudge.
  pills->onUpdateNudge = [&app] {
    if (EngineLaunch* launch = app.engineLaunch()) launch->recheckOllamaUpdateEpisode();
  };
  auto* strip = new StatusStrip(StatusStrip::Segments{.bootstrapPill = pills->bootstrapPill(),
                                                      .engineSetupNudge = pills->setupNudge(),
                                                      .serverUpdateNudge = pills->updateNudge(),
                                                      .aiChip = AIChip::following(app)});
  strip->onDryRun = [&app] { app.openSettings(AppState::SettingsTab::security); };
  strip->canOpenSettings = [&app] { return app.presentsSettings(); };
  // The reminder goes at the click, and the check the user now asked for answers.
  strip->onInstallUpdate = [&app] {
    if (UpdaterViewModel* updater = app.updater()) {
      updater->setUpdateReady(false);
      updater->checkForUpdates(true);
    }
  };
  // The session is looked up by its id at the click instead of being captured, so a stop pressed
  // after the session has gone finds nothing and does nothing.
  strip->onStop = [&app, id] {
    if (Session* s = app.session(id)) s->inputModel().interrupt();
  };

  auto* bar = new CommandInputBar(model);
  // `agentRunActive` is itself a callback that may be unset, and calling an empty one would throw,
  // so it is tested between the model and the call.
  bar->liveAgentRun = [m = QPointer<InputModel>(&model)] { return m && m->agentRunActive && m->agentRunActive(); };
  bar->noticeActionAvailable = [&app](InputModel::Notice::Action) { return app.presentsAISetup(); };
  bar->shellEnded = [s = QPointer<ShellSession>(&shell)] { return s && s->shellExited(); };
  bar->onScrollKey = [s = QPointer<ShellSession>(&shell)](int key, Qt::KeyboardModifiers modifiers) {
    return s && s->terminalView().scrollKey(key, modifiers);
  };

  auto* panel = new AutopilotPanel();
  // Shared by the agent callbacks below. It turns null when the model is destroyed, and a late
  // click then has no effect.
  const QPointer<InputModel> weak(&model);
  panel->onApprove = [weak] {
    if (weak) weak->approveAgentStep();
  };
  panel->onEdit = [weak] {
    if (weak) weak->editAgentStep();
  };
  panel->onSkip = [weak] {
    if (weak) weak->skipAgentStep();
  };
  panel->onToggleTrust = [weak](bool on) {
    if (weak) weak->setAgentTrust(on);
  };
  panel->onUndo = [weak] {
    if (weak) weak->undoLastAgentStep();
  };
  // Stop while the run goes; once it has ended the same control closes it.
  panel->onStop = [weak] {
    // The button's text is set in syncPanel by the same hasEnded() test, so what it says and what
    // it does agree. Without a run there is no phase to ask, hence the early return.
    if (!weak || !weak->agentRun()) return;
    if (weak->agentRun()->phase.hasEnded())
      weak->dismissAgent();
    else
      weak->stopAgent();
  };
  auto* agentBar = new AgentBar();
  agentBar->onStop = [weak] {
    if (weak) weak->stopAgent();
  };
  agentBar->onDismiss = [weak] {
    if (weak) weak->dismissAgent();
  };
  agentBar->onApprove = [weak] {
    if (weak) weak->approveAgentStep();
  };
  agentBar->onSkip = [weak] {
    if (weak) weak->skipAgentStep();
  };
  agentBar->onUndo = [weak] {
    if (weak) weak->undoLastAgentStep();
  };

  auto* runbookBar = new RunbookBar(model);
  auto* chrome = new ActiveChrome(Rows{.statusStrip = strip,
                                       .agentBar = agentBar,
                                       .autopilotPanel = panel,
                                       .runbookBar = runbookBar,
                                       .inputBar = bar},
                                  parent);
  // The pills must leave the holder before this function returns: the holder is a local widget and
  // would delete any child it still has.
  pills->setParent(chrome);
  // `focus` starts empty because its hooks need the address of the Live made here. `phase` starts
  // at the model's present phase, so a proposal already on show does not count as one that has
  // just begun.
  chrome->live_ = std::make_unique<Live>(Live{.app = app,
                                              .shell = &shell,
                                              .model = &model,
                                              .strip = strip,
                                              .pills = pills,
                                              .bar = bar,
                                              .focus = {},
                                              .phase = model.phase()});
  Live* live = chrome->live_.get();

  ChromeFocus::Hooks h;
  h.prefersTerminalInput = [live] { return live->shell && live->shell->prefersTerminalInput(); };
  h.fullScreenProgram = [live] {
    return live->shell && live->shell->foreground() == TerminalForegroundMode::passthrough;
  };
  h.focusTerminal = [live] {
    if (live->shell) live->shell->focusTerminal();
  };
  // Records the wish and syncs the bar at once. The bar's own setFocusRequest below only records
  // it, so a report from the bar does not set off another sync.
  h.setFocusRequest = [live](bool on) {
    live->bar->focusRequest = on;
    live->syncBar();
  };
  h.exitDirectTyping = [live] {
    if (live->shell) live->shell->exitDirectTyping();
  };
  h.cancelIdleReturn = [live] {
    if (live->shell) live->shell->cancelIdleReturn();
  };
  h.clearModelFocusRequest = [live] {
    if (live->model) live->model->setInputFocusRequest(false);
  };
  h.agentFocusReturned = [live] {
    if (live->model) live->model->agentFocusReturned();
  };
  // A step of a chrome that was replaced meanwhile never runs.
  h.later = [chrome](std::chrono::milliseconds delay, std::function<void()> step) {
    QTimer::singleShot(delay, chrome, std::move(step));
  };
  live->focus = std::make_unique<ChromeFocus>(std::move(h));
  ChromeFocus* focus = live->focus.get();

  bar->onInputFocused = [focus] { focus->inputFocused(); };
  bar->setFocusRequest = [live](bool on) { live->bar->focusRequest = on; };

  // Answering a request clears the model's flag, which may raise this signal again; the test for a
  // set flag ends it there.
  connect(&model, &InputModel::inputFocusRequestChanged, chrome, [live] {
    if (live->model && live->model->inputFocusRequest()) live->focus->modelRequestedInputFocus();
  });
  connect(&model, &InputModel::phaseChanged, chrome, [live] {
    // exchange stores the new phase and hands back the old one. Going from idle to proposal calls
    // proposalStarted; a further signal while still in proposal does not.
    const auto was = std::exchange(live->phase, live->model->phase());
    if (live->phase == InputModel::Phase::proposal && was != InputModel::Phase::proposal)
      live->focus->proposalStarted();
  });
  connect(&shell, &ShellSession::foregroundChanged, chrome, [live] {
    if (live->shell->foreground() == TerminalForegroundMode::prompt) live->focus->foregroundBecamePrompt();
  });
  connect(&shell, &ShellSession::prefersTerminalInputChanged, chrome, [live] {
    // The bar learns of the new typing mode first, so the focus rules act on a bar that already
    // shows it.
    live->syncBar();
    live->focus->directTypingChanged(live->shell->prefersTerminalInput());
  });
  for (auto signal : {&ShellSession::currentDirectoryChanged, &ShellSession::gitBranchChanged,
                      &ShellSession::foregroundChanged, &ShellSession::shellExitedChanged})
    connect(&shell, signal, chrome, [live] { live->syncStrip(); });
  for (auto signal : {&InputModel::isDryRunChanged, &InputModel::noticeHistoryChanged})
    connect(&model, signal, chrome, [live] { live->syncStrip(); });
  connect(&app, &AppState::requestsChanged, chrome, [live] { live->syncStrip(); });
  if (UpdaterViewModel* updater = app.updater())
    connect(updater, &UpdaterViewModel::changed, chrome, [live] { live->syncStrip(); });
  // The agent section follows the run: the bar for a step-through run, the
  // panel for an autopilot one. The log says when it shows a new stage, so
  // a run can be followed from outside the window.
  auto syncPanel = [chrome, panel, agentBar, weak, lastShown = std::make_shared<std::string>()] {
    if (!weak) return;
    const auto& run = weak->agentRun();
    // This comes before the return for a missing run, since it is what hides the agent rows once
    // the run is gone.
    chrome->sync(
        {.agentRun = run.has_value(), .stepThrough = run && run->stepThrough, .runbook = weak->runbook().has_value()});
    if (!run) return;
    if (run->stepThrough) {
      agentBar->sync(*run, weak->interruptSentStillBusy(), weak->unsentTextRemedy());
    } else {
      panel->sync(AutopilotPanelModel(*run, weak->providerChangedNotice(), weak->interruptSentStillBusy(),
                                      weak->unsentTextRemedy()));
      panel->stopButton()->setText(run->phase.hasEnded() ? "Dismiss" : "Stop");
      panel->stopButton()->setAccessibleName(panel->stopButton()->text());
    }
    // The model's words, on one line: no control character of theirs
    // reaches the log.
    auto oneLine = [](std::string line) {
      // The cast matters where char is signed: the bytes of UTF-8 letters beyond ASCII would be
      // negative, count as below 0x20 and be blanked out.
      for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
      return line;
    };
    std::string stage = std::string(run->stepThrough ? "Agent bar " : "Autopilot ") +
                        AutopilotPanelModel::stepCounterFor(*run);
    // A write is tested before a command, so a run holding both is logged with the file's path. A
    // phase that matches no branch logs the step counter alone.
    if (const auto* summary = run->phase.finishedSummary())
      stage += " finished: " + oneLine(*summary);
    else if (run->phase.is<AgentRun::Phase::Stopped>())
      stage += " stopped";
    else if (run->currentWrite && run->phase.is<AgentRun::Phase::AwaitingApproval>())
      stage += " awaiting approval of a file write to " + oneLine(run->currentWrite->absolutePath);
    else if (run->currentCommand && run->phase.is<AgentRun::Phase::AwaitingApproval>())
      stage += " awaiting approval";
    // The signal connections and the direct call each use a copy of syncPanel, and the shared
    // string lets them all compare against the same last stage. A stage is logged when it differs
    // from the one before, not at every sync.
    if (stage != *lastShown) {
      *lastShown = stage;
      Log("AutopilotPanel").info(stage);
    }
  };
  // Where the write card's Approve lands each time layout moves it, for a
  // driver that clicks it (the debug log only).
  auto* approveWatch = new WidgetPositionLog(
      agentBar->writeCard()->approveButton(), "AutopilotPanel", [] { return std::string("File-write card's Approve"); },
      chrome);
  // A widget gets no move event when its parent moves, so the containers around the button are
  // watched as well as the button itself.
  for (QWidget* w :
       std::initializer_list<QWidget*>{agentBar->writeCard()->approveButton(), agentBar->writeCard(), agentBar, chrome})
    w->installEventFilter(approveWatch);
  connect(&model, &InputModel::agentRunChanged, chrome, syncPanel);
  connect(&model, &InputModel::runbookChanged, chrome, syncPanel);
  // Signals tell of changes alone, so what the model and shell hold already is drawn here once.
  syncPanel();
  live->syncStrip();
  live->syncBar();
  return chrome;
}

ActiveChrome::~ActiveChrome() {
  // The rows go after the focus rules; a row that takes focus on its way out
  // (a closing popover hands focus back to the field) must not reach them.
  if (live_) {
    // Members are destroyed before QWidget deletes the child rows, so for a while the bar outlives
    // Live and the focus rules. Both callbacks hold raw pointers to those and are emptied first.
    live_->bar->onInputFocused = nullptr;
    live_->bar->setFocusRequest = nullptr;
  }
}

// Null for a chrome built from rows alone, without a session behind it; the same holds for
// focus().
CommandInputBar* ActiveChrome::inputBar() const { return live_ ? live_->bar : nullptr; }
ChromeFocus* ActiveChrome::focus() const { return live_ ? live_->focus.get() : nullptr; }

void ActiveChrome::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again each time the chrome is hidden and shown, for instance when it is
  // switched away from and back. The flag keeps the alerts from being created twice and the focus
  // rules from hearing of a first showing again.
  if (!live_ || live_->shown) return;
  live_->shown = true;
  // Alerts over the window the chrome now sits in; a confirmation already
  // waiting shows at once.
  if (live_->model) new InputAlerts(*live_->model, this);
  live_->focus->shown();
}

// Takes over the rows it is given and lays them out from top to bottom. A null row is left out,
// while both dividers are always made, which is why sync uses them unchecked.
ActiveChrome::ActiveChrome(Rows rows, QWidget* parent) : QWidget(parent), rows_(rows) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto add = [&](QWidget* w) {
    if (!w) return;
    w->setParent(this);
    layout->addWidget(w);
  };
  add(rows_.statusStrip);
  layout->addWidget(ViewStyle::separatorLine(this));
  add(rows_.agentBar);
  add(rows_.autopilotPanel);
  agentDivider_ = ViewStyle::separatorLine(this);
  layout->addWidget(agentDivider_);
  add(rows_.runbookBar);
  runbookDivider_ = ViewStyle::separatorLine(this);
  layout->addWidget(runbookDivider_);
  add(rows_.inputBar);
  sync({});
}

// A run shows in one of two places: the bar when it is stepped through, the panel otherwise. With
// no run both are hidden, and the divider goes with them so that no stray line remains.
void ActiveChrome::sync(const ActiveChromePresentation& p) {
  if (rows_.agentBar) rows_.agentBar->setVisible(p.agentRun && p.stepThrough);
  if (rows_.autopilotPanel) rows_.autopilotPanel->setVisible(p.agentRun && !p.stepThrough);
  agentDivider_->setVisible(p.agentRun);
  if (rows_.runbookBar) rows_.runbookBar->setVisible(p.runbook);
  runbookDivider_->setVisible(p.runbook);
}

}  // namespace korvex
