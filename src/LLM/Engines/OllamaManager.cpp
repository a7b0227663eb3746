/*
 * Runs the model server as a child process and walks a model from probe to pull to digest check.
 * The spawner keeps each child in a map until terminate() takes it out, signals its group and
 * reaps it. The manager feeds what it observes to reduce() as events and reads the resulting state
 * to choose its next step. Process id, state and last results share one mutex, which is released
 * before slow work such as probes, pulls and terminations. Shutdown sets a flag before it stops
 * the child, and a newly started child is recorded before that flag is checked, so one of the two
 * sides stops it.
 */
#include "LLM/Engines/OllamaManager.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "LLM/Engines/OllamaEngineInstaller.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "Platform/Process.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace stdfs = std::filesystem;
using namespace OllamaBootstrap;

// --- SystemProcessSpawner ----------------------------------------------------

namespace {

// A pidfd turns readable when its process exits, so poll() can wait without reaping. A limit of 0
// just asks whether it has ended. A missing pidfd gives false, which callers take as still
// running. An interrupting signal restarts the full limit.
bool waitForExit(int pidfd, std::chrono::milliseconds limit) {
  if (pidfd < 0) return false;
  pollfd p{pidfd, POLLIN, 0};
  while (true) {
    const int r = ::poll(&p, 1, int(limit.count()));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// Takes ownership of fd and closes it at the end. Lines that are not valid UTF-8 are dropped, and
// the loop ends at end of file or on a read error.
void readLines(int fd, const std::function<void(std::string)>& onLine) {
  std::string buffer;
  char chunk[4096];
  auto deliver = [&](std::string_view line) {
    if (text::isValidUtf8(line)) onLine(std::string(line));
  };
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, std::size_t(n));
    std::size_t start = 0;
    for (std::size_t at; (at = buffer.find('\n', start)) != std::string::npos; start = at + 1)
      deliver(std::string_view(buffer).substr(start, at - start));
    // What follows the last newline stays for the next read: "ab\ncd" delivers "ab" and keeps
    // "cd".
    buffer.erase(0, start);
    // A child that never ends a line cannot grow this without bound.
    if (buffer.size() > (1u << 20)) buffer.clear();
  }
  // Output that ends without a newline still counts as a line.
  if (!buffer.empty()) deliver(buffer);
  ::close(fd);
}

}  // namespace

SystemProcessSpawner::~SystemProcessSpawner() {
  std::vector<pid_t> pids;
  {
    // terminate() takes the same lock and erases from the map, so the ids are copied first and the
    // lock is released before the calls.
    std::lock_guard guard(lock_);
    for (const auto& [pid, child] : running_) pids.push_back(pid);
  }
  for (pid_t pid : pids) terminate(pid);
}

