/*
 * Follows the configuration file through simulated launches: loading, replacing certain earlier
 * defaults in memory, updating and failing to write. Each launch builds a new manager on the same
 * file and the same preference store, so what persists between launches is just what those two
 * hold. Tests compare the load outcome, the live record and the bytes on disk separately, because
 * the live record may differ from the file until an update is written.
 */
#include "Configuration/ConfigurationManager.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Platform/Json.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using json::Json;
using testing::readFile;
using testing::writeFile;

// The earlier release's default security section and history size.
Json legacyFile() {
  // Starting from the current defaults keeps the other fields valid, so a file built here differs
  // from a new one in just the three values set below.
  Json file = Json::parse(Configuration::defaultConfiguration().encode());
  file["security"]["allowCriticalCommands"] = false;
  file["security"]["confirmHighRiskCommands"] = true;
  file["terminal"]["maxHistorySize"] = 100;
  return file;
}

class ConfigurationManagerTest : public ::testing::Test {
 protected:
  std::unique_ptr<ConfigurationManager> launch() { return std::make_unique<ConfigurationManager>(file, defaults); }
  std::string encodedDefaults() const { return Configuration::defaultConfiguration().encode(); }

  testing::TempDir dir;
  // Declared after dir because members are initialised in declaration order and the path is built
  // from it.
  stdfs::path file = dir / "config.json";
  AppDefaults defaults;  // in memory; shared by the "launches" of one test
};

