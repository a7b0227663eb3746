/*
 * Queues work on the context object's thread; it never runs inside `post`, even when called from
 * that thread.
 */
#include "App/System/QtMainQueue.hpp"

#include <QMetaObject>

namespace korvex {

void QtMainQueue::post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace korvex
