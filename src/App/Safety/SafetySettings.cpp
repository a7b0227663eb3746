/*
 * Applies the user's safety choices and runs the dialogs for importing and exporting policy packs
 * and the audit transcript. Nearly all setters go through `save`, which changes a copy of the
 * configuration, stores it and, for security settings, passes the result to the gate. The safety
 * profile takes its own way, to the gate and the defaults store. File dialogs answer through
 * callbacks that may come after this object is gone, so those that need it check `alive_` first.
 */
#include "App/Safety/SafetySettings.hpp"

#include <system_error>

#include "App/Safety/PolicyPackExportWriter.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

constexpr const char* kImportFailedTitle = "Couldn’t import this policy pack";
constexpr const char* kUnreadable = "The file couldn’t be read.";

// Runs `f` with the object when it still exists.
template <typename F>
auto whileAlive(const std::shared_ptr<SafetySettings*>& alive, F f) {
  // The shared pointer holds the object's address, not the object, so a waiting callback does not
  // prolong its life. Once `alive` has been released, the lock fails and the call does nothing.
  return [weak = std::weak_ptr<SafetySettings*>(alive), f = std::move(f)](auto&&... args) {
    if (auto self = weak.lock()) f(**self, std::forward<decltype(args)>(args)...);
  };
}

}  // namespace

// The gate is read through `s_` because `services` has been moved from. Members are initialized in
// declaration order, so `s_` must be declared before `safetyProfile_`.
SafetySettings::SafetySettings(Services services) : s_(std::move(services)), safetyProfile_(s_.gate.activeProfile()) {}

std::optional<fs::IoError> SafetySettings::save(const std::function<void(Configuration&)>& change,
                                                bool securityChanged) {
  Configuration copy = s_.configuration.getConfiguration();
  change(copy);
  // Each save overwrites the last error, so a successful one clears it.
  lastSaveError_ = s_.configuration.updateConfiguration(copy);
  // The configuration is read again instead of passing `copy`, so the gate follows what the store
  // holds after the update, whether or not the write succeeded.
  if (securityChanged) s_.gate.updateConfig(s_.configuration.getConfiguration().security);
  return lastSaveError_;
}

void SafetySettings::setSafetyProfile(SafetyProfile profile) {
  // Choosing the current profile again writes nothing and notifies nobody.
  if (profile == safetyProfile_) return;
  safetyProfile_ = profile;
  s_.gate.updateProfile(profile);
  s_.defaults.set(profileDefaultsKey, std::string(storedName(profile)));
  // Called last, so a listener finds the member, the gate and the defaults already changed.
  if (onSafetyProfileChange) onSafetyProfileChange();
}

std::vector<HostSafetyProfile> SafetySettings::persistableHostProfiles(const std::vector<HostSafetyProfile>& profiles) {
  std::vector<HostSafetyProfile> kept;
  for (HostSafetyProfile profile : profiles) {
    // A pattern " web-* " is kept as "web-*", and one of spaces alone becomes empty and is
    // dropped. Order and duplicates stay as given.
    profile.pattern = std::string(text::trimWhitespaceAndNewlines(profile.pattern));
    if (!profile.pattern.empty()) kept.push_back(std::move(profile));
  }
  return kept;
}

std::optional<fs::IoError> SafetySettings::setHostProfiles(const std::vector<HostSafetyProfile>& profiles) {
  return save([&](Configuration& c) { c.security.hostProfiles = persistableHostProfiles(profiles); }, true);
}

std::optional<fs::IoError> SafetySettings::setCloudContextLevel(CloudContextLevel level) {
  // The level lies outside the security section, so the gate needs no update.
  return save([&](Configuration& c) { c.llm.cloudContextLevel = level; }, false);
}

std::optional<fs::IoError> SafetySettings::setEscalationDesignation(std::optional<std::string> connectionID,
                                                                    std::optional<std::string> model) {
  // Connection and model are set in one write, so they change as a pair; passing nothing for both
  // clears the designation.
  return save(
      [&](Configuration& c) {
        c.llm.escalationConnectionID = connectionID;
        c.llm.escalationModel = model;
      },
      false);
}

std::optional<fs::IoError> SafetySettings::resetPersistedSecuritySettingsToDefaults() {
  // Falls back to commandsOnly when the default configuration names no level. The safety profile
  // is not part of this reset.
  const auto level = Configuration::defaultConfiguration().llm.cloudContextLevel.value_or(
      CloudContextLevel::commandsOnly);
  // One write: a failure cannot leave half of the reset on disk.
  return save(
      [&](Configuration& c) {
        c.security.hostProfiles = persistableHostProfiles({});
        c.security.policyPack.reset();
        c.llm.cloudContextLevel = level;
      },
      true);
}

std::optional<fs::IoError> SafetySettings::setPolicyPack(std::optional<PolicyPack> pack) {
  // Passing nothing removes the pack. The lambda moves out of `pack`, which relies on `save`
  // calling it just once.
  return save([&](Configuration& c) { c.security.policyPack = std::move(pack); }, true);
}

std::optional<PolicyPack> SafetySettings::activePolicyPack() const {
  return s_.configuration.getConfiguration().security.policyPack;
}

PolicyPack SafetySettings::importPolicyPack(std::string_view data) {
  // Parsing comes before any change, so data that makes it throw leaves the installed pack in
  // place.
  PolicyPack pack = PolicyPack::parse(data);
  setPolicyPack(pack);
  return pack;
}

