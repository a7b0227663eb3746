/*
 * Named workspaces are saved, found, renamed and deleted here, and the list in memory is compared
 * with its file. The fixture's store writes to a file in a temporary folder after each change and
 * counts its change callbacks, so a test can check memory, disk and notifications together. Later
 * tests put files in place as another writer might have left them and check what a load keeps,
 * refuses or moves aside. The last two cover a file that must not be replaced and a store that has
 * no autosave path.
 */
#include "App/Workspaces/WorkspaceStore.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono;
using testing::readFile;
using testing::writeFile;

// The directory is the only thing that differs between these layouts, so comparing layouts shows
// which save an entry came from.
SavedWorkspace layoutIn(const std::string& directory) { return {{{SavedPaneNode::leaf(directory), 0}}, 0}; }

class WorkspaceStoreTest : public ::testing::Test {
 protected:
  // Nothing is loaded here and no file exists yet. The first change creates it.
  void SetUp() override {
    store.setOnChange([this] { ++changes; });
    store.setAutosaveURL(file);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : store.entries()) out.push_back(e.name);
    return out;
  }
  // The file goes straight to the decoder and not through a second store, because a load may move
  // the file aside and so disturb what is being checked.
  std::vector<NamedWorkspace> onDisk() const { return saved_workspace_json::decodeStoreFile(readFile(file)).entries; }
  std::vector<stdfs::path> setAside() const {
    std::vector<stdfs::path> out;
    for (const auto& e : stdfs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("workspaces.json.unreadable")) out.push_back(e.path());
    return out;
  }
  // A file of two entries named `first` and `second`, as another writer left it.
  std::string fileOf(std::int64_t schema, const std::string& first = "Dev", const std::string& second = "Ops",
                     std::optional<Uuid> sameID = std::nullopt) {
    // Both entries get the same fixed time, and the directories "/a" and "/b" tell them apart when
    // their names or ids are equal. Passing sameID gives both entries that id.
    const auto at = sys_days{2024y / 6 / 1} + 0s;
    return saved_workspace_json::encode(
        WorkspaceStoreFile{schema,
                           {{sameID.value_or(Uuid::random()), first, at, layoutIn("/a")},
                            {sameID.value_or(Uuid::random()), second, at, layoutIn("/b")}}});
  }

  testing::TempDir dir;
  stdfs::path file = dir / "workspaces.json";
  WorkspaceStore store;
  int changes = 0;
};

