#pragma once
// SIGTERM, SIGINT and SIGHUP quit through the application's own orderly end
// (last session written, history and audit flushed, shells stopped), never
// by the default action that drops all of it. The handler only writes the
// signal's number to a pipe; the main loop reads it. A second signal while
// the end runs takes the default action.

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

namespace korvex {

class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  // `onSignal` runs on the main thread with the signal's number.
  explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  // Before the main loop runs (a launch waiting for another instance): true
  // when a quit signal has come; it is taken, and `onSignal` is not called.
  bool takePending();
  // Waits up to `timeout` for a quit signal, without the main loop: true
  // (and taken) when one came.
  bool waitForPending(std::chrono::milliseconds timeout);

 private:
  void readSignal();
  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace korvex
