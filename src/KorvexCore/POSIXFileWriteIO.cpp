/*
 * Reads write targets into snapshots and puts new contents in place through a locked temporary in
 * the same folder. Both writers call writeTemporary, which notes the folder, sweeps leftovers
 * there and on success returns a path and a lock descriptor that must go to release. A new file is
 * published only under a free name; an overwrite compares the target with the expected snapshot
 * before and after writing the temporary, then renames over it. The folders written to are kept in
 * one mutex-guarded list for the whole process, saved once startFolderList has set its file.
 */
#include "KorvexCore/POSIXFileWriteIO.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/FileSystem.hpp"
#include "Platform/Json.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace {

constexpr const char* kChanged = "The file changed since you previewed it \u2014 re-review before writing.";
constexpr const char* kNoLongerRegular = "The file is no longer a regular file.";
constexpr const char* kHardLinkWrite = "Refuses to write through a hard link.";
constexpr const char* kSymlinkWrite = "Refuses to write through a symbolic link.";

std::string errorText(int code) { return std::strerror(code); }

// Owns a descriptor so that early returns close it. It cannot be copied: a second owner would
// close the same number again, perhaps after it had been given to another file.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; the result of close(2), with errno set on failure.
  int close() {
    const int fd = fd_;
    // Forgotten before the call, so the destructor does not close the number again even if this
    // close fails.
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

std::string tooLargeText(std::uint64_t size) {
  // Whole division rounds down: 5767168 bytes, which is 5.5 MB, reads as 5 MB.
  return "The file is too large to preview (" + std::to_string(size / 1'048'576) + " MB).";
}

}  // namespace

std::string POSIXFileWriteIO::join(const std::string& parent, const std::string& leaf) {
  // The root already ends in a slash, so "/" and "a" give "/a".
  return parent == "/" ? "/" + leaf : parent + "/" + leaf;
}

std::optional<std::string> POSIXFileWriteIO::realpath(const std::string& path) const {
  // With a null buffer realpath allocates the result, which has to be freed here after copying.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

AgentFileLeaf POSIXFileWriteIO::lstat(const std::string& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // Only ENOENT means that nothing is there. Other errors, such as a folder that may not be
    // searched, become unreadable, so they are not mistaken for a free name.
    if (errno == ENOENT) return {AgentFileLeaf::Missing{}};
    return {AgentFileLeaf::Unreadable{errorText(errno)}};
  }
  if (S_ISLNK(st.st_mode)) return {AgentFileLeaf::Symlink{}};
  if (S_ISDIR(st.st_mode)) return {AgentFileLeaf::Directory{}};
  if (S_ISREG(st.st_mode)) return {AgentFileLeaf::Regular{static_cast<std::uint64_t>(st.st_nlink)}};
  return {AgentFileLeaf::Other{}};
}

std::optional<std::uint64_t> POSIXFileWriteIO::leafSize(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<mode_t> POSIXFileWriteIO::leafMode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Drops the file type but keeps the set-id and sticky bits; atomicOverwrite masks those off
  // itself.
  return st.st_mode & 07777;
}

void POSIXFileWriteIO::unlinkPath(const std::string& path) { ::unlink(path.c_str()); }

// May take only part of the data, as write(2) does; writeTemporary loops over the rest.
ssize_t POSIXFileWriteIO::writeSome(int fd, const char* data, std::size_t size) const {
  return ::write(fd, data, size);
}
int POSIXFileWriteIO::syncFile(int fd) const { return ::fsync(fd); }
int POSIXFileWriteIO::renameFile(const char* from, const char* to) const { return ::rename(from, to); }

// Non-blocking, so a FIFO swapped in opens and is refused at once; the
// descriptor, not the name, is checked, and never more than the cap plus one
// byte is read.
POSIXFileWriteIO::ReadResult POSIXFileWriteIO::readRegularNoFollow(const std::string& path) const {
  ReadResult r;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // O_NOFOLLOW makes a symbolic link as the last component fail with ELOOP; links among the
    // parent folders are still followed.
    r.status = errno == ELOOP ? ReadStatus::symlink : ReadStatus::cannotOpen;
    return r;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return r;
  if (!S_ISREG(st.st_mode)) {
    r.status = ReadStatus::notRegular;
    return r;
  }
  if (st.st_nlink > 1) {
    r.status = ReadStatus::hardLink;
    return r;
  }
  // The recorded size spares reading a file that is plainly too large; the loop below still
  // enforces the cap, as the file may grow.
  r.size = static_cast<std::uint64_t>(st.st_size);
  if (r.size > readByteCap) {
    r.status = ReadStatus::tooLarge;
    return r;
  }
  char buffer[readChunk];
  while (r.bytes.size() <= readByteCap) {
    // Asks for up to one byte beyond the cap: a file of exactly the cap ends with a read of 0 and
    // is accepted, while the extra byte ends the loop and is refused.
    const std::size_t want = std::min(readChunk, readByteCap + 1 - r.bytes.size());
    const ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Part of a file must not pass for its contents.
      r.bytes.clear();
      return r;
    }
    if (n == 0) break;
    r.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (r.bytes.size() > readByteCap) {
    // It grew while being read.
    r.size = std::max<std::uint64_t>(r.size, r.bytes.size());
    r.bytes.clear();
    r.status = ReadStatus::tooLarge;
    return r;
  }
  r.status = ReadStatus::ok;
  return r;
}