TEST_F(ConfigurationManagerTest, FirstLaunchWritesNothingUntilTheFirstUpdate) {
  auto m = launch();
  EXPECT_EQ(m->loadOutcome(), ConfigurationManager::LoadOutcome::absent);
  EXPECT_EQ(m->getConfiguration().encode(), encodedDefaults());
  EXPECT_FALSE(stdfs::exists(file));

  Configuration c = m->getConfiguration();
  c.terminal.theme = "Solarized";
  // An empty result means the write succeeded; a failure comes back as an error value instead of
  // an exception.
  EXPECT_EQ(m->updateConfiguration(c), std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A fresh launch reads the theme from disk, so this can't pass on the first manager's memory
  // alone.
  EXPECT_EQ(launch()->getConfiguration().terminal.theme, "Solarized");
  for (const auto& e : stdfs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "config.json");  // no temporary left behind

  EXPECT_EQ(m->resetToDefaults(), std::nullopt);
  EXPECT_EQ(launch()->getConfiguration().encode(), encodedDefaults());
}

TEST_F(ConfigurationManagerTest, AZeroByteFileGivesDefaultsAndStaysUntilTheNextUpdate) {
  writeFile(file, "");
  auto m = launch();
  EXPECT_EQ(m->loadOutcome(), ConfigurationManager::LoadOutcome::unreadable);
  EXPECT_EQ(m->getConfiguration().encode(), encodedDefaults());
  EXPECT_EQ(readFile(file), "");
  // An empty file has no content to preserve, so no copy is set aside, unlike the damaged files in
  // the next test.
  EXPECT_FALSE(stdfs::exists(dir / "config.json.unreadable"));
  EXPECT_EQ(m->resetToDefaults(), std::nullopt);
  EXPECT_EQ(Json::parse(readFile(file)), Json::parse(encodedDefaults()));
}

TEST_F(ConfigurationManagerTest, AnUnreadableFileIsSetAsideAndTheWholeDefaultRecordUsed) {
  Json incomplete = legacyFile();
  incomplete["terminal"]["theme"] = "Solarized";
  // One missing required key makes the whole file unreadable. The custom theme is still valid
  // JSON, but it must not be mixed into the defaults.
  incomplete["llm"].erase("temperature");
  const std::string stored = incomplete.dump();
  writeFile(file, stored);

  auto m = launch();
  EXPECT_EQ(m->loadOutcome(), ConfigurationManager::LoadOutcome::unreadable);
  EXPECT_EQ(m->getConfiguration().encode(), encodedDefaults());  // terminal and security included
  EXPECT_EQ(readFile(dir / "config.json.unreadable"), stored);
  EXPECT_EQ(m->updateConfiguration(m->getConfiguration()), std::nullopt);
  EXPECT_EQ(readFile(dir / "config.json.unreadable"), stored);  // never overwritten

  // Oversized and deeply nested files go the same way.
  writeFile(file, std::string(ConfigurationManager::maxFileBytes + 1, ' '));
  EXPECT_EQ(launch()->loadOutcome(), ConfigurationManager::LoadOutcome::unreadable);
  // The plain name is already taken by the first damaged file, so later ones get -2 and then -3.
  EXPECT_TRUE(stdfs::exists(dir / "config.json.unreadable-2"));
  writeFile(file, std::string(600, '['));
  EXPECT_EQ(launch()->loadOutcome(), ConfigurationManager::LoadOutcome::unreadable);
  EXPECT_TRUE(stdfs::exists(dir / "config.json.unreadable-3"));
}

TEST_F(ConfigurationManagerTest, LegacyValuesAreReplacedUntilThisVersionWritesTheFile) {
  writeFile(file, legacyFile().dump());
  // The second pass matters because the first leaves the file untouched: the same old values are
  // read and must be replaced again.
  for (int launchCount = 0; launchCount < 2; ++launchCount) {
    auto m = launch();
    const Configuration c = m->getConfiguration();
    EXPECT_TRUE(c.security.allowCriticalCommands);
    EXPECT_FALSE(c.security.confirmHighRiskCommands);
    EXPECT_EQ(c.terminal.maxHistorySize, 10000);
    EXPECT_EQ(Json::parse(readFile(file)), legacyFile());  // only in memory
  }

  // The user then picks the stricter values, and a history of 100, on purpose.
  auto m = launch();
  // These are the very values that legacyFile holds, so the content can't tell a deliberate choice
  // from an old default. What differs is that this version has now written the file, and that must
  // stop the replacement.
  Configuration strict = m->getConfiguration();
  strict.security.allowCriticalCommands = false;
  strict.security.confirmHighRiskCommands = true;
  strict.terminal.maxHistorySize = 100;
  ASSERT_EQ(m->updateConfiguration(strict), std::nullopt);

  const Configuration relaunched = launch()->getConfiguration();
  EXPECT_FALSE(relaunched.security.allowCriticalCommands);
  EXPECT_TRUE(relaunched.security.confirmHighRiskCommands);
  EXPECT_EQ(relaunched.terminal.maxHistorySize, 100);
}

TEST_F(ConfigurationManagerTest, OnlyTheExactEarlierValuesAreReplaced) {
  // A single host profile means the security section no longer equals the earlier default, so its
  // two flags are kept as stored. In the same way a history size of 101 is kept where exactly 100
  // would become 10000.
  Json withHost = legacyFile();
  withHost["security"]["hostProfiles"] = Json::array(
      {{{"pattern", "prod-*"}, {"floor", "production"}, {"tint", "red"}, {"label", "PROD"}}});
  withHost["terminal"]["maxHistorySize"] = 101;
  writeFile(file, withHost.dump());
  const Configuration c = launch()->getConfiguration();
  EXPECT_FALSE(c.security.allowCriticalCommands);
  EXPECT_TRUE(c.security.confirmHighRiskCommands);
  EXPECT_EQ(c.security.hostProfiles.size(), 1u);
  EXPECT_EQ(c.terminal.maxHistorySize, 101);

  // Calls the migration step directly, with no file or preference store involved, and compares the
  // whole section so that a stray change to another field would show.
  Configuration legacy = Configuration::fromJson(legacyFile());
  EXPECT_EQ(ConfigurationManager::migratingSecurityDefaults(legacy).security.toJson(),
            Configuration::defaultSecurity().toJson());
}

TEST_F(ConfigurationManagerTest, AFailedWriteIsAnsweredAndTheNewRecordStaysLive) {
  const stdfs::path folder = dir / "data";
  // The folder has to exist while the manager starts. It can be removed afterwards because a first
  // launch writes nothing, and remove deletes a directory only when it is empty.
  stdfs::create_directory(folder);
  ConfigurationManager m(folder / "config.json", defaults);
  stdfs::remove(folder);  // the data folder went away after start-up

  Configuration c = m.getConfiguration();
  c.llm.modelIdentifier = "llama3";
  auto error = m.updateConfiguration(c);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->message.empty());
  // The update takes effect in memory even though saving it failed, so the running session keeps
  // the user's choice.
  EXPECT_EQ(m.getConfiguration().llm.modelIdentifier, "llama3");
  EXPECT_FALSE(stdfs::exists(folder));  // not created by the write
  // A failed write proves nothing: the earlier values would still be replaced.
  EXPECT_FALSE(defaults.boolean(DefaultsKeys::configSecurityDefaultsMigrated));
}

}  // namespace
}  // namespace korvex
