/*
 * Takes the Ollama server from absent or stopped to running with a model selected, and publishes
 * progress and failures on the way. Each step blocks on a relay worker and continues on the main
 * thread, passing one `Done` along until the chain ends. An install probes first, then downloads,
 * repoints the binary box and enters the first-run bootstrap; later launches just start the
 * server. The paths that end a bring-up go through ensureInstalledModelSelected, which receives
 * the `Done`. Every change of a published field passes through `set`, so listeners hear of real
 * changes only.
 */
#include "App/Engines/OllamaSetup.hpp"

#include "LLM/Engines/EngineDecisions.hpp"
#include "LLM/Engines/OllamaEngineInstaller.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"
#include "LLM/Engines/RecommendedModels.hpp"

namespace korvex {

OllamaSetup::OllamaSetup(Services services) : s_(std::move(services)), relay_(s_.mainQueue) {
  if (!s_.install)
    s_.install = [folder = s_.dataFolder](const std::function<void(double)>& onProgress, std::stop_token stop) {
      OllamaEngineInstaller installer(RecommendedEngine::effective(), folder);
      return installer.install(onProgress, std::move(stop));
    };
  // The version is read from the box when the removal runs, not here, so it follows any repoint
  // made in between.
  if (!s_.removeInstalledEngine)
    s_.removeInstalledEngine = [folder = s_.dataFolder, box = s_.binaryBox] {
      InstalledEngineRemoval::remove(folder, box->version(), SystemFileSystem());
    };
}

void OllamaSetup::publish() {
  if (onChange) onChange();
}

// Assigns before it publishes, so a listener reads the new value, and stays silent when nothing
// changed. T is deduced from both arguments, which is why callers wrap plain values in an optional
// of the field's exact type.
template <class T>
void OllamaSetup::set(T& field, T value) {
  if (field == value) return;
  field = std::move(value);
  publish();
}

void OllamaSetup::clearEngineInstallFailureKind() { set(failureKind_, std::optional<CatalogFailureKind>()); }
void OllamaSetup::setPendingCloudKeyOffRamp(bool on) { set(pendingCloudKeyOffRamp_, on); }
void OllamaSetup::setProgress(std::optional<double> progress) { set(progress_, progress); }

bool OllamaSetup::installPinned() { return !RecommendedEngine::effective().sha256.empty(); }

// A missing catalog and a catalog with no choice for this much memory both lead to the fallback,
// which carries neither a digest nor a size.
OllamaSetup::Starter OllamaSetup::starterModel(std::int64_t ramBytes) {
  if (const auto catalog = RecommendedModels::bundled())
    if (const auto choice = RecommendedModels::firstRunDefaultModel(ramBytes, catalog->models))
      return {choice->ollamaTag, choice->expectedDigest, choice->approxBytes};
  return {OllamaManager::fallbackModel, "", 0};
}

void OllamaSetup::mirror(bool integrityFailed, std::optional<bool> reused) {
  set(engineIntegrityFailed_, integrityFailed);
  // With no answer about reuse the earlier value stays, rather than being cleared.
  if (reused) set(engineReused_, reused);
}

// --- bring-up

void OllamaSetup::startOrBootstrapReachable(Done done) {
  if (!s_.defaults.boolean(DefaultsKeys::bundledOllamaBootstrapRun)) return runBundledOllamaBootstrap(std::move(done));
  relay_.run<Started>(
      [manager = s_.manager](std::stop_token) {
        Started started;
        started.up = manager->ensureEngineRunning();
        started.integrityFailed = manager->lastSpawnIntegrityFailed();
        started.reused = manager->lastReused();
        return started;
      },
      [this, done = std::move(done)](Started started) mutable { afterStart(started, std::move(done)); });
}

void OllamaSetup::afterStart(Started started, Done done) {
  // Has to come first: the recovery rule below reads engineIntegrityFailed_, which would otherwise
  // still describe the previous start.
  mirror(started.integrityFailed, started.reused);
  if (started.up) {
    s_.setEngineSetupNeeded(false);
    clearEngineInstallFailureKind();
    setPendingCloudKeyOffRamp(false);
    s_.defaults.set(DefaultsKeys::brokenEnginePrompted, false);
    return s_.ensureInstalledModelSelected(std::move(done));
  }
  relay_.run<bool>(
      [online = s_.networkReachable](std::stop_token) { return online(); },
      [this, done = std::move(done)](bool online) mutable {
        switch (SteadyStateEngineRecoveryRule::decide(false, engineIntegrityFailed_, online)) {
          case SteadyStateEngineRecovery::none: break;
          case SteadyStateEngineRecovery::surfaceIntegrity:
            set(failureKind_, std::optional(CatalogFailureKind::integrityFailed));
            break;
          case SteadyStateEngineRecovery::offerReinstall:
            set(failureKind_, std::optional(CatalogFailureKind::downloadFailed));
            break;
          case SteadyStateEngineRecovery::steerToCloudKey:
            set(failureKind_, std::optional(CatalogFailureKind::offline));
            setPendingCloudKeyOffRamp(true);
            break;
        }
        // Onboarding opens once for a server that will not start; later, the nudge.
        switch (EngineResurfaceDecision::surface(s_.defaults.boolean(DefaultsKeys::brokenEnginePrompted))) {
          case NeedsConfirmSurface::quietNudge: s_.setEngineSetupNeeded(true); break;
          case NeedsConfirmSurface::fullOnboarding:
            // Set before onboarding is shown, so the next failed start gives the nudge. A
            // successful start clears it, and a later breakage can open onboarding again.
            s_.defaults.set(DefaultsKeys::brokenEnginePrompted, true);
            s_.showOnboarding();
            break;
        }
        s_.ensureInstalledModelSelected(std::move(done));
      });
}

void OllamaSetup::runBundledOllamaBootstrap(Done done) {
  struct Result {
    OllamaManager::Outcome outcome;
    bool integrityFailed = false;
    std::optional<bool> reused;
  };
  const Starter starter = starterModel(s_.ramBytes);
  auto post = relay_.poster();
  // Each report is its own post; one that arrives after the end is dropped there.
  auto onProgress = [this, post](double fraction) {
    post([this, fraction] {
      if (bootstrapping_) setProgress(fraction);
    });
  };
  // Raised before the worker starts, or the first progress reports could be dropped by the check
  // above.
  bootstrapping_ = true;
  relay_.run<Result>(
      [manager = s_.manager, starter, onProgress](std::stop_token) {
        auto outcome = manager->bootstrap(starter.tag, starter.expectedDigest, starter.approxBytes, onProgress);
        return Result{std::move(outcome), manager->lastSpawnIntegrityFailed(), manager->lastReused()};
      },
      [this, done = std::move(done)](Result result) mutable {
        bootstrapping_ = false;
        // Whatever came of it: the next launch only starts the server.
        s_.defaults.set(DefaultsKeys::bundledOllamaBootstrapRun, true);
        setProgress(std::nullopt);
        if (const auto* ready = std::get_if<OllamaManager::Outcomes::Ready>(&result.outcome)) {
          set(engineReused_, std::optional(ready->reused));
          s_.setEngineSetupNeeded(false);
          // Skips the switch when this provider and model are already active, so the settings are
          // not applied again for nothing.
          if (s_.active() != std::pair<std::string, std::string>{"ollama", ready->model})
            s_.switchTo("ollama", ready->model);
        }
        mirror(result.integrityFailed, result.reused);
        s_.ensureInstalledModelSelected(std::move(done));
      });
}

// --- install

void OllamaSetup::installEngineThenBootstrap(Done done) {
  if (isInstallingEngine_) {
    if (done) done();
    return;
  }
  set(isInstallingEngine_, true);
  auto cancel = std::make_shared<std::stop_source>();
  installStop_ = cancel;
  // Travels as the `Done` of whichever branch follows, so isInstallingEngine_ stays true through
  // probe, download and bootstrap. The flag falls before the caller's callback runs, which may
  // therefore start another install.
  Done finish = [this, cancel, done = std::move(done)] {
    if (installStop_ == cancel) installStop_.reset();
    set(isInstallingEngine_, false);
    if (done) done();
  };
  relay_.run<EngineLaunch::EngineState>(
      [probe = s_.probe](std::stop_token) { return probe(); },
      [this, cancel, finish = std::move(finish)](const EngineLaunch::EngineState& state) mutable {
        if (cancel->stop_requested()) return finish();
        switch (EngineDecisions::bringUp("ollama", state.reachable, state.versionOK, state.installed)) {
          case EngineBringUp::reuse:
          case EngineBringUp::bootstrap: return startOrBootstrapReachable(std::move(finish));
          case EngineBringUp::promptUpdate:
            // An outdated server of the user's own: nothing is installed beside it.
            s_.showUpdatePrompt();
            return s_.ensureInstalledModelSelected(std::move(finish));
          case EngineBringUp::install: return install(cancel, std::move(finish));
          case EngineBringUp::skip: return finish();
        }
      });
}

void OllamaSetup::install(const std::shared_ptr<std::stop_source>& cancel, Done done) {
  struct Result {
    std::optional<std::filesystem::path> binary;
    EngineInstallFailure::Kind failure = EngineInstallFailure::Kind::extract;
  };
  auto post = relay_.poster();
  auto onProgress = [this, post](double fraction) {
    post([this, fraction] {
      if (isInstallingEngine_) setProgress(fraction);
    });
  };
  // The worker gets a stop token for quit and the user's cancel has its own source; joining them
  // gives the installer one token to watch. If quit was requested already, the callback fires as
  // it is constructed.
  relay_.run<Result>(
      [installer = s_.install, onProgress, cancel](std::stop_token quit) {
        // Either the user's cancel or the program's quit stops the download.
        std::stop_callback forward(quit, [cancel] { cancel->request_stop(); });
        Result result;
        try {
          result.binary = installer(onProgress, cancel->get_token());
        } catch (...) {
          result.failure = EngineInstallFailure::from(std::current_exception());
        }
        return result;
      },
      [this, cancel, done = std::move(done)](Result result) mutable {
        // Looked at before the cancel check, so a binary that was finished just as the user
        // cancelled is still kept and found later.
        if (result.binary) {
          clearEngineInstallFailureKind();
          // The manager finds the fresh binary at once, even before the next launch.
          s_.binaryBox->repoint(*result.binary);
        }
        if (cancel->stop_requested()) {
          // A cancelled set-up is no failure: nothing is published, nothing started.
          setProgress(std::nullopt);
          return s_.ensureInstalledModelSelected(std::move(done));
        }
        if (!result.binary) return handleInstallFailure(result.failure, std::move(done));
        runBundledOllamaBootstrap(std::move(done));
      });
}

// Just the network kind needs to know whether the computer is online, so that one takes another
// trip off the main thread. The others publish at once, with online taken as true.
void OllamaSetup::handleInstallFailure(EngineInstallFailure::Kind kind, Done done) {
  setProgress(std::nullopt);
  using Kind = EngineInstallFailure::Kind;
  auto publishKind = [this, kind, done = std::move(done)](bool online) mutable {
    set(failureKind_, std::optional(EngineInstallFailure::uiFailureKind(kind, online)));
    if (kind == Kind::integrityFailed) set(engineIntegrityFailed_, true);
    if (EngineInstallFailure::steersToBYOK(kind, online)) setPendingCloudKeyOffRamp(true);
    s_.ensureInstalledModelSelected(std::move(done));
  };
  if (kind != Kind::network) return publishKind(true);
  relay_.run<bool>([online = s_.networkReachable](std::stop_token) { return online(); }, std::move(publishKind));
}

void OllamaSetup::cancelInstall() {
  // Merely asks. The request is looked at after the probe and after the download, and those
  // continuations then clear the state and call the waiting callback. With no install running this
  // does nothing.
  if (installStop_) installStop_->request_stop();
}

// --- repair

void OllamaSetup::reinstallEngine(std::function<void(EngineReinstallOutcome)> then) {
  auto answer = [then = std::move(then)](EngineReinstallOutcome outcome) {
    if (then) then(outcome);
  };
  relay_.run<bool>(
      [manager = s_.manager, remove = s_.removeInstalledEngine](std::stop_token) {
        // Only a server this program started; the user's own is never touched.
        manager->stopSpawnedServer();
        // An exception from the removal becomes false here, so the continuation still runs and can
        // start the old copy again.
        try {
          remove();
          return true;
        } catch (...) {
          return false;
        }
      },
      [this, answer](bool removed) {
        // `proceeded` says that the removal worked, not that the new install did: the callback
        // also runs when the download fails or is cancelled. The failure itself is found in the
        // published fields.
        if (removed) return installEngineThenBootstrap([answer] { answer(EngineReinstallOutcome::proceeded); });
        // The copy that could not be removed is started again, so local AI keeps working.
        startOrBootstrapReachable([answer] { answer(EngineReinstallOutcome::removalFailed); });
      });
}

}  // namespace korvex
