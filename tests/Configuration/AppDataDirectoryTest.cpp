/*
 * Exercises how the application's data folder is chosen, using real directories under a temporary
 * base. Several tests put files into the earlier folder, call resolve, and compare the names,
 * contents and permission bits found in the new one. Where resolve is called again, the test
 * checks that what the first run left on disk, such as the pending marker, steers the next. One
 * test swaps in a file manager that loses the final move, because a real race can't be timed
 * reliably.
 */
#include "Configuration/AppDataDirectory.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Returns a set because directory iteration has no fixed order. It lists one level and throws when
// the directory is missing, so it also fails a test whose folder was never made.
std::set<std::string> names(const stdfs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

bool anyStagingLeft(const stdfs::path& base) {
  // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
  for (const auto& e : stdfs::directory_iterator(base))
    if (e.path().filename().string().rfind(AppDataDirectory::stagingPrefix, 0) == 0) return true;
  return false;
}

class AppDataDirectoryTest : public ::testing::Test {
 protected:
  stdfs::path resolve() { return AppDataDirectory::resolve(base.path(), SystemDataFolderFileManager::shared()); }
  stdfs::path target() const { return base / "Korvex"; }
  stdfs::path legacy() const { return base / "Delvari"; }

  TempDir base;
};

TEST_F(AppDataDirectoryTest, NeitherFolderExists) {
  EXPECT_EQ(resolve(), target());
  EXPECT_TRUE(names(target()).empty());
  EXPECT_FALSE(stdfs::exists(legacy()));
  struct stat st {};
  ASSERT_EQ(::stat(target().c_str(), &st), 0);
  // The mask drops the file-type bits that stat also puts in st_mode, leaving just the
  // permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AppDataDirectoryTest, MigratesTheNamedFilesOnceAndLeavesTheEarlierFolderAlone) {
  stdfs::create_directory(legacy());
  writeFile(legacy() / "config.json", "{\"old\":1}");
  writeFile(legacy() / "runbooks.json", "[]");
  writeFile(legacy() / "notes.txt", "stays behind");

  EXPECT_EQ(resolve(), target());
  // notes.txt is absent because migration goes by a list of names, not by whatever the folder
  // holds.
  EXPECT_EQ(names(target()), (std::set<std::string>{"config.json", "runbooks.json"}));
  EXPECT_EQ(readFile(target() / "config.json"), "{\"old\":1}");
  EXPECT_EQ(names(legacy()), (std::set<std::string>{"config.json", "runbooks.json", "notes.txt"}));
  EXPECT_FALSE(anyStagingLeft(base.path()));
  struct stat st {};
  ASSERT_EQ(::stat((target() / "config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second run does nothing, even when the earlier folder has changed.
  writeFile(legacy() / "history.json", "[\"later\"]");
  // history.json is a name that migration does copy, as the retry test shows, so its absence here
  // proves that the second run didn't copy again.
  EXPECT_EQ(resolve(), target());
  EXPECT_EQ(names(target()), (std::set<std::string>{"config.json", "runbooks.json"}));
}

TEST_F(AppDataDirectoryTest, AFailedCopyUsesTheNewFolderAndTriesAgainNextTime) {
  stdfs::create_directory(legacy());
  writeFile(legacy() / "config.json", "{}");
  writeFile(legacy() / "security-audit.jsonl", "{\"seq\":0}\n");
  // The link's target doesn't exist, so the directory entry is there but opening it fails. This
  // makes one copy fail while the other two succeed.
  stdfs::create_symlink(legacy() / "gone.json", legacy() / "history.json");  // present, but unreadable

  // Every run writes to the one new folder; what could be copied is there,
  // and the folder is marked until the rest is.
  EXPECT_EQ(resolve(), target());
  EXPECT_EQ(names(target()),
            (std::set<std::string>{"config.json", "security-audit.jsonl", AppDataDirectory::pendingMarker}));
  EXPECT_FALSE(anyStagingLeft(base.path()));

  // What this run wrote is never replaced by the earlier folder's copy.
  writeFile(target() / "config.json", "{\"mine\":1}");
  EXPECT_EQ(resolve(), target());
  EXPECT_TRUE(stdfs::exists(target() / AppDataDirectory::pendingMarker));

  // The link goes first, as a write through it could create gone.json and leave history.json a
  // link.
  stdfs::remove(legacy() / "history.json");
  writeFile(legacy() / "history.json", "[]");
  EXPECT_EQ(resolve(), target());
  // The marker is gone once the last outstanding file has arrived, which ends the retries.
  EXPECT_EQ(names(target()), (std::set<std::string>{"config.json", "history.json", "security-audit.jsonl"}));
  EXPECT_EQ(readFile(target() / "config.json"), "{\"mine\":1}");
  EXPECT_EQ(readFile(target() / "history.json"), "[]");
  struct stat st {};
  ASSERT_EQ(::stat((target() / "history.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AppDataDirectoryTest, FoldersAreMadeWithExplicitModesWhateverTheUmask) {
  const auto deep = base / "home" / ".local" / "share";
  // A zero umask removes no permission bits, so a folder made with a default mode of 0777 would
  // show up as 0777 here. The umask belongs to the whole process, so it is restored before the
  // first assertion that could return early.
  const mode_t old = ::umask(0);
  const auto resolved = AppDataDirectory::resolve(deep, SystemDataFolderFileManager::shared());
  ::umask(old);
  EXPECT_EQ(resolved, deep / "Korvex");
  // The missing parents are checked too, as resolve has to create the whole chain and not just the
  // last folder.
  for (const auto& folder : {base / "home", base / "home" / ".local", deep, deep / "Korvex"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST_F(AppDataDirectoryTest, AnExistingFolderOrFileWinsAndNothingIsCopied) {
  stdfs::create_directory(legacy());
  writeFile(legacy() / "config.json", "{}");
  stdfs::create_directory(target());
  EXPECT_EQ(resolve(), target());
  EXPECT_TRUE(names(target()).empty());

  // This succeeds because the folder is still empty; remove throws on a directory with contents.
  stdfs::remove(target());
  writeFile(target(), "not a folder");
  EXPECT_EQ(resolve(), target());
  EXPECT_EQ(readFile(target()), "not a folder");
}

// Another process finishes its migration between our copy and our move.
class RacedFileManager final : public DataFolderFileManager {
 public:
  bool exists(const stdfs::path& p) override { return real.exists(p); }
  bool createDirectory(const stdfs::path& p) override { return real.createDirectory(p); }
  bool copyItem(const stdfs::path& a, const stdfs::path& b) override { return real.copyItem(a, b); }
  bool moveItem(const stdfs::path& from, const stdfs::path& to) override {
    // The target is created and filled just before the real move, which then finds a non-empty
    // directory in its way. The other methods pass straight through, so the copying before this
    // point is real.
    stdfs::create_directory(to);
    writeFile(to / "config.json", "the winner's");
    return real.moveItem(from, to);
  }
  void removeItem(const stdfs::path& p) override { real.removeItem(p); }
  SystemDataFolderFileManager& real = SystemDataFolderFileManager::shared();
};

TEST_F(AppDataDirectoryTest, TheFirstMoveWins) {
  stdfs::create_directory(legacy());
  writeFile(legacy() / "config.json", "the loser's");
  RacedFileManager raced;
  EXPECT_EQ(AppDataDirectory::resolve(base.path(), raced), target());
  EXPECT_EQ(readFile(target() / "config.json"), "the winner's");
  // The losing run has to clean up its own staging folder as well as accept the winner's files.
  EXPECT_FALSE(anyStagingLeft(base.path()));
  EXPECT_EQ(resolve(), target());
}

}  // namespace
}  // namespace korvex
