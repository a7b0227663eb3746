#pragma once
// Runs a test's main queue and Qt's event loop together, as the program's
// main thread does, in short steps until a condition holds or time runs out.

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "Platform/Concurrency.hpp"

namespace korvex::testing {

struct MainLoopPump {
  DrainableMainQueue& main;

  void step() const {
    main.drain();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
