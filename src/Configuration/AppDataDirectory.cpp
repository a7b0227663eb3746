/*
 * Finds the folder for data files on each call and, when only the earlier folder exists, brings
 * its files over first. resolve() tries a one-step move of a filled staging folder, and falls back
 * to a marked folder that is completed file by file. Both ways reach the disk through the file
 * manager passed in, and both rely on moves that refuse to replace, so concurrent processes can't
 * overwrite each other's files.
 */
#include "Configuration/AppDataDirectory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Configuration/EphemeralMode.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace stdfs = std::filesystem;

SystemDataFolderFileManager& SystemDataFolderFileManager::shared() {
  static SystemDataFolderFileManager instance;
  return instance;
}

bool SystemDataFolderFileManager::exists(const stdfs::path& path) { return fs::exists(path); }

bool SystemDataFolderFileManager::createDirectory(const stdfs::path& path) {
  // Explicit modes whatever the umask; existing parents are left as they are.
  if (path.has_parent_path() && fs::ensureDirectory(path.parent_path(), 0700, false)) return false;
  // mkdir also fails when the folder is already there, so true means that this call created it.
  if (::mkdir(path.c_str(), 0700) != 0) return false;
  ::chmod(path.c_str(), 0700);
  return true;
}

bool SystemDataFolderFileManager::copyItem(const stdfs::path& from, const stdfs::path& to) {
  // Large enough for any history file the history store itself would read.
  constexpr std::size_t kMaxBytes = 64ull * 1024 * 1024;
  auto read = fs::readStoreFile(from, kMaxBytes);
  if (!read.ok()) return false;
  // O_EXCL makes the open fail when anything, even a link, is already at `to`; the unlink below
  // therefore only removes a file created here.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = fs::writeAll(fd, read.data);
  // The call stands before `&& ok` so that sync and close still run after a failed write, and the
  // descriptor is not leaked.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

bool SystemDataFolderFileManager::moveItem(const stdfs::path& from, const stdfs::path& to) {
  return !fs::renameNoReplace(from, to);
}

void SystemDataFolderFileManager::removeItem(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
}

namespace AppDataDirectory {

namespace {

bool migrateAtomically(const stdfs::path& legacy, const stdfs::path& target, const stdfs::path& base,
                       DataFolderFileManager& fm) {
  // Staging lies beside the target, which keeps the final move a plain rename within one folder.
  const stdfs::path staging = base / (std::string(stagingPrefix) + Uuid::random().toString());
  bool ok = fm.createDirectory(staging);
  for (std::size_t i = 0; ok && i < migratedFiles.size(); ++i) {
    const stdfs::path source = legacy / migratedFiles[i];
    // An earlier file that doesn't exist is no failure; with none of them present the new folder
    // simply starts empty.
    if (!fm.exists(source)) continue;
    ok = fm.copyItem(source, staging / migratedFiles[i]);
  }
  // The move refuses to replace: of two racing migrations the first wins.
  if (ok) ok = fm.moveItem(staging, target);
  if (!ok) fm.removeItem(staging);
  return ok;
}

// Copies in each file the data folder lacks, through a temporary that is then
// moved without replacing anything: a file written here meanwhile wins. The
// mark goes once no copy failed.
void completeMigration(const stdfs::path& legacy, const stdfs::path& target, DataFolderFileManager& fm) {
  bool complete = true;
  for (const char* name : migratedFiles) {
    const stdfs::path source = legacy / name;
    const stdfs::path destination = target / name;
    if (!fm.exists(source) || fm.exists(destination)) continue;
    // The random suffix keeps two processes from sharing a temporary, and its place in the target
    // folder keeps the move a rename.
    const stdfs::path staged = target / ("." + std::string(name) + ".tmp-" + crypto::hexEncode(crypto::randomBytes(6)));
    bool copied = fm.copyItem(source, staged) && fm.moveItem(staged, destination);
    if (!copied) {
      fm.removeItem(staged);
      // The move also fails when another process has put the file there first; that counts as
      // done, since the destination now exists.
      copied = fm.exists(destination);
    }
    complete = complete && copied;
  }
  if (complete) fm.removeItem(target / pendingMarker);
}

}  // namespace

stdfs::path applicationSupportBase() {
  if (auto root = EphemeralMode::scratchRoot()) return *root / "data";
  return paths::dataHome();
}

stdfs::path resolve(const stdfs::path& base, DataFolderFileManager& fm) {
  stdfs::path target = base / name;
  stdfs::path legacy = base / legacyName;
  if (fm.exists(target)) {
    // Without the earlier folder there is nothing left to copy, so the mark alone starts no work.
    if (fm.exists(target / pendingMarker) && fm.exists(legacy)) completeMigration(legacy, target, fm);
    return target;
  }
  if (fm.exists(legacy)) {
    if (migrateAtomically(legacy, target, base, fm)) return target;
    if (fm.exists(target)) return target;  // a racing migration won
    if (!fm.createDirectory(target)) return legacy;
    // The mark is made before the copying starts, so a run that dies halfway leaves it behind and
    // a later resolve carries on.
    if (fm.createDirectory(target / pendingMarker)) completeMigration(legacy, target, fm);
    return target;
  }
  fm.createDirectory(target);
  return target;
}

stdfs::path url() { return resolve(applicationSupportBase(), SystemDataFolderFileManager::shared()); }

}  // namespace AppDataDirectory

}  // namespace korvex
