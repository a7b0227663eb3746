#pragma once
// Runs Qt's event loop as the program does, until a condition holds or the
// time is up: what a benchmark waits with while a pane works.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace korvex::bench {

inline bool pumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
  QTimer tick;  // wakes the loop to look at the clock
  tick.start(1);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace korvex::bench
