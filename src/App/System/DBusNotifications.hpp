#pragma once
// The freedesktop notification service on the session bus. Calls are
// asynchronous, so a slow or missing service never holds the main thread.

#include <QDBusConnection>
#include <QString>

#include "App/System/DesktopNotifications.hpp"

namespace korvex {

class DBusNotifications final : public DesktopNotifications {
 public:
  static constexpr const char* service = "org.freedesktop.Notifications";
  static constexpr const char* path = "/org/freedesktop/Notifications";

  // `serviceName`: the well-known name, or a test's own service.
  explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QString serviceName = service);
  void post(const std::string& title, const std::string& body) override;
  void available(std::function<void(std::optional<bool>)> completion) override;

  // Services that read markup in bodies get the text with its markup
  // characters escaped, so a command line shows as typed.
  static QString markupEscaped(const QString& text);

 private:
  QDBusConnection bus_;
  QString serviceName_;
};

}  // namespace korvex
