#include "Connections/APIKeyStore.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace korvex {
namespace {

using Outcome = APIKeyStore::KeyReadOutcome;
using Write = APIKeyStore::WriteOutcome;

// A keyring whose answers the test scripts, counting what it was asked.
class ScriptedKeychain final : public KeychainBackend {
 public:
  std::map<std::string, std::string> items;
  std::deque<KeychainRead> readScript;  // answers before `items` is consulted
  std::deque<Write> writeScript;        // answers before `items` is changed
  std::optional<std::vector<std::string>> accountList;
  int reads = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> writes;

  KeychainRead read(const std::string& account) override {
    ++reads;
    if (!readScript.empty()) {
      auto r = readScript.front();
      readScript.pop_front();
      return r;
    }
    auto it = items.find(account);
    if (it == items.end()) return {KeychainStatus::itemNotFound, std::nullopt};
    return {KeychainStatus::success, it->second};
  }
  Write write(const std::string& account, const std::optional<std::string>& value) override {
    writes.emplace_back(account, value);
    if (!writeScript.empty()) {
      auto w = writeScript.front();
      writeScript.pop_front();
      return w;
    }
    if (value)
      items[account] = *value;
    else
      items.erase(account);
    return Write::preferredAccess;
  }
  std::optional<std::vector<std::string>> accounts() override { return accountList; }
};

class APIKeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    APIKeyStore::setOnWrite([this](const std::string& a) { hooked.push_back(a); });
  }
  void TearDown() override { APIKeyStore::setOnWrite(nullptr); }

  std::shared_ptr<ScriptedKeychain> keychain = std::make_shared<ScriptedKeychain>();
  APIKeyStore store{keychain};
  std::vector<std::string> hooked;
};

