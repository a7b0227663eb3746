/*
 * Puts what is pending in the application model on screen, one alert or sheet at a time over the
 * main window. The model's signals reach changed(), which closes a presentation whose trigger has
 * gone or been replaced, or else calls present(). That walks the triggers in a fixed order, opens
 * a dialog for the first one set and keeps it in shown_, with a matching test in stillDue_.
 * Answers go back as calls on the model. When the dialog finishes, a queued call to present()
 * looks for the next trigger.
 */
#include "UI/Alerts/AppAlerts.hpp"
#include "UI/Agent/AgentHelpView.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "App/AIConnection/CloudConsent.hpp"
#include "App/AppState.hpp"
#include "App/Menus/AppStateMenus.hpp"
#include "App/System/ProblemReport.hpp"
#include "App/System/QtClipboard.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "Platform/Text.hpp"
#include "Security/LinkOpener.hpp"
#include "UI/Alerts/QtCloudConsentAlert.hpp"
#include "UI/Assist/ShareFixView.hpp"
#include "UI/FirstRun/FirstRunSheet.hpp"
#include "UI/Models/ModelManagerView.hpp"
#include "UI/Palette/CommandPaletteView.hpp"
#include "UI/Palette/HistoryBrowserView.hpp"
#include "UI/Palette/WorkspaceManagerView.hpp"
#include "UI/Reference/CrashReportView.hpp"
#include "UI/Runbooks/RunbookEditorView.hpp"
#include "UI/Runbooks/RunbookRunSheet.hpp"
#include "UI/Runbooks/RunbooksLibraryView.hpp"
#include "UI/Style/DialogFit.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Window/ActiveChrome.hpp"

