// Against a real Secret Service (scripts/with-test-services): every key a save
// keeps, writes or removes is read back from the keyring. Refusals the real
// keyring cannot be made to give are injected per account by the writer.

#include "UI/Settings/ConnectionSheetSave.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "Connections/APIKeyStore.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "Connections/CustomServerStore.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Outcome = ConnectionSheetSave::Outcome;

// Tests pass `writer()` to each save, which sends the key to the real keyring unless `refusals`
// names the connection. `storedKey` then reads the result back from that keyring, apart from what
// the save reported.
struct ConnectionSheetSaveTest : ::testing::Test {
  testing::TempDir dir;
  std::unique_ptr<APIKeyStore> keyring;
  CustomServerStore store;
  // The outcome to report, by connection id. Ids not listed are written for real.
  std::map<Uuid, KeychainWriteOutcome> refusals;
  // Counts every call, refused ones too. A test that checks it sets it back to zero after its own
  // preparations.
  int writes = 0;

  void SetUp() override {
    // Skipping here also keeps the test body from running, so `keyring` is not used while it is
    // null.
    if (!std::getenv("KORVEX_TEST_SECRET_SERVICE"))
      GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
    // The random suffix gives each test its own service name, so it sees no keys from another test
    // or from the user's own connections.
    keyring = std::make_unique<APIKeyStore>(
        std::make_shared<SecretServiceBackend>("com.holbrin.korvex.apikey.test-" + Uuid::random().toString()));
    store.setAutosaveURL(dir / "custom-servers.json");
  }
  // The function returned holds `this`, so it must not outlive the fixture. Of the refusals used
  // here, `notAttempted` leaves the stored key alone, while `failed` also erases it.
  ConnectionSheetSave::KeyWriter writer() {
    return [this](std::optional<std::string_view> key, const Uuid& id) {
      ++writes;
      if (auto it = refusals.find(id); it != refusals.end()) {
        // `failed` leaves nothing under the account, as the real store does then.
        if (it->second == KeychainWriteOutcome::failed)
          keyring->setValueWithOutcome(std::nullopt, CustomServerKeychain::account(id));
        return it->second;
      }
      return keyring->setValueWithOutcome(key, CustomServerKeychain::account(id));
    };
  }
  // Read from a store without a cache, so the keyring itself answers.
  std::optional<std::string> storedKey(const Uuid& id) {
    return keyring->keyOutcome(CustomServerKeychain::account(id)).key();
  }
  // Each call makes a new id. When a test saves such a server under a name already in the list,
  // the id that comes back shows whether the entry was replaced or a new one added.
  CustomServer built(std::string name, std::string baseURL, bool requiresKey) {
    CustomServer s;
    s.id = Uuid::random();
    s.name = std::move(name);
    s.baseURL = std::move(baseURL);
    s.defaultModel = "m";
    s.requiresKey = requiresKey;
    return s;
  }
  // A saved keyed connection with its key in the keyring.
  CustomServer savedKeyed(const std::string& name, const std::string& baseURL) {
    // Goes through the same save as the tests, with no id to edit, so the list and the keyring are
    // filled together. EXPECT is used because ASSERT cannot return from a function that returns a
    // value.
    const auto outcome = ConnectionSheetSave::save(built(name, baseURL, true), "sk-saved", store, std::nullopt,
                                                   writer());
    EXPECT_TRUE(outcome.savedID());
    // Read back from the list, so its id is the one the key is filed under.
    return *store.server(name);
  }
};

