#pragma once
// The application model's alerts and sheets over the main window: the
// cloud-use consent, the escalation consent (before a fix thread goes to a
// cloud model, nothing is sent to it), opening a saved workspace over busy panes, replacing a
// saved workspace of the same name, the save-workspace form, the workspace
// manager, the command palette, the history browser and the outdated local model server. Each shows while its trigger
// in the model is set and resets it however it is dismissed; an answer is one call back into the model. The platform
// shows one at a time: the first set trigger in that order, the next once the shown one closes. A presentation whose
// trigger is cleared or replaced meanwhile closes without an answer.

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "App/AppState.hpp"
#include "UI/InputBar/InputAlerts.hpp"

class QWidget;

namespace korvex {

class AppState;

class AppAlerts : public QObject {
 public:
  AppAlerts(AppState& app, QWidget* window);

  static constexpr const char* escalationTitle = "Using a cloud model";
  static constexpr const char* escalationMessage =
      "Escalating sends this fix conversation \u2014 the failing command, its output, and the thread so far \u2014 to "
      "that provider using your API key. Obvious secrets are redacted first, and nothing is stored by Korvex.";

  static AlertPlan escalationConsentPlan(AppState& app);
  static AlertPlan openWorkspacePlan(AppState& app);
  static AlertPlan closeRunningPlan(AppState& app);
  static AlertPlan overwriteWorkspacePlan(AppState& app);
  static AlertPlan updateOllamaPlan(AppState& app);

  static constexpr const char* updateOllamaTitle = "Your Ollama is too old";
  static constexpr const char* managedEngineButton = "Download Korvex\u2019s managed engine";
  static constexpr const char* cloudKeyButton = "Use a cloud key";

  // The alert or sheet now shown, or none.
  QDialog* shown() const { return shown_; }
  // The save-workspace form's text; it outlives the form only when the form
  // closed other than by its two buttons.
  const std::string& newWorkspaceName() const { return newWorkspaceName_; }

 private:
  void changed();
  void present();
  QDialog* saveWorkspaceForm();
  QDialog* workspaceManager();
  QDialog* crashReport(const CrashReportOffer& offer);
  QDialog* commandPalette();
  QDialog* historyBrowser();
  QDialog* runbookRunSheet();
  QDialog* runbookEditor();
  // A sheet for a request of the model, which `clear` drops however it closes.
  void presentRequest(QDialog* sheet, std::function<void()> clear);
  QDialog* modelManager();
  // At launch it comes up without taking the keyboard from the window.
  QDialog* onboarding(bool atLaunch);
  // A sheet over the focused pane that lowers `which` however it closes.
  void presentSheet(QDialog* sheet, AppState::Sheet which);

  AppState& app_;
  QPointer<QWidget> window_;
  QPointer<QDialog> shown_;
  // Whether the shown presentation's trigger still holds what it shows.
  std::function<bool()> stillDue_;
  std::string newWorkspaceName_;
  bool started_ = false;         // the window's owner has had its turn to show it
  bool awaitingWindow_ = false;  // until the window stands where it was placed
  bool launched_ = false;        // the first presentation has been made
};

}  // namespace korvex
