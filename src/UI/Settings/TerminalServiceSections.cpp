/*
 * Builds the notification and software-update controls and keeps them in step with the updater,
 * the stored defaults and the notifier. A toggle writes its setting at once in its connected
 * handler, and sync() copies the current state back into the widgets. refresh() rereads the
 * sources before calling sync(); it runs at the end of construction, when the widget is shown and
 * when its window is activated. The notifier answers through a callback, which stores the status
 * and calls sync() once more.
 */
#include "UI/Settings/TerminalServiceSections.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "App/System/UpdaterViewModel.hpp"
#include "Configuration/AppDefaults.hpp"
#include "UI/Settings/SettingsParts.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// The plain-text format stops Qt from detecting markup in the string and rendering it as rich
// text.
QLabel* secondary(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  ViewStyle::setTextColour(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

using SettingsParts::settingsSection;
using SettingsParts::toggle;

}  // namespace

std::optional<TerminalServiceSections::NotificationRow> TerminalServiceSections::notificationRow(
    std::optional<Authorization> status) {
  if (!status) return std::nullopt;
  switch (*status) {
    // The desktop's notification service answers: there is no permission to ask for.
    case Authorization::authorized: return NotificationRow{"bell.badge", "Long-running command notifications are on."};
    // No service answers on the session bus. Linux has no one settings pane
    // to send the user to, so the row only says so.
    case Authorization::denied:
      return NotificationRow{"bell.slash", "Notifications are off for Korvex at the system level."};
  }
  // Reached only by a value outside the two cases; the row is then hidden, as for an unknown
  // status.
  return std::nullopt;
}

// s_.updater is a plain reference and cannot tell when its object is gone, so updater_ tracks the
// same object and turns null on its destruction. s_ is declared before updater_, so the reference
// is already bound when its address is taken here.
TerminalServiceSections::TerminalServiceSections(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)), updater_(&s_.updater) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  auto* notifications = settingsSection(column, this, "Notifications");
  notification_ = secondary({}, this);
  notification_->setAccessibleName("Notifications");
  notifications->addWidget(notification_);

  auto* update = settingsSection(column, this, "Software Update");
  auto* versionRow = new QWidget(this);
  auto* versionLine = new QHBoxLayout(versionRow);
  versionLine->setContentsMargins(0, 0, 0, 0);
  versionLine->setSpacing(6);
  versionLine->addWidget(secondary("Current version", versionRow), 0);
  // An empty version shows as a dash, so the row never ends in a blank.
  const QString version = QString::fromStdString(s_.currentVersion.empty() ? "\u2014" : s_.currentVersion);
  version_ = new QLabel(version, versionRow);
  version_->setTextFormat(Qt::PlainText);
  versionLine->addWidget(version_, 1);
  // Read as one element.
  versionRow->setAccessibleName("Current version " + version);
  for (QLabel* part : versionRow->findChildren<QLabel*>()) part->setAccessibleName("Current version " + version);
  update->addWidget(versionRow);

  automaticChecks_ = toggle(
      "Check for updates automatically",
      "Hourly background check. When an update is ready a gentle pill appears in the status bar \u2014 nothing "
      "installs on its own unless the install toggle below is on.",
      this);
  update->addWidget(automaticChecks_);
  crashChecks_ = toggle("Check for crash reports at launch",
                        "Checks only Korvex's local crash-reports folder. Reports stay on this computer unless you "
                        "explicitly copy or share one.",
                        this);
  update->addWidget(crashChecks_);
  automaticInstalls_ = toggle(
      "Automatically install updates",
      "Off (recommended): a gentle \u201cUpdate ready\u201d badge appears so you install when you choose \u2014 best "
      "for a terminal you keep open for days. On: Korvex downloads and installs updates on its own (applied the "
      "next time you quit).",
      this);
  update->addWidget(automaticInstalls_);
  auto* buttonRow = new QHBoxLayout;
  checkNow_ = new QPushButton("Check for Updates\u2026", this);
  checkNow_->setAccessibleName("Check for Updates\u2026");
  checkNow_->setAutoDefault(false);  // Return applies the window
  buttonRow->addWidget(checkNow_);
  buttonRow->addStretch();
  update->addLayout(buttonRow);

  connect(automaticChecks_, &QCheckBox::toggled, this,
          [this](bool on) { s_.updater.setAutomaticallyChecksForUpdates(on); });
  connect(automaticInstalls_, &QCheckBox::toggled, this,
          [this](bool on) { s_.updater.setAutomaticallyInstallsUpdates(on); });
  // The key names the opposite of the toggle.
  connect(crashChecks_, &QCheckBox::toggled, this, [this](bool on) {
    if (onPreferenceNotSaved) {
      // trySet hands back the reason for a failed write, which goes to the callback; without a
      // callback, plain set is used. Ticking the box stores false, and clearing it stores true.
      if (auto why = s_.defaults.trySet(DefaultsKeys::crashReportCheckDisabled, AppDefaults::Value(!on)))
        onPreferenceNotSaved(*why);
    } else {
      s_.defaults.set(DefaultsKeys::crashReportCheckDisabled, !on);
    }
    // The flag is read back rather than derived from `on`, so the box ends up showing what the
    // defaults hold after the write.
    crashReportChecksDisabled_ = s_.defaults.boolean(DefaultsKeys::crashReportCheckDisabled);
    sync();
  });
  connect(checkNow_, &QPushButton::clicked, this, [this] {
    s_.updater.checkForUpdates(true);
    sync();  // the button waits for the answer
  });
  // This is also how the check button comes back: sync() reads checking() again whenever the
  // updater reports a change.
  connect(&s_.updater, &UpdaterViewModel::changed, this, [this] { sync(); });
  // Must stay last, since sync() uses the widgets created above.
  refresh();
}

