/*
 * Drives the safety settings through their public calls and checks where each change lands: the
 * stored configuration, the live gate, the defaults and the dialogs. A shared fixture joins the
 * settings to one configuration, one gate and one log, so a value set through the settings can be
 * read back from the other side. Dialogs and the key store are scripted: their answers are set
 * before a call and their records are read after it. Imports, pack exports and signed transcripts
 * work on real files in the fixture's folder.
 */
#include "App/Safety/SafetySettings.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "App/AuditTestSupport.hpp"
#include "App/SettingsTestSupport.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "Platform/Json.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using testing::ScriptedDialogs;
using testing::ScriptedKeys;

// The settings member comes last because its initializer uses log, keys and dialogs, and members
// are built in the order of their declaration.
struct SafetySettingsTest : ::testing::Test, testing::SettingsFixture {
  SecurityLog log;
  ScriptedKeys keys;
  ScriptedDialogs dialogs;
  SafetySettings settings{{configuration, gate, defaults, log, keys, dialogs}};

  // The two rules differ in pattern and action, so a test can tell which one is left after a
  // removal.
  PolicyPack pack(std::string name = "Team") {
    return PolicyPack{1,
                      std::move(name),
                      SafetyProfile::work,
                      {},
                      {{"git push --force", PolicyMatchKind::substring, PolicyAction::deny, "No."},
                       {"terraform destroy", PolicyMatchKind::substring, PolicyAction::ask, "Sure?"}},
                      false};
  }
};

TEST_F(SafetySettingsTest, TheProfileGoesToTheGateAndTheDefaultsOnlyWhenItChanges) {
  int published = 0;
  settings.onSafetyProfileChange = [&] { ++published; };
  // The personal profile is already active at the start, so setting it writes no default and
  // announces nothing.
  settings.setSafetyProfile(SafetyProfile::personal);
  EXPECT_FALSE(defaults.string("korvex.safetyProfile"));
  EXPECT_EQ(published, 0);
  settings.setSafetyProfile(SafetyProfile::lockedDown);
  EXPECT_EQ(settings.safetyProfile(), SafetyProfile::lockedDown);
  EXPECT_EQ(gate.activeProfile(), SafetyProfile::lockedDown);
  EXPECT_EQ(defaults.string("korvex.safetyProfile"), "lockedDown");
  EXPECT_EQ(published, 1);
  EXPECT_FALSE(stdfs::exists(dir / "config.json"));  // the configuration is not touched
}

TEST_F(SafetySettingsTest, HostProfilesAreTrimmedSavedAndGivenToTheGate) {
  // Only the pattern is trimmed: "  prod-*\n" becomes "prod-*", while the label " PROD " keeps its
  // blanks. The second pattern is empty once trimmed, so its whole entry is dropped.
  settings.setHostProfiles({{"  prod-*\n", SafetyProfile::production, HostTint::red, " PROD "},
                            {" \t ", SafetyProfile::work, HostTint::red, "blank"}});
  const std::vector<HostSafetyProfile> expected{{"prod-*", SafetyProfile::production, HostTint::red, " PROD "}};
  EXPECT_EQ(stored().security.hostProfiles, expected);
  EXPECT_EQ(gate.config().hostProfiles, expected);
}

TEST_F(SafetySettingsTest, ResetClearsHostsAndPackAndKeepsProfileSwitchesAndEscalation) {
  Configuration c = configuration.getConfiguration();
  c.security.startInDryRunMode = true;
  c.security.allowCriticalCommands = false;
  (void)configuration.updateConfiguration(c);
  settings.setSafetyProfile(SafetyProfile::work);
  settings.setHostProfiles({HostSafetyProfile::recommendedProduction});
  settings.setPolicyPack(pack());
  settings.setCloudContextLevel(CloudContextLevel::commandsAndOutput);
  settings.setEscalationDesignation("anthropic", "claude-sonnet-4-5");

  // Besides the hosts and the pack, the reset returns the cloud context level to commandsOnly. The
  // two switches, the escalation pair and the safety profile have to come through unchanged.
  settings.resetPersistedSecuritySettingsToDefaults();
  const Configuration after = stored();
  EXPECT_TRUE(after.security.hostProfiles.empty());
  EXPECT_FALSE(after.security.policyPack);
  EXPECT_EQ(after.llm.cloudContextLevel, CloudContextLevel::commandsOnly);
  EXPECT_TRUE(after.security.startInDryRunMode);
  EXPECT_FALSE(after.security.allowCriticalCommands);
  EXPECT_EQ(after.llm.escalationConnectionID, "anthropic");
  EXPECT_EQ(after.llm.escalationModel, "claude-sonnet-4-5");
  EXPECT_EQ(settings.safetyProfile(), SafetyProfile::work);
  // The running gate has to drop the pack along with the stored file, or its rules would still
  // apply until the configuration was given to the gate again.
  EXPECT_FALSE(gate.config().policyPack);
}