pid_t SystemProcessSpawner::spawn(const stdfs::path& executable, const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& environment,
                                  std::function<void(std::string)> onStderrLine) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const auto name = entry.substr(0, entry.find('='));
    // An inherited entry whose name the caller also sets is left out, so the child does not see
    // the same variable twice with different values.
    if (!environment.contains(std::string(name))) env.emplace_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  int pipeFds[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of other programs started meanwhile; a stray copy of the
  // write end would hold back the reader's end of file.
  if (onStderrLine && ::pipe2(pipeFds, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "Could not make a pipe");
  const auto pid = process::spawnGroupLeader(executable.string(), arguments, env, STDOUT_FILENO,
                                             onStderrLine ? pipeFds[1] : STDERR_FILENO, "");
  // The child has its own copy of the write end. If this one stayed open, the reader would never
  // see end of file and the join in terminate() would hang.
  if (onStderrLine) ::close(pipeFds[1]);
  if (!pid) {
    if (onStderrLine) ::close(pipeFds[0]);
    throw std::system_error(ENOENT, std::generic_category(), "Could not run " + executable.string());
  }
  auto child = std::make_shared<Child>();
  child->pidfd = process::pidfdOpen(*pid);
  if (onStderrLine)
    child->stderrReader = std::thread([fd = pipeFds[0], handler = std::move(onStderrLine)] { readLines(fd, handler); });
  std::lock_guard guard(lock_);
  running_[*pid] = std::move(child);
  return *pid;
}

// Removing the child from the map under the lock makes one caller its sole owner: a second call
// for the same pid finds nothing and returns. The waits then run without the lock, so other
// children can still be started or queried.
void SystemProcessSpawner::terminate(pid_t pid) {
  std::shared_ptr<Child> child;
  {
    std::lock_guard guard(lock_);
    auto it = running_.find(pid);
    if (it == running_.end()) return;
    child = std::move(it->second);
    running_.erase(it);
  }
  // Unreaped, the pid (and so the group id) cannot name anyone else.
  if (!waitForExit(child->pidfd, std::chrono::milliseconds(0))) {
    ::kill(-pid, SIGTERM);
    if (!waitForExit(child->pidfd, grace_)) ::kill(-pid, SIGKILL);
  }
  // The group's other members go with their leader.
  ::kill(-pid, SIGKILL);
  // The leader is reaped only after the last signal to its group, because reaping frees the pid
  // for reuse.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (child->pidfd >= 0) ::close(child->pidfd);
  // Joined last: the reader ends once the write ends of the pipe are closed, which the kill of the
  // group brings about.
  if (child->stderrReader.joinable()) child->stderrReader.join();
}

// A child that has exited but is not yet reaped is still in the map, yet reads as not running.
bool SystemProcessSpawner::isRunning(pid_t pid) {
  std::lock_guard guard(lock_);
  auto it = running_.find(pid);
  if (it == running_.end()) return false;
  return !waitForExit(it->second->pidfd, std::chrono::milliseconds(0));
}

// --- OllamaManager -----------------------------------------------------------

OllamaManager::OllamaManager(Config config) : c_(std::move(config)) {}

OllamaManager::~OllamaManager() { shutdown(); }

// The reducer runs under the lock, so two events cannot both start from the same old state and
// lose one of the changes.
void OllamaManager::apply(const Event& event) {
  std::lock_guard guard(mutex_);
  state_ = reduce(state_, event);
}

State OllamaManager::state() const {
  std::lock_guard guard(mutex_);
  return state_;
}
std::optional<DigestVerdict> OllamaManager::lastVerdict() const {
  std::lock_guard guard(mutex_);
  return lastVerdict_;
}
bool OllamaManager::lastSpawnIntegrityFailed() const {
  std::lock_guard guard(mutex_);
  return lastSpawnIntegrityFailed_;
}
std::optional<bool> OllamaManager::lastReused() const {
  std::lock_guard guard(mutex_);
  return lastReused_;
}
bool OllamaManager::ownsRunningServer() const {
  std::lock_guard guard(mutex_);
  return spawnedPID_.has_value();
}

bool OllamaManager::engineReachable() const { return c_.serving->isReachable(); }

bool OllamaManager::externalVersionOK() const {
  if (!c_.serving->isReachable()) return false;
  const auto version = c_.serving->versionString();
  return version && OllamaLifecycle::versionGate(*version, c_.minimumVersion);
}

// Probes, then pauses, up to `attempts` times, with one last probe after the final pause. 20
// attempts at 250 ms give about 5 seconds plus the time of the probes. A shutdown ends the loop
// early.
bool OllamaManager::pollReachable(int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (stopping_) return false;
    if (c_.serving->isReachable()) return true;
    std::this_thread::sleep_for(c_.pollInterval);
  }
  return c_.serving->isReachable();
}

