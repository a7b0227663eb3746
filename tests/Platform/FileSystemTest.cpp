/*
 * Exercises file writes, reads, renames and folder creation on a real temporary folder, then the
 * paths chosen from the environment. Many calls return an optional error, so EXPECT_FALSE on them
 * means success and EXPECT_TRUE means refusal. The tests look at the disk afterwards, at contents,
 * modes and entry counts, since a correct return value alone would not show a leftover file or a
 * changed target. Some cases depend on the user running them, because root passes permission
 * checks and only root can give files away.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "Platform/FileSystem.hpp"
#include "Platform/Paths.hpp"
#include "support/TestSupport.hpp"

namespace korvex::fs {
namespace {

using korvex::testing::readFile;
using korvex::testing::TempDir;
using korvex::testing::writeFile;

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the permission,
// setuid, setgid and sticky bits and drops the file type.
mode_t modeOf(const stdfs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Counts hidden files too, which is how a leftover temporary with a leading dot would show up; the
// dot and dot-dot entries are not listed.
std::size_t entries(const stdfs::path& dir) {
  return static_cast<std::size_t>(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()));
}

TEST(FileSystem, AtomicWriteReplacesWholeWithTheGivenMode) {
  TempDir dir;
  const auto file = dir / "config.json";
  // With the umask cleared, 0600 can only come from the writer itself. The umask belongs to the
  // whole process, so it is put back right after the call.
  const mode_t old = ::umask(0);
  ASSERT_FALSE(writeAtomically(file, "first", 0600));
  ::umask(old);
  EXPECT_EQ(readFile(file), "first");
  EXPECT_EQ(modeOf(file), 0600u);
  ASSERT_FALSE(writeAtomically(file, "second, longer", 0644));
  EXPECT_EQ(readFile(file), "second, longer");
  // The replacement takes the mode passed with it and does not inherit 0600 from the file it
  // replaces.
  EXPECT_EQ(modeOf(file), 0644u);
  EXPECT_EQ(entries(dir.path()), 1u);  // no temporary sibling left behind
}

TEST(FileSystem, FailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const auto file = dir / "a.json";
  writeFile(file, "keep");
  // Mode 0500 allows listing and entering the folder but not creating entries. Root is not held
  // back by it, so the write would succeed there.
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0500);
    auto err = writeAtomically(file, "lost", 0600);
    ::chmod(dir.path().c_str(), 0700);
    // The folder is writable again by now, because a failing ASSERT returns at once and would skip
    // a later chmod.
    ASSERT_TRUE(err);
    EXPECT_NE(err->code, 0);
  }
  // Writing through a missing folder fails as a value, not a crash.
  auto err = writeAtomically(dir / "missing" / "x", "data");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, ENOENT);
  EXPECT_EQ(readFile(file), "keep");
  EXPECT_EQ(entries(dir.path()), 1u);
}

// Sets both times to one second after the 1970 epoch. The no-follow flag ages a link itself and
// leaves the file it points to alone.
void makeOld(const stdfs::path& p) {
  const timespec times[2] = {{1, 0}, {1, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(FileSystem, StaleTemporariesOfAKilledWriterAreRemovedOthersKept) {
  TempDir dir;
  const auto file = dir / "custom-servers.json";
  writeFile(file, "{}");
  const auto stale = dir / ".custom-servers.json.tmp-0123456789ab";
  const auto fresh = dir / ".custom-servers.json.tmp-ba9876543210";     // a write in flight
  const auto otherFile = dir / ".config.json.tmp-0123456789ab";         // another store's
  const auto notOurs = dir / ".custom-servers.json.tmp-0123456789abX";  // not our pattern
  const auto link = dir / ".custom-servers.json.tmp-aaaaaaaaaaaa";
  for (const auto& p : {stale, fresh, otherFile, notOurs}) writeFile(p, "partial record");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  for (const auto& p : {stale, otherFile, notOurs, link}) makeOld(p);
  // Of the four aged entries just one qualifies: otherFile has another store's prefix, notOurs has
  // one character too many, and link is not a regular file. The fifth, fresh, matches by name but
  // is too new.
  EXPECT_EQ(removeStaleTemporaries(file), 1u);
  EXPECT_FALSE(fs::exists(stale));
  for (const auto& p : {fresh, otherFile, notOurs, link, file}) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_EQ(removeStaleTemporaries(dir / "missing-folder" / "x.json"), 0u);

  // The holder of the folder's lock clears every store's, however new; a
  // link, a name not of the pattern and the files themselves stay.
  EXPECT_EQ(removeAllStaleTemporaries(dir.path()), 2u);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(otherFile));
  for (const auto& p : {notOurs, link, file}) EXPECT_TRUE(fs::exists(p)) << p;
}

// A store's file must be its own: a regular file of this user with one name.
// Anything else is refused on reading and never written through or over.
TEST(FileSystem, StoreFilesRefuseLinksFifosFoldersAndSecondNames) {
  TempDir dir;
  const auto file = dir / "config.json";
  const auto decoy = dir / "outside.json";
  using Status = ReadResult::Status;
  // Each case plants one kind of entry at the store's path and names the status that reading it
  // must give. The closures refer to the paths above, which outlive the table.
  struct Case {
    const char* name;
    std::function<void()> plant;
    Status read;
  };
  const std::vector<Case> cases = {
      {"link to a decoy", [&] { stdfs::create_symlink(decoy, file); }, Status::foreign},
      {"dangling link", [&] { stdfs::create_symlink(dir / "nowhere", file); }, Status::foreign},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, Status::notRegular},
      {"folder", [&] { stdfs::create_directory(file); }, Status::notRegular},
      {"second name", [&] { stdfs::create_hard_link(decoy, file); }, Status::foreign},
      {"another user's",
       [&] {
         // The content is valid and the file is regular, so the owner is the only reason left to
         // refuse it.
         writeFile(file, "{}");
         ASSERT_EQ(::lchown(file.c_str(), 65534, 65534), 0);
       },
       Status::foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // only root can give a file away
    // The previous round leaves a decoy, a set-aside entry and a written file behind; starting
    // empty keeps rounds independent.
    for (const auto& e : stdfs::directory_iterator(dir.path())) stdfs::remove_all(e.path());
    writeFile(decoy, "decoy");
    ::chmod(decoy.c_str(), 0640);
    c.plant();
    const auto read = readStoreFile(file, 100);
    EXPECT_EQ(read.status, c.read);
    EXPECT_TRUE(read.data.empty());
    // The refusal must come before any change: a link would carry the write to the decoy, and a
    // hard link shares its very data, so truncating in place would destroy it.
    EXPECT_TRUE(writeStoreFile(file, "written"));
    EXPECT_TRUE(refuseForeignEntry(file));
    EXPECT_EQ(readFile(decoy), "decoy");
    // The mode is compared as well, because a chmod through a link would alter the decoy without
    // touching its text.
    EXPECT_EQ(modeOf(decoy), 0640u);
    // What the store sets aside is the entry itself, never what it names.
    const auto aside = setAside(file, ".unreadable", false);
    ASSERT_TRUE(aside);
    EXPECT_FALSE(fs::exists(file));
    // Once the odd entry is moved away the name is free, and the same write that was refused now
    // succeeds.
    EXPECT_FALSE(writeStoreFile(file, "written"));
    EXPECT_EQ(readStoreFile(file, 100).data, "written");
    EXPECT_EQ(readFile(decoy), "decoy");
  }
  // Mode 000 keeps out everyone but root.
  if (::geteuid() != 0) {
    writeFile(dir / "locked.json", "x");
    ::chmod((dir / "locked.json").c_str(), 0);
    EXPECT_EQ(readStoreFile(dir / "locked.json", 10).status, Status::error);
  }
}

TEST(FileSystem, FoldersAreMadeWithExplicitModesAndNeverLoosened) {
  TempDir dir;
  const auto nested = dir / "home" / ".local" / "share" / "Korvex";
  // With no umask to help, each newly made parent must get 0700 from the explicit mode, not just
  // the last folder.
  const mode_t old = ::umask(0);
  const auto made = ensureDirectory(nested, 0700);
  ::umask(old);
  ASSERT_FALSE(made);
  for (const auto& p : {dir / "home", dir / "home" / ".local", dir / "home" / ".local" / "share", nested})
    EXPECT_EQ(modeOf(p), 0700u) << p;
  // An existing folder is only ever tightened.
  ::chmod(nested.c_str(), 0500);
  // The result is the old mode limited by the requested one: 0500 within 0700 stays 0500, while
  // 0777 within 0700 becomes 0700 below.
  ASSERT_FALSE(ensureDirectory(nested, 0700));
  EXPECT_EQ(modeOf(nested), 0500u);
  ::chmod(nested.c_str(), 0777);
  ASSERT_FALSE(ensureDirectory(nested, 0700));
  EXPECT_EQ(modeOf(nested), 0700u);
  ::chmod((dir / "home").c_str(), 0755);
  ASSERT_FALSE(ensureDirectory(dir / "home" / "other", 0700, false));
  // Making a child with false as the last argument leaves the existing parent at 0755.
  EXPECT_EQ(modeOf(dir / "home"), 0755u);
}

TEST(FileSystem, SetAsideFilesAreCollectedOnceForTheWindow) {
  TempDir dir;
  // The list is shared beyond this test's folder, so entries left by earlier tests are taken out
  // first.
  takeSetAsideFiles();
  writeFile(dir / "a.json", "bad");
  writeFile(dir / "b.json", "bad");
  writeFile(dir / "quiet.json", "bad");
  const auto a = setAside(dir / "a.json");
  const auto b = setAside(dir / "b.json", ".damaged");
  ASSERT_TRUE(setAside(dir / "quiet.json", ".unreadable", false));
  ASSERT_TRUE(a && b);
  // The list keeps the order of the calls. quiet.json is absent because its false argument kept it
  // from being recorded.
  EXPECT_EQ(takeSetAsideFiles(),
            (std::vector<SetAsideFile>{{dir / "a.json", *a, std::nullopt}, {dir / "b.json", *b, std::nullopt}}));
  EXPECT_TRUE(takeSetAsideFiles().empty());
}

TEST(FileSystem, ReadCappedReportsEachOutcome) {
  TempDir dir;
  writeFile(dir / "small", "12345");
  // The cap is inclusive: five bytes fit a cap of 5. With a cap of 4 the first four bytes are
  // still returned, so callers must look at the status before using the data.
  auto ok = readCapped(dir / "small", 5);
  EXPECT_EQ(ok.status, ReadResult::Status::ok);
  EXPECT_EQ(ok.data, "12345");
  auto big = readCapped(dir / "small", 4);
  EXPECT_EQ(big.status, ReadResult::Status::tooLarge);
  EXPECT_EQ(big.data, "1234");
  EXPECT_EQ(readCapped(dir / "none", 10).status, ReadResult::Status::missing);
  EXPECT_EQ(readCapped(dir.path(), 10).status, ReadResult::Status::notRegular);
  // A FIFO with no writer would block a plain open or read forever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(readCapped(dir / "fifo", 10).status, ReadResult::Status::notRegular);
  // A device can supply bytes without end, so it is refused by type before the cap matters.
  EXPECT_EQ(readCapped("/dev/zero", 10).status, ReadResult::Status::notRegular);
}

TEST(FileSystem, SetAsideNeverOverwrites) {
  TempDir dir;
  const auto file = dir / "history.json";
  writeFile(file, "bad 1");
  auto first = setAside(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filename(), "history.json.unreadable");
  writeFile(file, "bad 2");
  auto second = setAside(file);
  ASSERT_TRUE(second);
  // The second file must get another name, or the earlier copy, perhaps the user's only one, would
  // be lost.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(readFile(*first), "bad 1");
  EXPECT_EQ(readFile(*second), "bad 2");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(setAside(dir / "missing"));
}

TEST(FileSystem, RenameNoReplaceAndEnsureDirectory) {
  TempDir dir;
  stdfs::create_directory(dir / "staging");
  stdfs::create_directory(dir / "target");
  // Both folders are empty on purpose: a plain rename replaces an empty target folder, so only a
  // no-replace rename gives EEXIST here.
  auto err = renameNoReplace(dir / "staging", dir / "target");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, EEXIST);
  EXPECT_FALSE(renameNoReplace(dir / "staging", dir / "fresh"));
  EXPECT_TRUE(stdfs::is_directory(dir / "fresh"));

  const auto nested = dir / "a" / "b" / "Korvex";
  ASSERT_FALSE(ensureDirectory(nested, 0700));
  EXPECT_EQ(modeOf(nested), 0700u);
  ::chmod(nested.c_str(), 0755);
  ASSERT_FALSE(ensureDirectory(nested, 0700));
  EXPECT_EQ(modeOf(nested), 0700u);
  writeFile(dir / "plain", "x");
  // A plain file in the way is an error and is not taken for an existing folder.
  EXPECT_TRUE(ensureDirectory(dir / "plain", 0700));
}

TEST(Paths, FollowXdgWithDefaults) {
  TempDir dir;
  korvex::testing::ScopedHome home(dir.path());
  EXPECT_EQ(paths::homeDirectory(), dir.path());
  EXPECT_EQ(paths::korvexDataFolder(), dir.path() / ".local/share/Korvex");
  EXPECT_EQ(paths::legacyDataFolder(), dir.path() / ".local/share/Delvari");
  EXPECT_EQ(paths::korvexConfigFolder(), dir.path() / ".config/Korvex");
  EXPECT_EQ(paths::crashReportsFolder(), dir.path() / ".local/state/Korvex/crash-reports");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // The absolute value is used, while the relative one is ignored in favour of the default, since
  // it would depend on the working directory.
  EXPECT_EQ(paths::korvexDataFolder(), dir / "data" / "Korvex");
  EXPECT_EQ(paths::korvexConfigFolder(), dir.path() / ".config/Korvex");
}

TEST(Paths, PrivateRuntimeFolderRefusesAnUnsafeOne) {
  TempDir dir;
  korvex::testing::ScopedHome home(dir.path());
  const auto runtime = dir / "run";
  stdfs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(paths::privateRuntimeFolder(), runtime);
  // A runtime folder others can enter is not used; the fallback is private.
  ::chmod(runtime.c_str(), 0755);
  auto fallback = paths::privateRuntimeFolder();
  ASSERT_TRUE(fallback);
  EXPECT_NE(*fallback, runtime);
  EXPECT_TRUE(paths::isPrivateFolder(*fallback));
  // A link is never private, even to a private folder.
  ::chmod(runtime.c_str(), 0700);
  // The target is back at 0700 and passed the check earlier, so the link itself is the only reason
  // for refusal.
  stdfs::create_directory_symlink(runtime, dir / "link");
  EXPECT_FALSE(paths::isPrivateFolder(dir / "link"));
}

}  // namespace
}  // namespace korvex::fs