void TerminalServiceSections::refresh() {
  if (!updater_) return;
  crashReportChecksDisabled_ = s_.defaults.boolean(DefaultsKeys::crashReportCheckDisabled);
  updater_->refreshUpdaterMirrors();
  // Brings the toggles up to date without waiting for the notifier; until it answers, the
  // notification row keeps the last known status.
  sync();
  if (!s_.notificationStatus) return;
  // Each call takes a new number. If showing the window starts request 1 and its activation starts
  // request 2, an answer to 1 finds the counter at 2 and is ignored, even if it comes last.
  const int generation = ++refreshGeneration_;
  QPointer<TerminalServiceSections> self(this);
  s_.notificationStatus([self, generation](std::optional<Authorization> status) {
    // The answer may come after this widget is destroyed, so the pointer is tested before the
    // counter is read through it.
    if (!self || generation != self->refreshGeneration_) return;
    self->notificationStatus_ = status;
    self->sync();
  });
}

void TerminalServiceSections::sync() {
  if (!updater_) return;
  const auto row = notificationRow(notificationStatus_);
  notification_->setVisible(row.has_value());
  if (row) {
    const QString text = ViewStyle::symbolGlyph(row->symbol.c_str()) + "  " + QString::fromStdString(row->text);
    if (notification_->text() != text) notification_->setText(text);
  }
  // setChecked emits toggled when the state changes; unblocked, that would run the handlers above
  // and write the values just read back to the updater and the defaults. The blockers last until
  // the function returns.
  const QSignalBlocker b1(automaticChecks_), b2(crashChecks_), b3(automaticInstalls_);
  automaticChecks_->setChecked(s_.updater.automaticallyChecksForUpdates());
  crashChecks_->setChecked(!crashReportChecksDisabled_);
  automaticInstalls_->setChecked(s_.updater.automaticallyInstallsUpdates());
  // A copy the package manager installed is updated by it: installing on
  // our own would do nothing.
  const bool packaged = s_.updater.installKind() == SoftwareUpdate::InstallKind::packageManager;
  // Only changing the setting is barred: the box still shows the stored value while greyed out.
  automaticInstalls_->setEnabled(!packaged);
  if (packaged) automaticInstalls_->setToolTip("This copy of Korvex is updated by your package manager.");
  checkNow_->setEnabled(!s_.updater.checking());
}

void TerminalServiceSections::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

// The window passes its activation on to its children.
bool TerminalServiceSections::event(QEvent* event) {
  // The base class handles the event first, and its result is returned unchanged, so refreshing
  // does not affect how the event is delivered.
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate) refresh();
  return handled;
}

}  // namespace korvex
