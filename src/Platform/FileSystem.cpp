/*
 * Reads, replaces, renames and cleans up files through POSIX calls, reporting most failures as
 * IoError values where nullopt means success. The store functions first check that an entry is a
 * regular file of the current user with a single name; readCapped skips the owner and link checks
 * but shares the reading loop. Replacement goes through a temporary in the same folder and a
 * rename. Leftover temporaries are known by name alone, so the naming in writeAtomically and the
 * test in isTemporaryName must change together. Files set aside are noted in a locked,
 * process-wide list until takeSetAsideFiles empties it.
 */
#include "Platform/FileSystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "Platform/Crypto.hpp"

namespace korvex::fs {

namespace {

IoError errnoError(int code, const std::string& what) { return IoError{code, what + ": " + std::strerror(code)}; }

// Makes a rename in the folder durable. Errors are dropped, because the new file is already in
// place by then.
void fsyncDirectory(const stdfs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

namespace {

// For "notes.json" this gives ".notes.json.tmp-", to which writeAtomically adds its random digits.
std::string temporaryPrefix(const stdfs::path& path) { return "." + path.filename().string() + ".tmp-"; }

}  // namespace

namespace {

// ".NAME.tmp-" and twelve hex digits, NAME not empty; `prefix` empty: any NAME.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
  constexpr std::string_view marker = ".tmp-";
  if (!prefix.empty()) {
    // The exact length matters: a prefix match alone would also accept longer names that merely
    // begin the same way.
    if (name.size() != prefix.size() + 12 || name.substr(0, prefix.size()) != prefix) return false;
  } else {
    // The shortest match has 1 + 1 + 5 + 12 = 19 characters: the dot, one character of NAME, the
    // marker and the digits.
    if (name.size() < 1 + 1 + marker.size() + 12 || name.front() != '.') return false;
    if (name.substr(name.size() - 12 - marker.size(), marker.size()) != marker) return false;
  }
  return name.substr(name.size() - 12).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::size_t removeTemporaries(const stdfs::path& dir, std::string_view prefix, std::chrono::seconds minAge) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0) return 0;
  // On success the listing owns dfd, and closedir closes it; only the failure branch may close it
  // directly.
  DIR* listing = ::fdopendir(dfd);
  if (!listing) {
    ::close(dfd);
    return 0;
  }
  const auto now = std::chrono::system_clock::now();
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryName(entry->d_name, prefix)) continue;
    struct stat st {};
    // Looked up relative to the open folder, so a renamed path cannot redirect the check or the
    // unlink. A link is judged as itself and fails the regular-file test.
    if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    // Spares young files, which another writer may still be filling. A modification time in the
    // future gives a negative age and is kept even with a minAge of zero.
    if (now - modified < minAge) continue;
    if (::unlinkat(dfd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace

std::size_t removeStaleTemporaries(const stdfs::path& path, std::chrono::seconds minAge) {
  const stdfs::path dir = path.parent_path().empty() ? stdfs::path(".") : path.parent_path();
  return removeTemporaries(dir, temporaryPrefix(path), minAge);
}

// With no minimum age, the temporary of a write still under way is removed too and its rename then
// fails, so call this while nothing writes to the folder.
std::size_t removeAllStaleTemporaries(const stdfs::path& folder) {
  return removeTemporaries(folder, {}, std::chrono::seconds(0));
}

std::optional<IoError> writeAtomically(const stdfs::path& path, std::string_view data, mode_t mode) {
  const stdfs::path dir = path.parent_path();
  // Placed beside the target because a rename cannot cross file systems. Six random bytes make the
  // twelve hex digits isTemporaryName expects.
  const stdfs::path tmp = (dir.empty() ? stdfs::path(".") : dir) /
                          (temporaryPrefix(path) + crypto::hexEncode(crypto::randomBytes(6)));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errnoError(errno, "Could not create " + tmp.string());
  // errno is saved first, since close and unlink may overwrite it before the message is built.
  auto fail = [&](const std::string& what) {
    const int code = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return errnoError(code, what);
  };
  // The umask may have removed bits from the mode given to open; this sets it exactly.
  if (::fchmod(fd, mode) != 0) return fail("Could not set the mode of " + tmp.string());
  if (!writeAll(fd, data)) return fail("Could not write " + tmp.string());
  // The data must reach the disk before the rename, or a power loss could leave the final name on
  // an incomplete file.
  if (::fsync(fd) != 0) return fail("Could not flush " + tmp.string());
  // Handled apart from fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return errnoError(code, "Could not close " + tmp.string());
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return errnoError(code, "Could not replace " + path.string());
  }
  fsyncDirectory(dir);
  return std::nullopt;
}

namespace {

// readStoreFile turns these codes into statuses, so a code changed here must be changed there. The
// type tests come before owner and link count, so a folder is reported as a folder whoever owns
// it.
std::optional<IoError> refusal(const struct stat& st, const stdfs::path& path) {
  if (S_ISLNK(st.st_mode)) return IoError{ELOOP, path.string() + " is a symbolic link."};
  if (S_ISDIR(st.st_mode)) return IoError{EISDIR, path.string() + " is a folder."};
  if (!S_ISREG(st.st_mode)) return IoError{EINVAL, path.string() + " is not a regular file."};
  if (st.st_uid != ::geteuid()) return IoError{EPERM, path.string() + " belongs to another user."};
  if (st.st_nlink != 1) return IoError{EMLINK, path.string() + " has a second name (a hard link)."};
  return std::nullopt;
}

}  // namespace

std::optional<IoError> refuseForeignFile(int fd, const stdfs::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errnoError(errno, "Could not examine " + path.string());
  return refusal(st, path);
}

std::optional<IoError> refuseForeignEntry(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // A missing entry is no obstacle: the write will create it.
    if (errno == ENOENT) return std::nullopt;
    return errnoError(errno, "Could not examine " + path.string());
  }
  return refusal(st, path);
}

namespace {

ReadResult readOpened(int fd, const stdfs::path& path, std::size_t maxBytes);

// Reads errno, so it must be called straight after the failed open.
ReadResult openFailure(const stdfs::path& path) {
  ReadResult r;
  const int code = errno;
  r.status = code == ENOENT ? ReadResult::Status::missing : ReadResult::Status::error;
  if (code == ELOOP) r.status = ReadResult::Status::foreign;
  r.error = code == ELOOP ? IoError{code, path.string() + " is a symbolic link."}
                          : errnoError(code, "Could not open " + path.string());
  return r;
}

}  // namespace

OpenedStoreFile openStoreFile(const stdfs::path& path, int flags, mode_t mode) {
  OpenedStoreFile opened;
  // O_NONBLOCK lets the open return on a named pipe, which the check below then refuses. Checking
  // the descriptor instead of the path means the file examined is the file later used.
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    const int code = errno;
    opened.error = code == ELOOP ? IoError{code, path.string() + " is a symbolic link."}
                                 : errnoError(code, "Could not open " + path.string());
    return opened;
  }
  if (auto refused = refuseForeignFile(fd, path)) {
    ::close(fd);
    opened.error = *refused;
    return opened;
  }
  // The caller now owns the descriptor and has to close it; readOpened does so for readStoreFile.
  opened.fd = fd;
  return opened;
}

ReadResult readStoreFile(const stdfs::path& path, std::size_t maxBytes) {
  const OpenedStoreFile opened = openStoreFile(path, O_RDONLY);
  if (!opened.ok()) {
    ReadResult r;
    const int code = opened.error.code;
    r.error = opened.error;
    if (code == ENOENT)
      r.status = ReadResult::Status::missing;
    else if (code == ELOOP || code == EPERM || code == EMLINK)
      r.status = ReadResult::Status::foreign;
    else if (code == EISDIR || code == EINVAL)
      r.status = ReadResult::Status::notRegular;
    else
      r.status = ReadResult::Status::error;
    return r;
  }
  return readOpened(opened.fd, path, maxBytes);
}

std::optional<IoError> writeStoreFile(const stdfs::path& path, std::string_view data, mode_t mode) {
  // Without this, the rename would replace a link or another user's file with a new regular file
  // and say nothing.
  if (auto refusal = refuseForeignEntry(path)) return refusal;
  return writeAtomically(path, data, mode);
}

ReadResult readCapped(const stdfs::path& path, std::size_t maxBytes) {
  ReadResult r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return openFailure(path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.status = ReadResult::Status::notRegular;
    r.error = IoError{0, path.string() + " is not a regular file."};
    return r;
  }
  return readOpened(fd, path, maxBytes);
}

namespace {

// Takes over fd and closes it on every return.
ReadResult readOpened(int fd, const stdfs::path& path, std::size_t maxBytes) {
  ReadResult r;
  struct stat st {};
  ::fstat(fd, &st);
  // Regular files never block; clear the flag for the reads anyway.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string data;
  // The size is just a hint for the reservation; the loop reads to the end even if the file has
  // grown.
  data.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), maxBytes) + 1);
  char buf[65536];
  for (;;) {
    // Asks for at most one byte beyond the cap, enough to notice a larger file. With maxBytes 10
    // and a 25-byte file, 11 bytes are read, 10 are kept and the status is tooLarge. maxBytes must
    // be below the largest size_t, as one is added to it.
    const std::size_t want = std::min(sizeof buf, maxBytes + 1 - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      r.status = ReadResult::Status::error;
      r.error = errnoError(code, "Could not read " + path.string());
      return r;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > maxBytes) break;
  }
  ::close(fd);
  if (data.size() > maxBytes) {
    data.resize(maxBytes);
    r.status = ReadResult::Status::tooLarge;
    r.error = IoError{0, path.string() + " is larger than " + std::to_string(maxBytes) + " bytes."};
  } else {
    r.status = ReadResult::Status::ok;
  }
  r.data = std::move(data);
  return r;
}

}  // namespace

