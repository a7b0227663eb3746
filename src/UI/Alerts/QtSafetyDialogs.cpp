/*
 * Puts file choosers and warnings over the main window and hands a chosen path back by callback.
 * Opening and saving share one routine, which differs between them only in two dialog modes.
 * Dialogs live on the heap, start through the sheet host and are deleted in its answer callback.
 * They are also Qt children of the main window, so the callbacks hold them by guarded pointers
 * that turn null if the window is destroyed first.
 */
#include "UI/Alerts/QtSafetyDialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

#include "Security/LinkOpener.hpp"
#include "UI/Style/DialogFit.hpp"
#include "UI/Window/QtSheetHost.hpp"

namespace korvex {

void QtSafetyDialogs::runFileDialog(bool save, const FileRequest& request, FileAnswer then) {
  // Deleted once answered: the answer reads the chosen file from it.
  auto* dialog = new QFileDialog(mainWindow_);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts a name that does not exist yet; opening insists on an existing file.
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
  if (!request.prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
  if (!request.message.empty()) dialog->setWindowTitle(QString::fromStdString(request.message));
  if (!request.proposedName.empty()) dialog->selectFile(QString::fromStdString(request.proposedName));
  QPointer<QFileDialog> guard(dialog);
  // Once the host answers, `then` runs whatever the response: a cancel, an empty selection or a
  // dialog already destroyed hands it an empty optional.
  QtSheetHost::run(*dialog, mainWindow_, mainQueue_, [guard, then = std::move(then)](ModalResponse response) {
    std::optional<std::filesystem::path> file;
    if (guard && response == QDialog::Accepted && !guard->selectedFiles().isEmpty())
      file = std::filesystem::path(guard->selectedFiles().front().toStdString());
    // Deferred to the event loop, since a call of the dialog's own may still be on the stack.
    if (guard) guard->deleteLater();
    then(file);
  });
}

void QtSafetyDialogs::chooseFileToOpen(const FileRequest& request, FileAnswer then) {
  runFileDialog(false, request, std::move(then));
}

void QtSafetyDialogs::chooseFileToSave(const FileRequest& request, FileAnswer then) {
  runFileDialog(true, request, std::move(then));
}

void QtSafetyDialogs::showWarning(const std::string& message, const std::string& informative) {
  auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Korvex"), QString::fromStdString(message),
                                QMessageBox::Ok, mainWindow_);
  if (!informative.empty()) alert->setInformativeText(QString::fromStdString(informative));
  DialogFit::fitMessageBox(alert);
  QPointer<QMessageBox> guard(alert);
  QtSheetHost::run(*alert, mainWindow_, mainQueue_, [guard](ModalResponse) {
    if (guard) guard->deleteLater();
  });
}

void QtSafetyDialogs::revealInFileManager(const std::filesystem::path& file) {
  // Asked without waiting: a file manager that is slow to start never holds the window.
  SystemLinkOpener().revealInFileManager(file.string());
}

}  // namespace korvex
