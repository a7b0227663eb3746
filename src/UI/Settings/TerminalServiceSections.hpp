#pragma once
// The Terminal tab's sections whose controls act at once, never waiting for
// Apply: whether long commands can notify, the software-update settings and
// check, and the crash-report check at launch. What they show is read again
// each time the settings window opens or becomes active, since the notifier,
// the updater and the user defaults may have changed meanwhile.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "App/System/CommandNotifier.hpp"

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvex {

class AppDefaults;
class UpdaterViewModel;

class TerminalServiceSections : public QWidget {
 public:
  using Authorization = CommandNotifier::Authorization;

  // What the notification section shows for the notifier's state: nothing
  // while it is unknown.
  struct NotificationRow {
    std::string symbol;
    std::string text;
    bool operator==(const NotificationRow&) const = default;
  };
  static std::optional<NotificationRow> notificationRow(std::optional<Authorization> status);

  struct Services {
    AppDefaults& defaults;
    UpdaterViewModel& updater;
    // The notifier's state, answered on the main thread.
    std::function<void(CommandNotifier::AuthorizationCompletion)> notificationStatus;
    std::string currentVersion;
  };

  explicit TerminalServiceSections(Services services, QWidget* parent = nullptr);

  // Told why a preference made here could not be written (the window that
  // holds the sections shows it); without it the defaults' observer is.
  std::function<void(const std::string&)> onPreferenceNotSaved;

  // Reads the notifier, the crash-report flag and the updater's settings again.
  void refresh();
  void sync();

  const std::optional<Authorization>& notificationStatus() const { return notificationStatus_; }
  bool crashReportChecksDisabled() const { return crashReportChecksDisabled_; }
  QLabel* notificationLabel() const { return notification_; }
  QLabel* versionLabel() const { return version_; }
  QCheckBox* automaticChecks() const { return automaticChecks_; }
  QCheckBox* crashReportChecks() const { return crashChecks_; }
  QCheckBox* automaticInstalls() const { return automaticInstalls_; }
  QPushButton* checkNow() const { return checkNow_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Services s_;
  // The updater may go first at exit, while the window is still torn down.
  QPointer<UpdaterViewModel> updater_;
  std::optional<Authorization> notificationStatus_;
  bool crashReportChecksDisabled_ = false;
  // Answers to an earlier refresh that arrive late are dropped.
  int refreshGeneration_ = 0;

  QLabel* notification_ = nullptr;
  QLabel* version_ = nullptr;
  QCheckBox* automaticChecks_ = nullptr;
  QCheckBox* crashChecks_ = nullptr;
  QCheckBox* automaticInstalls_ = nullptr;
  QPushButton* checkNow_ = nullptr;
};

}  // namespace korvex
