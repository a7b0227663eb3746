#pragma once
// The program's own updater: checks the signed release feed on a schedule
// and on request, mirrors the two automatic-update settings for the
// settings window, and raises `updateReady` (the status strip's reminder)
// when a scheduled check finds a newer version. A copy under /usr is only
// told about; a user copy installs the release and starts it. Main thread;
// the network runs on a worker of its own.

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

#include "App/System/SoftwareUpdate.hpp"

namespace korvex {

class AppDefaults;
class MainQueue;

class UpdaterViewModel final : public QObject {
  Q_OBJECT

 public:
  // The settings the updater keeps for itself (its "framework" settings).
  static constexpr const char* automaticChecksKey = "korvex.updater.automaticallyChecksForUpdates";
  static constexpr const char* automaticDownloadsKey = "korvex.updater.automaticallyDownloadsUpdates";
  static constexpr std::chrono::hours checkInterval{1};

  struct Services {
    AppDefaults* defaults = nullptr;
    MainQueue* main = nullptr;
    std::filesystem::path executable;
    std::filesystem::path home;
    std::string currentVersion;
    std::string feedURL = std::string(SoftwareUpdate::feedURL);
    std::string publicKey = std::string(SoftwareUpdate::releasePublicKeyBase64);
  };

  // What the last check found, for the update window.
  struct UpToDate {};
  struct Available {
    SoftwareUpdate::Release release;
    SoftwareUpdate::InstallKind kind;
  };
  struct Failed {
    std::string reason;
  };
  using Outcome = std::variant<UpToDate, Available, Failed>;

  explicit UpdaterViewModel(Services services, QObject* parent = nullptr);
  ~UpdaterViewModel() override;

  bool updateReady() const { return updateReady_; }
  void setUpdateReady(bool ready);
  bool automaticallyInstallsUpdates() const { return automaticallyInstalls_; }
  bool automaticallyChecksForUpdates() const { return automaticallyChecks_; }
  void setAutomaticallyInstallsUpdates(bool on);
  void setAutomaticallyChecksForUpdates(bool on);
  void refreshUpdaterMirrors();
  // Whose copy this is: the package manager's is only told of a release.
  SoftwareUpdate::InstallKind installKind() const { return SoftwareUpdate::installKind(s_.executable, s_.home); }

  // A check the user asked for answers through `outcome()`; a scheduled one
  // only raises `updateReady` (or installs, when automatic installs are on
  // and the copy is the user's).
  void checkForUpdates(bool userInitiated = true);
  bool checking() const { return worker_.joinable() && !finished_; }
  const std::optional<Outcome>& outcome() const { return outcome_; }
  bool outcomeWasAsked() const { return outcomeAsked_; }
  void clearOutcome();
  // Installs the found release into the user copy's prefix; then `installed`.
  void installFoundRelease();
  // Starts the schedule: a first check shortly after launch, then hourly.
  void startSchedule(std::chrono::milliseconds firstDelay);

 signals:
  void changed();
  // The release is in place at `executable`: start it and quit.
  void installed(QString executable);

 private:
  void run(std::function<void(std::stop_token)> work);
  bool frameworkChecks() const;
  bool frameworkDownloads() const;

  Services s_;
  bool updateReady_ = false;
  bool automaticallyInstalls_ = false;
  bool automaticallyChecks_ = true;
  std::optional<Outcome> outcome_;
  bool outcomeAsked_ = false;
  bool finished_ = true;
  QTimer schedule_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::jthread worker_;
};

}  // namespace korvex