// Turns any standard exception into a message and an empty result. The child gets its models
// folder and address through the environment, so it listens where the manager probes.
std::optional<pid_t> OllamaManager::startServer(const stdfs::path& binary, std::string& error) {
  try {
    c_.fs->ensureDirectory(c_.ownedModelsDir);
    return c_.process->spawn(binary, {"serve"},
                             {{"OLLAMA_MODELS", c_.ownedModelsDir.string()}, {"OLLAMA_HOST", c_.host}}, {});
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

void OllamaManager::stopSpawned() {
  std::optional<pid_t> pid;
  {
    std::lock_guard guard(mutex_);
    // The swap hands the pid to a single caller, so concurrent stops cannot both act on it.
    // Terminating happens after the lock is released, as it can last the whole grace period.
    pid.swap(spawnedPID_);
  }
  // terminate() also reaps one that already ended.
  if (pid) c_.process->terminate(*pid);
}

// Each early return first applies an event where it can, so state() agrees with the outcome. The
// state after the probe picks the branch: reuse the answering server, or start the installed
// binary. Both then share the model steps below.
OllamaManager::Outcome OllamaManager::bootstrap(const std::string& model, const std::string& expectedDigest,
                                                std::int64_t approxBytes,
                                                const std::function<void(double)>& onProgress) {
  apply(Events::Start{});
  if (c_.serving->isReachable()) {
    // A server that answers without giving a version yields "", which does not pass the gate.
    const auto version = c_.serving->versionString().value_or("");
    apply(Events::Probed{true, OllamaLifecycle::versionGate(version, c_.minimumVersion)});
  } else {
    apply(Events::Probed{false, false});
  }
  bool reused = false;
  const auto now = state();
  if (std::holds_alternative<States::Reusing>(now)) {
    {
      std::lock_guard guard(mutex_);
      lastReused_ = true;
      lastSpawnIntegrityFailed_ = false;
    }
    apply(Events::ServerUp{true});
    reused = true;
  } else if (std::holds_alternative<States::Spawning>(now)) {
    {
      std::lock_guard guard(mutex_);
      lastReused_ = false;
    }
    const auto binary = c_.bundledBinaryURL ? c_.bundledBinaryURL() : std::nullopt;
    if (!binary) {
      apply(Events::Skip{});
      return Outcomes::Skipped{};
    }
    if (!shouldSpawn(c_.verifyBeforeSpawn(*binary))) {
      {
        std::lock_guard guard(mutex_);
        lastSpawnIntegrityFailed_ = true;
      }
      apply(Events::ServerUp{false});
      return Outcomes::Failed{"Ollama engine failed its on-spawn integrity check"};
    }
    {
      std::lock_guard guard(mutex_);
      lastSpawnIntegrityFailed_ = false;
    }
    // A server this manager already started (and that stopped answering)
    // goes before a new one takes the port.
    stopSpawned();
    std::string error;
    const auto pid = startServer(*binary, error);
    if (!pid) {
      apply(Events::ServerUp{false});
      return Outcomes::Failed{"Could not start bundled Ollama: " + error};
    }
    if (!keepSpawned(*pid)) {
      apply(Events::ServerUp{false});
      return Outcomes::Failed{didNotStart};
    }
    apply(Events::ServerUp{pollReachable(20)});
    if (std::holds_alternative<States::Failed>(state())) {
      stopSpawned();
      return Outcomes::Failed{didNotStart};
    }
  } else {
    return Outcomes::Failed{"unexpected probe state"};
  }

  std::vector<std::string> installed;
  try {
    // A failed listing leaves the list empty, so the model counts as absent and is pulled.
    installed = c_.serving->listModels();
  } catch (...) {
  }
  apply(Events::ModelPresent{std::find(installed.begin(), installed.end(), model) != installed.end()});
  if (std::holds_alternative<States::Ready>(state())) return Outcomes::Ready{model, reused};

  // The check needs both an estimate and a free-space reading; without either the pull goes ahead.
  // An estimate of 5 GB asks for 6.5 GB free.
  if (approxBytes > 0)
    if (auto free = c_.fs->freeSpaceBytes(c_.ownedModelsDir);
        free && !OllamaLifecycle::diskPreflight(approxBytes, *free, 1.3)) {
      apply(Events::PullFailed{"Not enough disk space"});
      return Outcomes::Failed{"Not enough disk space for " + model};
    }

  const auto ref = OllamaModelRef::parse(model);
  // Deletes the manifest in the owned models folder. Errors are swallowed so that they do not
  // replace the failure being reported.
  auto removeManifest = [&] {
    if (!ref) return;
    try {
      c_.fs->removeItem(ref->manifestURL(c_.ownedModelsDir));
    } catch (...) {
    }
  };
  // Starts at 1.0 so that a pull that reports no sizes still ends as complete. Otherwise it holds
  // the latest fraction, capped at 1: 300 of 1200 bytes gives 0.25.
  double last = 1.0;
  try {
    auto stream = c_.serving->pull(model);
    while (auto progress = stream.next()) {
      if (progress->completed && progress->total && *progress->total > 0) {
        last = std::min(double(*progress->completed) / double(*progress->total), 1.0);
        if (onProgress) onProgress(last);
      }
    }
  } catch (const std::exception& e) {
    removeManifest();
    apply(Events::PullFailed{e.what()});
    return Outcomes::Failed{std::string("Pull failed: ") + e.what()};
  }
  apply(Events::PullProgress{last});
  apply(Events::PullSucceeded{});

  DigestVerdict verdict = DigestVerdicts::Skipped{};
  // A reused server was not given the owned models folder, so its pull is not held to the
  // catalog's digest; the empty string makes verify() skip.
  const auto expected = effectiveDigest(expectedDigest, !reused);
  if (ref) try {
      verdict = OllamaModelManifest::verify(expected, c_.fs->readData(ref->manifestURL(c_.ownedModelsDir)));
    } catch (...) {
      // A manifest that cannot be read gives no verdict either way, rather than a mismatch.
      verdict = DigestVerdicts::Skipped{};
    }
  {
    std::lock_guard guard(mutex_);
    lastVerdict_ = verdict;
  }
  apply(Events::Verified{verdict});
  const auto end = state();
  if (std::holds_alternative<States::Ready>(end)) return Outcomes::Ready{model, reused};
  if (auto* failed = std::get_if<States::Failed>(&end)) {
    // A model that is not the catalog's is not kept as if it were.
    removeManifest();
    return Outcomes::Failed{failed->message};
  }
  return Outcomes::Failed{"verification state error"};
}

// A shorter bring-up than bootstrap(): it handles no model and leaves state_ untouched. It updates
// the same last-result fields.
bool OllamaManager::ensureEngineRunning() {
  if (c_.serving->isReachable()) {
    std::lock_guard guard(mutex_);
    lastReused_ = true;
    lastSpawnIntegrityFailed_ = false;
    return true;
  }
  {
    std::lock_guard guard(mutex_);
    lastReused_ = false;
  }
  const auto binary = c_.bundledBinaryURL ? c_.bundledBinaryURL() : std::nullopt;
  if (!binary) return false;
  const bool passes = shouldSpawn(c_.verifyBeforeSpawn(*binary));
  {
    std::lock_guard guard(mutex_);
    lastSpawnIntegrityFailed_ = !passes;
  }
  if (!passes) return false;
  bool spawned;
  {
    std::lock_guard guard(mutex_);
    spawned = spawnedPID_.has_value();
  }
  // A server started earlier may just be slow to answer, so it is polled again instead of being
  // started twice. If it stays silent it is stopped, and the next call starts a new one.
  if (!spawned) {
    std::string error;
    const auto pid = startServer(*binary, error);
    if (!pid || !keepSpawned(*pid)) return false;
  }
  const bool up = pollReachable(20);
  if (!up) stopSpawned();
  return up;
}

// The pid is stored before the flag is read, while shutdown() sets the flag before it takes the
// pid. Whichever runs first, either this check or shutdown() finds the child and stops it.
bool OllamaManager::keepSpawned(pid_t pid) {
  {
    std::lock_guard guard(mutex_);
    spawnedPID_ = pid;
  }
  if (!stopping_) return true;
  stopSpawned();
  return false;
}

void OllamaManager::stopSpawnedServer() {
  // With a reused server, or none, the state stays as it is.
  if (!ownsRunningServer()) return;
  stopSpawned();
  std::lock_guard guard(mutex_);
  state_ = States::Idle{};
}

void OllamaManager::shutdown() {
  stopping_ = true;
  stopSpawned();
}

std::optional<stdfs::path> OllamaManager::installedEngineURL(const stdfs::path& appData, const std::string& version,
                                                             const FileSysteming& fs) {
  // The version becomes a folder name, so it is checked before any path is built from it.
  if (!OllamaEngineLayout::safeVersion(version)) return std::nullopt;
  const auto binary = OllamaEngineLayout::binaryIn(OllamaEngineLayout::versionFolder(appData, version));
  if (!fs.fileExists(binary)) return std::nullopt;
  return binary;
}

bool OllamaManager::shouldBootstrap(const std::string& providerType, bool alreadyRan) {
  return providerType == "ollama" && !alreadyRan;
}

// An empty result means "do not compare" to verify(); only a server started here is held to the
// requested digest.
std::string OllamaManager::effectiveDigest(const std::string& requested, bool ranOurEngine) {
  return ranOurEngine ? requested : std::string();
}

}  // namespace korvex