namespace korvex {

namespace {

using Role = AlertPlan::Button::Role;
using Sheet = AppState::Sheet;

// A question about a pending value: the risky answer is one call, and Cancel
// (Return, Escape, any dismissal) clears the value.
AlertPlan pendingValuePlan(AppState& app, std::string title, std::string message, std::string risky,
                           void (AppState::*confirm)(), void (AppState::*clear)()) {
  // The buttons' closures live in the plan and then in the alert, so they hold the model weakly
  // and do nothing once it is gone.
  QPointer<AppState> m(&app);
  AlertPlan plan;
  plan.title = std::move(title);
  plan.message = std::move(message);
  plan.buttons.push_back({std::move(risky), Role::destructive, false, [m, confirm] {
                            if (m) (m->*confirm)();
                          }});
  plan.buttons.push_back({"Cancel", Role::cancel, true, [m, clear] {
                            if (m) (m->*clear)();
                          }});
  // Leaving without a button has to clear the value too: present() runs again after the alert
  // closes, and a value still pending would bring the same question straight back.
  plan.onDismiss = [m, clear] {
    if (m) (m->*clear)();
  };
  return plan;
}

}  // namespace

// "Use the cloud model" records the consent, then lets the hand-off go on;
// every other way out drops exactly the request this alert showed.
AlertPlan AppAlerts::escalationConsentPlan(AppState& app) {
  QPointer<AppState> m(&app);
  // Read without a check, so a request must be pending when this is called; present() calls it
  // only from the branch that has found one.
  const Uuid id = app.escalationConsentRequest()->id;
  // Tested at the moment of the answer, not when the plan is built. If request A is on screen and
  // the model has moved on to request B, an answer to A neither accepts nor clears B.
  auto due = [m, id] { return m && m->escalationConsentRequest() && m->escalationConsentRequest()->id == id; };
  AlertPlan plan;
  plan.title = escalationTitle;
  plan.message = escalationMessage;
  // It has no action of its own; dropping the request is the work of onDismiss.
  plan.buttons.push_back({"Not now", Role::cancel, true, {}});
  plan.buttons.push_back({"Use the cloud model", Role::none, false, [m, due] {
                            if (due()) m->acceptEscalationConsent();
                          }});
  plan.onDismiss = [m, due] {
    if (due()) m->clearEscalationConsentRequest();
  };
  return plan;
}

AlertPlan AppAlerts::openWorkspacePlan(AppState& app) {
  return pendingValuePlan(app, "Open workspace?",
                          "This will close your current panes, including ones that are running something.",
                          "Open anyway", &AppState::confirmOpenPendingWorkspace, &AppState::clearPendingOpenWorkspace);
}

AlertPlan AppAlerts::closeRunningPlan(AppState& app) {
  using Kind = AppState::PendingClose::Kind;
  // With nothing pending the wording falls back to that for quitting, so the plan can be built
  // without a pending close.
  const auto kind = app.pendingClose() ? app.pendingClose()->kind : Kind::quit;
  switch (kind) {
    case Kind::quit:
      return pendingValuePlan(app, "Quit Korvex?", "This will end the programs running in your panes.", "Quit anyway",
                              &AppState::confirmPendingClose, &AppState::clearPendingClose);
    case Kind::tab:
      return pendingValuePlan(app, "Close tab?", "This will end the programs running in its panes.", "Close anyway",
                              &AppState::confirmPendingClose, &AppState::clearPendingClose);
    // Leaves the switch for the return below it, which gives a result on each path without a
    // default case, so a compiler can still warn when a new kind is not handled.
    case Kind::pane: break;
  }
  return pendingValuePlan(app, "Close pane?", "This will end the program running in it.", "Close anyway",
                          &AppState::confirmPendingClose, &AppState::clearPendingClose);
}

AlertPlan AppAlerts::overwriteWorkspacePlan(AppState& app) {
  // The name is copied into the message now, so a later change in the model does not alter the
  // text. With nothing pending the quotes in the message are simply empty.
  const auto& pending = app.pendingOverwriteWorkspace();
  return pendingValuePlan(
      app, "Replace workspace?",
      "A workspace named “" + (pending ? pending->name : std::string()) + "” already exists. Replace it?", "Replace",
      &AppState::confirmOverwriteWorkspace, &AppState::clearPendingOverwriteWorkspace);
}

// Every way out but the cloud key keeps the update nudge; a prompt taken down
// elsewhere is left as it was.
AlertPlan AppAlerts::updateOllamaPlan(AppState& app) {
  QPointer<AppState> m(&app);
  auto dismiss = [m] {
    // Looked up at the time of the call, as there may be no launch object, and the prompt is
    // lowered only if it is still up.
    EngineLaunch* launch = m ? m->engineLaunch() : nullptr;
    if (launch && launch->showUpdateOllamaPrompt()) launch->dismissUpdateOllamaPrompt();
  };
  AlertPlan plan;
  plan.title = updateOllamaTitle;
  plan.message = std::string("Korvex needs Ollama ") + OllamaLifecycle::minimumVersion +
                 " or newer. Update it, take Korvex\u2019s managed engine, or use a cloud key "
                 "instead.";
  plan.buttons.push_back({"Update Ollama", Role::none, false, [m] {
                            if (m) m->linkOpener().open(OllamaLifecycle::downloadPageURL);
                          }});
  // Without a pinned digest the install is refused: the button shows disabled.
  plan.buttons.push_back({managedEngineButton, Role::none, false, [m] {
                            // present() disables this button when no digest is pinned; the test
                            // here holds the same rule for the action itself, however the plan is
                            // shown.
                            if (m && OllamaSetup::installPinned()) m->downloadManagedEngineFromUpdatePrompt();
                          }});
  plan.buttons.push_back({cloudKeyButton, Role::none, false, [m] {
                            if (m) m->useCloudKeyFromUpdatePrompt();
                          }});
  plan.buttons.push_back({"Not now", Role::cancel, false, {}});
  plan.onDismiss = dismiss;
  plan.unasked = true;  // it follows the launch check, not a user's action
  return plan;
}

AppAlerts::AppAlerts(AppState& app, QWidget* window) : QObject(window), app_(app), window_(window) {
  // Tells the model which sheets have a view. Each sheet named here has its own branch in
  // present(), and the two lists need to be kept in step: a flag raised for a sheet without a
  // branch would show nothing.
  app_.setPresents(Sheet::saveWorkspace, true);
  app_.setPresents(Sheet::workspaceManager, true);
  app_.setPresents(Sheet::history, true);
  app_.setPresents(Sheet::palette, true);
  app_.setPresents(Sheet::agentHelp, true);
  app_.setPresents(Sheet::runbooks, true);
  app_.setPresents(Sheet::shareFix, true);
  app_.setPresents(Sheet::modelManager, true);
  // Read back further down: it decides whether the model manager gets its way into onboarding and
  // whether the cloud key button of the update alert is enabled.
  app_.setPresentsOnboarding(true);
  // Both signals can come often and for unrelated changes. That costs little, since changed() does
  // nothing visible while the shown dialog is still due or no trigger is set.
  connect(&app_, &AppState::requestsChanged, this, [this] { changed(); });
  connect(&app_, &AppState::workspacesChanged, this, [this] { changed(); });
  // The window is shown after this: the first presentation waits for it.
  QTimer::singleShot(0, this, [this] {
    // Until this is set, present() returns at once, so signals that arrive before the event loop's
    // first turn open nothing; the call below then picks up what they left pending.
    started_ = true;
    present();
  });
}

void AppAlerts::changed() {
  // A closing presentation (hidden, its answer running) is left to finish.
  if (shown_ && shown_->isVisible() && stillDue_ && !stillDue_()) {
    // Emptied before done(), which emits finished at once. The handlers there change the model,
    // and a signal from that can lead back here; with no test left, the dialog is not closed a
    // second time.
    stillDue_ = {};
    shown_->done(QDialog::Rejected);  // no button: no answer
    return;                           // its closing presents the next one
  }
  // With a dialog up that is still due, this returns at its first test, so a newly set trigger
  // waits for its turn and does not stack a second dialog on the first.
  present();
}

// The order of the branches is the priority. A new branch must set shown_ and a stillDue_ that
// tells when its trigger is gone or replaced, and something must lower the trigger when the dialog
// closes, or the next pass shows it again.
void AppAlerts::present() {
  if (shown_ || !started_ || awaitingWindow_) return;
  // A window on its way to the screen is placed by the window manager when it is
  // mapped: a sheet is centred on that place, not on the one asked for.
  if (window_ && window_->isVisible() && !DialogFit::exposed(window_)) {
    // Keeps further signals from registering a second callback during the wait. The callback walks
    // the whole chain anew, so a trigger cleared in the meantime is not shown. A window that is
    // hidden or gone is not waited for.
    awaitingWindow_ = true;
    DialogFit::whenExposed(window_, this, [this] {
      awaitingWindow_ = false;
      present();
    });
    return;
  }
  // True for the first pass that gets this far, even if that pass finds nothing to show.
  // Onboarding asked for later in the session therefore does not count as a launch.
  const bool atLaunch = !launched_;
  launched_ = true;
  // The stillDue_ tests can use a plain pointer to the model because only changed() calls them,
  // and changed() runs on the model's own signals. The answer closures take a QPointer instead.
  AppState* app = &app_;
  ConnectionSwitcher* connections = app_.connections();
  if (connections && connections->cloudConsentRequest()) {
    // A copy, because stillDue_ compares it later with whatever the model then holds; a reference
    // would follow the model and never differ from it.
    const ConnectionSwitcher::ConsentRequest request = *connections->cloudConsentRequest();
    QPointer<AppState> m(app);
    shown_ = QtCloudConsentAlert::present(
        window_, request.origin, CloudConsentAlertPlan::alertMessage(request.providerType, request.connectionName),
        [m](CloudConsentAlertPlan::Action action) {
          ConnectionSwitcher* c = m ? m->connections() : nullptr;
          if (!c || !c->cloudConsentRequest()) return;  // answered elsewhere meanwhile
          // Only an explicit choice of the cloud gives consent; any other action goes to the local
          // model.
          if (action == CloudConsentAlertPlan::Action::useCloud)
            c->acknowledgeCloudConsent(true);
          else
            c->useLocalInstead();
        });
    // An empty optional is unequal to any value, so this one comparison notices both a cleared
    // request and a different one.
    stillDue_ = [connections, request] { return connections->cloudConsentRequest() == request; };
  } else if (const auto& escalation = app_.escalationConsentRequest()) {
    shown_ = presentAlert(window_, escalationConsentPlan(app_));
    stillDue_ = [app, id = escalation->id] {
      return app->escalationConsentRequest() && app->escalationConsentRequest()->id == id;
    };
  } else if (app_.showOnboarding()) {
    shown_ = onboarding(atLaunch);
    stillDue_ = [app] { return app->showOnboarding(); };
  } else if (const auto& close = app_.pendingClose()) {
    shown_ = presentAlert(window_, closeRunningPlan(app_));
    // The pending value as a whole is compared here, where other branches compare an id: when it
    // changes under the open question, that question closes and present() asks about the new one.
    stillDue_ = [app, pending = *close] { return app->pendingClose() == pending; };
  } else if (const auto& open = app_.pendingOpenWorkspace()) {
    shown_ = presentAlert(window_, openWorkspacePlan(app_));
    stillDue_ = [app, planned = *open] { return app->pendingOpenWorkspace() == planned; };
  } else if (const auto& overwrite = app_.pendingOverwriteWorkspace()) {
    shown_ = presentAlert(window_, overwriteWorkspacePlan(app_));
    stillDue_ = [app, id = overwrite->id] {
      return app->pendingOverwriteWorkspace() && app->pendingOverwriteWorkspace()->id == id;
    };
  } else if (app_.isShown(Sheet::saveWorkspace)) {
    shown_ = saveWorkspaceForm();
    stillDue_ = [app] { return app->isShown(Sheet::saveWorkspace); };
  } else if (app_.isShown(Sheet::workspaceManager)) {
    shown_ = workspaceManager();
    stillDue_ = [app] { return app->isShown(Sheet::workspaceManager); };
  } else if (app_.isShown(Sheet::palette)) {
    shown_ = commandPalette();
    stillDue_ = [app] { return app->isShown(Sheet::palette); };
  } else if (app_.isShown(Sheet::history)) {
    shown_ = historyBrowser();
    stillDue_ = [app] { return app->isShown(Sheet::history); };
  } else if (const auto& run = app_.runbookToRun()) {
    shown_ = runbookRunSheet();
    stillDue_ = [app, id = run->id] { return app->runbookToRun() && app->runbookToRun()->id == id; };
  } else if (const auto& draft = app_.runbookToEdit()) {
    shown_ = runbookEditor();
    stillDue_ = [app, id = draft->id] { return app->runbookToEdit() && app->runbookToEdit()->id == id; };
  } else if (app_.isShown(Sheet::runbooks)) {
    // Comes after the run and edit requests in the chain, so if one of those is pending together
    // with the library's flag, the request is shown first.
    auto* sheet = new RunbooksLibraryView(
        app_.runbookStore(),
        [m = QPointer<AppState>(&app_)](const Runbook& r) {
          if (m) m->runRunbook(r);
        },
        window_);
    presentSheet(sheet, Sheet::runbooks);
    shown_ = sheet;
    stillDue_ = [app] { return app->isShown(Sheet::runbooks); };
  } else if (app_.isShown(Sheet::agentHelp)) {
    auto* sheet = new AgentHelpView(window_);
    // Set up by hand and not through presentSheet(): DialogFit does not place this sheet, and no
    // pane is told when it closes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<AppState> m(&app_);
    connect(sheet, &QDialog::finished, sheet, [m] {
      if (m) m->setShown(Sheet::agentHelp, false);
    });
    sheet->open();
    shown_ = sheet;
    stillDue_ = [app] { return app->isShown(Sheet::agentHelp); };
  } else if (app_.isShown(Sheet::shareFix)) {
    const Session* focused = app_.focusedSession();
    // Taken once, from the pane focused as the sheet opens. Without a focused pane, or without a
    // last fix there, the view is given an empty value.
    const std::optional<FixShare> fix = focused ? focused->inputModel().lastFix() : std::nullopt;
    auto* sheet = new ShareFixView(
        fix,
        {&QtClipboard::shared(), [](const QImage& image) { QGuiApplication::clipboard()->setImage(image); },
         [m = QPointer<AppState>(&app_)](const std::string& name, const std::string& command) {
           if (!m) return;
           // With the flag down stillDue_ no longer holds, so the next signal that reaches
           // changed() closes this sheet and makes room for another.
           m->setShown(Sheet::shareFix, false);  // the editor takes its place
           m->draftRunbook(name, command);
         }},
        window_);
    presentSheet(sheet, Sheet::shareFix);
    shown_ = sheet;
    stillDue_ = [app] { return app->isShown(Sheet::shareFix); };
  } else if (const auto& crash = app_.crashReportOffer()) {
    shown_ = crashReport(*crash);
    stillDue_ = [app, id = crash->id] { return app->crashReportOffer() && app->crashReportOffer()->id == id; };
  } else if (app_.isShown(Sheet::modelManager)) {
    shown_ = modelManager();
    stillDue_ = [app] { return app->isShown(Sheet::modelManager); };
  } else if (app_.engineLaunch() && app_.engineLaunch()->showUpdateOllamaPrompt()) {
    QMessageBox* box = presentAlert(window_, updateOllamaPlan(app_));
    // presentAlert() hands back only the box, so the buttons are found by their text. The plan and
    // this loop must go on using the same label constants, or a button that should be disabled
    // stays enabled.
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == managedEngineButton && !OllamaSetup::installPinned()) {
        b->setEnabled(false);
        b->setToolTip(OllamaSetup::unpinnedExplanation);
      }
      // The cloud key is typed in onboarding, which no view presents yet.
      if (b->text() == cloudKeyButton && !app_.presentsOnboarding()) b->setEnabled(false);
    }
    shown_ = box;
    stillDue_ = [app] { return app->engineLaunch() && app->engineLaunch()->showUpdateOllamaPrompt(); };
  }
  // With no trigger set there is no dialog to connect to; the next signal from the model starts
  // another pass.
  if (!shown_) return;
  // Connected after the handlers that the sheet builders attach, and Qt runs slots in the order of
  // connection, so their triggers are already lowered here. A signal sent by those handlers finds
  // shown_ still set and opens nothing. The next pass is queued, so this dialog finishes closing
  // before another one opens.
  connect(shown_, &QDialog::finished, this, [this] {
    shown_ = nullptr;
    stillDue_ = {};
    QMetaObject::invokeMethod(
        this, [this] { present(); }, Qt::QueuedConnection);
  });
}

