/*
 * Binds the log view to the application model by handing it the model's log and two footer
 * actions.
 */
#include "UI/Reference/SecurityLogWindow.hpp"

#include <QPointer>

#include "App/AppState.hpp"

namespace korvex {
namespace {

// Without safety settings the action is empty, so its button is not made; otherwise model and
// settings are checked again at each click.
std::function<void()> settingsAction(AppState& app, void (SafetySettings::*action)()) {
  if (!app.safetySettings()) return {};
  QPointer<AppState> m(&app);
  return [m, action] {
    if (m && m->safetySettings()) (m->safetySettings()->*action)();
  };
}

}  // namespace

SecurityLogWindow::SecurityLogWindow(AppState& app, QWidget* parent)
    : SecurityLogView(app.securityLog(), settingsAction(app, &SafetySettings::revealAuditFile),
                      settingsAction(app, &SafetySettings::exportSignedAuditTranscript), parent) {
  setWindowTitle("Security Log");
}

}  // namespace korvex