std::optional<IoError> renameNoReplace(const stdfs::path& from, const stdfs::path& to) {
  // The kernel tests for the target and renames in one step, so no file can appear in between and
  // be overwritten. setAside depends on the EEXIST this yields.
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return errnoError(errno, "Could not move " + from.string() + " to " + to.string());
  return std::nullopt;
}

namespace {

struct SetAsideNotes {
  std::mutex lock;
  std::vector<SetAsideFile> files;
};

SetAsideNotes& setAsideNotes() {
  static SetAsideNotes* notes = new SetAsideNotes;  // outlives every store
  return *notes;
}

}  // namespace

namespace {

// Nothing when the file is the current user's or cannot be examined; otherwise the account name,
// or text such as "user 1001" when no name is found.
std::optional<std::string> otherOwnerOf(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return std::nullopt;
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  // ERANGE means the buffer is too small; it doubles from 4096 bytes up to 1 MiB at most.
  while (::getpwuid_r(st.st_uid, &pw, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1 << 20))
    buffer.resize(buffer.size() * 2);
  if (found && found->pw_name && *found->pw_name) return std::string(found->pw_name);
  return "user " + std::to_string(st.st_uid);
}

}  // namespace

std::optional<stdfs::path> setAside(const stdfs::path& path, std::string_view suffix, bool note) {
  // Looked up before the rename, after which `path` no longer names the file.
  const auto otherOwner = note ? otherOwnerOf(path) : std::nullopt;
  for (int attempt = 1; attempt < 1000; ++attempt) {
    stdfs::path target = path;
    target += std::string(suffix);
    // With suffix ".bad" the names tried are ".bad", ".bad-2", ".bad-3" and so on up to
    // ".bad-999".
    if (attempt > 1) target += "-" + std::to_string(attempt);
    auto err = renameNoReplace(path, target);
    if (!err) {
      if (note) {
        SetAsideNotes& notes = setAsideNotes();
        std::lock_guard guard(notes.lock);
        notes.files.push_back({path, target, otherOwner});
      }
      return target;
    }
    // Only a taken name is worth another attempt; other errors would just repeat.
    if (err->code != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::vector<SetAsideFile> takeSetAsideFiles() {
  SetAsideNotes& notes = setAsideNotes();
  std::lock_guard guard(notes.lock);
  // Hands the list over and leaves it empty, so a note is delivered once.
  return std::exchange(notes.files, {});
}

namespace {

// `parent`: a folder on the way, where a link to a folder is as good as one
// (a linked ~/.local is common); the folder asked for itself is not followed.
std::optional<IoError> ensureFolder(const stdfs::path& path, mode_t mode, bool enforceMode, bool parent) {
  struct stat st {};
  if ((parent ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) {
    if (!S_ISDIR(st.st_mode)) return IoError{ENOTDIR, path.string() + " is not a folder."};
    // The AND can remove permission bits but not add them: with mode 0700, a folder at 0755
    // becomes 0700 and one at 0500 stays so.
    const mode_t tightened = st.st_mode & 07777 & mode;
    if (enforceMode && tightened != (st.st_mode & 07777) && ::chmod(path.c_str(), tightened) != 0)
      return errnoError(errno, "Could not set the mode of " + path.string());
    return std::nullopt;
  }
  // Missing parents are made 0700 whatever mode was asked for, and existing ones keep theirs.
  // Comparing with the parent ends the recursion at the root, which is its own parent.
  if (path.has_parent_path() && path.parent_path() != path) {
    if (auto e = ensureFolder(path.parent_path(), 0700, false, true)) return e;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Made by someone else meanwhile: theirs, left as it is.
    if (errno != EEXIST) return errnoError(errno, "Could not create " + path.string());
    if ((parent ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode))
      return std::nullopt;
    return IoError{ENOTDIR, path.string() + " is not a folder."};
  }
  // The umask may have taken bits away; it never adds any.
  if (::chmod(path.c_str(), mode) != 0) return errnoError(errno, "Could not set the mode of " + path.string());
  return std::nullopt;
}

}  // namespace

std::optional<IoError> ensureDirectory(const stdfs::path& path, mode_t mode, bool enforceMode) {
  return ensureFolder(path, mode, enforceMode, false);
}

// Repeats until all is written, because write may take just part of the data. On false, errno
// holds the reason, which writeAtomically puts in its message.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // No progress on a non-empty remainder would loop for ever.
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A link counts as existing even when its target is missing. False can also mean the path could
// not be examined.
bool exists(const stdfs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace korvex::fs
