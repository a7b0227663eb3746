/*
 * Presents a dialog through the shared sheet host by wrapping Qt's top-level widgets as candidate
 * windows. Each run collects the candidates, marks the key and main ones and leaves the choice to
 * SheetHost, which drives the dialog through runModal or beginSheet.
 */
#include "UI/Window/QtSheetHost.hpp"

#include <QApplication>

#include <memory>
#include <vector>

namespace korvex {

// Qt still calls a minimized window visible, so that is checked separately.
bool QtSheetWindow::isVisible() const { return widget && widget->isVisible() && !widget->isMinimized(); }

bool QtSheetWindow::canBecomeKeyWindow() const {
  if (!widget || !widget->isWindow() || !widget->isEnabled()) return false;
  if (widget->testAttribute(Qt::WA_ShowWithoutActivating) ||
      widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
    return false;
  // Window types are values, not bits.
  const Qt::WindowType type = widget->windowType();
  // Qt::Tool holds all the bits of Qt::Popup, so a flag test would also turn tool windows away.
  return type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Popup && type != Qt::Desktop;
}

ModalResponse QtSheetDialog::runModal() {
  if (!dialog_) return QDialog::Rejected;
  dialog_->setWindowModality(Qt::ApplicationModal);
  return dialog_->exec();
}

void QtSheetDialog::beginSheet(QtSheetWindow& host, std::function<void(ModalResponse)> completion) {
  if (!dialog_) return;
  // Setting the parent without flags would turn the dialog into an embedded child.
  dialog_->setParent(host.widget, dialog_->windowFlags() | Qt::Sheet);
  dialog_->setWindowModality(Qt::WindowModal);
  // Connected before opening and for one result only, so a reused dialog does not call an old
  // completion.
  QObject::connect(
      dialog_, &QDialog::finished, dialog_, [completion = std::move(completion)](int result) { completion(result); },
      Qt::SingleShotConnection);
  dialog_->open();
}

namespace QtSheetHost {

void run(QDialog& dialog, QWidget* mainWindow, MainQueue& mainQueue, std::function<void(ModalResponse)> then) {
  // The candidates live for this call only; the host keeps its widget.
  std::vector<std::unique_ptr<QtSheetWindow>> all;
  // These point at heap objects, so they stay valid while `all` grows.
  std::vector<QtSheetWindow*> candidates;
  QtSheetWindow* key = nullptr;
  QtSheetWindow* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &dialog) continue;
    all.push_back(std::make_unique<QtSheetWindow>(QtSheetWindow{w}));
    candidates.push_back(all.back().get());
    if (w == QApplication::activeWindow()) key = all.back().get();
    if (w == mainWindow) main = all.back().get();
  }
  QtSheetDialog sheet(dialog);
  SheetHost::run(sheet, key, main, candidates, mainQueue, std::move(then));
}

}  // namespace QtSheetHost

}  // namespace korvex
