#pragma once
// What the updater has to say, over the main window: the answer to a check
// the user asked for (up to date, a newer version for the package manager
// or to install, a failure), the install-location offer at launch, and the
// restart into an installed copy. Alerts that come on their own never take
// the keyboard from the pane.

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>

class QMessageBox;
class QWidget;

namespace korvex {

class LinkOpening;
class UpdaterViewModel;

class UpdateAlerts : public QObject {
 public:
  UpdateAlerts(UpdaterViewModel& updater, QWidget* window, LinkOpening& opener);

  // The offer to move a copy that runs from a temporary, download or
  // removable place; nothing for a normal place or a build tree.
  void offerInstallLocation(const std::filesystem::path& executable, const std::filesystem::path& resources);

  QMessageBox* shown() const { return shown_; }

  // Starts `executable` once this process has ended, then quits.
  static void relaunchInto(const std::filesystem::path& executable);

 private:
  void changed();

  UpdaterViewModel& updater_;
  QPointer<QWidget> window_;
  LinkOpening& opener_;
  QPointer<QMessageBox> shown_;
};

}  // namespace korvex
