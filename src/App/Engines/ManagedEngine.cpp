/*
 * Brings a local inference server up, installing its binary first when none is found, and keeps
 * the progress and failures as state that a listener can read. Blocking work goes through offMain:
 * a worker computes a plain result, and a continuation on the main queue changes the fields and
 * calls publish. The default manager shares the binary box, so a path set after an install is the
 * one its next start resolves. Model changes take turns in respawnLine_, where a restart overtaken
 * by a newer one gives up. Destruction closes the relay first and then waits for the workers,
 * since they use this object.
 */
#include "App/Engines/ManagedEngine.hpp"

#include <thread>

#include "Connections/ProviderType.hpp"
#include "LLM/Engines/EngineFileSystem.hpp"
#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

std::shared_ptr<MLXBinaryBox> MLXBinaryBox::forDataFolder(const stdfs::path& appData, EngineManifest engine) {
  // The folder is searched again at each call rather than once, so a binary that appears or
  // disappears later is noticed.
  return std::make_shared<MLXBinaryBox>([appData, engine = std::move(engine)] {
    return MLXEngineManager::installedEngineURL(appData, engine, SystemFileSystem());
  });
}

std::optional<stdfs::path> MLXBinaryBox::executable() const {
  std::lock_guard guard(lock_);
  // The resolver runs with the lock held and the mutex is not recursive, so a resolver must not
  // call back into the same box.
  return resolve_ ? resolve_() : std::nullopt;
}

void MLXBinaryBox::repoint(const stdfs::path& binary) {
  std::lock_guard guard(lock_);
  resolve_ = [binary]() -> std::optional<stdfs::path> {
    if (SystemFileSystem().fileExists(binary)) return binary;
    return std::nullopt;
  };
}

std::shared_ptr<MLXEngineManager> ManagedEngine::systemManager(const stdfs::path& appData,
                                                               std::shared_ptr<ProcessSpawning> process,
                                                               std::shared_ptr<const MLXBinaryBox> box,
                                                               const EngineManifest& engine) {
  MLXEngineManager::Config c;
  c.process = std::move(process);
  c.physicalMemory = [] { return std::uint64_t(physicalMemoryBytes()); };
  c.installedBinaryURL = [box = std::move(box)] { return box->executable(); };
  c.port = MLXPort::defaultPort;
  c.isReachable = [](std::uint16_t port, const std::string& key) { return MLXEngineManager::probe(port, key, 5s); };
  c.versionString = [] { return std::optional<std::string>(); };
  c.isPortBusy = MLXEngineManager::loopbackPortBusy;
  c.minimumVersion = engine.version;
  const auto versionFolder = MLXEngineLayout::versionFolder(appData, engine.version);
  c.verifyBeforeSpawn = [versionFolder](const stdfs::path& binary) {
    return SystemCodeSigningVerifier().verify(versionFolder, binary);
  };
  // With the delay below, 2400 polls come to 600 seconds, about ten minutes, plus whatever the
  // probes themselves take. A first start may download the model within that time.
  c.pollAttempts = 2400;
  c.pollDelay = 250ms;
  c.environment = {{"LLAMA_CACHE", MLXEngineLayout::modelsDir(appData).string()}};
  return std::make_shared<MLXEngineManager>(std::move(c));
}

ManagedEngine::ManagedEngine(Services services) : s_(std::move(services)) {
  relay_ = std::make_shared<Relay>();
  relay_->queue = &s_.mainQueue;
  const auto engine = s_.manifest();
  // The box comes before the manager because the default manager holds on to it. With a manager
  // passed in, the box still decides whether an install is needed.
  box_ = MLXBinaryBox::forDataFolder(s_.appData, engine);
  manager_ = s_.manager ? s_.manager : systemManager(s_.appData, s_.process, box_, engine);
  // The engine can be offered wherever the processor runs its release build.
  available_ = MLXAvailability::isSupported();
}

// Belongs on the main thread, where queued closures read the plain bool behind alive_. The queue
// pointer is cleared before the wait on posting: a poster raises that count before it reads the
// pointer, so it either finds null or is waited for. Closures already queued find alive_ false or
// gone and do nothing.
ManagedEngine::~ManagedEngine() {
  *alive_ = false;
  stop_.request_stop();
  relay_->queue = nullptr;
  while (relay_->posting.load() > 0) std::this_thread::yield();
  // Nothing this program started outlives it.
  manager_->shutdown();
  // One shutdown is not enough, because a worker already under way can start the engine after it.
  // Repeating it until no worker is left ends such a start too, and keeps this object in place for
  // workers that still call its methods.
  while (relay_->working.load() > 0) {
    manager_->shutdown();
    std::this_thread::sleep_for(10ms);
  }
}

