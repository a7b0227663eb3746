/*
 * Joins a shell session to its Qt terminal view: calls about focus, title, font and hooks are
 * turned into calls on the view or on the window around it. Key presses take a separate path,
 * through an event filter on the application that translates each one with `keyPressOf` and lets
 * the session's handler consume it. The view lives as long as this object; the filter exists only
 * between installing and removing the monitor.
 */
#include "Terminal/SessionTerminalWidget.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include "Terminal/TerminalTheme.hpp"
#include "Terminal/TerminalThemeApply.hpp"

namespace korvex {

namespace {

QFont monospacedFont(double size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(size);
  return font;
}

// Sees every key press of the application before its widgets do, as the
// pane's key-down monitor; a consumed key goes no further.
class KeyMonitor final : public QObject {
 public:
  explicit KeyMonitor(std::function<bool(const KeyPress&)> handler) : handler_(std::move(handler)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt also delivers key events to window objects that are not widgets; turning them away here
    // is what makes the cast to `QWidget` below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // A key event travels up the parents of its first receiver; see it once.
    const QWidget* target = QApplication::focusWidget();
    // With a focus widget only its own delivery counts; with none, only the delivery to a
    // top-level widget.
    if (target ? watched != target : !static_cast<QWidget*>(watched)->isWindow()) return false;
    return handler_ && handler_(keyPressOf(*static_cast<QKeyEvent*>(event)));
  }

 private:
  std::function<bool(const KeyPress&)> handler_;
};

}  // namespace

KeyPress keyPressOf(const QKeyEvent& event) {
  KeyPress key;
  const auto mods = event.modifiers();
  key.control = mods.testFlag(Qt::ControlModifier);
  key.shift = mods.testFlag(Qt::ShiftModifier);
  key.option = mods.testFlag(Qt::AltModifier);
  // Ctrl+Shift stands in for the command key, so Ctrl+Shift+C sets `control`, `shift` and
  // `command` together.
  key.command = mods.testFlag(Qt::MetaModifier) || (key.control && key.shift);
  const int k = event.key();
  // The first range runs from Home to PageDown in Qt's key order and so takes in the arrow keys.
  key.function = (k >= Qt::Key_Home && k <= Qt::Key_PageDown) || (k >= Qt::Key_F1 && k <= Qt::Key_F35) ||
                 k == Qt::Key_Insert || k == Qt::Key_Delete || k == Qt::Key_Help;
  key.modifierOnly = k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta ||
                     k == Qt::Key_AltGr || k == Qt::Key_Super_L || k == Qt::Key_Super_R || k == Qt::Key_Hyper_L ||
                     k == Qt::Key_Hyper_R || k == Qt::Key_CapsLock || k == Qt::Key_NumLock || k == Qt::Key_ScrollLock;
  key.characters = event.text().toStdString();
  key.charactersIgnoringModifiers = key.characters;
  // Ctrl+C yields a control character as its text, so letters are rebuilt from the key code, in
  // lower case even with Shift. Keys not handled here keep the event's text, modifiers included.
  if (k >= Qt::Key_A && k <= Qt::Key_Z)
    key.charactersIgnoringModifiers.emplace(1, static_cast<char>('a' + (k - Qt::Key_A)));
  else if (k == Qt::Key_Return || k == Qt::Key_Enter)
    key.charactersIgnoringModifiers.emplace(1, '\r');
  return key;
}

std::unique_ptr<ShellSessionView> makeShellSessionView(MainQueue& main, const TerminalConfiguration& config) {
  return std::make_unique<SessionTerminalWidget>(main, config);
}

SessionTerminalWidget::SessionTerminalWidget(MainQueue& main, const TerminalConfiguration& config)
    : view_(std::make_unique<KorvexTerminalView>(main)) {
  view_->setTerminalFont(monospacedFont(config.fontSize));
}

// The monitor goes first so that its handler gets no more keys, and the delegate is detached
// before the process is ended so that it is not told of an ending caused by this teardown.
SessionTerminalWidget::~SessionTerminalWidget() {
  removeKeyMonitor();
  view_->setProcessDelegate(nullptr);
  view_->terminateProcess();
}

bool SessionTerminalWidget::hasWindow() const { return view_->window() != view_.get() || view_->isWindow(); }
bool SessionTerminalWidget::windowIsKey() const { return view_->window()->isActiveWindow(); }
bool SessionTerminalWidget::terminalHasFocus() const {
  const QWidget* f = QApplication::focusWidget();
  return f && (f == view_.get() || view_->isAncestorOf(f));
}
void SessionTerminalWidget::focusTerminal() { view_->setFocus(Qt::OtherFocusReason); }
void SessionTerminalWidget::resignTerminalFocus() { view_->clearFocus(); }
void SessionTerminalWidget::setWindowTitle(const std::string& title) {
  // A view that is itself the top-level window keeps its title.
  if (view_->window() != view_.get()) view_->window()->setWindowTitle(QString::fromStdString(title));
}

// Replaces all five hooks at once; one left empty in `hooks` clears the earlier one.
void SessionTerminalWidget::setHooks(Hooks hooks) {
  view_->onPaste = std::move(hooks.onPaste);
  view_->onInsertText = std::move(hooks.onInsertText);
  view_->onClick = std::move(hooks.onClick);
  view_->onScroll = std::move(hooks.onScroll);
  view_->isPaneFocused = std::move(hooks.isPaneFocused);
}

void SessionTerminalWidget::applyAppearance(const TerminalConfiguration& config) {
  applyTerminalTheme(TerminalTheme::named(config.theme), *view_, monospacedFont(config.fontSize));
}

void SessionTerminalWidget::installKeyMonitor(std::function<bool(const KeyPress&)> handler) {
  // A second call leaves the first handler in place; call `removeKeyMonitor` first to change it.
  if (keyMonitor_) return;
  keyMonitor_ = std::make_unique<KeyMonitor>(std::move(handler));
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(keyMonitor_.get());
}

// Destroying a `QObject` also takes it off the application's filter list, so no separate removal
// is needed, and calling this with no monitor does nothing.
void SessionTerminalWidget::removeKeyMonitor() { keyMonitor_.reset(); }

}  // namespace korvex
