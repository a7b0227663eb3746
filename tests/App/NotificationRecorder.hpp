#pragma once
// A freedesktop notification service of the tests' own, on a connection of
// its own to the test run's private session bus: it records what it is
// asked to show. Addressed by its unique name, so tests running at once on
// the one bus never meet.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace korvex::testing {

// Runs the event loop until `done` answers true, for up to 30 s.
template <typename Done>
bool pumpUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class NotificationRecorder final : public QDBusVirtualObject {
 public:
  struct Shown {
    std::string appName;
    unsigned replacesID = 0;
    std::string summary;
    std::string body;
    QVariantMap hints;
  };

  explicit NotificationRecorder(QStringList capabilities = {"body"})
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())),
        capabilities_(std::move(capabilities)) {
    if (bus_.isConnected())
      bus_.registerVirtualObject("/org/freedesktop/Notifications", this,
                                 QDBusConnection::VirtualObjectRegisterOption::SingleNode);
  }
  ~NotificationRecorder() override {
    bus_.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus(bus_.name());
  }

  bool connected() const { return bus_.isConnected(); }
  QString serviceName() const { return bus_.baseService(); }
  const std::vector<Shown>& shown() const { return shown_; }

  // Runs the event loop until `count` notifications arrived, for up to 30 s.
  bool awaitShown(std::size_t count) {
    return pumpUntil([&] { return shown_.size() >= count; });
  }

  QString introspect(const QString&) const override { return "<interface name=\"org.freedesktop.Notifications\"/>"; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != "org.freedesktop.Notifications") return false;
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (member == "GetCapabilities") {
      connection.send(message.createReply(QVariant(capabilities_)));
    } else if (member == "GetServerInformation") {
      connection.send(message.createReply(QVariantList{"recorder", "korvex-tests", "1", "1.2"}));
    } else if (member == "Notify" && args.size() == 8) {
      shown_.push_back({args[0].toString().toStdString(), args[1].toUInt(), args[3].toString().toStdString(),
                        args[4].toString().toStdString(), qdbus_cast<QVariantMap>(args[6])});
      connection.send(message.createReply(QVariant(static_cast<unsigned>(shown_.size()))));
    } else {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    }
    return true;
  }

 private:
  static QString connectionName() {
    static int next = 0;
    return QString("korvex-notification-recorder-%1").arg(++next);
  }

  QDBusConnection bus_;
  QStringList capabilities_;
  std::vector<Shown> shown_;
};

}  // namespace korvex::testing