void ManagedEngine::post(std::function<void()> work) {
  relay_->posting.fetch_add(1);
  if (MainQueue* queue = relay_->queue.load())
    queue->post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
      if (auto a = alive.lock(); a && *a) work();
    });
  relay_->posting.fetch_sub(1);
}

// Runs `work` on its own thread and hands the result to `then` on the main thread. The working
// count rises here, before the thread exists, so the destructor cannot miss a task that has yet to
// begin. After a stop request the result is dropped and `then` is not called.
template <class R>
void ManagedEngine::offMain(std::function<R(std::stop_token)> work, std::function<void(R)> then) {
  relay_->working.fetch_add(1);
  tasks::spawn(
      [this, work = std::move(work), then = std::move(then), relay = relay_, stop = stop_.get_token()]() mutable {
        R result = work(stop);
        if (!stop.stop_requested()) {
          relay->posting.fetch_add(1);
          if (MainQueue* queue = relay->queue.load())
            queue->post(
                [alive = std::weak_ptr<bool>(alive_), then = std::move(then), result = std::move(result)]() mutable {
                  if (auto a = alive.lock(); a && *a) then(std::move(result));
                });
          relay->posting.fetch_sub(1);
        }
        relay->working.fetch_sub(1);
      });
}

void ManagedEngine::publish() {
  // The cast cuts the fraction off, so 0.456 becomes 45. No progress becomes -1, which is not
  // logged but is remembered, so a second set-up starting at 0 logs its 0% again.
  const int percent = progress_ ? int(*progress_ * 100) : -1;
  if (percent != loggedPercent_ && percent >= 0)
    Log("engines").info("managed engine set-up: " + std::to_string(percent) + "%");
  loggedPercent_ = percent;
  if (onChange) onChange();
}

void ManagedEngine::clearMLXEngineInstallFailureKind() {
  if (!failureKind_ && !preflightRefusal_) return;
  failureKind_.reset();
  preflightRefusal_.reset();
  publish();
}

std::string ManagedEngine::chooseModel() const {
  const auto catalog = RecommendedModels::bundledMLX();
  const auto models = catalog ? catalog->models : std::vector<RecommendedModel>{};
  if (auto chosen = RecommendedModels::firstRunDefaultModel(physicalMemoryBytes(), models)) return chosen->ollamaTag;
  return fallbackModel;
}

// An integrity failure outranks the network state, which the callers do not probe in that case.
// Being offline is the one outcome here that also raises the cloud-key off-ramp.
void ManagedEngine::setFailureFromStart(const StartResult& result) {
  if (result.integrityFailed) {
    failureKind_ = CatalogFailureKind::integrityFailed;
  } else if (result.online) {
    failureKind_ = CatalogFailureKind::downloadFailed;
  } else {
    failureKind_ = CatalogFailureKind::offline;
    pendingCloudKeyOffRamp_ = true;
  }
}

