#include "App/System/SingleInstance.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Outcome = InstanceLock::Outcome;

// Without a lock of its own a launch must not start a second writer: a link,
// a folder, a FIFO, a second name or a missing folder is no lock, and says
// what is wrong and how to repair it.
TEST(InstanceLock, OnlyARegularFileOfOursIsALock) {
  testing::TempDir dir;
  const auto lock = dir / "korvex.lock";
  const auto decoy = dir / "decoy";
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"link", [&] { stdfs::create_symlink(decoy, lock); }, "is a symbolic link"},
      {"dangling link", [&] { stdfs::create_symlink(dir / "nowhere", lock); }, "is a symbolic link"},
      {"folder", [&] { stdfs::create_directory(lock); }, "is a folder"},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "is not a regular file"},
      {"second name", [&] { stdfs::create_hard_link(decoy, lock); }, "has a second name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : stdfs::directory_iterator(dir.path())) stdfs::remove_all(e.path());
    testing::writeFile(decoy, "decoy");
    c.plant();
    const InstanceLock taken = InstanceLock::acquire(lock);
    EXPECT_EQ(taken.outcome(), Outcome::unavailable);
    EXPECT_NE(taken.problem().find(lock.string()), std::string::npos) << taken.problem();
    EXPECT_NE(taken.problem().find(c.says), std::string::npos) << taken.problem();
    EXPECT_NE(taken.problem().find("Remove or repair it"), std::string::npos) << taken.problem();
    EXPECT_EQ(testing::readFile(decoy), "decoy");
  }
  const InstanceLock missingFolder = InstanceLock::acquire(dir / "missing" / "korvex.lock");
  EXPECT_EQ(missingFolder.outcome(), Outcome::unavailable);
  EXPECT_NE(missingFolder.problem().find("its data folder \u201c" + (dir / "missing").string() + "\u201d doesn"),
            std::string::npos)
      << missingFolder.problem();

  for (const auto& e : stdfs::directory_iterator(dir.path())) stdfs::remove_all(e.path());
  const InstanceLock first = InstanceLock::acquire(lock);
  EXPECT_EQ(first.outcome(), Outcome::acquired);
  EXPECT_EQ(InstanceLock::acquire(lock).outcome(), Outcome::heldByAnother);
}

// A folder that cannot be written is named, never a lock file that is not
// there. Root writes through modes, so it gets a read-only file system.
TEST(InstanceLock, AReadOnlyDataFolderIsNamedNotALockFileThatDoesNotExist) {
  testing::SmallFileSystem disk(std::size_t{64} * 1024);
  testing::TempDir plain;
  stdfs::path folder = plain.path();
  if (::geteuid() == 0) {
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ASSERT_EQ(::mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    folder = disk.path();
  } else {
    ::chmod(folder.c_str(), 0500);
  }
  const InstanceLock taken = InstanceLock::acquire(folder / "korvex.lock");
  EXPECT_EQ(taken.outcome(), Outcome::unavailable);
  EXPECT_NE(taken.problem().find("its data folder \u201c" + folder.string() + "\u201d can\u2019t be written ("),
            std::string::npos)
      << taken.problem();
  EXPECT_EQ(taken.problem().find("lock file \u201c"), std::string::npos) << taken.problem();
  ::chmod(folder.c_str(), 0700);
}

}  // namespace
}  // namespace korvex