TEST_F(ConnectionSheetSaveTest, NamesAreRequiredAndAnEditCannotTakeAnotherConnectionsName) {
  const auto lab = savedKeyed("Lab", "https://lab.example.org/v1");
  const auto gw = savedKeyed("Gateway", "https://gw.example.org/v1");
  // The two connections above each wrote a key; from here on only the refused saves are counted.
  writes = 0;
  EXPECT_EQ(ConnectionSheetSave::save(built(" \t ", "https://x.example/v1", true), "sk", store, std::nullopt, writer()),
            Outcome{Outcome::NameMissing{}});
  // Passing Lab's id makes this an edit of Lab. The name is compared without its outer spaces and
  // without regard to case, so " gateway " meets "Gateway"; the outcome carries the trimmed name
  // as typed.
  EXPECT_EQ(ConnectionSheetSave::save(built(" gateway ", "https://lab.example.org/v1", false), std::nullopt, store,
                                      lab.id, writer()),
            Outcome{Outcome::NameTaken{"gateway"}});
  EXPECT_EQ(writes, 0);  // neither refused save touched the keyring
  ASSERT_EQ(store.servers().size(), 2u);
  EXPECT_EQ(store.servers()[0], lab);
  EXPECT_EQ(storedKey(gw.id), "sk-saved");
  // Adding under a saved name (other case) replaces that entry and keeps its id.
  const auto outcome = ConnectionSheetSave::save(built("LAB", "https://lab.example.org/v2", false), "sk-new", store,
                                                 std::nullopt, writer());
  // Lab's id, not the new one `built` gave the server, so the new key replaces the old one under
  // the same account.
  EXPECT_EQ(outcome, Outcome{Outcome::Saved{lab.id}});
  ASSERT_EQ(store.servers().size(), 2u);
  EXPECT_EQ(store.servers()[0].baseURL, "https://lab.example.org/v2");
  EXPECT_EQ(storedKey(lab.id), "sk-new");
  EXPECT_EQ(Outcome{Outcome::NameTaken{"gateway"}}.failureMessage(),
            "A connection named \u201Cgateway\u201D already exists.");
  EXPECT_EQ(Outcome{Outcome::NameMissing{}}.bedrockFailureMessage(), "Enter a name for this connection.");
  EXPECT_FALSE(outcome.failureMessage());
}