void ManagedEngine::installMLXEngineThenSpawn(std::function<void(std::optional<std::uint16_t>)> then) {
  // A second call is not queued: its callback gets nothing at once, and the running set-up goes on
  // undisturbed.
  if (installing_) {
    if (then) then(std::nullopt);
    return;
  }
  installing_ = true;
  failureKind_.reset();
  preflightRefusal_.reset();
  const std::string model = chooseModel();
  // A model whose weights do not fit in the free memory is not started.
  const auto catalog = RecommendedModels::bundledMLX();
  // Finds the size of the chosen model. A model that is not in the catalog, as the fallback may
  // be, goes ahead without the memory check.
  for (const auto& m : catalog ? catalog->models : std::vector<RecommendedModel>{}) {
    if (m.ollamaTag != model) continue;
    const auto fit = MLXRAMPreflightRule::decide(m.approxBytes, s_.availableMemory());
    if (const auto* slow = std::get_if<MLXRAMPreflights::MayBeSlow>(&fit)) {
      // The refusal shares its kind with failed downloads, so this text is what tells the two
      // apart. No worker has started yet, and the callback runs before this method returns.
      preflightRefusal_ = MLXRAMPreflightRule::refusalText(*slow);
      failureKind_ = CatalogFailureKind::downloadFailed;
      installing_ = false;
      publish();
      if (then) then(std::nullopt);
      return;
    }
  }
  publish();

  struct Outcome {
    std::optional<EngineInstallFailure::Kind> installFailure;
    bool online = true;
    StartResult start;
  };
  const auto engine = s_.manifest();
  const bool loopbackRelease = RecommendedMLXEngine::isOverridden();
  auto seams = s_.installSeams();
  offMain<Outcome>(
      [this, model, engine, loopbackRelease, seams, box = box_, manager = manager_, network = s_.networkReachable,
       appData = s_.appData](std::stop_token stop) {
        Outcome out;
        // An engine that already answers is enough to skip the install, even with no binary on
        // disk.
        if (!box->executable() && !manager->engineReachable()) {
          try {
            MLXEngineInstaller installer(engine, appData, seams, loopbackRelease);
            const auto binary = installer.install(
                [this](double fraction) {
                  post([this, fraction] {
                    progress_ = fraction;
                    publish();
                  });
                },
                stop);
            // Must precede ensureEngineRunning, since the default manager looks for its binary
            // through this box.
            box->repoint(binary);
          } catch (...) {
            out.installFailure = EngineInstallFailure::from(std::current_exception());
            // The network is probed for this one kind of failure; with no probe supplied the
            // computer counts as online.
            if (*out.installFailure == EngineInstallFailure::Kind::network) out.online = network ? network() : true;
            return out;
          }
        }
        post([this] {
          progress_.reset();
          phase_ = firstRunPhase;
          publish();
        });
        manager->setModelDownloadProgressHandler([this](double fraction) {
          post([this, fraction] {
            progress_ = fraction;
            phase_ = fraction < 1 ? downloadingPhase : loadingPhase;
            publish();
          });
        });
        const bool running = manager->ensureEngineRunning(model);
        // Removed so that a later start through the same manager, such as a respawn, does not
        // write into the set-up progress.
        manager->setModelDownloadProgressHandler({});
        out.start.port = running ? MLXEngineManager::resolvedPortSnapshot() : std::nullopt;
        if (!out.start.port) {
          out.start.integrityFailed = manager->lastSpawnIntegrityFailed();
          if (!out.start.integrityFailed) out.start.online = network ? network() : true;
        }
        return out;
      },
      [this, then = std::move(then)](Outcome out) {
        installing_ = false;
        if (out.installFailure) {
          progress_.reset();
          failureKind_ = EngineInstallFailure::uiFailureKind(*out.installFailure, out.online);
          if (EngineInstallFailure::steersToBYOK(*out.installFailure, out.online)) pendingCloudKeyOffRamp_ = true;
          publish();
          if (then) then(std::nullopt);
          return;
        }
        phase_.reset();
        progress_.reset();
        if (out.start.port) {
          failureKind_.reset();
        } else {
          setFailureFromStart(out.start);
        }
        // The fields are settled and published before the callback, which may therefore read them
        // or begin another set-up.
        publish();
        if (then) then(out.start.port);
      });
}

void ManagedEngine::switchToMLX(std::uint16_t port, const std::string& model) {
  // Edits a copy and hands it over whole. Choices tied to a custom server, a Bedrock login or a
  // preset are cleared, or they would stay beside the new provider.
  Configuration c = s_.configuration.getConfiguration();
  c.llm.providerType = "mlx";
  c.llm.modelIdentifier = model;
  c.llm.baseURL = "http://127.0.0.1:" + std::to_string(port) + "/v1";
  c.llm.activeCustomServerID.reset();
  c.llm.activeCustomServerRequiresKey = false;
  c.llm.activeBedrockCredentialMode.reset();
  c.llm.activeBedrockProfileName.reset();
  c.llm.activePresetID.reset();
  if (!model.empty()) {
    if (!c.llm.lastModelByProvider) c.llm.lastModelByProvider.emplace();
    (*c.llm.lastModelByProvider)["mlx"] = model;
  }
  if (s_.updateSettings) s_.updateSettings(std::move(c));
  available_ = true;
  publish();
}

void ManagedEngine::clearSetupNeeded() {
  if (!setupNeeded_) return;
  setupNeeded_ = false;
  publish();
}

// Leaves the main thread twice: first to learn whether an engine answers or is installed, then, if
// so, to start it. `done` is moved from step to step, so whichever branch ends the work calls it
// once.
void ManagedEngine::ensureMLXEngineRunningOnLaunch(Done done) {
  setupNeeded_ = false;
  publish();
  if (!MLXAvailability::isSupported()) {
    if (done) done();
    return;
  }
  struct Probe {
    bool answers = false;
    bool installed = false;
  };
  offMain<Probe>(
      [box = box_, manager = manager_](std::stop_token) {
        return Probe{manager->engineReachable(), box->executable().has_value()};
      },
      [this, done = std::move(done)](Probe probe) mutable {
        available_ = probe.answers || probe.installed;
        publish();
        if (!available_) {
          if (MLXLaunchActionRule::needsConfirmSurface(s_.defaults.boolean(DefaultsKeys::onboardingComplete)) ==
              NeedsConfirmSurface::quietNudge) {
            setupNeeded_ = true;
            publish();
          } else if (s_.openAISetup) {
            s_.openAISetup();
          }
          if (done) done();
          return;
        }
        std::string model = text::trimmed(s_.configuration.getConfiguration().llm.modelIdentifier);
        if (model.empty()) model = chooseModel();
        offMain<bool>([manager = manager_, model](std::stop_token) { return manager->ensureEngineRunning(model); },
                      [this, done = std::move(done)](bool running) {
                        if (running) {
                          repairMLXStack(MLXEngineManager::resolvedPortSnapshot());
                        } else {
                          setupNeeded_ = true;
                          publish();
                        }
                        if (done) done();
                      });
      });
}

