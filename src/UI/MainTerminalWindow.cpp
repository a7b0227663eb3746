/*
 * Shows the focused session's terminal as the window's content and turns key shortcuts into calls
 * on the application state. follow() connects the state's signals and the shortcuts, then sync()
 * brings the window in line; later layout or session changes run sync() again. The hosted view and
 * the address of its session decide whether a change needs a new view.
 */
#include "UI/MainTerminalWindow.hpp"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>

#include "App/AppState.hpp"
#include "Terminal/TerminalHostView.hpp"

namespace korvex {

MainTerminalWindow::MainTerminalWindow() {
  QMainWindow::setWindowTitle("Korvex");
  resize(960, 640);
}

// Meant to run once: a second call would connect the signals and bind the shortcuts again beside
// the first ones.
void MainTerminalWindow::follow(AppState& app) {
  app_ = &app;
  connect(&app, &AppState::layoutChanged, this, [this] { sync(); });
  connect(&app, &AppState::sessionsChanged, this, [this] { sync(); });
  connect(&app, &AppState::raiseRequested, this, [this] {
    show();
    raise();
    activateWindow();
  });
  auto bind = [this](const QKeySequence& keys, auto action) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
  };
  bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { app_->newSession(); });
  bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] { app_->closePaneOrKeyWindow(); });
  bind(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { app_->activateNextTab(); });
  bind(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { app_->activatePreviousTab(); });
  sync();
}

void MainTerminalWindow::sync() {
  Session* focused = app_ ? app_->focusedSession() : nullptr;
  // Keeps the view while the focused session stays the same. host_ empties itself if the view is
  // destroyed elsewhere, and then a new one is built for the same session.
  if (focused == hostedSession_ && host_) return;
  if (host_) delete host_.data();
  hostedSession_ = focused;
  // Without a session the window stays empty and keeps its last title.
  if (!focused) return;
  host_ = new TerminalHostView(focused->shell(), nullptr, this);
  setCentralWidget(host_);
  focused->shell().focusTerminal();
  QMainWindow::setWindowTitle(QString::fromStdString(focused->title()));
}

bool MainTerminalWindow::terminalHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  // The focus may sit on a child of the view rather than on the view itself.
  return host_ && focus && (focus == host_ || host_->isAncestorOf(focus));
}

void MainTerminalWindow::focusTerminal() {
  if (host_) host_->setFocus();
}

void MainTerminalWindow::resignTerminalFocus() {
  if (terminalHasFocus()) QApplication::focusWidget()->clearFocus();
}

void MainTerminalWindow::setWindowTitle(const std::string& title) {
  QMainWindow::setWindowTitle(title.empty() ? QString("Korvex") : QString::fromStdString(title));
}

}  // namespace korvex
