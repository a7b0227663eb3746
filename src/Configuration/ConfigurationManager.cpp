/*
 * Holds the live settings record from its one reading at construction through each later write. A
 * new record replaces the live one under the lock and goes to disk after the lock is released, so
 * readers get it even when the write fails. The outcome is remembered for a later retry and, while
 * no observer is set, for the first one to come. The lock covers the record alone, so updates and
 * observer changes must not overlap each other.
 */
#include "Configuration/ConfigurationManager.hpp"

#include <utility>

#include "Configuration/AppDataDirectory.hpp"
#include "Platform/Json.hpp"
#include "Platform/Log.hpp"

namespace korvex {

namespace {

const Log& log() {
  static const Log l("configuration");
  return l;
}

constexpr std::int64_t kLegacyHistorySize = 100;

}  // namespace

// The instance is never destroyed, so code that runs late in shutdown can still use it.
ConfigurationManager& ConfigurationManager::shared() {
  static ConfigurationManager* instance = new ConfigurationManager(AppDataDirectory::url() / "config.json",
                                                                   AppDefaults::store());
  return *instance;
}

// The whole section has to match. With critical commands blocked and high-risk ones confirmed, the
// result allows the first and no longer asks for the second; a single host profile is enough to
// keep the section as it was.
Configuration ConfigurationManager::migratingSecurityDefaults(Configuration c) {
  const auto& s = c.security;
  if (s.enforceSecurityRestrictions && !s.startInDryRunMode && !s.allowCriticalCommands && s.confirmHighRiskCommands &&
      s.hostProfiles.empty() && !s.policyPack)
    c.security = Configuration::defaultSecurity();
  return c;
}

// The live record starts as the defaults, so each early return below leaves a usable one.
ConfigurationManager::ConfigurationManager(std::filesystem::path configFile, AppDefaults& defaults)
    : configFileURL_(std::move(configFile)),
      defaults_(defaults),
      configuration_(Configuration::defaultConfiguration()) {
  fs::removeStaleTemporaries(configFileURL_);
  auto read = fs::readStoreFile(configFileURL_, maxFileBytes);
  if (read.status == fs::ReadResult::Status::missing) {
    loadOutcome_ = LoadOutcome::absent;
    return;
  }
  // Nothing is written here; the file is next written by the first update.
  std::optional<Configuration> decoded;
  if (read.ok()) {
    try {
      decoded = Configuration::decode(read.data);
    } catch (const std::exception&) {
    }
  }
  // A failed read and a failed decode both end here, since either leaves `decoded` empty.
  if (!decoded) {
    loadOutcome_ = LoadOutcome::unreadable;
    // An empty file holds nothing to keep; anything else is kept aside.
    if (read.ok() && read.data.empty()) return;
    auto aside = fs::setAside(configFileURL_);
    log().warning("The settings in " + configFileURL_.string() + " could not be read; the defaults are used" +
                  (aside ? " and the file was set aside as " + aside->string() : "") + ".");
    return;
  }
  loadOutcome_ = LoadOutcome::loaded;
  Configuration c = std::move(*decoded);
  // Both replacements change memory only. Until a write succeeds and sets the markers, they are
  // repeated at each start with the same result.
  if (!defaults_.boolean(DefaultsKeys::configSecurityDefaultsMigrated)) c = migratingSecurityDefaults(std::move(c));
  // A stored 100 becomes 10000, while 250 stays 250.
  if (!defaults_.boolean(DefaultsKeys::configHistorySizeMigrated) && c.terminal.maxHistorySize == kLegacyHistorySize)
    c.terminal.maxHistorySize = TerminalConfiguration{}.maxHistorySize;
  configuration_ = std::move(c);
}

Configuration ConfigurationManager::getConfiguration() const {
  std::lock_guard guard(lock_);
  return configuration_;
}

// The inner scope ends before the write, so disk work does not hold up readers and the observer
// may call getConfiguration; the mutex is not recursive and would deadlock.
std::optional<fs::IoError> ConfigurationManager::updateConfiguration(const Configuration& configuration) {
  {
    std::lock_guard guard(lock_);
    configuration_ = configuration;
  }
  auto failure = write(configuration);
  lastWriteFailed_ = failure.has_value();
  // With no observer, the first failure is kept and later ones do not replace it.
  if (onWrite_)
    onWrite_(failure);
  else if (failure && !unheardFailure_)
    unheardFailure_ = failure;
  return failure;
}

void ConfigurationManager::setWriteObserver(std::function<void(const std::optional<fs::IoError>&)> observer) {
  onWrite_ = std::move(observer);
  // Clearing the observer keeps a pending failure for the next one.
  if (!onWrite_ || !unheardFailure_) return;
  // Only while it still fails: a later write that worked has made it moot.
  const auto unheard = std::exchange(unheardFailure_, std::nullopt);
  if (lastWriteFailed_) onWrite_(unheard);
}

// None means either that nothing needed saving or that the retry worked.
std::optional<fs::IoError> ConfigurationManager::saveAgainIfLastWriteFailed() {
  if (!lastWriteFailed_) return std::nullopt;
  return updateConfiguration(getConfiguration());
}

std::optional<fs::IoError> ConfigurationManager::resetToDefaults() {
  return updateConfiguration(Configuration::defaultConfiguration());
}

// The markers follow a successful write. Set earlier, they would stop the replacements while the
// file still held the old values. Testing them first spares the defaults store a write on each
// save.
std::optional<fs::IoError> ConfigurationManager::write(const Configuration& configuration) {
  // The data folder is not created here: a missing folder is the caller's failure.
  if (auto err = fs::writeStoreFile(configFileURL_, configuration.encode(), 0600)) {
    log().warning("The settings were not saved: " + err->message);
    return err;
  }
  // The file now holds this version's choices; the earlier values are never
  // replaced again.
  if (!defaults_.boolean(DefaultsKeys::configSecurityDefaultsMigrated))
    defaults_.set(DefaultsKeys::configSecurityDefaultsMigrated, true);
  if (!defaults_.boolean(DefaultsKeys::configHistorySizeMigrated))
    defaults_.set(DefaultsKeys::configHistorySizeMigrated, true);
  return std::nullopt;
}

}  // namespace korvex
