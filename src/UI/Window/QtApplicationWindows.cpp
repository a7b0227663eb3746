/*
 * Finds and closes windows for the close command and equips reference windows with their title,
 * keys and event reporting. An event filter turns a window's show, hide and activation into seam
 * calls, while shortcuts bound to the window lead to the close paths. The filter and shortcuts are
 * children of the window and go with it.
 */
#include "UI/Window/QtApplicationWindows.hpp"

#include <QApplication>
#include <QEvent>
#include <QShortcut>

#include "UI/Window/QtMenuBar.hpp"

namespace korvex {

const void* QtApplicationWindows::keyWindow() const { return QApplication::activeWindow(); }

// The pointer is only compared, never dereferenced, so a window that has gone simply finds no
// match.
void QtApplicationWindows::performClose(const void* window) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w == window) {
      w->close();
      return;
    }
}

namespace {

// Translates a window's show, hide and activation events for its seam.
class ReferenceWindowWatcher final : public QObject {
 public:
  ReferenceWindowWatcher(QWidget& window, ReferenceWindowSeam seam)
      : QObject(&window), window_(window), seam_(std::move(seam)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    switch (event->type()) {
      case QEvent::Show: seam_.appeared(state()); break;
      case QEvent::Hide: seam_.disappeared(); break;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        // Activation changes of a hidden window are dropped; the next Show reports the current
        // state anyway.
        if (window_.isVisible()) seam_.controlActiveStateChanged(state());
        break;
      default: break;
    }
    // Only observes: returning false lets the window handle the event itself.
    return false;
  }

 private:
  // Qt has no main-but-not-key state: a window is key or inactive.
  ControlActiveState state() const {
    return window_.isActiveWindow() ? ControlActiveState::key : ControlActiveState::inactive;
  }

  QWidget& window_;
  ReferenceWindowSeam seam_;
};

}  // namespace

void closeCommandChrome(QWidget& window, const std::function<void()>& close) {
  // One shortcut per sequence, since a command can have a second chord for a shifted symbol.
  for (const QKeySequence& keys : qt_menu_bar::keySequences(ShortcutCommand::closePane)) {
    auto* shortcut = new QShortcut(keys, &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, [close] { close(); });
  }
}

void referenceWindowChrome(QWidget& window, WindowRouting& app, QtApplicationWindows& windows, ReferenceWindow which,
                           WindowRouting::WindowOpener openWindow, const std::function<void()>& close) {
  // The length is passed along, so the title need not end in a null character.
  window.setWindowTitle(QString::fromUtf8(reference_window::title(which).data(),
                                          static_cast<qsizetype>(reference_window::title(which).size())));
  auto* watcher = new ReferenceWindowWatcher(window, ReferenceWindowSeam(app, which, std::move(openWindow)));
  window.installEventFilter(watcher);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, &window, [&windows] { WindowRouting::closeKeyWindow(windows); });
  closeCommandChrome(window, close);
}

}  // namespace korvex
