#pragma once
// The program's MainQueue: work posted from any thread runs on the thread of
// `context` (the main thread) through Qt's queued invocation.

#include <QObject>

#include "Platform/Concurrency.hpp"

namespace korvex {

class QtMainQueue final : public MainQueue {
 public:
  explicit QtMainQueue(QObject* context) : context_(context) {}
  void post(std::function<void()> work) override;

 private:
  QObject* context_;
};

}  // namespace korvex
