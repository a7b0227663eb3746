#pragma once
// Alerts and file dialogs that belong to no view (policy-pack import and
// export, the audit export, the install-location check) attach to the most
// suitable visible window: the key window, else the main window, else the
// first visible window that can become key; with none they run
// application-modally. The answer always reaches the caller on the main
// thread, and from a sheet never inside the dialog's own completion.

#include <concepts>
#include <functional>
#include <vector>

#include "Platform/Concurrency.hpp"

namespace korvex {

// What a window offers to be chosen as a host.
template <typename W>
concept SheetHostCandidate = requires(const W& w) {
  { w.isVisible() } -> std::convertible_to<bool>;
  { w.canBecomeKeyWindow() } -> std::convertible_to<bool>;
};

// The button the user chose, as the dialog reports it.
using ModalResponse = int;

// An alert or a file dialog, configured by the caller before `run`.
template <typename D, typename W>
concept SheetDialog = requires(D& d, W& host, std::function<void(ModalResponse)> completion) {
  { d.runModal() } -> std::convertible_to<ModalResponse>;
  d.beginSheet(host, completion);
};

namespace SheetHost {

// The key and main windows are not asked whether they can become key.
template <SheetHostCandidate W>
W* window(W* key, W* main, const std::vector<W*>& visible) {
  if (key && key->isVisible()) return key;
  if (main && main->isVisible()) return main;
  for (W* w : visible)
    if (w && w->isVisible() && w->canBecomeKeyWindow()) return w;
  return nullptr;
}

// With a host, returns at once and `then` runs later as a task of `mainQueue`;
// without one, `then` has run when `run` returns. Called on the main thread.
template <SheetHostCandidate W, SheetDialog<W> D>
void run(D& dialog, W* key, W* main, const std::vector<W*>& windows, MainQueue& mainQueue,
         std::function<void(ModalResponse)> then) {
  W* host = window(key, main, windows);
  if (!host) {
    const ModalResponse response = dialog.runModal();
    then(response);
    return;
  }
  dialog.beginSheet(*host, [&mainQueue, then = std::move(then)](ModalResponse response) {
    mainQueue.post([then, response] { then(response); });
  });
}

}  // namespace SheetHost

}  // namespace korvex
