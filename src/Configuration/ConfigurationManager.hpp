#pragma once
// Keeps the one live settings record of the process. "config.json" is read
// once, when the manager is made; a missing or unreadable file gives the
// default record (an unreadable one is first set aside, so nothing can write
// over it), and every new record handed over is written back atomically.
//
// Two values of an earlier release are replaced after reading: its default
// security section and its history size of 100. Each replacement runs only
// until this version first writes the file, so a user who later picks those
// values on purpose keeps them.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "Configuration/AppDefaults.hpp"
#include "Configuration/Configuration.hpp"
#include "Platform/FileSystem.hpp"

namespace korvex {

class ConfigurationManager {
 public:
  enum class LoadOutcome { loaded, absent, unreadable };

  // The one manager of the process, over "config.json" in the data folder.
  static ConfigurationManager& shared();

  // A manager over the given file (the shared one and tests); the markers of
  // the one-time replacements live in `defaults`.
  ConfigurationManager(std::filesystem::path configFile, AppDefaults& defaults);
  ConfigurationManager(const ConfigurationManager&) = delete;
  ConfigurationManager& operator=(const ConfigurationManager&) = delete;

  const std::filesystem::path& configFileURL() const { return configFileURL_; }
  LoadOutcome loadOutcome() const { return loadOutcome_; }

  Configuration getConfiguration() const;
  // Replaces the live record, then writes it. On failure the new record
  // stays live and the error is answered, so a settings action can say so.
  [[nodiscard]] std::optional<fs::IoError> updateConfiguration(const Configuration& configuration);
  [[nodiscard]] std::optional<fs::IoError> resetToDefaults();
  // Told after every write of the record: nothing, or why it failed.
  // A failure before anyone listened (start-up) is told to the first observer.
  void setWriteObserver(std::function<void(const std::optional<fs::IoError>&)> observer);
  // Writes the live record again when the last write failed (at quit).
  std::optional<fs::IoError> saveAgainIfLastWriteFailed();

  // The earlier default security section (enforce, no dry run, critical
  // commands blocked, high-risk ones confirmed, no hosts, no pack) becomes
  // the current default; any other section stays.
  static Configuration migratingSecurityDefaults(Configuration configuration);

  static constexpr std::size_t maxFileBytes = 5'000'000;

 private:
  std::optional<fs::IoError> write(const Configuration& configuration);

  std::filesystem::path configFileURL_;
  AppDefaults& defaults_;
  LoadOutcome loadOutcome_ = LoadOutcome::absent;
  mutable std::mutex lock_;  // readers on other threads copy the record under it
  Configuration configuration_;
  std::function<void(const std::optional<fs::IoError>&)> onWrite_;
  bool lastWriteFailed_ = false;
  std::optional<fs::IoError> unheardFailure_;
};

}  // namespace korvex
