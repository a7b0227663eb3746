/*
 * Connects the menu bar to the application model in two halves: a snapshot of what the menus show,
 * and the closures their items run. The snapshot copies tabs, workspaces and the safety profile by
 * value, so it goes stale when the model changes and has to be taken again. The closures keep a
 * pointer to the model and look up sessions when they run. Whether an optional action exists at
 * all is settled while the closures are built, and an action left empty makes its item disabled.
 */
#include "App/Menus/AppStateMenus.hpp"

#include <QCoreApplication>

#include "App/System/ProblemReport.hpp"
#include "App/System/UpdaterViewModel.hpp"
#include "Platform/Paths.hpp"
#include "Security/LinkOpener.hpp"
#include "Terminal/TerminalSearchModel.hpp"

namespace korvex::app_state_menus {

MenuState state(AppState& app) {
  MenuState s;
  s.terminalWindowIsKey = app.terminalWindowIsKey();
  s.keyReferenceWindow = app.windowRouting().keyReferenceWindow();
  // The settings object, when there is one, takes precedence over the model's own profile.
  s.safetyProfile = app.safetySettings() ? app.safetySettings()->safetyProfile() : app.safetyProfile();
  if (const auto& layout = app.layout()) {
    for (const auto& tab : layout->tabs) {
      MenuTab entry;
      // A tab whose focused session can't be found still gets an entry, with no directory.
      // Skipping it would shift the positions of the tabs after it, and activateTab works by
      // position.
      if (const Session* session = app.session(tab.focusedSessionID))
        entry.currentDirectory = session->shell().currentDirectory();
      entry.active = layout->activeTabID == tab.id;
      s.tabs.push_back(std::move(entry));
    }
  }
  for (const auto& workspace : app.workspaceStore().entries()) s.workspaces.push_back({workspace.id, workspace.name});
  s.homeDirectory = paths::homeDirectory().string();
  return s;
}

MenuActions actions(AppState& app) {
  MenuActions a;
  // The closures capture this pointer by value and don't own the model, so the model must outlive
  // each MenuActions made here and any menu built from it.
  AppState* m = &app;
  a.newTab = [m] { m->openMainWindow([m] { m->newSession(); }); };
  a.splitRight = [m] { m->presentOnMain([m] { m->splitFocused(SplitAxis::vertical); }); };
  a.splitDown = [m] { m->presentOnMain([m] { m->splitFocused(SplitAxis::horizontal); }); };
  a.closePane = [m] { m->closePaneOrKeyWindow(); };
  a.moveFocus = [m](FocusDirection d) { m->moveFocus(d); };
  a.nextTab = [m] { m->activateNextTab(); };
  a.previousTab = [m] { m->activatePreviousTab(); };
  a.activateTab = [m](int position) { m->activateTab(position); };
  a.openWorkspace = [m](const Uuid& id) { m->presentOnMain([m, id] { m->openWorkspace(id); }); };
  a.saveWorkspaceAs = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::saveWorkspace, true); }); };
  a.manageWorkspaces = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::workspaceManager, true); }); };
  // Asked once, now: a sheet that becomes available later gets its item when the actions are built
  // again. The same holds for the other conditional actions below.
  if (app.presents(AppState::Sheet::palette))
    a.commandPalette = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::palette, true); }); };
  if (app.presents(AppState::Sheet::agentHelp))
    a.agentHelp = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::agentHelp, true); }); };
  if (app.presents(AppState::Sheet::shareFix))
    a.shareLastFix = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::shareFix, true); }); };
  if (app.presents(AppState::Sheet::modelManager))
    a.modelManager = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::modelManager, true); }); };
  if (app.presents(AppState::Sheet::history))
    a.commandHistory = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::history, true); }); };
  if (app.presents(AppState::Sheet::runbooks))
    a.runbooks = [m] { m->presentOnMain([m] { m->setShown(AppState::Sheet::runbooks, true); }); };
  if (app.presentsOnboarding()) a.setUpAI = [m] { m->presentOnMain([m] { m->setShowOnboarding(true); }); };
  a.saveRecentCommands = [m] { m->presentOnMain([m] { m->captureRecentCommands(10); }); };
  // Items that open a window nobody has built stay disabled.
  const WindowRouting& windows = app.windowRouting();
  if (windows.canOpen(ReferenceWindow::securityLog)) a.securityLog = [m] { m->openSecurityLog(); };
  if (windows.canOpen(ReferenceWindow::manual)) a.manual = [m] { m->openManual(); };
  if (windows.canOpen(ReferenceWindow::keyboardShortcuts)) a.keyboardShortcuts = [m] { m->openKeyboardShortcuts(); };
  // Captures the updater itself, not a fresh lookup through the model, so these actions must not
  // be used after that updater is gone.
  if (UpdaterViewModel* updater = app.updater()) a.checkForUpdates = [updater] { updater->checkForUpdates(true); };
  a.reportProblem = [m] { m->linkOpener().open(ProblemReport::url(ProblemReport::Context::current(*m))); };
  a.find = [m] { m->findCommand(); };
  // The two find items share one step function and differ in the sign of the step.
  a.findNext = [m] { m->withFocusedSession([](Session& s) { s.searchModel().step(+1); }); };
  a.findPrevious = [m] { m->withFocusedSession([](Session& s) { s.searchModel().step(-1); }); };
  a.jumpToPreviousCommand = [m] { m->withFocusedSession([](Session& s) { s.shell().jumpToPreviousCommand(); }); };
  a.jumpToNextCommand = [m] { m->withFocusedSession([](Session& s) { s.shell().jumpToNextCommand(); }); };
  // Taken when the action runs, once the terminal window is forward.
  a.fixLastCommand = [m] {
    m->presentOnMain([m] {
      // With no focused session by then, the choice does nothing.
      if (Session* s = m->focusedSession()) s->inputModel().requestFix(std::nullopt);
    });
  };
  a.explainLastOutput = [m] {
    m->presentOnMain([m] {
      if (Session* s = m->focusedSession()) s->inputModel().requestExplain(std::nullopt);
    });
  };
  // The orderly end runs on the application's about-to-quit; a program
  // running in a pane is asked about first.
  a.quit = [m] { m->requestQuit(); };
  // Disabled until a settings window has installed its opener.
  if (app.presentsSettings()) a.settings = [m] { m->openSettings(); };
  if (app.safetySettings()) a.setSafetyProfile = [m](SafetyProfile p) { m->safetySettings()->setSafetyProfile(p); };
  // Saved size and setter are filled in together or not at all, since stepping the size needs
  // both. The manager is captured here, while the applier is fetched again at each use.
  if (ConfigurationManager* manager = app.configurationManager(); manager && app.settingsApplier()) {
    a.savedFontSize = [manager] { return static_cast<int>(manager->getConfiguration().terminal.fontSize); };
    a.setFontSize = [m](int size) { m->settingsApplier()->setFontSize(size); };
  }
  return a;
}

}  // namespace korvex::app_state_menus
