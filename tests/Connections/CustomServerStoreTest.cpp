#include "Connections/CustomServerStore.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "Connections/CustomServerKeychain.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Json.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono;
using Outcome = CustomServerStore::LoadOutcome;
using testing::readFile;
using testing::writeFile;

const auto kLongAgo = sys_days{2020y / 1 / 1} + 0s;

CustomServer server(std::string name, std::string url = "http://a/v1") {
  return {Uuid::random(), std::move(name),         std::move(url), "model",
          true,           ConnectionAdapter::none, kLongAgo,       std::nullopt};
}

class CustomServerStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(&store, &CustomServerStore::serversChanged, [this] { ++changes; });
    store.setAutosaveURL(file);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : store.servers()) out.push_back(s.name);
    return out;
  }
  std::vector<CustomServer> onDisk() const { return custom_servers_json::decode(readFile(file)).servers; }

  testing::TempDir dir;
  stdfs::path file = dir / "custom-servers.json";
  CustomServerStore store;
  int changes = 0;
};

TEST_F(CustomServerStoreTest, UpsertUpdatesTheEntryOfTheSameNameInPlace) {
  const CustomServer first = server("Lab Box");
  const Uuid firstID = first.id;
  EXPECT_FALSE(store.upsert("  Lab Box \n", first));
  EXPECT_FALSE(store.upsert("Other", server("Other")));
  EXPECT_EQ(store.idForUpsert("lab box", Uuid::random()), firstID);

  CustomServer update = server("ignored", "https://new/v1");
  update.adapter = ConnectionAdapter::azure;
  update.requiresKey = false;
  update.bedrock = BedrockServerConfig{"eu-west-1", BedrockCredentialMode::profile, "dev"};
  EXPECT_TRUE(store.upsert("  LAB BOX ", update));

  ASSERT_EQ(store.servers().size(), 2u);
  const CustomServer& s = store.servers()[0];
  EXPECT_EQ(s.id, firstID);
  EXPECT_EQ(s.name, "Lab Box");
  EXPECT_EQ(s.baseURL, "https://new/v1");
  EXPECT_EQ(s.adapter, ConnectionAdapter::azure);
  EXPECT_FALSE(s.requiresKey);
  EXPECT_EQ(s.bedrock, update.bedrock);
  EXPECT_GT(s.savedAt, kLongAgo);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(onDisk().size(), 2u);
  EXPECT_EQ(onDisk()[0].baseURL, "https://new/v1");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CustomServerStoreTest, ANewNameKeepsTheGivenID) {
  const CustomServer s = server("x");
  EXPECT_EQ(store.idForUpsert(" New ", s.id), s.id);
  EXPECT_FALSE(store.upsert(" New ", s));
  EXPECT_EQ(store.idForUpsert(" New ", Uuid::random()), s.id);
  EXPECT_EQ(names(), std::vector<std::string>{"New"});
  EXPECT_TRUE(store.server("new"));
  EXPECT_FALSE(store.server(" New "));                 // finding does not trim
  EXPECT_FALSE(store.upsert("   ", server("blank")));  // upsert never refuses
  EXPECT_EQ(names(), (std::vector<std::string>{"New", ""}));
}

TEST_F(CustomServerStoreTest, RenameAndReplaceGuardNames) {
  store.upsert("Alpha", server("a"));
  store.upsert("Beta", server("b"));
  const Uuid alpha = store.servers()[0].id, beta = store.servers()[1].id;
  const auto savedAt = store.servers()[0].savedAt;

  EXPECT_TRUE(store.rename(alpha, " ALPHA "));
  EXPECT_EQ(store.servers()[0].savedAt, savedAt);
  stdfs::remove(file);
  for (const char* refused : {"beta", " \n", ""}) EXPECT_FALSE(store.rename(alpha, refused)) << refused;
  EXPECT_FALSE(store.rename(Uuid::random(), "Gamma"));
  EXPECT_FALSE(stdfs::exists(file));  // refusals write nothing

  CustomServer replacement = server("  Gamma ", "https://g/v1");
  EXPECT_TRUE(store.replace(beta, replacement));
  EXPECT_EQ(store.servers()[1].id, beta);
  EXPECT_EQ(store.servers()[1].name, "Gamma");
  EXPECT_EQ(store.servers()[1].baseURL, "https://g/v1");
  EXPECT_FALSE(store.replace(beta, server("alpha")));
  EXPECT_FALSE(store.replace(beta, server(" ")));
  EXPECT_FALSE(store.replace(Uuid::random(), server("Delta")));
  EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA", "Gamma"}));
}

