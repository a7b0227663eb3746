#pragma once
// The application model's safety settings: the session profile, host
// profiles, cloud context level and escalation model, policy packs in and
// out, and the signed audit transcript. Every configuration change copies the
// shared record, changes the copy and hands it back; a change of the security
// section then reaches the gate. A failed write is returned (and kept as
// the last save error) for the caller to show; the session goes on with the
// changed record in memory.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/Safety/AuditCrypto.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "KorvexCore/CloudContextLevel.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "KorvexSafety/Packs/PolicyPack.hpp"
#include "KorvexSafety/Packs/PolicyPackExportOutcome.hpp"
#include "KorvexSafety/Packs/PolicyPackImportError.hpp"

namespace korvex {

// File dialogs, alerts and the file manager, shown on the window the sheet
// host picks. Answers arrive on the main thread; a cancelled dialog answers none.
class SafetyDialogs {
 public:
  struct FileRequest {
    std::string prompt;        // the accept button
    std::string message;       // shown above the files
    std::string proposedName;  // save dialogs only
  };
  using FileAnswer = std::function<void(std::optional<std::filesystem::path>)>;

  virtual ~SafetyDialogs() = default;
  // JSON files only.
  virtual void chooseFileToOpen(const FileRequest& request, FileAnswer then) = 0;
  virtual void chooseFileToSave(const FileRequest& request, FileAnswer then) = 0;
  virtual void showWarning(const std::string& message, const std::string& informative) = 0;
  virtual void revealInFileManager(const std::filesystem::path& file) = 0;
};

class SafetySettings {
 public:
  static constexpr const char* profileDefaultsKey = "korvex.safetyProfile";
  static constexpr std::int64_t importSizeLimit = 262'144;

  struct Services {
    ConfigurationManager& configuration;
    SecurityGate& gate;
    AppDefaults& defaults;
    SecurityLog& securityLog;
    AuditSigningKey::KeySource& signingKeys;
    SafetyDialogs& dialogs;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  };

  // The session profile starts as the gate's.
  explicit SafetySettings(Services services);
  SafetySettings(const SafetySettings&) = delete;
  SafetySettings& operator=(const SafetySettings&) = delete;

  SafetyProfile safetyProfile() const { return safetyProfile_; }
  // Told after the published profile changed (the menus rebuild).
  std::function<void()> onSafetyProfileChange;

  void setSafetyProfile(SafetyProfile profile);
  std::optional<fs::IoError> setHostProfiles(const std::vector<HostSafetyProfile>& profiles);
  std::optional<fs::IoError> setCloudContextLevel(CloudContextLevel level);
  std::optional<fs::IoError> setEscalationDesignation(std::optional<std::string> connectionID,
                                                      std::optional<std::string> model);
  // Host profiles and pack cleared, the cloud context level restored; the
  // profile, the four switches and the escalation model stay.
  std::optional<fs::IoError> resetPersistedSecuritySettingsToDefaults();

  std::optional<fs::IoError> setPolicyPack(std::optional<PolicyPack> pack);
  std::optional<PolicyPack> activePolicyPack() const;
  // Throws the parser's PolicyPackImportError; nothing changes then.
  PolicyPack importPolicyPack(std::string_view data);
  std::optional<fs::IoError> removePolicyPack() { return setPolicyPack(std::nullopt); }
  std::optional<fs::IoError> removePolicyPackRule(std::int64_t index);
  std::optional<fs::IoError> savePolicyPack(PolicyPack pack) { return setPolicyPack(std::move(pack)); }

  // `completion` runs last once a file was picked; never when cancelled.
  void presentImportPolicyPackPanel(std::function<void()> completion);
  // Nothing without an installed pack; `completion` not called when cancelled.
  void exportPolicyPack(std::function<void(PolicyPackExportOutcome)> completion);
  void revealAuditFile();
  // Signed now, before the dialog opens; a failed write is reported.
  void exportSignedAuditTranscript();
  static constexpr const char* exportFailedMessage = "Korvex couldn\u2019t save the audit transcript.";

  // The outcome of the latest configuration write (an import's included).
  const std::optional<fs::IoError>& lastSaveError() const { return lastSaveError_; }

  static std::vector<HostSafetyProfile> persistableHostProfiles(const std::vector<HostSafetyProfile>& profiles);
  // None: the file could not be read.
  static std::string policyPackImportErrorMessage(const PolicyPackImportError* error);
  void presentPolicyPackImportError(const PolicyPackImportError* error);

 private:
  std::optional<fs::IoError> save(const std::function<void(Configuration&)>& change, bool securityChanged);
  void importFile(const std::filesystem::path& file);

  Services s_;
  SafetyProfile safetyProfile_;
  std::optional<fs::IoError> lastSaveError_;
  // Dialog answers that arrive after this object is gone do nothing.
  std::shared_ptr<SafetySettings*> alive_ = std::make_shared<SafetySettings*>(this);
};

}  // namespace korvex
