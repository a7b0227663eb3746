/*
 * Sends desktop notifications and probes for the service that shows them, without waiting for
 * either. Posting takes two round trips: the service is asked what it can do, and the answer's
 * handler builds the real notification, escaping the body only when markup is understood. The
 * probe uses one round trip and reports through its callback. Both go through a small helper that
 * ties a handler to a pending call, so a running event loop is needed for any answer to arrive.
 */
#include "App/System/DBusNotifications.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace korvex {
namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";

// The watcher has no parent, so it must free itself. Deletion is deferred with deleteLater because
// the handler runs inside the watcher's own signal. The watcher is also the connection's context,
// so the handler goes away with it.
template <typename Then>
void whenAnswered(const QDBusPendingCall& call, Then then) {
  auto* watcher = new QDBusPendingCallWatcher(call);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [then = std::move(then)](QDBusPendingCallWatcher* w) mutable {
                     then(*w);
                     w->deleteLater();
                   });
}

}  // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, QString serviceName)
    : bus_(std::move(bus)), serviceName_(std::move(serviceName)) {}

QString DBusNotifications::markupEscaped(const QString& text) { return text.toHtmlEscaped(); }

void DBusNotifications::post(const std::string& title, const std::string& body) {
  if (!bus_.isConnected()) return;
  const QString summary = QString::fromStdString(title);
  const QString plain = QString::fromStdString(body);
  QDBusConnection bus = bus_;
  const QString to = serviceName_;
  // The capabilities are asked before each notification: the service may
  // have been replaced since the last one.
  const QDBusMessage ask = QDBusMessage::createMethodCall(to, path, kInterface, "GetCapabilities");
  // Everything the handler needs is captured by value and `this` is not, since post has returned
  // by the time the answer comes and the object may be gone.
  whenAnswered(bus.asyncCall(ask), [bus, to, summary, plain](QDBusPendingCallWatcher& answer) mutable {
    const QDBusPendingReply<QStringList> capabilities = answer;
    // An error here, such as no service or a timeout, drops the notification: Notify is sent only
    // after a successful answer.
    if (capabilities.isError()) return;
    const bool markup = capabilities.value().contains("body-markup");
    QDBusMessage notify = QDBusMessage::createMethodCall(to, path, kInterface, "Notify");
    QVariantMap hints;
    hints.insert("desktop-entry", QString("com.holbrin.korvex"));
    // The argument types form the D-Bus signature, so 0 has to be unsigned and -1 signed. The 0
    // means that no earlier notification is replaced, the empty list means no action buttons, and
    // -1 leaves the display time to the service. With markup, a body of "a < b" goes out as "a
    // &lt; b"; without it the text is sent unchanged, or the entity itself would show.
    notify << QString("Korvex") << 0u << QString("com.holbrin.korvex") << summary
           << (markup ? markupEscaped(plain) : plain) << QStringList() << hints << -1;
    bus.asyncCall(notify);
  });
}

// The completion has two timings: without a bus it runs before this function returns, otherwise
// later from the event loop. Callers must cope with both.
void DBusNotifications::available(std::function<void(std::optional<bool>)> completion) {
  if (!bus_.isConnected()) {
    completion(std::nullopt);
    return;
  }
  const QDBusMessage ask = QDBusMessage::createMethodCall(serviceName_, path, kInterface, "GetServerInformation");
  whenAnswered(bus_.asyncCall(ask), [completion = std::move(completion)](QDBusPendingCallWatcher& answer) {
    // Only whether a reply came matters; its contents are not read.
    completion(!answer.isError());
  });
}

}  // namespace korvex
