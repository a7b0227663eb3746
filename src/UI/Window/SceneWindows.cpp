/*
 * Brings a scene's window forward, calling its factory when there is none yet or the earlier one
 * has been deleted.
 */
#include "UI/Window/SceneWindows.hpp"

namespace korvex {

bool SceneWindows::open(const std::string& id) {
  QPointer<QWidget>& window = open_[id];
  if (!window) {
    const auto factory = factories_.find(id);
    if (factory == factories_.end()) return false;
    window = factory->second();
    if (!window) return false;
  }
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

}  // namespace korvex