FileSnapshot POSIXFileWriteIO::read(const std::string& path) const {
  // Looks at the name first, to give a fitting reason for each kind of target. The read below
  // checks the opened file again, because the name may lead to something else by then.
  const AgentFileLeaf leaf = lstat(path);
  if (const auto* u = std::get_if<AgentFileLeaf::Unreadable>(&leaf.value)) return FileSnapshot::unreadable(u->reason);
  if (std::holds_alternative<AgentFileLeaf::Missing>(leaf.value)) return FileSnapshot::absent();
  if (std::holds_alternative<AgentFileLeaf::Symlink>(leaf.value))
    return FileSnapshot::unreadable("Refuses to read through a symbolic link.");
  if (std::holds_alternative<AgentFileLeaf::Directory>(leaf.value))
    return FileSnapshot::unreadable("Path is a directory.");
  if (std::holds_alternative<AgentFileLeaf::Other>(leaf.value)) return FileSnapshot::unreadable("Not a regular file.");
  if (const auto size = leafSize(path); size && *size > readByteCap)
    return FileSnapshot::unreadable(tooLargeText(*size));
  ReadResult r = readRegularNoFollow(path);
  switch (r.status) {
    case ReadStatus::ok: return FileSnapshot::regularFile(std::move(r.bytes));
    case ReadStatus::notRegular: return FileSnapshot::unreadable("Not a regular file.");
    case ReadStatus::hardLink: return FileSnapshot::unreadable("Refuses to read through a hard link.");
    case ReadStatus::symlink: return FileSnapshot::unreadable("Refuses to read through a symbolic link.");
    case ReadStatus::tooLarge: return FileSnapshot::unreadable(tooLargeText(r.size));
    // A file removed between the first look and the open ends here too, as unreadable rather than
    // absent.
    case ReadStatus::cannotOpen:
    case ReadStatus::failed: break;
  }
  return FileSnapshot::unreadable("Could not read the file.");
}