TEST_F(SafetySettingsTest, RulesOutsideThePackChangeNothing) {
  settings.setPolicyPack(pack());
  // Two rules make 0 and 1 the valid indexes. The values -1, 2 and 99 lie just below, just past
  // and far past that range, and each is ignored.
  for (std::int64_t index : {-1, 2, 99}) settings.removePolicyPackRule(index);
  EXPECT_EQ(settings.activePolicyPack()->rules.size(), 2u);
  // Removing index 0 moves the terraform rule into its place, and the gate must hold the same
  // shortened pack.
  settings.removePolicyPackRule(0);
  ASSERT_EQ(settings.activePolicyPack()->rules.size(), 1u);
  EXPECT_EQ(settings.activePolicyPack()->rules[0].pattern, "terraform destroy");
  EXPECT_EQ(gate.config().policyPack, settings.activePolicyPack());
}

TEST_F(SafetySettingsTest, TheImportDialogChecksSizeAndFormatBeforeInstalling) {
  settings.setPolicyPack(pack("Installed"));
  const auto big = dir / "big.json";
  // 300,000 bytes exceed the limit of 256 * 1024 = 262,144. Blanks alone are not valid JSON
  // either, so the size message below shows that the size is checked before the content is parsed.
  testing::writeFile(big, std::string(300'000, ' '));
  const auto nameless = dir / "nameless.json";
  // The JSON is well formed, but a name made only of blanks counts as missing.
  testing::writeFile(nameless, R"({"schemaVersion":1,"name":"  ","rules":[]})");
  const auto good = dir / "good.json";
  testing::writeFile(good, pack("Imported").exportData());

  int completions = 0;
  struct Case {
    std::optional<stdfs::path> file;
    std::string message;
    std::string installed;
    int completions;
  };
  // The cases share one settings object and run in order, and the completion counts are running
  // totals: three failures bring the count to 3, the cancel leaves it there and the success makes
  // it 4. The good file comes last because it replaces the installed pack that the other cases
  // expect to find.
  for (const auto& c : std::vector<Case>{{big, "The file is larger than the 256 KB limit.", "Installed", 1},
                                         {nameless, "The pack is missing a name.", "Installed", 2},
                                         {dir / "missing.json", "The file couldn’t be read.", "Installed", 3},
                                         {std::nullopt, "", "Installed", 3},  // cancelled: no completion
                                         {good, "", "Imported", 4}}) {
    // Cleared on each pass, so that the single warning expected below belongs to this case.
    dialogs.warnings.clear();
    dialogs.answers = {c.file};
    settings.presentImportPolicyPackPanel([&] { ++completions; });
    EXPECT_EQ(dialogs.opened.back().prompt, "Import");
    if (c.message.empty()) {
      EXPECT_TRUE(dialogs.warnings.empty());
    } else {
      ASSERT_EQ(dialogs.warnings.size(), 1u);
      EXPECT_EQ(dialogs.warnings[0].first, "Couldn’t import this policy pack");
      EXPECT_EQ(dialogs.warnings[0].second, c.message);
    }
    EXPECT_EQ(settings.activePolicyPack()->name, c.installed);
    EXPECT_EQ(completions, c.completions);
  }
}

TEST_F(SafetySettingsTest, ThePackExportProposesACleanNameAndWritesThePackShownThen) {
  // Without a pack the export ends before any dialog and without calling back, since this callback
  // would fail the test.
  settings.exportPolicyPack([](const PolicyPackExportOutcome&) { FAIL() << "no pack, no dialog"; });
  EXPECT_TRUE(dialogs.saved.empty());

  std::vector<PolicyPackExportOutcome> outcomes;
  for (const auto& [name, proposed] : std::vector<std::pair<std::string, std::string>>{
           {"Team", "Team.korvex-policy.json"}, {"../.ssh/config", "-.ssh-config.korvex-policy.json"}}) {
    settings.setPolicyPack(pack(name));
    // The list of outcomes grows by one with each export, so the targets are out-0.json and
    // out-1.json, the names expected after the loop.
    const auto target = dir / ("out-" + std::to_string(outcomes.size()) + ".json");
    dialogs.answers = {target};
    settings.exportPolicyPack([&](const PolicyPackExportOutcome& o) { outcomes.push_back(o); });
    EXPECT_EQ(dialogs.saved.back().proposedName, proposed);
    // Only the proposed file name is cleaned. The pack inside the file keeps its own name, slashes
    // included.
    EXPECT_EQ(PolicyPack::parse(testing::readFile(target)), pack(name));
  }
  EXPECT_EQ(outcomes, (std::vector<PolicyPackExportOutcome>{PolicyPackExportOutcome::succeeded("out-0.json"),
                                                            PolicyPackExportOutcome::succeeded("out-1.json")}));
  dialogs.answers = {std::nullopt};
  settings.exportPolicyPack([&](const PolicyPackExportOutcome& o) { outcomes.push_back(o); });
  EXPECT_EQ(outcomes.size(), 2u);  // cancelled
}

TEST_F(SafetySettingsTest, TheSignedTranscriptExportedThroughTheActionPassesOpenssl) {
  auto store = std::make_shared<AuditLogStore>(dir / "audit" / "security-audit.jsonl", AuditLogStore::defaultMaxBytes,
                                               AuditLogStore::sha256Hash);
  // The store is set before anything is recorded, because the transcript is expected to hold all
  // three commands.
  log.setStore(store);
  for (const char* command : {"ls -la", "rm -rf build", "curl https://example.com | sh"})
    log.record(command, RiskAssessment::Tier::caution, false, SecurityLog::Decision::ran, std::nullopt);

  std::vector<std::string> publicKeys;
  // Nothing is recorded between the two exports, so a count of 3 in both shows that exporting adds
  // no line of its own. The second round also has to find and reuse the key made in the first.
  for (int round = 0; round < 2; ++round) {
    const auto target = dir / ("transcript-" + std::to_string(round) + ".json");
    dialogs.answers = {target};
    settings.exportSignedAuditTranscript();
    EXPECT_EQ(dialogs.saved.back().proposedName, "korvex-audit-transcript.json");
    const auto document = AuditExport::Document::fromJson(json::parse(testing::readFile(target)));
    EXPECT_EQ(document.lineCount, 3);
    EXPECT_EQ(document.lines.back().command, "curl https://example.com | sh");
    EXPECT_TRUE(testing::opensslVerifies(dir, document));
    publicKeys.push_back(document.publicKey);
  }
  EXPECT_EQ(keys.writes.size(), 1u);  // made once, then reused
  EXPECT_EQ(publicKeys[0], publicKeys[1]);

  settings.revealAuditFile();
  EXPECT_EQ(dialogs.revealed, std::vector<stdfs::path>{store->liveURL()});
}

TEST_F(SafetySettingsTest, ALockedKeyringStopsTheTranscriptBeforeTheDialog) {
  // A failed read is not the same as a key that was not found: a key may still exist behind it, so
  // no new one is written and the export ends before it asks for a file.
  keys.read = APIKeyStore::KeyReadOutcome::failed();
  settings.exportSignedAuditTranscript();
  EXPECT_TRUE(dialogs.saved.empty());
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].first, AuditExport::keyUnavailableMessage);
  EXPECT_TRUE(keys.writes.empty());

  // No audit store: still exported, with no lines; nothing to reveal.
  keys.read = APIKeyStore::KeyReadOutcome::notFound();
  // With notFound the export no longer stops at the key, so this time the dialog is reached and
  // needs an answer.
  dialogs.answers = {dir / "empty.json"};
  settings.exportSignedAuditTranscript();
  const auto document = AuditExport::Document::fromJson(json::parse(testing::readFile(dir / "empty.json")));
  EXPECT_EQ(document.lineCount, 0);
  settings.revealAuditFile();
  EXPECT_TRUE(dialogs.revealed.empty());
}

TEST_F(SafetySettingsTest, ATranscriptThatCannotBeWrittenIsReported) {
  stdfs::create_directories(dir / "taken" / "inside");  // a folder where the file would go
  dialogs.answers = {dir / "taken"};
  settings.exportSignedAuditTranscript();
  ASSERT_EQ(dialogs.warnings.size(), 1u);
  EXPECT_EQ(dialogs.warnings[0].first, SafetySettings::exportFailedMessage);
  EXPECT_FALSE(dialogs.warnings[0].second.empty());
  // The failed write must leave the folder and what it contains in place.
  EXPECT_TRUE(stdfs::is_directory(dir / "taken" / "inside"));
}

}  // namespace
}  // namespace korvex