TEST(KeyReadOutcomeTest, ClassifiesStatusAndValue) {
  struct Case {
    KeychainStatus status;
    std::optional<std::string> value;
    Outcome expected;
  } cases[] = {
      {KeychainStatus::itemNotFound, std::nullopt, Outcome::notFound()},
      {KeychainStatus::itemNotFound, "sk-x", Outcome::notFound()},
      {KeychainStatus::failure, "sk-x", Outcome::failed()},
      {KeychainStatus::success, std::nullopt, Outcome::notFound()},
      {KeychainStatus::success, "", Outcome::notFound()},
      {KeychainStatus::success, " sk-x\n", Outcome::found(" sk-x\n")},  // not trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome::classify(c.status, c.value), c.expected);
  EXPECT_NE(Outcome::found("a"), Outcome::found("b"));
}

TEST_F(APIKeyStoreTest, FoundAndAbsentAreCachedFailuresAreNot) {
  keychain->items["openai"] = "sk-live";
  EXPECT_EQ(store.keyOutcome("openai"), Outcome::found("sk-live"));
  EXPECT_EQ(store.keyOutcome("openai"), Outcome::found("sk-live"));
  EXPECT_EQ(store.keyOutcome("anthropic"), Outcome::notFound());
  keychain->items["anthropic"] = "added by another program";
  EXPECT_EQ(store.keyOutcome("anthropic"), Outcome::notFound());  // known-absent until a write
  EXPECT_EQ(keychain->reads, 2);

  keychain->readScript = {{KeychainStatus::failure, std::nullopt}};
  keychain->items["preset:groq"] = "gsk";
  EXPECT_EQ(store.keyOutcome("preset:groq"), Outcome::failed());
  EXPECT_EQ(store.keyOutcome("preset:groq"), Outcome::found("gsk"));  // asked again
  EXPECT_EQ(keychain->reads, 4);
}

TEST_F(APIKeyStoreTest, EmptyOrNonUtf8DataReadsAsNotFoundAndIsCached) {
  keychain->items["empty"] = "";
  keychain->items["binary"] = std::string("\xff\xfe\x00", 3);
  EXPECT_EQ(store.keyOutcome("empty"), Outcome::notFound());
  EXPECT_EQ(store.keyOutcome("binary"), Outcome::notFound());
  EXPECT_EQ(store.keyOutcome("binary"), Outcome::notFound());
  EXPECT_EQ(keychain->reads, 2);
}

TEST_F(APIKeyStoreTest, FailedDisplayReadIsNotRepeatedUntilAReadSucceeds) {
  keychain->readScript = {{KeychainStatus::failure, std::nullopt}};
  keychain->items["openai"] = "sk-1";
  EXPECT_EQ(store.displayKeyOutcome("openai"), Outcome::failed());
  EXPECT_EQ(store.displayKeyOutcome("openai"), Outcome::failed());
  EXPECT_EQ(keychain->reads, 1);
  EXPECT_EQ(store.keyOutcome("openai"), Outcome::found("sk-1"));
  EXPECT_EQ(store.displayKeyOutcome("openai"), Outcome::found("sk-1"));
  EXPECT_EQ(keychain->reads, 2);

  // A successful write also clears a refusal.
  keychain->readScript = {{KeychainStatus::failure, std::nullopt}};
  EXPECT_EQ(store.displayKeyOutcome("anthropic"), Outcome::failed());
  EXPECT_EQ(store.setValueWithOutcome("sk-ant", "anthropic"), Write::preferredAccess);
  EXPECT_EQ(store.displayKeyOutcome("anthropic"), Outcome::found("sk-ant"));
}

TEST_F(APIKeyStoreTest, WritesTrimAndBlankValuesDelete) {
  EXPECT_EQ(store.setValueWithOutcome("  sk-abc \n", "openai"), Write::preferredAccess);
  EXPECT_EQ(keychain->items["openai"], "sk-abc");
  EXPECT_EQ(store.keyOutcome("openai"), Outcome::found("sk-abc"));
  EXPECT_EQ(keychain->reads, 0);  // served from what the write cached

  EXPECT_EQ(store.setValueWithOutcome(" \n\t ", "openai"), Write::preferredAccess);
  EXPECT_EQ(keychain->writes.back().second, std::nullopt);
  EXPECT_FALSE(keychain->items.count("openai"));
  EXPECT_EQ(store.keyOutcome("openai"), Outcome::notFound());

  // Deleting an account that has no item still counts as done.
  EXPECT_EQ(store.setValueWithOutcome(std::nullopt, "custom_server:X"), Write::preferredAccess);
  EXPECT_EQ(store.keyOutcome("custom_server:X"), Outcome::notFound());
  EXPECT_EQ(hooked, (std::vector<std::string>{"openai", "openai", "custom_server:X"}));
}

TEST_F(APIKeyStoreTest, EachWriteOutcomeLeavesTheCacheAsItShould) {
  EXPECT_TRUE(store.setValue("old", "openai"));

  keychain->writeScript = {Write::notAttempted};
  EXPECT_EQ(store.setValueWithOutcome("new", "openai"), Write::notAttempted);
  EXPECT_EQ(store.keyOutcome("openai"), Outcome::found("old"));  // cache unchanged
  EXPECT_EQ(keychain->reads, 0);

  keychain->writeScript = {Write::failed};
  EXPECT_EQ(store.setValueWithOutcome("new", "openai"), Write::failed);
  EXPECT_EQ(store.keyOutcome("openai"), Outcome::found("old"));  // the keyring is asked again
  EXPECT_EQ(keychain->reads, 1);

  keychain->writeScript = {Write::fallbackAccess};
  EXPECT_FALSE(store.setKey("weaker", APIKeyStore::Provider::openAI));  // stored, yet not preferred
  EXPECT_EQ(store.key(APIKeyStore::Provider::openAI), "weaker");

  // Only stores and deletions reach the hook.
  EXPECT_EQ(hooked, (std::vector<std::string>{"openai", "openai"}));
}

TEST_F(APIKeyStoreTest, ListingFiltersByPrefixInKeyringOrder) {
  keychain->accountList = std::vector<std::string>{
      "custom_server:B", "openai",          "preset:groq", "com.holbrin.korvex.audit.signing.key.v1",
      "custom_server:A", "Custom_server:C", "preset:"};
  EXPECT_EQ(store.allCustomServerAccounts(), (std::vector<std::string>{"custom_server:B", "custom_server:A"}));
  EXPECT_EQ(store.allPresetAccounts(), (std::vector<std::string>{"preset:groq", "preset:"}));
  keychain->accountList.reset();  // a locked or unreachable keyring
  EXPECT_TRUE(store.allCustomServerAccounts().empty());
  EXPECT_EQ(keychain->reads, 0);  // listing never fills the cache
}

TEST(APIKeyStoreProviderTest, AccountNamesRoundTrip) {
  for (auto p :
       {APIKeyStore::Provider::openAI, APIKeyStore::Provider::anthropic, APIKeyStore::Provider::openAICompatible})
    EXPECT_EQ(APIKeyStore::provider(APIKeyStore::account(p)), p);
  EXPECT_EQ(APIKeyStore::account(APIKeyStore::Provider::openAICompatible), "openai_compatible");
  EXPECT_EQ(APIKeyStore::provider("OpenAI"), std::nullopt);
}

}  // namespace
}  // namespace korvex
