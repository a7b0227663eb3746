/*
 * Checks how the program judges the folder it runs from and how it moves itself under a prefix
 * such as ~/.local. Classification works on path text against a given set of places, so the paths
 * need not exist. The move runs on real files in a temporary folder, first over an older install
 * and then from a source that is missing, and the second run relies on what the first one
 * installed.
 */
#include "App/System/InstallLocation.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using testing::readFile;
using testing::TempDir;

// A file and the folders above it.
void writeFile(const stdfs::path& path, std::string_view data) {
  // Makes the parents first, because the tests write into nested folders that do not exist yet.
  stdfs::create_directories(path.parent_path());
  testing::writeFile(path, data);
}
namespace Check = InstallLocationCheck;
namespace Guard = InstallLocationGuard;

TEST(InstallLocationTest, ClassifiesTemporaryRemovableAndDownloadFolders) {
  const Check::Places places{"/home/ada", "/home/ada/Downloads", {"/tmp", "/var/tmp", "/home/ada/tmp"}};
  // The near misses show the rules: /tmpx and DownloadsOld fail because whole folder names are
  // compared, /Media because case counts, and the path with ".." is resolved before it is judged,
  // so it ends up outside /tmp.
  struct Case {
    const char* path;
    InstallLocation location;
  } cases[] = {
      {"/home/ada/.local/bin/korvex", InstallLocation::normal},
      {"/usr/bin/korvex", InstallLocation::normal},
      {"/tmp/korvex/korvex", InstallLocation::temporary},
      {"/var/tmp/x/korvex", InstallLocation::temporary},
      {"/home/ada/tmp/korvex", InstallLocation::temporary},
      {"/tmpx/korvex", InstallLocation::normal},
      {"/media/ada/USB/korvex", InstallLocation::removableMedia},
      {"/run/media/ada/USB/korvex", InstallLocation::removableMedia},
      {"/mnt/usb/korvex", InstallLocation::removableMedia},
      {"/Media/usb/korvex", InstallLocation::normal},
      {"/home/ada/Downloads/korvex-0.1/korvex", InstallLocation::downloads},
      {"/home/ada/DownloadsOld/korvex", InstallLocation::normal},
      {"/tmp/../home/ada/.local/bin/korvex", InstallLocation::normal},
  };
  for (const auto& c : cases) EXPECT_EQ(Check::classify(c.path, places), c.location) << c.path;
  EXPECT_TRUE(Guard::informativeText(InstallLocation::normal).empty());
  EXPECT_EQ(Guard::informativeText(InstallLocation::downloads),
            "Korvex is running from your Downloads folder, so automatic updates won\u2019t work. Move it to ~/.local "
            "to keep getting updates.");
  // The system's reason is added in brackets as a last paragraph.
  EXPECT_TRUE(Guard::fallbackText(std::string("No space left")).ends_with("\n\n(No space left)"));
}

TEST(InstallLocationTest, MovesByCopyingAndCheckingBeforeReplacingAnything) {
  TempDir dir;
  const stdfs::path unpacked = dir / "Downloads" / "korvex-0.2";
  writeFile(unpacked / "korvex", "#!/bin/sh\necho korvex\n");
  stdfs::permissions(unpacked / "korvex", stdfs::perms::owner_all);
  writeFile(unpacked / "korvex-resources" / "manual" / "index.md", "# Manual\n");
  writeFile(unpacked / "korvex-resources" / "desktop" / "com.holbrin.korvex.desktop",
            "[Desktop Entry]\nName=Korvex\nExec=korvex\n\n[Desktop Action new-tab]\nExec=korvex\n");
  const stdfs::path prefix = dir / "home with space" / ".local";
  // An older program and a stale resource are in place, so the move has to replace them and not
  // just fill an empty prefix.
  writeFile(prefix / "bin" / "korvex", "an older copy");
  writeFile(prefix / "share" / "korvex" / "stale.md", "stale");

  const auto moved = Guard::moveUnderPrefix(unpacked / "korvex", unpacked / "korvex-resources", prefix);
  // The message is evaluated only when the assertion fails; on success std::get would throw, as
  // the result then holds no Failure.
  ASSERT_TRUE(std::holds_alternative<Guard::Moved>(moved)) << std::get<SoftwareUpdate::Failure>(moved).reason;
  EXPECT_EQ(readFile(prefix / "bin" / "korvex"), "#!/bin/sh\necho korvex\n");
  EXPECT_EQ(readFile(prefix / "share" / "korvex" / "manual" / "index.md"), "# Manual\n");
  // The resource folder is replaced as a whole, not merged, so files the new version lacks
  // disappear.
  EXPECT_FALSE(stdfs::exists(prefix / "share" / "korvex" / "stale.md"));
  EXPECT_TRUE(stdfs::exists(unpacked / "korvex"));  // a copy: the source stays
  const std::string entry = readFile(std::get<Guard::Moved>(moved).desktopEntry);
  // The prefix has a space in it, so the path must stand in quotes to remain one argument.
  const std::string exec = "Exec=\"" + (prefix / "bin" / "korvex").string() + "\"\n";
  EXPECT_NE(entry.find(exec), std::string::npos) << entry;
  // Both Exec lines, the main one and that of the new-tab action, must point to the installed
  // copy.
  EXPECT_EQ(entry.find("Exec=korvex"), std::string::npos);

  // A source that cannot be read whole: the installed copy stays as it was.
  const auto missing = Guard::moveUnderPrefix(dir / "nothing" / "korvex", unpacked / "korvex-resources", prefix);
  // Only the program is missing here and the resources are readable, so this also shows that
  // neither half is replaced without the other.
  ASSERT_TRUE(std::holds_alternative<SoftwareUpdate::Failure>(missing));
  EXPECT_EQ(readFile(prefix / "bin" / "korvex"), "#!/bin/sh\necho korvex\n");
  EXPECT_EQ(readFile(prefix / "share" / "korvex" / "manual" / "index.md"), "# Manual\n");
}

}  // namespace
}  // namespace korvex
