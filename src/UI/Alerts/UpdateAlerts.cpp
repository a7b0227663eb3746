/*
 * Turns the updater's outcome into message boxes, offers to move a copy that runs from an
 * unsuitable place, and restarts into an installed copy. The updater's change signal leads to one
 * box per outcome, and closing that box clears the outcome unless the updater is busy. Its
 * installed signal, like a successful move, ends in the relaunch, which quits this process. The
 * update answer and the move offer share one guarded pointer to the box on screen, so an outcome
 * that arrives while either is up opens no second box.
 */
#include "UI/Alerts/UpdateAlerts.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <unistd.h>

#include "App/System/InstallLocation.hpp"
#include "App/System/ProblemReport.hpp"
#include "App/System/UpdaterViewModel.hpp"
#include "Platform/Paths.hpp"
#include "Security/LinkOpener.hpp"

namespace korvex {
namespace {

// Callers add their own buttons and show the box. It deletes itself on close, so nobody else may
// delete it. With `unasked` true it blocks no window and appears without being activated;
// otherwise it is modal to `window`.
QMessageBox* alert(QWidget* window, const std::string& title, const std::string& text, bool unasked) {
  auto* box = new QMessageBox(window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Information);
  box->setText(QString::fromStdString(title));
  box->setInformativeText(QString::fromStdString(text));
  box->setWindowModality(unasked ? Qt::NonModal : Qt::WindowModal);
  if (unasked) box->setAttribute(Qt::WA_ShowWithoutActivating);
  return box;
}

}  // namespace

UpdateAlerts::UpdateAlerts(UpdaterViewModel& updater, QWidget* window, LinkOpening& opener)
    : QObject(window), updater_(updater), window_(window), opener_(opener) {
  connect(&updater_, &UpdaterViewModel::changed, this, [this] { changed(); });
  connect(&updater_, &UpdaterViewModel::installed, this,
          [](const QString& executable) { relaunchInto(executable.toStdString()); });
}

void UpdateAlerts::relaunchInto(const std::filesystem::path& executable) {
  // The new copy waits for this process to end: it would otherwise find
  // this one still holding the instance lock and hand itself over.
  const QString script = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"";
  // With `sh -c`, the first argument after the script becomes $0, so the process id is $1 and the
  // executable $2. Passing the path as an argument of its own, quoted in the script, keeps spaces
  // and shell characters in it from being interpreted.
  QProcess::startDetached("/bin/sh", {"-c", script, "korvex-relaunch", QString::number(::getpid()),
                                      QString::fromStdString(executable.string())});
  // The shell loops until this process id is gone, so the new copy cannot start unless this one
  // really ends.
  QCoreApplication::quit();
}

void UpdateAlerts::changed() {
  const auto& outcome = updater_.outcome();
  // Outcomes the user did not ask for stay silent. `shown_` turns null by itself once the earlier
  // box is deleted, which opens the way for the next answer.
  if (!outcome || !updater_.outcomeWasAsked() || shown_) return;
  using U = UpdaterViewModel;
  QMessageBox* box = nullptr;
  if (std::holds_alternative<U::UpToDate>(*outcome)) {
    box = alert(window_, "You\u2019re up to date",
                "Korvex " + AppBundleVersion::marketing() + " is the newest version available.", false);
    box->addButton(QMessageBox::Ok);
  } else if (const auto* failed = std::get_if<U::Failed>(&*outcome)) {
    box = alert(window_, "Couldn\u2019t check for updates", failed->reason, false);
    box->setIcon(QMessageBox::Warning);
    box->addButton(QMessageBox::Ok);
  } else if (const auto* available = std::get_if<U::Available>(&*outcome)) {
    const std::string title = "Korvex " + available->release.version + " is available";
    // A copy owned by a package manager gets an explanation and no install button; other kinds can
    // be replaced from here.
    if (available->kind == SoftwareUpdate::InstallKind::packageManager) {
      box = alert(window_, title,
                  "This copy of Korvex was installed by your package manager. Update it there to get the new "
                  "version.",
                  false);
      box->addButton(QMessageBox::Ok);
    } else {
      box = alert(window_, title,
                  available->release.notes.empty() ? "Install it now? Korvex restarts into the new version."
                                                   : available->release.notes,
                  false);
      QPushButton* install = box->addButton("Install and Relaunch", QMessageBox::AcceptRole);
      QPushButton* later = box->addButton("Not Now", QMessageBox::RejectRole);
      box->setDefaultButton(install);
      box->setEscapeButton(later);
      UpdaterViewModel* updater = &updater_;
      connect(install, &QPushButton::clicked, box, [updater] { updater->installFoundRelease(); });
    }
  }
  // Any other alternative of the outcome has built no box.
  if (!box) return;
  shown_ = box;
  UpdaterViewModel* updater = &updater_;
  // While the updater is at work the outcome stays with it; otherwise closing clears it, so a
  // later change signal does not bring up the same answer again.
  connect(box, &QMessageBox::finished, this, [updater] {
    if (!updater->checking()) updater->clearOutcome();
  });
  box->open();
}

void UpdateAlerts::offerInstallLocation(const std::filesystem::path& executable,
                                        const std::filesystem::path& resources) {
  // With the error code, a path that cannot be read counts as no symlink instead of throwing, and
  // the check goes on.
  std::error_code error;
  // A build tree links its resources: it is where a developer runs it.
  if (std::filesystem::is_symlink(resources, error)) return;
  const InstallLocation location = InstallLocationCheck::classify(executable, InstallLocationCheck::livePlaces());
  if (location == InstallLocation::normal) return;
  QMessageBox* box = alert(window_, InstallLocationGuard::title, InstallLocationGuard::informativeText(location), true);
  box->setWindowTitle(InstallLocationGuard::title);
  box->setIcon(QMessageBox::Warning);
  QPushButton* move = box->addButton(InstallLocationGuard::moveButton, QMessageBox::AcceptRole);
  QPushButton* later = box->addButton(InstallLocationGuard::notNowButton, QMessageBox::RejectRole);
  // Shown on its own: neither Return nor a space typed for the pane answers it.
  for (QPushButton* b : {move, later}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::ClickFocus);
  }
  box->setEscapeButton(later);
  QPointer<QWidget> window = window_;
  LinkOpening* opener = &opener_;
  // The click comes long after this method has returned, so both paths are captured by value. The
  // window goes in as a guarded pointer and may be null by then.
  connect(move, &QPushButton::clicked, box, [executable, resources, window, opener] {
    // For a home of /home/user the copy goes under /home/user/.local.
    const std::filesystem::path prefix = paths::homeDirectory() / ".local";
    const auto moved = InstallLocationGuard::moveUnderPrefix(executable, resources, prefix);
    if (const auto* done = std::get_if<InstallLocationGuard::Moved>(&moved)) {
      relaunchInto(done->executable);
      return;
    }
    QMessageBox* fallback = alert(window, InstallLocationGuard::fallbackTitle,
                                  InstallLocationGuard::fallbackText(std::get<SoftwareUpdate::Failure>(moved).reason),
                                  false);
    fallback->setIcon(QMessageBox::Warning);
    fallback->addButton(QMessageBox::Ok);
    // Closing the fallback by any route opens the prefix folder.
    connect(fallback, &QMessageBox::finished, fallback,
            [opener, prefix] { opener->open(SystemLinkOpener::fileUrl(prefix.string())); });
    fallback->open();
  });
  shown_ = box;
  // show() and not open(), because QDialog::open() would make the box window-modal and block the
  // pane.
  box->show();
}

}  // namespace korvex