// Saved again without a key, a connection keeps its key only at the same
// scheme, host and port; the caption says so beforehand.
TEST_F(ConnectionSheetSaveTest, ASavedKeyFollowsTheConnectionOnlyWithinItsOrigin) {
  // `editing` decides whether the save gets Lab's id or has to find the entry by its name; `keeps`
  // is whether the saved key should survive.
  struct Case {
    std::string newAddress;
    bool editing;
    bool keeps;
  };
  // A different path, a host in capitals and a written-out 443, the default for https, all stay
  // within the saved origin. Port 8443, plain http or another host leave it. The last two rows
  // show the same rule when the entry is found by name.
  const std::vector<Case> cases = {
      {"https://lab.example.org/other", true, true},    {"https://LAB.example.org:443/v1", true, true},
      {"https://lab.example.org:8443/v1", true, false}, {"http://lab.example.org/v1", true, false},
      {"https://lab.example.org/v2", false, true},      {"https://elsewhere.example.org/v1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newAddress + (c.editing ? " (editing)" : " (adding)"));
    const auto lab = savedKeyed("Lab", "https://lab.example.org/v1");
    const std::optional<Uuid> renaming = c.editing ? std::optional(lab.id) : std::nullopt;
    // Asked before the save, because the save replaces the stored address that the new one is
    // compared with.
    EXPECT_EQ(ConnectionSheetSave::keyCaption("Lab", c.newAddress, std::nullopt, store, renaming),
              c.keeps ? "Leave this empty to keep the saved key for \u201CLab\u201D."
                      : "The saved key for \u201CLab\u201D isn\u2019t kept at a new address. Type the key for this "
                        "address, or leave this empty for a server that needs none.");
    EXPECT_EQ(ConnectionSheetSave::save(built("Lab", c.newAddress, false), std::nullopt, store, renaming, writer()),
              Outcome{Outcome::Saved{lab.id}});
    ASSERT_EQ(store.servers().size(), 1u);
    EXPECT_EQ(store.servers()[0].baseURL, c.newAddress);
    // The server was passed in with `requiresKey` false, so a true here comes from the save having
    // kept the key.
    EXPECT_EQ(store.servers()[0].requiresKey, c.keeps);
    EXPECT_EQ(storedKey(lab.id), c.keeps ? std::optional<std::string>("sk-saved") : std::nullopt);
    // Lets the next round start from a new Lab at the original address, and keeps the list at one
    // entry.
    store.remove(lab.id);
  }
}

TEST_F(ConnectionSheetSaveTest, AFailedKeyringWriteLeavesTheListAsItWas) {
  const auto keyed = savedKeyed("Keyed", "https://keyed.example.org/v1");
  // Kept in a variable because a case below refuses writes for this id. No entry has the name yet,
  // so it is saved under the id it was built with.
  CustomServer keyless = built("Keyless", "http://127.0.0.1:8080/v1", false);
  ASSERT_TRUE(ConnectionSheetSave::save(keyless, std::nullopt, store, std::nullopt, writer()).savedID());
  // A copy of the whole list, compared after every case, so a changed address, name or key flag
  // would show as well as an added entry.
  const auto before = store.servers();
  // `refused` is the one account whose write fails with `refusal`, and `keyAfter` is what that
  // same account must hold afterwards. An empty `renaming` means adding, not editing.
  struct Case {
    std::string label;
    CustomServer server;
    std::optional<std::string> key;
    std::optional<Uuid> renaming;
    Uuid refused;
    KeychainWriteOutcome refusal;
    Outcome outcome;
    std::optional<std::string> keyAfter;
  };
  // Built ahead of the table because its id is also the account to refuse.
  const CustomServer fresh = built("New", "https://new.example.org/v1", true);
  // The outcome depends on what was there before as well as on the refusal. `failed` is a lost key
  // only where one was saved; for the keyless entry it is just a key not saved. In the last case
  // port 9443 is a new origin, so the old key has to go first, and when it cannot, the address
  // stays unchanged too.
  const std::vector<Case> cases = {
      {"a new connection",
       fresh,
       "sk",
       std::nullopt,
       fresh.id,
       KeychainWriteOutcome::notAttempted,
       {Outcome::KeyNotSaved{}},
       std::nullopt},
      {"a keyed one, its key lost",
       built("Keyed", keyed.baseURL, true),
       "sk-other",
       keyed.id,
       keyed.id,
       KeychainWriteOutcome::failed,
       {Outcome::KeyLost{keyed.id}},
       std::nullopt},
      {"a keyed one, its key kept",
       built("Keyed", keyed.baseURL, true),
       "sk-other",
       keyed.id,
       keyed.id,
       KeychainWriteOutcome::notAttempted,
       {Outcome::KeyNotSaved{}},
       "sk-saved"},
      {"a keyless one",
       built("Keyless", keyless.baseURL, true),
       "sk",
       std::nullopt,
       keyless.id,
       KeychainWriteOutcome::failed,
       {Outcome::KeyNotSaved{}},
       std::nullopt},
      {"a key that must go",
       built("Keyed", "https://keyed.example.org:9443/v1", false),
       std::nullopt,
       keyed.id,
       keyed.id,
       KeychainWriteOutcome::notAttempted,
       {Outcome::SavedKeyNotRemoved{}},
       "sk-saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Put back in every round, since the lost-key case erases it. It goes straight to the keyring,
    // so a refusal left from the round before cannot block it.
    ASSERT_EQ(keyring->setValueWithOutcome("sk-saved", CustomServerKeychain::account(keyed.id)),
              KeychainWriteOutcome::preferredAccess);
    // Replaces the whole map, so exactly one account refuses in each round.
    refusals = {{c.refused, c.refusal}};
    const auto outcome = ConnectionSheetSave::save(c.server, c.key, store, c.renaming, writer());
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_TRUE(outcome.failureMessage());
    EXPECT_EQ(store.servers(), before);
    EXPECT_EQ(storedKey(c.refused), c.keyAfter);
  }
  EXPECT_EQ(Outcome{Outcome::KeyLost{keyed.id}}.failureMessage(),
            "The API key couldn\u2019t be saved to your keyring, and any key saved for this connection was removed, "
            "so it won\u2019t work until a key is saved. Nothing else changed. Try again.");
  // The same outcome worded for a Bedrock connection, whose saved item is its AWS keys.
  EXPECT_EQ(Outcome{Outcome::SavedKeyNotRemoved{}}.bedrockFailureMessage(),
            "The AWS keys saved for this connection couldn\u2019t be removed from your keyring, so the connection "
            "wasn\u2019t changed. Try again.");

  // The entry being edited was deleted meanwhile: its key goes too.
  refusals.clear();
  const auto gone = savedKeyed("Gone", "https://gone.example.org/v1");
  store.remove(gone.id);
  // Written directly, so there is certainly a key to clean up whatever removing the entry did.
  ASSERT_TRUE(keyring->setValueWithOutcome("sk-orphan", CustomServerKeychain::account(gone.id)) ==
              KeychainWriteOutcome::preferredAccess);
  // The keyring accepts writes again, yet the save still fails: the id it should edit is no longer
  // in the list. The entry is not added back, and no key is left without an entry.
  EXPECT_EQ(ConnectionSheetSave::save(built("Gone", gone.baseURL, true), "sk-new", store, gone.id, writer()),
            Outcome{Outcome::KeyLost{gone.id}});
  EXPECT_FALSE(storedKey(gone.id));
  EXPECT_EQ(store.servers(), before);
}

TEST_F(ConnectionSheetSaveTest, CaptionsAndPrefilledModels) {
  const auto keyed = savedKeyed("Keyed", "https://keyed.example.org/v1");
  ASSERT_TRUE(ConnectionSheetSave::save(built("Keyless", "http://127.0.0.1:8080/v1", false), std::nullopt, store,
                                        std::nullopt, writer())
                  .savedID());
  // No saved entry has this name, so there is no key to keep or replace and nothing to say.
  EXPECT_FALSE(ConnectionSheetSave::keyCaption("Brand new", "https://x.example/v1", std::nullopt, store, std::nullopt));
  // With a typed key the address does not matter, so even "whatever" will do. The caption shows
  // the name as saved, not as typed.
  EXPECT_EQ(ConnectionSheetSave::keyCaption(" keyed ", "whatever", "sk", store, std::nullopt),
            "The key you typed replaces the saved key for \u201CKeyed\u201D.");
  // The address is compared once normalised; a renamed edit is found by its id.
  EXPECT_EQ(ConnectionSheetSave::keyCaption("Renamed", " https://keyed.example.org ", std::nullopt, store, keyed.id),
            "Leave this empty to keep the saved key for \u201CKeyed\u201D.");
  EXPECT_EQ(ConnectionSheetSave::keyCaption("Keyless", "http://127.0.0.1:9090/v1", std::nullopt, store, std::nullopt),
            "\u201CKeyless\u201D has no saved key and stays keyless unless you type one.");
  // There is no saved key for the typed one to replace, so no caption is needed.
  EXPECT_FALSE(ConnectionSheetSave::keyCaption("Keyless", "http://127.0.0.1:9090/v1", "sk", store, std::nullopt));

  LLMConfiguration live;
  live.activeCustomServerID = keyed.id;
  live.modelIdentifier = "live-model";
  CustomServer server = keyed;
  server.defaultModel = "default-model";
  // Staged text that is not blank wins and comes back untouched, spaces included.
  EXPECT_EQ(ConnectionSheetSave::prefilledModel(" staged ", live, server), " staged ");
  // Blank staged text falls back to the live model, because the live connection is this very
  // server.
  EXPECT_EQ(ConnectionSheetSave::prefilledModel(" \n", live, server), "live-model");
  // Now another connection is live, and its model says nothing about this server, so the server's
  // default is used.
  live.activeCustomServerID = Uuid::random();
  EXPECT_EQ(ConnectionSheetSave::prefilledModel("  ", live, server), "default-model");
  live.activeCustomServerID = keyed.id;
  // The right connection is live again but names no model, so the default fills in here too.
  live.modelIdentifier.clear();
  EXPECT_EQ(ConnectionSheetSave::prefilledModel("", live, server), "default-model");
}

}  // namespace
}  // namespace korvex
