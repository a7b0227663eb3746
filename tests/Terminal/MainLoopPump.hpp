#pragma once
// Runs a test's main queue and Qt's event loop together, as the program's
// main thread does, in short steps until a condition holds or time runs out.

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "Platform/Concurrency.hpp"
#include "Terminal/EngineGate.hpp"

namespace korvex::testing {

struct MainLoopPump {
  DrainableMainQueue& main;

  // A step runs a bounded share of the queue: a pty flooding it (a command
  // that prints without end) must not keep the step, and with it the
  // test's clock and its next key, from coming round.
  void step() const {
    main.drain(256);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const EngineGate::Opened parse;  // the panes' parsers run while this thread sleeps
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void pump(std::chrono::milliseconds d) const {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) step();
  }
  bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      step();
      if (done()) return true;
    }
    return done();
  }
};

}  // namespace korvex::testing
