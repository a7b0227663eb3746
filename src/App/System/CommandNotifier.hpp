#pragma once
// The one process-wide object that posts a desktop notification when a long
// command finishes while the user cannot see it (Korvex is not the active
// application, or the pane is not in the active tab). The notification
// policy decides; this gathers its inputs and delivers the answer. Main
// thread only.

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Uuid.hpp"

namespace korvex {

class AppState;
class DesktopNotifications;
class ShellSession;

class CommandNotifier {
 public:
  enum class Authorization { denied, authorized };
  using AuthorizationCompletion = std::function<void(std::optional<Authorization>)>;

  static CommandNotifier& shared();
  CommandNotifier();

  // Attached by the application model once it is built; gone: every pane
  // counts as in view.
  QPointer<AppState> appState;
  // Whether Korvex is the active application; replaceable for tests.
  std::function<bool()> isAppActive;
  // A substitute delivery: when set, decided notifications go here and the
  // desktop's service is never asked.
  std::function<void(const std::string& title, const std::string& body)> deliver;
  // The desktop's service; none (a test run) keeps the notifier silent.
  DesktopNotifications* service = nullptr;

  void commandFinished(const ShellSession& shell, const Uuid& sessionID, std::int32_t exit);
  void commandFinished(std::optional<double> duration, const std::optional<std::string>& command, const Uuid& sessionID,
                       std::int32_t exit);

  // Whether notifications can be shown: a service answers on the bus.
  // Nothing at once when silent.
  void authorizationStatus(AuthorizationCompletion completion);
  // The freedesktop service asks no permission; the same answer.
  void requestAuthorizationExplicitly(AuthorizationCompletion completion);

 private:
  bool paneInView(const Uuid& sessionID) const;
};

}  // namespace korvex