std::optional<fs::IoError> SafetySettings::removePolicyPackRule(std::int64_t index) {
  auto pack = activePolicyPack();
  // The size is cast to a signed type so that a negative index compares correctly. With three
  // rules, 0 to 2 are accepted; 3 changes nothing and gives the same empty answer as a successful
  // save.
  if (!pack || index < 0 || index >= static_cast<std::int64_t>(pack->rules.size())) return std::nullopt;
  // Removing the last remaining rule leaves a pack without rules installed; it does not uninstall
  // the pack.
  pack->rules.erase(pack->rules.begin() + index);
  return setPolicyPack(std::move(pack));
}

// Null stands for a failure with no import error to describe it, and gets the general text.
std::string SafetySettings::policyPackImportErrorMessage(const PolicyPackImportError* error) {
  return error ? error->message() : kUnreadable;
}

void SafetySettings::presentPolicyPackImportError(const PolicyPackImportError* error) {
  s_.dialogs.showWarning(kImportFailedTitle, policyPackImportErrorMessage(error));
}

void SafetySettings::importFile(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // `ec` must be tested first: on an error file_size answers the largest possible value, which
  // would look like a file over the limit. A file of exactly the limit passes.
  if (!ec && size > static_cast<std::uintmax_t>(importSizeLimit)) {
    const PolicyPackImportError tooLarge(
        PolicyPackImportError::TooLarge{static_cast<std::int64_t>(size), importSizeLimit});
    presentPolicyPackImportError(&tooLarge);
    return;
  }
  // The cap holds even when the size could not be read first.
  const auto read = fs::readCapped(file, static_cast<std::size_t>(importSizeLimit));
  if (read.status == fs::ReadResult::Status::tooLarge) {
    // The true size is unknown here, so the message is given the smallest size that breaks the
    // limit.
    const PolicyPackImportError tooLarge(PolicyPackImportError::TooLarge{importSizeLimit + 1, importSizeLimit});
    presentPolicyPackImportError(&tooLarge);
    return;
  }
  if (!read.ok()) {
    presentPolicyPackImportError(nullptr);
    return;
  }
  // An import error keeps its own message and other standard exceptions get the general one, so
  // neither escapes into the dialog's callback.
  try {
    importPolicyPack(read.data);
  } catch (const PolicyPackImportError& error) {
    presentPolicyPackImportError(&error);
  } catch (const std::exception&) {
    presentPolicyPackImportError(nullptr);
  }
}

void SafetySettings::presentImportPolicyPackPanel(std::function<void()> completion) {
  SafetyDialogs::FileRequest request{"Import",
                                     "Choose a policy pack to import. It can only make your safety gate stricter.", ""};
  s_.dialogs.chooseFileToOpen(
      request, whileAlive(alive_, [completion = std::move(completion)](SafetySettings& self,
                                                                       std::optional<std::filesystem::path> file) {
        // Cancelling skips the completion. After a chosen file it runs even when the import
        // failed, since `importFile` reports its own errors.
        if (!file) return;
        self.importFile(*file);
        if (completion) completion();
      }));
}

void SafetySettings::exportPolicyPack(std::function<void(PolicyPackExportOutcome)> completion) {
  auto pack = activePolicyPack();
  if (!pack) return;
  SafetyDialogs::FileRequest request{"Export", "", PolicyPackExportWriter::proposedFilename(*pack)};
  // The pack exported is the one installed when the dialog opened.
  s_.dialogs.chooseFileToSave(
      request, [pack = *pack, completion = std::move(completion)](std::optional<std::filesystem::path> file) {
        if (!file) return;
        auto outcome = PolicyPackExportWriter::write(pack, *file);
        if (completion) completion(std::move(outcome));
      });
}

void SafetySettings::revealAuditFile() {
  const auto& store = s_.securityLog.store();
  if (!store) return;
  // The log may have a store but no file yet, and then there is nothing to show.
  if (fs::exists(store->liveURL())) s_.dialogs.revealInFileManager(store->liveURL());
}

void SafetySettings::exportSignedAuditTranscript() {
  // Prepared before the dialog opens, so a missing key is reported before the user picks a file.
  // Entries logged while the dialog is open are not in the transcript.
  auto prepared = AuditExport::prepare(s_.securityLog.store().get(), s_.signingKeys, s_.now());
  if (auto* failure = std::get_if<AuditExport::Failure>(&prepared)) {
    s_.dialogs.showWarning(failure->reason, "");
    return;
  }
  SafetyDialogs::FileRequest request{"Export", "", AuditExport::proposedFilename};
  // A transcript the user believes saved but that is not there is worse
  // than an error: a failed write is said.
  SafetyDialogs* dialogs = &s_.dialogs;
  std::weak_ptr<SafetySettings*> alive = alive_;
  s_.dialogs.chooseFileToSave(request, [document = std::get<AuditExport::Document>(std::move(prepared)), dialogs,
                                        alive](std::optional<std::filesystem::path> file) {
    if (!file) return;
    // The document is owned by the callback, so the write goes ahead even when this object is
    // gone. Just the warning depends on `alive`, because `dialogs` is a plain pointer taken from
    // this object's services.
    const auto failure = AuditExport::write(document, *file);
    if (failure && !alive.expired()) dialogs->showWarning(exportFailedMessage, failure->reason);
  });
}

}  // namespace korvex
