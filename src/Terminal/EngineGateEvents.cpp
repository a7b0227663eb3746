#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include "Terminal/EngineGate.hpp"

namespace korvex {

namespace {
// Closes the gate before any event reaches an object of the main thread:
// timers, posted work, input and paints all come this way.
class GateFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent*) override {
    EngineGate::instance().close();
    return false;
  }
};
}  // namespace

void EngineGate::followEventLoop() {
  static QPointer<QCoreApplication> followed;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || followed == app || app->thread() != QThread::currentThread()) return;
  auto* dispatcher = QAbstractEventDispatcher::instance(app->thread());
  if (!dispatcher) return;
  followed = app;
  app->installEventFilter(new GateFilter(app));
  QObject::connect(
      dispatcher, &QAbstractEventDispatcher::aboutToBlock, app, [] { EngineGate::instance().open(); },
      Qt::DirectConnection);
  QObject::connect(
      dispatcher, &QAbstractEventDispatcher::awake, app, [] { EngineGate::instance().close(); }, Qt::DirectConnection);
}

}  // namespace korvex