namespace {

// Syncs a folder so that a new or replaced name in it survives a crash. Failures are ignored, as
// the file is already in place by then.
void fsyncFolder(const std::string& folder) {
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool isTemporaryName(std::string_view name) {
  const std::string_view prefix = POSIXFileWriteIO::temporaryPrefix;
  // The 36 characters are a UUID in text form, 32 digits and 4 hyphens. Requiring one that parses
  // leaves other files with the same prefix alone.
  return name.size() == prefix.size() + 36 && name.substr(0, prefix.size()) == prefix &&
         Uuid::parse(name.substr(prefix.size())).has_value();
}

// The folders this run has written into, for the next start's sweep.
struct FolderList {
  std::mutex lock;
  // Empty until startFolderList runs; until then noteFolder records nothing.
  std::optional<std::filesystem::path> file;
  std::vector<std::string> folders;
};

FolderList& folderList() {
  static FolderList* list = new FolderList;  // outlives every writer
  return *list;
}

constexpr std::size_t kFolderListBytes = std::size_t{1024} * 1024;

}  // namespace

// Deletes temporaries whose writers have ended and returns how many went; a folder that cannot be
// opened gives 0. An entry has to pass the checks on name, type, owner, lock and identity, and one
// that fails is passed over without ending the sweep.
std::size_t POSIXFileWriteIO::removeAbandonedTemporaries(const std::string& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  // On success the listing owns dfd and closedir closes it; on failure it is still ours to close.
  DIR* listing = ::fdopendir(dfd);
  if (!listing) {
    ::close(dfd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryName(entry->d_name)) continue;
    // Opened relative to the listed folder, so the entry is looked up there even if the folder's
    // path changes meanwhile.
    Descriptor fd(::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) continue;
    struct stat held {
    }, named{};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) continue;
    // A live writer holds its lock until the temporary is gone; one whose
    // writer ended without removing it is free.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // The name may have passed to another file since the open. Inode and device must both agree,
    // as inode numbers repeat across devices.
    if (::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev)
      continue;
    // Unlinked while the lock is still held. A writer that was waiting for the lock then sees a
    // link count of 0 and takes a new name.
    if (::unlinkat(dfd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

// Returns the folders stored by an earlier run and starts an empty list for this one. A list that
// was read is not rewritten here, so it stays on disk until noteFolder first saves a new one.
// Contents that are not a JSON array give an empty result.
std::vector<std::string> POSIXFileWriteIO::startFolderList(const std::filesystem::path& file) {
  std::vector<std::string> last;
  const auto read = fs::readStoreFile(file, kFolderListBytes);
  if (read.ok()) {
    if (const auto doc = json::tryParse(read.data); doc && doc->is_array()) {
      for (const auto& item : *doc)
        if (item.is_string() && last.size() < maxListedFolders) last.push_back(item.get<std::string>());
    }
  } else if (read.status != fs::ReadResult::Status::missing) {
    fs::setAside(file);
  }
  FolderList& list = folderList();
  std::lock_guard guard(list.lock);
  list.file = file;
  list.folders.clear();
  return last;
}

void POSIXFileWriteIO::noteFolder(const std::string& folder) {
  FolderList& list = folderList();
  // Held through the save below, so two threads cannot store their lists in the wrong order.
  std::lock_guard guard(list.lock);
  if (!list.file || std::find(list.folders.begin(), list.folders.end(), folder) != list.folders.end()) return;
  list.folders.push_back(folder);
  // At the limit the folder noted first makes room.
  if (list.folders.size() > maxListedFolders) list.folders.erase(list.folders.begin());
  // Only a hint for the next start: a list that cannot be written costs a
  // sweep, never the write.
  (void)fs::writeStoreFile(*list.file, json::dump(json::Json(list.folders)), 0600);
}

// Returns a synced temporary that is still locked, or a failure text with no temporary left
// behind. It lies in the target's own folder because a rename cannot cross file systems.
std::variant<std::string, POSIXFileWriteIO::Temporary> POSIXFileWriteIO::writeTemporary(
    const std::string& parent, const std::string& data, mode_t createMode, std::optional<mode_t> mode) const {
  noteFolder(parent);
  removeAbandonedTemporaries(parent);
  // Only a temporary lost to a sweep leads to another round; a failing open ends the call at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string path = join(parent, std::string(temporaryPrefix) + Uuid::random().toString());
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, createMode));
    if (fd.get() < 0) return "Could not create the file: " + errorText(errno);
    // The lock marks the temporary as a live writer's. A sweep that took it
    // in the instant before the lock has removed it: then another name.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_nlink == 0) continue;
    // The error code is passed in as a value, because unlinking could change errno before the text
    // is made.
    const auto failWith = [&](const char* what, int code) -> std::string {
      unlinkPath(path);
      return std::string(what) + errorText(code);
    };
    std::size_t offset = 0;
    while (offset < data.size()) {
      const ssize_t n = writeSome(fd.get(), data.data() + offset, data.size() - offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        return failWith("Could not write the file: ", errno);
      }
      // No progress on a non-empty remainder would loop for ever.
      if (n == 0) return failWith("Could not write the file: ", EIO);
      // A short write goes on from where it stopped: 4 of 10 bytes taken leaves 6 from offset 4.
      offset += static_cast<std::size_t>(n);
    }
    // Unlike the mode given to open, this one is not narrowed by the umask, so the file gets
    // exactly these permissions.
    if (mode && ::fchmod(fd.get(), *mode) != 0) return failWith("Could not set the file's permissions: ", errno);
    // Synced before the file gets its final name; otherwise a crash could leave that name with
    // missing contents.
    if (syncFile(fd.get()) != 0) return failWith("Could not sync the file: ", errno);
    // A second descriptor keeps the lock (it belongs to the open file, not to
    // one descriptor) while the first is closed and its result checked: a
    // failing close can lose written data on some file systems.
    const int lockFd = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (lockFd < 0) return failWith("Could not create the file: ", errno);
    if (fd.close() != 0) {
      const int code = errno;
      unlinkPath(path);
      ::close(lockFd);
      return "Could not write the file: " + errorText(code);
    }
    // The caller now owns the lock descriptor.
    return Temporary{path, lockFd};
  }
  return "Could not create the file: " + errorText(EEXIST);
}

// Ends a temporary. Call it once for each: with remove false when its name has already moved to
// the target, and true when the write is given up.
void POSIXFileWriteIO::release(const Temporary& temporary, bool remove) {
  // Removed before the lock goes, so no sweep ever sees it unlocked.
  if (remove) unlinkPath(temporary.path);
  ::close(temporary.lockFd);
}

// Gives `from` the name `to` only if that name is free. Returns 0, or -1 with errno set as
// rename(2) does, so the caller can build its message from errno.
int POSIXFileWriteIO::publishNew(const char* from, const char* to) const {
  const auto moved = fs::renameNoReplace(from, to);
  if (!moved) return 0;
  // Only errors meaning that the exclusive rename is unsupported lead to the link below; others,
  // such as an existing target, are final.
  if (moved->code != EINVAL && moved->code != ENOSYS && moved->code != ENOTSUP) {
    errno = moved->code;
    return -1;
  }
  // A file system without an exclusive rename: a second name fails the same
  // way when the target exists.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

std::optional<std::string> POSIXFileWriteIO::exclusiveCreate(const std::string& path, const std::string& data) const {
  const auto slash = path.rfind('/');
  // The path needs a slash and a name after it: "/a/b" has the parent "/a" and "/b" has "/", while
  // "b" and "/a/" are refused.
  if (slash == std::string::npos || slash + 1 == path.size()) return "Could not create the file: " + errorText(EINVAL);
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  // No explicit mode is set, so the umask applies as for an ordinary new file.
  auto written = writeTemporary(parent, data, newFileMode, std::nullopt);
  if (auto* failure = std::get_if<std::string>(&written)) return *failure;
  const Temporary temporary = std::get<Temporary>(written);
  if (publishNew(temporary.path.c_str(), path.c_str()) != 0) {
    // Saved first, since release may change errno.
    const int code = errno;
    release(temporary, true);
    return "Could not create the file: " + errorText(code);
  }
  release(temporary, false);
  fsyncFolder(parent);
  return std::nullopt;
}

// Returns nothing on success, otherwise the reason, with the target not replaced. The checks are
// repeated after the temporary is written, so the slow part of the work does not lie between the
// last comparison and the rename.
std::optional<std::string> POSIXFileWriteIO::atomicOverwrite(const std::string& parent, const std::string& leaf,
                                                             const std::string& data,
                                                             const FileSnapshot& expected) const {
  const std::string target = join(parent, leaf);
  const std::string* expectedBytes = expected.bytes();

  const auto compareWithExpected = [&](const ReadResult& r) -> std::optional<std::string> {
    if (r.status == ReadStatus::hardLink) return kHardLinkWrite;
    if (r.status == ReadStatus::symlink) return kSymlinkWrite;
    // A file that is too large is still regular, so it passes here and is reported as changed by
    // the next line.
    if (r.status != ReadStatus::ok && r.status != ReadStatus::tooLarge) return kNoLongerRegular;
    if (r.status == ReadStatus::tooLarge || !expectedBytes || r.bytes != *expectedBytes) return kChanged;
    return std::nullopt;
  };

  // Spares writing a temporary when the target already differs.
  if (auto refusal = compareWithExpected(readRegularNoFollow(target))) return refusal;

  const AgentFileLeaf first = lstat(target);
  if (const auto* r = std::get_if<AgentFileLeaf::Regular>(&first.value)) {
    if (r->nlink >= 2) return kHardLinkWrite;
  } else if (std::holds_alternative<AgentFileLeaf::Symlink>(first.value)) {
    return kSymlinkWrite;
  } else {
    return kNoLongerRegular;
  }

  // Set-id and sticky bits are not carried over to the agent's new file.
  const mode_t finalMode = leafMode(target).value_or(newFileMode) & 0777;
  // Created with temporaryMode; the target's own permissions are set only once the contents are
  // written.
  auto written = writeTemporary(parent, data, temporaryMode, finalMode);
  if (auto* failure = std::get_if<std::string>(&written)) return *failure;
  const Temporary temporary = std::get<Temporary>(written);

  const auto abandon = [&](const char* why) -> std::optional<std::string> {
    release(temporary, true);
    return why;
  };
  const AgentFileLeaf second = lstat(target);
  if (std::holds_alternative<AgentFileLeaf::Symlink>(second.value)) return abandon(kSymlinkWrite);
  const auto* regular = std::get_if<AgentFileLeaf::Regular>(&second.value);
  if (!regular) return abandon(kNoLongerRegular);
  if (regular->nlink >= 2) return abandon(kHardLinkWrite);
  // A second read that fails outright is no ground for replacing the file.
  if (auto refusal = compareWithExpected(readRegularNoFollow(target))) {
    release(temporary, true);
    return refusal;
  }
  // Swaps the name in one step: a program opening the target gets the old file or the new one,
  // never a mixture, and one that already has it open keeps the old.
  if (renameFile(temporary.path.c_str(), target.c_str()) != 0) {
    const int code = errno;
    release(temporary, true);
    return "Could not replace the file: " + errorText(code);
  }
  release(temporary, false);
  // The rename itself reaches the disk with the folder.
  fsyncFolder(parent);
  return std::nullopt;
}

}  // namespace korvex
