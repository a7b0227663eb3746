/*
 * Runs two one-time migrations on a temporary config file, an in-memory keychain and fresh
 * defaults, then checks what moved, what stayed and which done flags were set. The fixture writes
 * the config and runs the server step before the preset key step; calling it again on the same
 * state plays the next launch. The tests cover a normal run, a repeat, and runs where a key read
 * or the config write fails. Two smaller tests check the address planning and how a failed listing
 * is classified.
 */
#include "LLM/Route/ConnectionMigrations.hpp"

#include <gtest/gtest.h>

#include <map>

#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Http.hpp"
#include "support/TestSupport.hpp"

#include <unistd.h>

namespace korvex {
namespace {

// Keys in memory; a listed account fails to read or write.
class MemoryKeychain final : public KeychainBackend {
 public:
  std::map<std::string, std::string> items;
  std::set<std::string> failing;
  KeychainRead read(const std::string& account) override {
    // The failure check comes before the lookup, so a listed account reports a failure even if it
    // holds a key. Callers can then tell "can't read" from "nothing there".
    if (failing.count(account)) return {KeychainStatus::failure, std::nullopt};
    auto it = items.find(account);
    if (it == items.end()) return {KeychainStatus::itemNotFound, std::nullopt};
    return {KeychainStatus::success, it->second};
  }
  KeychainWriteOutcome write(const std::string& account, const std::optional<std::string>& value) override {
    // Checked before any change, so a failed write leaves the old value in place. Otherwise an
    // absent value deletes the account.
    if (failing.count(account)) return KeychainWriteOutcome::failed;
    if (value)
      items[account] = *value;
    else
      items.erase(account);
    return KeychainWriteOutcome::preferredAccess;
  }
  std::optional<std::vector<std::string>> accounts() override {
    std::vector<std::string> out;
    for (const auto& [a, v] : items) out.push_back(a);
    return out;
  }
};

class ConnectionMigrationsTest : public ::testing::Test {
 protected:
  // config.json of an earlier release: one OpenAI-compatible address.
  void writeConfig(const std::string& baseURL) {
    Configuration c = Configuration::defaultConfiguration();
    c.llm.providerType = "openai_compatible";
    c.llm.modelIdentifier = "m";
    c.llm.baseURL = baseURL;
    testing::writeFile(dir / "config.json", c.encode());
  }
  void runBoth() {
    // The manager is created anew for each run, as at a launch, while the store, defaults and
    // keychain carry over. The server step goes first, so the preset step works on whatever it
    // left in the shared config.
    ConfigurationManager config(dir / "config.json", defaults);
    DefaultServerMigration::run(store, defaults, config, keys);
    PresetKeyMigration::run(store, defaults, config, keys);
  }
  testing::TempDir dir;
  AppDefaults defaults;
  CustomServerStore store;
  // Must be declared before the key store below, since members are built in declaration order and
  // the store takes this pointer. Tests use it to look at raw values, untrimmed.
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
  APIKeyStore keys{keychain};
};

TEST_F(ConnectionMigrationsTest, AProxyAddressBecomesTheSavedServerDefault) {
  writeConfig("HTTPS://proxy.corp.example/v1/");
  keychain->items["openai_compatible"] = "  sk-legacy  ";
  runBoth();
  const std::string configAfterFirst = testing::readFile(dir / "config.json");
  ASSERT_EQ(store.servers().size(), 1u);
  const CustomServer server = store.servers()[0];
  EXPECT_EQ(server.name, "Default");
  EXPECT_EQ(server.baseURL, "https://proxy.corp.example/v1");
  EXPECT_TRUE(server.requiresKey);
  EXPECT_EQ(keychain->items[CustomServerKeychain::account(server.id)], "sk-legacy");  // the key store trims
  EXPECT_EQ(keychain->items["openai_compatible"], "  sk-legacy  ");                   // left in place
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::migratedDefaultServer));
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::migratedPresetKeySlots));  // the custom row: nothing to move

  runBoth();  // the second run changes nothing
  EXPECT_EQ(store.servers(), std::vector<CustomServer>{server});
  EXPECT_EQ(testing::readFile(dir / "config.json"), configAfterFirst);
}

