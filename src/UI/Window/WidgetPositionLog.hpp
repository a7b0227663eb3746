#pragma once
// Logs (at debug level) where a widget's centre sits in its window, each
// time a move, resize or show of a watched widget may have changed it, so an
// end-to-end driver can click a control that takes no keyboard focus.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "Platform/Log.hpp"

namespace korvex {

class WidgetPositionLog : public QObject {
 public:
  // `describe` names the widget in the line: "<description> at X,Y".
  WidgetPositionLog(QWidget* widget, std::string category, std::function<std::string()> describe, QObject* parent)
      : QObject(parent), widget_(widget), category_(std::move(category)), describe_(std::move(describe)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const auto t = event->type();
    if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show)
      QTimer::singleShot(0, this, [this] { report(); });
    return false;
  }

 private:
  void report() {
    if (!widget_ || !widget_->isVisible()) return;
    const QPoint at = widget_->mapTo(widget_->window(), widget_->rect().center());
    if (at == last_) return;
    last_ = at;
    Log(category_).debug(describe_() + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
  }
  QPointer<QWidget> widget_;
  std::string category_;
  std::function<std::string()> describe_;
  QPoint last_{-1, -1};
};

}  // namespace korvex
