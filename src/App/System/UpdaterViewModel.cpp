/*
 * Runs update checks and installs on one worker thread and keeps their results for the interface.
 * Worker code uses only copies and posts its result to the main queue, where members are changed
 * and `changed` is emitted. Checks and installs share `worker_` and `finished_`, so only one of
 * them runs at a time. The two automatic settings live in the defaults, with copies here that the
 * setters and refreshUpdaterMirrors() keep in step.
 */
#include "App/System/UpdaterViewModel.hpp"

#include "Configuration/AppDefaults.hpp"
#include "Platform/Concurrency.hpp"
#include "Platform/Log.hpp"

namespace korvex {
namespace {

const Log& log() {
  static const Log instance("updates");
  return instance;
}

}  // namespace

UpdaterViewModel::UpdaterViewModel(Services services, QObject* parent) : QObject(parent), s_(std::move(services)) {
  AppDefaults& defaults = *s_.defaults;
  // Automatic installs start off once for everyone, then stay as chosen.
  if (!defaults.boolean(DefaultsKeys::updaterAutoInstallDefaultSeeded)) {
    defaults.set(automaticDownloadsKey, false);
    defaults.set(DefaultsKeys::updaterAutoInstallDefaultSeeded, true);
  }
  // A stored "no automatic checks" from before the repair is undone once.
  const auto stored = defaults.object(automaticChecksKey);
  if (!defaults.boolean(DefaultsKeys::updaterAutoCheckRescued) && stored && stored->is_boolean() &&
      !stored->get<bool>())
    defaults.set(automaticChecksKey, true);
  // Marked even when nothing was undone, so checks switched off later stay off.
  defaults.set(DefaultsKeys::updaterAutoCheckRescued, true);
  // Read only after the two corrections above; earlier, the copies could hold the old values.
  automaticallyInstalls_ = frameworkDownloads();
  automaticallyChecks_ = frameworkChecks();
  schedule_.setSingleShot(true);
  connect(&schedule_, &QTimer::timeout, this, [this] {
    if (automaticallyChecks_) checkForUpdates(false);
    // The timer is started again even while automatic checks are off, so switching them on takes
    // effect at the next turn.
    schedule_.start(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval));
  });
}

// A result already posted may run after this object is gone. It holds its own share of `alive_`
// and finds it false before touching any member.
UpdaterViewModel::~UpdaterViewModel() {
  *alive_ = false;
  worker_ = {};  // asks the transfer to stop and waits for it
}

// A missing value, or one that is not a boolean, counts as on.
bool UpdaterViewModel::frameworkChecks() const {
  const auto v = s_.defaults->object(automaticChecksKey);
  return v && v->is_boolean() ? v->get<bool>() : true;
}

bool UpdaterViewModel::frameworkDownloads() const { return s_.defaults->boolean(automaticDownloadsKey); }

void UpdaterViewModel::setUpdateReady(bool ready) {
  if (updateReady_ == ready) return;
  updateReady_ = ready;
  emit changed();
}

void UpdaterViewModel::setAutomaticallyInstallsUpdates(bool on) {
  automaticallyInstalls_ = on;
  if (frameworkDownloads() != on) s_.defaults->set(automaticDownloadsKey, on);
  emit changed();
}

void UpdaterViewModel::setAutomaticallyChecksForUpdates(bool on) {
  automaticallyChecks_ = on;
  if (frameworkChecks() != on) s_.defaults->set(automaticChecksKey, on);
  emit changed();
}

void UpdaterViewModel::refreshUpdaterMirrors() {
  bool any = false;
  if (frameworkDownloads() != automaticallyInstalls_) automaticallyInstalls_ = frameworkDownloads(), any = true;
  if (frameworkChecks() != automaticallyChecks_) automaticallyChecks_ = frameworkChecks(), any = true;
  if (any) emit changed();
}

void UpdaterViewModel::clearOutcome() {
  outcome_.reset();
  outcomeAsked_ = false;
  emit changed();
}

void UpdaterViewModel::startSchedule(std::chrono::milliseconds firstDelay) { schedule_.start(firstDelay); }

// Assigning an empty jthread stops and joins the previous worker, which would block the main
// thread during a transfer; callers therefore test checking() first.
void UpdaterViewModel::run(std::function<void(std::stop_token)> work) {
  worker_ = {};
  finished_ = false;
  worker_ = std::jthread(std::move(work));
}

void UpdaterViewModel::checkForUpdates(bool userInitiated) {
  if (checking()) return;
  const Services s = s_;
  MainQueue* main = s_.main;
  run([this, s, main, userInitiated, alive = alive_](std::stop_token stop) {
    auto fetched = SoftwareUpdate::fetchRelease(s.feedURL, stop, s.publicKey);
    main->post([this, alive, userInitiated, fetched = std::move(fetched), s] {
      if (!*alive) return;
      // Set here and not at the thread's end, so checking() stays true until the result is
      // delivered. It must also precede installFoundRelease(), which returns at once while
      // checking() is true.
      finished_ = true;
      Outcome found = UpToDate{};
      if (const auto* failure = std::get_if<SoftwareUpdate::Failure>(&fetched)) {
        log().info("update check failed: " + failure->reason);
        found = Failed{failure->reason};
      } else if (const auto& release = std::get<SoftwareUpdate::Release>(fetched);
                 SoftwareUpdate::isNewer(release.version, s.currentVersion)) {
        log().info("update " + release.version + " found; userInitiated=" + (userInitiated ? "true" : "false"));
        found = Available{release, SoftwareUpdate::installKind(s.executable, s.home)};
      }
      if (userInitiated) {
        outcome_ = found;
        // A scheduled check that fails or finds nothing new leaves the earlier outcome as it was.
        outcomeAsked_ = true;
      } else if (const auto* available = std::get_if<Available>(&found)) {
        outcome_ = found;
        outcomeAsked_ = false;
        if (automaticallyInstalls_ && available->kind == SoftwareUpdate::InstallKind::user) {
          emit changed();
          installFoundRelease();
          return;
        }
        updateReady_ = true;
      }
      emit changed();
    });
  });
}

void UpdaterViewModel::installFoundRelease() {
  const auto* available = outcome_ ? std::get_if<Available>(&*outcome_) : nullptr;
  const auto prefix = SoftwareUpdate::userPrefix(s_.executable);
  if (!available || available->kind != SoftwareUpdate::InstallKind::user || !prefix || checking()) return;
  // Copied, because clearOutcome() may drop the outcome while the worker still needs the release.
  const SoftwareUpdate::Release release = available->release;
  MainQueue* main = s_.main;
  run([this, release, prefix = *prefix, main, alive = alive_](std::stop_token stop) {
    auto failure = SoftwareUpdate::install(release, prefix, stop);
    main->post([this, alive, failure = std::move(failure), prefix] {
      if (!*alive) return;
      finished_ = true;
      updateReady_ = false;
      if (failure) {
        outcome_ = Failed{failure->reason};
        // A failed automatic install is marked as asked for, too.
        outcomeAsked_ = true;
        emit changed();
        return;
      }
      outcome_.reset();
      emit changed();
      emit installed(QString::fromStdString((prefix / "bin" / "korvex").string()));
    });
  });
}

}  // namespace korvex
