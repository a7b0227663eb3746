#pragma once
// The application's windows by scene id ("main", "manual",
// "keyboard-shortcuts", "security-log"): each scene has at most one window,
// made on first request and brought forward on every later one. A scene
// without a registered window is not opened.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

namespace korvex {

class SceneWindows {
 public:
  using Factory = std::function<QWidget*()>;
  void registerScene(const std::string& id, Factory make) { factories_[id] = std::move(make); }
  // The window of a scene made outside (the terminal window, opened at launch).
  void adopt(const std::string& id, QWidget* window) { open_[id] = window; }
  bool has(const std::string& id) const { return factories_.contains(id) || open_.contains(id); }
  // False when no such scene is registered.
  bool open(const std::string& id);

 private:
  std::map<std::string, Factory> factories_;
  std::map<std::string, QPointer<QWidget>> open_;
};

}  // namespace korvex