TEST_F(CustomServerStoreTest, DeleteAlwaysCallsTheHookAndWrites) {
  std::vector<Uuid> deleted;
  store.setOnDelete([&](const Uuid& id) { deleted.push_back(id); });
  store.upsert("A", server("a"));
  store.upsert("B", server("b"));
  store.upsert("C", server("c"));
  const Uuid b = store.servers()[1].id;
  store.remove(b);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
  stdfs::remove(file);
  const Uuid nobody = Uuid::random();
  store.remove(nobody);
  EXPECT_EQ(deleted, (std::vector<Uuid>{b, nobody}));
  EXPECT_EQ(onDisk().size(), 2u);
}

TEST_F(CustomServerStoreTest, LoadOutcomes) {
  EXPECT_EQ(store.load(file), Outcome::absent);

  CustomServerStoreFile v1{1, {server("old")}};
  writeFile(file, custom_servers_json::encode(v1));
  EXPECT_EQ(store.load(file), Outcome::loaded);
  EXPECT_EQ(names(), std::vector<std::string>{"old"});

  // Exactly the cap is read; one byte more is refused.
  std::string text = custom_servers_json::encode(v1);
  text.append(CustomServerStore::maxFileBytes - text.size(), ' ');
  writeFile(file, text);
  EXPECT_EQ(store.load(file), Outcome::loaded);
  writeFile(file, text + " ");
  EXPECT_EQ(store.load(file), Outcome::unreadable);
  EXPECT_TRUE(store.servers().empty());
  EXPECT_TRUE(stdfs::exists(dir / "custom-servers.json.unreadable"));
}

// A writer killed in the middle of its atomic write leaves a whole 0600
// record beside the file; the next load removes it once it is stale.
TEST_F(CustomServerStoreTest, LoadRemovesTemporariesOfKilledWriters) {
  const std::string record(8 << 20, 'x');
  auto temporaries = [&] {
    std::vector<stdfs::path> out;
    for (const auto& e : stdfs::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with(".custom-servers.json.tmp-")) out.push_back(e.path());
    }
    return out;
  };
  for (int attempt = 0; attempt < 100 && temporaries().empty(); ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) fs::writeAtomically(file, record);
    }
    ::usleep(20000 + 1000 * attempt);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  const auto left = temporaries();
  ASSERT_FALSE(left.empty()) << "no write was caught in flight";
  // Fresh, it may be another process's write: kept.
  store.load(file);
  EXPECT_EQ(temporaries().size(), left.size());
  const timespec longAgo[2] = {{1, 0}, {1, 0}};
  for (const auto& p : left) ::utimensat(AT_FDCWD, p.c_str(), longAgo, 0);
  store.load(file);
  EXPECT_TRUE(temporaries().empty());
}