// It appears on its own at launch: shown without taking the keyboard from
// the pane, so Return typed for the shell never reports anything.
QDialog* AppAlerts::crashReport(const CrashReportOffer& offer) {
  QPointer<AppState> m(&app_);
  auto* sheet = new CrashReportView(
      offer,
      [m, id = offer.id] {
        // The id is compared so that closing this report cannot drop a newer offer that has
        // replaced it.
        if (m && m->crashReportOffer() && m->crashReportOffer()->id == id) m->setCrashReportOffer(std::nullopt);
      },
      [m] {
        // Built when the view asks for it, from the state the model has then; with the model gone
        // it is the plain tracker address.
        return m ? ProblemReport::url(ProblemReport::Context::current(*m)) : std::string(ProblemReport::trackerBaseURL);
      },
      {app_.defaults(), &app_.linkOpener(), &QtClipboard::shared()}, window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setAttribute(Qt::WA_ShowWithoutActivating);
  sheet->setWindowModality(Qt::NonModal);
  // Uses show() because QDialog::open() would make the sheet window modal and so block the panes
  // behind it.
  sheet->show();
  return sheet;
}

QDialog* AppAlerts::workspaceManager() {
  // Lowers its flag on closing as presentSheet() does, but leaves out the placing over the window
  // and the return of keys to the pane.
  auto* sheet = new WorkspaceManagerView(app_.workspaceStore(), window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  QPointer<AppState> m(&app_);
  connect(sheet, &QDialog::finished, sheet, [m] {
    if (m) m->setShown(Sheet::workspaceManager, false);
  });
  sheet->open();
  return sheet;
}

// Over the focused pane; once it closes, keys go back where that pane's mode
// sends them.
void AppAlerts::presentSheet(QDialog* sheet, Sheet which) {
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  QPointer<AppState> m(&app_);
  // The window can be destroyed while the sheet is up, so the handler keeps its own weak pointer
  // to it and stops after lowering the flag if the window is gone.
  QPointer<QWidget> window = window_;
  connect(sheet, &QDialog::finished, sheet, [m, window, which] {
    if (m) m->setShown(which, false);
    if (!window) return;
    // The chrome has no meta-object of its own for findChildren to tell it by.
    for (QWidget* child : window->findChildren<QWidget*>())
      if (auto* chrome = dynamic_cast<ActiveChrome*>(child); chrome && chrome->isVisible() && chrome->focus())
        chrome->focus()->sheetDismissed();
  });
  // Placed before it opens, so the sheet appears in its position and is not seen to move there.
  DialogFit::placeOver(sheet, window_);
  sheet->open();
}

// The palette offers an action only where the menus' operation for it exists.
QDialog* AppAlerts::commandPalette() {
  QPointer<AppState> m(&app_);
  CommandPaletteView::Services services;
  services.index = &app_.semanticIndex();
  // The menus' actions are gathered once, as the palette opens, and the closure keeps them; the
  // model itself is checked again on each call and gives an empty operation when it is gone.
  services.operation = [m, actions = app_state_menus::actions(app_)](const PaletteAction::Kind& kind) {
    return m ? CommandPaletteView::operationFor(kind, actions, *m) : CommandPaletteView::Operation{};
  };
  services.loadCommand = [m](const std::string& command) {
    // The pane is looked up when a command is chosen, not when the palette opens. With no focused
    // pane the command goes nowhere.
    if (Session* s = m ? m->focusedSession() : nullptr) s->inputModel().loadCommand(command);
  };
  // Set only if the model has an AI setup to present; otherwise the view receives an empty
  // function.
  if (app_.presentsAISetup())
    services.setUpLocalAI = [m] {
      if (m) m->openAISetup(LLMProviderFactory::ProviderType::ollama);
    };
  auto* sheet = new CommandPaletteView(std::move(services), window_);
  presentSheet(sheet, Sheet::palette);
  return sheet;
}

// The first-run sheet ends only through the application model, which clears
// the request; at launch it shows without taking the keyboard, so keys typed
// for the shell never choose an exit.
QDialog* AppAlerts::onboarding(bool atLaunch) {
  auto* sheet = new OnboardingView(app_, {}, window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  // The same holds after launch when the window is not the active one: someone typing in another
  // window keeps the keyboard there.
  if (atLaunch || !window_ || !window_->isActiveWindow()) sheet->setAttribute(Qt::WA_ShowWithoutActivating);
  DialogFit::placeOver(sheet, window_);
  sheet->open();
  return sheet;
}

QDialog* AppAlerts::modelManager() {
  QPointer<AppState> m(&app_);
  // One client shared by the probe, pull and delete closures, which keep it alive between them.
  // The host is read here, so a host changed while the sheet is open takes effect the next time
  // the sheet is opened.
  auto client = std::make_shared<const OllamaClient>(app_.ollamaHostString());
  ModelManagerView::Services services;
  services.probe = [client] {
    const bool reachable = client->isReachable();
    // The version is asked for only after the server has answered, so an unreachable server costs
    // one attempt and gives false with no version.
    return std::pair{reachable, reachable ? client->version() : std::nullopt};
  };
  services.refreshModels = [m](std::function<void(std::vector<std::string>)> then) {
    EngineLaunch* launch = m ? m->engineLaunch() : nullptr;
    // The callback is called even with no launch object, with an empty list, so a caller waiting
    // for the models gets its reply.
    if (!launch) return then({});
    launch->refreshOllamaModels(std::move(then));
  };
  services.pull = [client](std::string name) { return client->pullModel(std::move(name)); };
  services.deleteModel = [client](const std::string& name) { client->deleteModel(name); };
  services.switchTo = [m](const std::string& type, const std::string& model) {
    if (m && m->connections()) m->connections()->switchTo(type, model);
  };
  services.active = [m] {
    // With the model gone, both the provider type and the model name are empty strings.
    return m ? std::pair{m->activeProviderType(), m->activeModel()} : std::pair<std::string, std::string>{};
  };
  if (app_.presentsOnboarding())
    services.showOnboarding = [m] {
      if (m) m->setShowOnboarding(true);
    };
  services.openLink = [m](const std::string& url) {
    if (m) m->linkOpener().open(url);
  };
  services.minimumVersion = OllamaLifecycle::minimumVersion;
  // Without a bundled catalog the list keeps its default value and the sheet still opens.
  if (auto catalog = RecommendedModels::bundled()) services.catalog = catalog->models;
  services.ramBytes = physicalMemoryBytes();
  auto* sheet = new ModelManagerView(std::move(services), window_);
  presentSheet(sheet, Sheet::modelManager);
  return sheet;
}

QDialog* AppAlerts::historyBrowser() {
  QPointer<AppState> m(&app_);
  HistoryBrowserView::Services services;
  services.index = &app_.semanticIndex();
  services.clipboard = &QtClipboard::shared();
  // As in the palette, the command goes to the pane focused at the moment of the choice.
  services.sendToInput = [m](const std::string& command) {
    if (Session* s = m ? m->focusedSession() : nullptr) s->inputModel().loadCommand(command);
  };
  if (app_.presentsAISetup())
    services.setUpLocalAI = [m] {
      if (m) m->openAISetup(LLMProviderFactory::ProviderType::ollama);
    };
  // Hands the draft to the model and opens nothing here: this sheet occupies shown_, so an editor
  // can come up only after it has closed.
  services.saveAsRunbook = [m](const std::string& name, const std::string& command) {
    if (m) m->draftRunbook(name, command);
  };
  auto* sheet = new HistoryBrowserView(std::move(services), window_);
  presentSheet(sheet, Sheet::history);
  return sheet;
}

// The run goes to the pane that was focused when it was asked for; with that
// pane gone the request is dropped.
QDialog* AppAlerts::runbookRunSheet() {
  // A copy, so what follows does not depend on the model keeping the request in place.
  const auto pending = *app_.runbookToRun();
  Session* session = app_.session(pending.sessionID);
  if (!session) {
    app_.clearRunbookToRun();
    return nullptr;
  }
  auto* sheet = new RunbookRunSheet(pending.runbook, session->inputModel(), window_);
  presentRequest(sheet, [m = QPointer<AppState>(&app_)] {
    if (m) m->clearRunbookToRun();
  });
  return sheet;
}

QDialog* AppAlerts::runbookEditor() {
  // Dereferenced without a check: the method may be called only while an edit request is pending,
  // as it is in its branch of present().
  auto* sheet = new RunbookEditorView(app_.runbookStore(), *app_.runbookToEdit(), window_);
  presentRequest(sheet, [m = QPointer<AppState>(&app_)] {
    if (m) m->clearRunbookToEdit();
  });
  return sheet;
}

// The counterpart of presentSheet() for triggers that are values and not flags. As finished
// follows accepting and rejecting alike, `clear` runs in both cases; no pane is told of the
// closing.
void AppAlerts::presentRequest(QDialog* sheet, std::function<void()> clear) {
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  connect(sheet, &QDialog::finished, sheet, std::move(clear));
  DialogFit::placeOver(sheet, window_);
  sheet->open();
}

QDialog* AppAlerts::saveWorkspaceForm() {
  auto* form = new QDialog(window_);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->setWindowModality(Qt::WindowModal);
  form->setWindowTitle("Save Workspace");
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  auto* title = new QLabel("Save Workspace", form);
  title->setFont(ViewStyle::headlineFont());
  column->addWidget(title, 0, Qt::AlignHCenter);
  // Starts with the text left from a form that was closed without its buttons, so a half-typed
  // name is not lost.
  auto* name = new QLineEdit(QString::fromStdString(newWorkspaceName_), form);
  name->setPlaceholderText("Name");
  name->setToolTip("The name to save the open tabs and panes under");
  name->setFixedWidth(240);
  column->addWidget(name, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  auto* cancel = new QPushButton("Cancel", form);
  cancel->setToolTip("Close without saving (Escape)");
  // Escape thus clicks Cancel and runs its handler, which forgets the typed name; the dialog's own
  // handling of Escape would only reject and leave the name for next time.
  cancel->setShortcut(Qt::Key_Escape);
  // Push buttons in a dialog are auto-default and take Return when they have the focus. With that
  // off, Return goes to Save even while Cancel is focused.
  cancel->setAutoDefault(false);
  auto* save = new QPushButton("Save", form);
  save->setToolTip("Save the open tabs and panes under this name (Return)");
  save->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(save);
  column->addLayout(row);
  column->setAlignment(row, Qt::AlignHCenter);

  // The text is copied on each edit because the field is deleted with the form, while
  // newWorkspaceName_ stays.
  connect(name, &QLineEdit::textChanged, this, [this](const QString& text) { newWorkspaceName_ = text.toStdString(); });
  QPointer<AppState> m(&app_);
  connect(cancel, &QPushButton::clicked, form, [this, form] {
    newWorkspaceName_.clear();
    form->done(QDialog::Rejected);
  });
  connect(save, &QPushButton::clicked, form, [this, form, m] {
    // A string of its own, as the member is cleared below. Typing "  dev " saves "dev"; a name of
    // spaces alone saves nothing, yet the form still closes.
    const std::string trimmed(text::trimWhitespaceAndNewlines(newWorkspaceName_));
    // A taken name's overwrite question shows once the form has closed.
    if (m && !trimmed.empty()) m->saveWorkspace(trimmed);
    newWorkspaceName_.clear();
    form->done(QDialog::Accepted);
  });
  // Closed any way at all, the flag goes down.
  connect(form, &QDialog::finished, form, [m] {
    if (m) m->setShown(Sheet::saveWorkspace, false);
  });
  form->open();
  name->setFocus();
  return form;
}

}  // namespace korvex
