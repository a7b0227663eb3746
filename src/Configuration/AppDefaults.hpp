#pragma once
// The user defaults: small flags and remembered choices under keys that begin
// with "korvex.". The store is a typed JSON file (~/.config/Korvex/defaults.json)
// written atomically after every change, so a stored false reads back as false
// and a stored list as a list; in ephemeral mode it lives only in memory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.hpp"

namespace korvex {

class AppDefaults {
 public:
  // A stored value: boolean, integer, real, text, list or map as JSON; bytes
  // as a JSON binary value.
  using Value = json::Json;
  using Bytes = std::vector<std::uint8_t>;

  // The one store of the process: the file under the user's configuration
  // folder, or memory only when the process runs in ephemeral mode.
  static AppDefaults& store();

  // A store kept in `file` (read once now, written after every change).
  explicit AppDefaults(std::filesystem::path file);
  // A store that keeps everything in memory.
  AppDefaults();
  ~AppDefaults();
  AppDefaults(const AppDefaults&) = delete;
  AppDefaults& operator=(const AppDefaults&) = delete;

  std::optional<Value> object(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
  std::optional<Bytes> data(std::string_view key) const;
  // A boolean; a number gives its truth, a text the usual yes/true/non-zero
  // reading; anything else or nothing gives false.
  bool boolean(std::string_view key) const;

  // Stores the value; nothing removes the key.
  void set(std::string_view key, std::optional<Value> value);
  void set(std::string_view key, const Value& value) { set(key, std::optional<Value>(value)); }
  void set(std::string_view key, bool value) { set(key, std::optional<Value>(Value(value))); }
  void set(std::string_view key, const char* value) { set(key, std::optional<Value>(Value(value))); }
  void set(std::string_view key, const std::string& value) { set(key, std::optional<Value>(Value(value))); }
  void set(std::string_view key, const std::vector<std::string>& value) {
    set(key, std::optional<Value>(Value(value)));
  }
  void setData(std::string_view key, const Bytes& value) { set(key, std::optional<Value>(Value::binary(value))); }
  void removeObject(std::string_view key);

  // Readers with a default other than false or none: the stored boolean, or
  // `fallback` when the key is missing or holds something else.
  bool boolean(std::string_view key, bool fallback) const;
  // The stored text when it is one of `allowed`, else `fallback`.
  std::string string(std::string_view key, const std::vector<std::string_view>& allowed,
                     std::string_view fallback) const;

  // The file behind the store, none in memory.
  const std::optional<std::filesystem::path>& file() const { return file_; }

  // The text rule of `boolean` for stored texts.
  static bool textTruth(std::string_view text);

  // A file that could not be read at start: the sentence for the window that
  // says where it went and what went back to its default.
  const std::optional<std::string>& loadNotice() const { return loadNotice_; }
  // Called (on the writing thread, outside the store's lock) with the reason
  // whenever a change could not be written; the change stays in memory and
  // goes out with the next write. One observer per store.
  void setSaveFailureObserver(const std::function<void(const std::string&)>& observer);
  // As `set`, for a change whose view shows its own failure: the reason comes
  // back to the caller and the observer is not told. The value holds either way.
  [[nodiscard]] std::optional<std::string> trySet(std::string_view key, std::optional<Value> value);
  // The sentence that tells the user a change could not be written and is kept.
  static std::string saveFailureNotice(std::string why);
  // What the user calls the setting under `key`, for notices.
  static std::string settingName(std::string_view key);

 private:
  std::optional<std::string> writeLocked() const;
  std::optional<std::string> putLocked(std::string_view key, std::optional<Value> value);

  std::optional<std::filesystem::path> file_;
  mutable std::mutex lock_;
  Value values_ = Value::object();
  std::optional<std::string> loadNotice_;
  std::function<void(const std::string&)> onSaveFailed_;
  std::optional<std::string> unheardFailure_;  // under lock_
};

// Every key the application keeps in the user defaults.
namespace DefaultsKeys {
inline constexpr const char* keychainUpgradedAccounts = "korvex.keychain.aclUpgraded.v4";
inline constexpr const char* safetyProfile = "korvex.safetyProfile";
inline constexpr const char* restoreLastSession = "korvex.restoreLastSession";
inline constexpr const char* onboardingComplete = "korvex.onboardingComplete";
inline constexpr const char* aiSetupIncomplete = "korvex.aiSetupIncomplete";
inline constexpr const char* cloudConsentGiven = "korvex.cloudConsentGiven";
inline constexpr const char* bundledOllamaBootstrapRun = "korvex.bundledOllamaBootstrapRun";
inline constexpr const char* ollamaUpdatePrompted = "korvex.ollamaUpdatePrompted";
inline constexpr const char* brokenEnginePrompted = "korvex.brokenEnginePrompted";
inline constexpr const char* updaterAutoInstallDefaultSeeded = "korvex.updater.autoInstallDefaultSeeded.v2";
inline constexpr const char* updaterAutoCheckRescued = "korvex.updater.autoCheckRescued.v1";
inline constexpr const char* crashReportCheckDisabled = "korvex.crashReport.checkDisabled";
inline constexpr const char* crashReportLastAcknowledged = "korvex.crashReport.lastAcknowledged";
inline constexpr const char* chipExplainerShown = "korvex.chipExplainerShown";
inline constexpr const char* autosuggestEnabled = "korvex.autosuggest.enabled";
inline constexpr const char* runbookSuggestionDismissed = "korvex.runbookSuggestion.dismissed";
inline constexpr const char* migratedDefaultServer = "korvex.connections.migratedDefaultServer.v1";
inline constexpr const char* migratedPresetKeySlots = "korvex.connections.migratedPresetKeySlots.v1";
inline constexpr const char* aiReadinessLast = "korvex.aiReadiness.last";
inline constexpr const char* settingsLastTab = "korvex.settings.lastTab";
// Set once "config.json" has been written by this version: its earlier
// default security section and history size are then never replaced again.
inline constexpr const char* configSecurityDefaultsMigrated = "korvex.config.securityDefaultsMigrated.v1";
inline constexpr const char* configHistorySizeMigrated = "korvex.config.historySizeMigrated.v1";
inline constexpr const char* all[] = {keychainUpgradedAccounts,
                                      safetyProfile,
                                      restoreLastSession,
                                      onboardingComplete,
                                      aiSetupIncomplete,
                                      cloudConsentGiven,
                                      bundledOllamaBootstrapRun,
                                      ollamaUpdatePrompted,
                                      brokenEnginePrompted,
                                      updaterAutoInstallDefaultSeeded,
                                      updaterAutoCheckRescued,
                                      crashReportCheckDisabled,
                                      crashReportLastAcknowledged,
                                      chipExplainerShown,
                                      autosuggestEnabled,
                                      runbookSuggestionDismissed,
                                      migratedDefaultServer,
                                      migratedPresetKeySlots,
                                      aiReadinessLast,
                                      settingsLastTab,
                                      configSecurityDefaultsMigrated,
                                      configHistorySizeMigrated};
}  // namespace DefaultsKeys

}  // namespace korvex
