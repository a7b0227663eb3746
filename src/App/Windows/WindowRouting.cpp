/*
 * Sends requests for a reference window to the installed opener, tracks which reference window is
 * key, and decides whether the close command acts on a pane or a window. The seams feed the
 * tracking: a window that appears or becomes active claims the state, and one that disappears or
 * goes inactive gives it up. Both go through setKeyReferenceWindow, which calls the observer only
 * on a real change.
 */
#include "App/Windows/WindowRouting.hpp"

namespace korvex {

void WindowRouting::open(ReferenceWindow window) const {
  if (windowOpener_) windowOpener_(std::string(reference_window::toString(window)));
}

bool WindowRouting::canOpen(ReferenceWindow window) const {
  return windowOpener_ && (!canOpen_ || canOpen_(std::string(reference_window::toString(window))));
}

void WindowRouting::setKeyReferenceWindow(std::optional<ReferenceWindow> window) {
  if (keyReferenceWindow_ == window) return;
  keyReferenceWindow_ = window;
  if (onChange_) onChange_();
}

void WindowRouting::resignKeyReference(ReferenceWindow window) {
  // If B becomes key before A reports inactive, the state already names B, so A's late report
  // changes nothing.
  if (keyReferenceWindow_ == window) setKeyReferenceWindow(std::nullopt);
}

bool WindowRouting::keyWindowIsMain(const ApplicationWindows& windows) const {
  if (keyWindowIsMainProbe) return keyWindowIsMainProbe();
  const void* main = windows.mainWindow();
  const void* key = windows.keyWindow();
  // Both must exist: with neither, two null pointers would compare equal and the close command
  // would go for a pane.
  return main && key && main == key;
}

std::vector<Uuid> WindowRouting::closePaneOrKeyWindow(std::optional<WorkspaceLayout>& layout,
                                                      ApplicationWindows& windows) const {
  if (keyWindowIsMain(windows)) return layout ? layout->closeFocusedPane() : std::vector<Uuid>{};
  closeKeyWindow(windows);
  return {};
}

void WindowRouting::closeKeyWindow(ApplicationWindows& windows) {
  if (const void* key = windows.keyWindow()) windows.performClose(key);
}

void ReferenceWindowSeam::appeared(ControlActiveState state) {
  app_.setWindowOpener(openWindow_);
  if (state != ControlActiveState::inactive) app_.setKeyReferenceWindow(window_);
}

void ReferenceWindowSeam::disappeared() { app_.resignKeyReference(window_); }

void ReferenceWindowSeam::controlActiveStateChanged(ControlActiveState state) {
  if (state != ControlActiveState::inactive)
    app_.setKeyReferenceWindow(window_);
  else
    app_.resignKeyReference(window_);
}

}  // namespace korvex