// A newer or undecodable file must cost no server its key: it is set aside,
// nothing is written over it, and no key is taken for an orphan.
TEST_F(CustomServerStoreTest, ARefusedFileIsKeptAndProtectsItsKeys) {
  const CustomServer kept = server("kept");
  const std::string newer = custom_servers_json::encode({3, {kept}});
  writeFile(file, newer);
  EXPECT_EQ(store.load(file), Outcome::unreadable);
  EXPECT_TRUE(store.servers().empty());
  EXPECT_EQ(readFile(dir / "custom-servers.json.unreadable"), newer);

  store.upsert("Fresh", server("fresh"));
  EXPECT_EQ(onDisk().size(), 1u);  // the refused file is out of the way
  EXPECT_EQ(readFile(dir / "custom-servers.json.unreadable"), newer);
  std::vector<std::string> deleted;
  const std::vector<std::string> accounts = {CustomServerKeychain::account(kept.id)};
  store.reconcileOrphanSlots(Outcome::loaded, accounts, [&](const std::string& a) { deleted.push_back(a); });
  EXPECT_TRUE(deleted.empty());

  // An undecodable file throws, keeps the list as it was, and is set aside too.
  writeFile(file, "{\"schemaVersion\":2,\"servers\":[{\"id\":1}]}");
  EXPECT_THROW(store.load(file), CustomServerDecodingError);
  EXPECT_EQ(names(), std::vector<std::string>{"Fresh"});
  EXPECT_TRUE(stdfs::exists(dir / "custom-servers.json.unreadable-2"));
  EXPECT_TRUE(store.fileTrusted());

  // Once a file loads cleanly, changes are written again.
  writeFile(file, custom_servers_json::encode({2, {}}));
  EXPECT_EQ(store.load(file), Outcome::loaded);
  store.upsert("After", server("after"));
  EXPECT_EQ(onDisk().size(), 1u);

  // A later launch loads the new file cleanly, but the set-aside copies still
  // name "kept": its key is not an orphan until they are gone.
  CustomServerStore next;
  ASSERT_EQ(next.load(file), Outcome::loaded);
  next.reconcileOrphanSlots(Outcome::loaded, accounts, [&](const std::string& a) { deleted.push_back(a); });
  EXPECT_TRUE(deleted.empty());
  stdfs::remove(dir / "custom-servers.json.unreadable");
  stdfs::remove(dir / "custom-servers.json.unreadable-2");
  next.reconcileOrphanSlots(Outcome::loaded, accounts, [&](const std::string& a) { deleted.push_back(a); });
  EXPECT_EQ(deleted, accounts);
}

// Whatever was refused, once it is set aside the servers added afterwards
// reach the file; a link is moved itself and its decoy is never touched.
TEST_F(CustomServerStoreTest, ServersAddedAfterARefusedFileAreSaved) {
  const auto decoy = dir / "decoy.json";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"empty", [&] { writeFile(file, ""); }},
      {"newer schema",
       [&] {
         writeFile(file, custom_servers_json::encode({3, {}}));
       }},
      {"undecodable", [&] { writeFile(file, "{\"schemaVersion\":2}"); }},
      {"link to a decoy", [&] { stdfs::create_symlink(decoy, file); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"folder", [&] { stdfs::create_directory(file); }},
  };
  const std::string decoyText = custom_servers_json::encode({2, {server("decoy")}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : stdfs::directory_iterator(dir.path())) stdfs::remove_all(e.path());
    writeFile(decoy, decoyText);
    c.plant();
    CustomServerStore fresh;
    fresh.setAutosaveURL(file);
    try {
      EXPECT_EQ(fresh.load(file), Outcome::unreadable);
    } catch (const CustomServerDecodingError&) {
    }
    EXPECT_TRUE(fresh.servers().empty());
    EXPECT_TRUE(fs::exists(dir / "custom-servers.json.unreadable"));
    fresh.upsert("Added", server("added"));
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(onDisk()[0].name, "Added");
    EXPECT_EQ(readFile(decoy), decoyText);
  }
}

TEST_F(CustomServerStoreTest, OrphanSlotsAreRemovedOnlyAfterALoad) {
  const CustomServer live = server("live");
  const Uuid gone = Uuid::random();
  writeFile(file, custom_servers_json::encode({2, {live}}));
  const std::vector<std::string> accounts = {CustomServerKeychain::account(live.id),
                                             CustomServerKeychain::account(gone), "preset:groq", "openai"};
  std::vector<std::string> deleted;
  auto collect = [&](const std::string& a) { deleted.push_back(a); };

  store.reconcileOrphanSlots(Outcome::absent, accounts, collect);
  store.reconcileOrphanSlots(Outcome::unreadable, accounts, collect);
  EXPECT_TRUE(deleted.empty());
  ASSERT_EQ(store.load(file), Outcome::loaded);
  store.reconcileOrphanSlots(Outcome::loaded, accounts, collect);
  EXPECT_EQ(deleted, std::vector<std::string>{CustomServerKeychain::account(gone)});
}

}  // namespace
}  // namespace korvex