TEST_F(ConnectionMigrationsTest, APresetAddressMovesTheKeyToThePresetsAccount) {
  // The upper-case host and the double slash still match the Groq preset. The migration records
  // the preset id but leaves the address as the user wrote it.
  writeConfig("https://API.groq.com/openai/v1//");
  keychain->items["openai_compatible"] = "gsk_legacy";
  runBoth();
  EXPECT_TRUE(store.servers().empty());  // a bring-your-own-key service: no "Default"
  EXPECT_EQ(keychain->items["preset:groq"], "gsk_legacy");
  EXPECT_FALSE(keychain->items.count("openai_compatible"));
  const auto written = Configuration::decode(testing::readFile(dir / "config.json"));
  EXPECT_EQ(written.llm.activePresetID, "groq");
  EXPECT_EQ(written.llm.baseURL, "https://API.groq.com/openai/v1//");

  const std::string before = testing::readFile(dir / "config.json");
  // A copy of the map, so the second run can't alter what it is compared with.
  const auto keysBefore = keychain->items;
  runBoth();
  EXPECT_EQ(testing::readFile(dir / "config.json"), before);
  EXPECT_EQ(keychain->items, keysBefore);
}

TEST_F(ConnectionMigrationsTest, AnotherKeyInThePresetsAccountStaysAndAFailureRetriesNextLaunch) {
  writeConfig("https://api.groq.com/openai/v1");
  keychain->items["openai_compatible"] = "gsk_legacy";
  keychain->items["preset:groq"] = "gsk_other";
  // Only the preset's account fails; the old key can still be read. The step must then leave both
  // its done flag and the preset id unset, or the next launch would skip the move.
  keychain->failing.insert("preset:groq");
  runBoth();
  EXPECT_FALSE(defaults.boolean(DefaultsKeys::migratedPresetKeySlots));  // unreadable: try again
  EXPECT_FALSE(Configuration::decode(testing::readFile(dir / "config.json")).llm.activePresetID);

  // Now the account can be read and holds a different key. Neither key is overwritten or deleted,
  // yet the preset id is recorded and the step counts as done.
  keychain->failing.clear();
  runBoth();
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::migratedPresetKeySlots));
  EXPECT_EQ(keychain->items["preset:groq"], "gsk_other");
  EXPECT_EQ(keychain->items["openai_compatible"], "gsk_legacy");
  EXPECT_EQ(Configuration::decode(testing::readFile(dir / "config.json")).llm.activePresetID, "groq");
}

TEST_F(ConnectionMigrationsTest, AFailedSettingsWriteIsTriedAgain) {
  writeConfig("https://api.groq.com/openai/v1");
  keychain->items["openai_compatible"] = "   ";  // blank: nothing to move
  // Without write permission on the directory, saving config.json fails. The permission is given
  // back right after the run, so the next one can write.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  runBoth();
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  // Root isn't bound by permission bits, so for root the first run may already have succeeded and
  // these checks would be wrong.
  if (::geteuid() != 0) {
    EXPECT_FALSE(defaults.boolean(DefaultsKeys::migratedPresetKeySlots));
    EXPECT_EQ(keychain->items["openai_compatible"], "   ");
  }
  runBoth();
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::migratedPresetKeySlots));
  EXPECT_EQ(Configuration::decode(testing::readFile(dir / "config.json")).llm.activePresetID, "groq");
  EXPECT_FALSE(keychain->items.count("preset:groq"));
}

TEST(DefaultServerMigrationTest, PlansOnlyForAnAddressOfItsOwn) {
  EXPECT_EQ(DefaultServerMigration::plan(std::nullopt), DefaultServerMigration::Plan{});
  EXPECT_EQ(DefaultServerMigration::plan("https://openrouter.ai/api/v1/"), DefaultServerMigration::Plan{});
  EXPECT_EQ(DefaultServerMigration::plan("ftp://x"), DefaultServerMigration::Plan{});
  EXPECT_EQ(DefaultServerMigration::plan("http://lab:8080"), (DefaultServerMigration::Plan{"http://lab:8080/v1"}));
}

TEST(NativeKeyAdoptionTest, ReadsAFailedListing) {
  // Wraps each error the way a caught exception would arrive, keeping its concrete type for the
  // classifier.
  auto c = [](auto e) { return NativeKeyAdoption::classifyListing(std::make_exception_ptr(e)); };
  // Status 429 is kept as a provider error and 403 means the key was rejected, while 404 and the
  // negative status give no verdict. Callers must handle that empty result.
  EXPECT_EQ(c(LLMClientError::badStatus(429, "")), ReadinessFailure::providerError(429));
  EXPECT_EQ(c(LLMClientError::badStatus(403, "")), ReadinessFailure::keyRejected());
  EXPECT_FALSE(c(LLMClientError::badStatus(404, "")));
  EXPECT_FALSE(c(LLMClientError::badStatus(-1, "")));
  EXPECT_EQ(c(http::Error(http::Error::Code::timedOut, "")), ReadinessFailure::timedOut(30));
  EXPECT_EQ(c(http::Error(http::Error::Code::cannotFindHost, "")), ReadinessFailure::unreachable());
  EXPECT_EQ(c(LLMClientError::keyUnreadable("OpenAI")), ReadinessFailure::keyUnreadable("OpenAI"));
}

}  // namespace
}  // namespace korvex
