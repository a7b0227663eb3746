/*
 * Turns a finished command into at most one desktop notification. The shell overload reads
 * duration and command line and passes them to the second, which redacts the text, asks the
 * policy, and hands title and body to deliver or, when that is unset, to the service. The
 * authorization calls translate the service's availability into the notifier's own terms.
 */
#include "App/System/CommandNotifier.hpp"

#include <QGuiApplication>

#include "App/AppState.hpp"
#include "App/System/DesktopNotifications.hpp"
#include "KorvexCore/NotificationPolicy.hpp"
#include "Security/SecretRedactor.hpp"
#include "Terminal/ShellSession.hpp"

namespace korvex {

CommandNotifier& CommandNotifier::shared() {
  static CommandNotifier* instance = new CommandNotifier;  // lives to the end of the process
  return *instance;
}

CommandNotifier::CommandNotifier()
    : isAppActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }) {}

void CommandNotifier::commandFinished(const ShellSession& shell, const Uuid& sessionID, std::int32_t exit) {
  commandFinished(shell.lastCommandDuration(), shell.lastSubmittedCommand(), sessionID, exit);
}

bool CommandNotifier::paneInView(const Uuid& sessionID) const {
  if (!appState) return true;
  const auto& layout = appState->layout();
  // Without a layout no pane can be on screen, so the pane counts as out of view.
  if (!layout) return false;
  return layout->activeTabContains(sessionID);
}

void CommandNotifier::commandFinished(std::optional<double> duration, const std::optional<std::string>& command,
                                      const Uuid& sessionID, std::int32_t exit) {
  // Without a measured duration there is nothing to hold against the policy's threshold.
  if (!duration) return;
  // A command line can carry a token; the desktop shows and may keep what
  // it is given, so the body never holds it.
  const std::string text = SecretRedactor::redact(command.value_or(""));
  const auto decision = NotificationPolicy::decide(text, exit, *duration, isAppActive(), paneInView(sessionID),
                                                   NotificationPolicy::defaultThresholdSeconds);
  if (!decision) return;
  if (deliver) {
    deliver(decision->title, decision->body);
    return;
  }
  if (service) service->post(decision->title, decision->body);
}

void CommandNotifier::authorizationStatus(AuthorizationCompletion completion) {
  if (!service) {
    completion(std::nullopt);
    return;
  }
  service->available([completion = std::move(completion)](std::optional<bool> answers) {
    // No answer is passed on as nullopt, which keeps it apart from a definite denied.
    if (!answers) return completion(std::nullopt);
    completion(*answers ? Authorization::authorized : Authorization::denied);
  });
}

void CommandNotifier::requestAuthorizationExplicitly(AuthorizationCompletion completion) {
  authorizationStatus(std::move(completion));
}

}  // namespace korvex