TEST_F(WorkspaceStoreTest, SaveUnderANameTrimmedAndCaseless) {
  // The result tells whether an existing entry was replaced: false for a new name, true when the
  // name was already there.
  EXPECT_FALSE(store.upsert("  Dev\n", layoutIn("/one")));
  EXPECT_FALSE(store.upsert("Ops", layoutIn("/ops")));
  // This is a copy, because the next upsert changes the entry in place and the old time is needed
  // for comparison.
  const NamedWorkspace first = store.entries()[0];
  EXPECT_EQ(first.name, "Dev");

  // "  DEV " matches "Dev" once trimmed and compared without case. The entry keeps its id, its
  // place and its first spelling. Only the layout and the time of saving change.
  EXPECT_TRUE(store.upsert("  DEV ", layoutIn("/two")));
  ASSERT_EQ(store.entries().size(), 2u);
  const NamedWorkspace& replaced = store.entries()[0];
  EXPECT_EQ(replaced.id, first.id);
  EXPECT_EQ(replaced.name, "Dev");
  EXPECT_EQ(replaced.workspace, layoutIn("/two"));
  EXPECT_GT(replaced.savedAt, first.savedAt);
  EXPECT_EQ(names(), (std::vector<std::string>{"Dev", "Ops"}));
  // Two additions and one replacement give one callback each.
  EXPECT_EQ(changes, 3);

  // Every change is on disk, 0600.
  const auto disk = onDisk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[0].id, first.id);
  EXPECT_EQ(disk[0].workspace, layoutIn("/two"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(store.entry("dev"));
  EXPECT_FALSE(store.entry(" Dev"));                      // finding does not trim
  EXPECT_FALSE(store.upsert(" \t", layoutIn("/blank")));  // saving never refuses a name
  EXPECT_EQ(names(), (std::vector<std::string>{"Dev", "Ops", ""}));
}

TEST_F(WorkspaceStoreTest, RenameAndDelete) {
  store.upsert("Dev", layoutIn("/a"));
  store.upsert("Ops", layoutIn("/b"));
  const Uuid dev = store.entries()[0].id, ops = store.entries()[1].id;
  const auto savedAt = store.entries()[0].savedAt;

  // An entry does not clash with itself, otherwise changing only the case of a name would be
  // refused. The time of saving stays, since the layout was not saved again.
  EXPECT_TRUE(store.rename(dev, "  DEV  "));  // its own name in another case
  EXPECT_EQ(store.entries()[0].name, "DEV");
  EXPECT_EQ(store.entries()[0].savedAt, savedAt);
  EXPECT_EQ(onDisk()[0].name, "DEV");

  // With the file gone, any write made by a refused rename would bring it back and be noticed.
  stdfs::remove(file);
  const int before = changes;
  // The first two names belong to the other entry once trimmed and compared without case, and the
  // last two are blank. Upsert accepts a blank name, but rename does not.
  for (const char* refused : {"ops", " OPS\n", "   ", ""}) EXPECT_FALSE(store.rename(dev, refused)) << refused;
  EXPECT_FALSE(store.rename(Uuid::random(), "Fresh"));
  EXPECT_EQ(names(), (std::vector<std::string>{"DEV", "Ops"}));
  EXPECT_EQ(changes, before);
  EXPECT_FALSE(stdfs::exists(file));  // refusals write nothing

  store.remove(Uuid::random());  // writes the unchanged list
  // The file deleted above exists again, so removing an unknown id did write.
  EXPECT_EQ(onDisk().size(), 2u);
  store.remove(dev);
  EXPECT_EQ(names(), std::vector<std::string>{"Ops"});
  EXPECT_EQ(onDisk()[0].id, ops);
}

TEST_F(WorkspaceStoreTest, LoadTakesTheFileAsItStands) {
  const Uuid shared = Uuid::random();
  writeFile(file, fileOf(0, " Dev ", "dev", shared));  // schema 0 is read; names untrimmed; duplicates kept
  store.load(file);
  EXPECT_EQ(names(), (std::vector<std::string>{" Dev ", "dev"}));
  EXPECT_EQ(store.entry("DEV")->workspace, layoutIn("/b"));  // " Dev " is not "DEV" untrimmed
  // The same id twice: rename changes the first, delete removes both.
  EXPECT_TRUE(store.rename(shared, "Main"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Main", "dev"}));
  store.remove(shared);
  EXPECT_TRUE(store.entries().empty());

  writeFile(file, fileOf(1, "Dev", "DEV"));
  store.load(file);
  // Both entries match "dev". Only the first is replaced, and the second keeps its layout.
  EXPECT_TRUE(store.upsert("dev", layoutIn("/new")));  // the first of two equal names
  EXPECT_EQ(store.entries()[0].workspace, layoutIn("/new"));
  EXPECT_EQ(store.entries()[1].workspace, layoutIn("/b"));

  stdfs::remove(file);
  store.load(file);  // missing: empty, nothing written, nothing set aside
  EXPECT_TRUE(store.entries().empty());
  EXPECT_FALSE(stdfs::exists(file));
  EXPECT_TRUE(setAside().empty());
}

// A refused file gives an empty list, as before, but is set aside first so
// the next save cannot overwrite the user's workspaces.
TEST_F(WorkspaceStoreTest, ARefusedFileIsSetAsideBeforeTheNextSave) {
  auto padded = [&](std::size_t size) {
    std::string text = fileOf(1);
    // The key goes in just before the closing brace. The comma, the seven characters that open the
    // pad and its closing quote make 9, so the filler is the wanted size less the text and 9. The
    // size must be at least that much larger than the text.
    text.insert(text.size() - 1, "," + std::string("\"pad\":\"") + std::string(size - text.size() - 9, 'p') + "\"");
    return text;
  };
  auto nested = [&](std::size_t depth) {  // the top-level object, then arrays
    return R"({"schemaVersion":1,"entries":[],"pad":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  const struct {
    const char* name;
    std::string text;
    std::size_t entries;  // when read
    bool read;
    // Refusals come in two kinds. A file that is too large, too deep or of a newer schema empties
    // the list without an exception. One that does not decode makes load throw and leaves the list
    // alone. Both kinds are set aside.
    bool throws = false;
  } cases[] = {
      {"5,000,000 bytes", padded(5'000'000), 2, true},
      {"5,000,001 bytes", padded(5'000'001), 0, false},
      {"nested 512", nested(512), 0, true},
      {"nested 513", nested(513), 0, false},
      {"schema 2", fileOf(2), 0, false},
      {"undecodable", R"({"schemaVersion":1,"entries":[{"name":"Dev"}]})", 0, false, true},
      {"not JSON", "{\"schemaVersion\":1,\"entries\":[", 0, false, true},
  };
  for (const auto& c : cases) {
    // The list must hold something before each load, or an emptied list could not be told from one
    // that was kept.
    store.upsert("Kept in memory", layoutIn("/m"));
    writeFile(file, c.text);
    if (c.throws) {
      EXPECT_THROW(store.load(file), SavedWorkspaceDecodingError) << c.name;
      EXPECT_FALSE(store.entries().empty()) << c.name;  // the list keeps its value
    } else {
      store.load(file);
      EXPECT_EQ(store.entries().size(), c.entries) << c.name;
    }
    if (c.read) {
      EXPECT_TRUE(setAside().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(setAside().size(), 1u) << c.name;
    EXPECT_EQ(readFile(setAside()[0]), c.text) << c.name;
    store.upsert("After", layoutIn("/after"));  // writes a new file beside the set-aside one
    EXPECT_EQ(readFile(setAside()[0]), c.text) << c.name;
    const auto disk = onDisk();
    // After a throwing load the earlier entries are still in the list and are written too, so the
    // new one is searched for among them.
    EXPECT_TRUE(std::any_of(disk.begin(), disk.end(), [](const NamedWorkspace& e) { return e.name == "After"; }))
        << c.name;
    // The copy is removed so that the next refused case finds exactly one.
    stdfs::remove(setAside()[0]);
  }
  EXPECT_EQ(padded(5'000'000).size(), 5'000'000u);
  EXPECT_EQ(padded(5'000'001).size(), 5'000'001u);
}

TEST_F(WorkspaceStoreTest, AFileThatCannotBeSetAsideIsNeverOverwritten) {
  // Every set-aside name is taken.
  writeFile(dir / "workspaces.json.unreadable", "x");
  // Together with the plain name, the suffixes 2 to 999 use up every name a file could be moved
  // to.
  for (int i = 2; i < 1000; ++i) writeFile(dir / ("workspaces.json.unreadable-" + std::to_string(i)), "x");
  const std::string newer = fileOf(2);
  writeFile(file, newer);
  // The newer schema is refused, and the file cannot be moved away. It has to stay where it is, so
  // the upsert below changes only the list in memory.
  store.load(file);
  EXPECT_FALSE(store.fileTrusted());
  store.upsert("Dev", layoutIn("/a"));
  EXPECT_EQ(store.entries().size(), 1u);  // kept in memory
  EXPECT_EQ(readFile(file), newer);
  stdfs::remove(file);
  store.load(file);  // a later load that finds nothing to lose trusts the path again
  EXPECT_TRUE(store.fileTrusted());
  store.upsert("Dev", layoutIn("/a"));
  // There is one entry because the load of the missing file emptied the list first.
  EXPECT_EQ(onDisk().size(), 1u);
}

TEST(WorkspaceStoreAutosave, NothingIsWrittenWithoutAnAutosaveURL) {
  testing::TempDir dir;
  WorkspaceStore store;
  store.upsert("Dev", layoutIn("/a"));
  store.remove(store.entries()[0].id);
  EXPECT_TRUE(stdfs::is_empty(dir.path()));
  store.upsert("Ops", layoutIn("/b"));
  // An explicit save takes its own path and works without an autosave path.
  store.save(dir / "workspaces.json");
  WorkspaceStore other;
  other.load(dir / "workspaces.json");
  ASSERT_EQ(other.entries().size(), 1u);
  EXPECT_EQ(other.entries()[0].name, "Ops");
  // An explicit save reports a missing folder by throwing and does not create it, whereas
  // WorkspacePersistence::saveLastSession returns quietly.
  EXPECT_THROW(store.save(dir / "no" / "folder" / "workspaces.json"), std::runtime_error);
}

}  // namespace
}  // namespace korvex