void ManagedEngine::repairMLXStack(std::optional<std::uint16_t> enginePort) {
  const auto routePort = s_.routeEnginePort ? s_.routeEnginePort() : std::nullopt;
  // Two known, equal ports mean the route already fits. A route on 8080 with the engine on 8081 is
  // rebuilt, and so is one where either port is unknown.
  if (routePort && enginePort && *routePort == *enginePort) return;
  if (s_.rebuildRoute) s_.rebuildRoute();
}

void ManagedEngine::respawnMLXForModelChange(const std::string& model, std::function<void(bool failed)> ended) {
  const std::uint64_t generation = ++respawnGeneration_;
  respawnLine_->latest = generation;
  publish();
  struct Result {
    bool skipped = false;
    bool started = false;
    bool integrityFailed = false;
    bool online = true;
  };
  offMain<Result>(
      [manager = manager_, line = respawnLine_, model, generation,
       network = s_.networkReachable](std::stop_token stop) {
        Result r;
        {
          std::unique_lock lock(line->lock);
          // Turns count from 1 and `served` counts the finished ones: with 1 served, generation 2
          // may go and generation 3 waits. A stop ends the wait without passing the turn on, which
          // is harmless because the others wait on the same stop token.
          if (!line->turn.wait(lock, stop, [&] { return line->served + 1 == generation; })) return r;
        }
        // Passes the turn on at whichever return follows, the skipped one included; otherwise the
        // next restart would wait until quit.
        struct Next {
          RespawnLine& line;
          ~Next() {
            {
              std::lock_guard guard(line.lock);
              ++line.served;
            }
            line.turn.notify_all();
          }
        } next{*line};
        // The old engine and any bring-up of it end before the new one starts.
        manager->shutdown();
        manager->waitUntilIdle();
        // A later change restarts the engine itself.
        if (line->latest.load() != generation) {
          r.skipped = true;
          return r;
        }
        r.started = manager->ensureEngineRunning(model);
        if (!r.started) {
          r.integrityFailed = manager->lastSpawnIntegrityFailed();
          if (!r.integrityFailed) r.online = network ? network() : true;
        }
        return r;
      },
      [this, model, generation, ended = std::move(ended)](Result r) {
        // An overtaken restart leaves respawnEnded_ behind and its `ended` uncalled, so
        // respawning() stays true until the newest one reports.
        if (r.skipped || generation != respawnGeneration_) return;
        const auto outcome = performMLXRespawn(model, r.started, r.integrityFailed, r.online);
        respawnEnded_ = generation;
        publish();
        if (ended) ended(outcome == RespawnOutcome::failed);
      });
}

ManagedEngine::RespawnOutcome ManagedEngine::performMLXRespawn(const std::string& model, bool started,
                                                               bool integrityFailed, bool online) {
  // Read afresh, because the settings may have changed while the worker ran. A superseded restart
  // touches neither the route nor the failure, and its caller is told it did not fail.
  const auto llm = s_.configuration.getConfiguration().llm;
  // A change made meanwhile owns the route now.
  if (llm.providerType != "mlx" || llm.modelIdentifier != model) return RespawnOutcome::superseded;
  Log("engines").info(started ? "managed engine restarted with " + model
                              : "managed engine did not restart with " + model);
  if (started) {
    if (s_.rebuildRoute) s_.rebuildRoute();
    failureKind_.reset();
    return RespawnOutcome::applied;
  }
  if (s_.failRoute) s_.failRoute(std::make_exception_ptr(MLXEngineStartFailure(model)));
  setFailureFromStart({std::nullopt, integrityFailed, online});
  return RespawnOutcome::failed;
}

// Stopping may block, hence the worker. The bool means nothing; offMain needs a value to carry
// back.
void ManagedEngine::leaveMLX() {
  offMain<bool>(
      [manager = manager_](std::stop_token) {
        manager->shutdown();
        return true;
      },
      [](bool) {});
}

}  // namespace korvex
