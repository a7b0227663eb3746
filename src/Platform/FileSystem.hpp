#pragma once
// File operations with the guarantees the stores rely on: a write is whole or
// absent (temporary sibling, fsync, rename), an unreadable file is moved
// aside before anything could overwrite it, and reads are capped so a huge
// file, a FIFO or a device cannot hang or exhaust the caller.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::fs {

namespace stdfs = std::filesystem;

struct IoError {
  int code = 0;         // errno, 0 when not from the system
  std::string message;  // a sentence for logs and notices
  friend bool operator==(const IoError&, const IoError&) = default;
};

// Writes `data` to `path` through a temporary sibling that is fsynced and
// renamed over the target; the folder is fsynced after the rename. `mode`
// applies to the new file whatever the umask. Nothing on success.
std::optional<IoError> writeAtomically(const stdfs::path& path, std::string_view data, mode_t mode = 0600);

// Removes the temporaries that writers of `path` killed mid-write left beside
// it (".NAME.tmp-" and twelve hex digits): regular files of ours, untouched
// for at least `minAge`, so another process's write in flight is left alone.
// Every store calls it when it loads. Answers how many were removed.
std::size_t removeStaleTemporaries(const stdfs::path& path, std::chrono::seconds minAge = std::chrono::seconds(60));
// Every such temporary in `folder`, whatever its age: for the one writer of
// the folder (the holder of its instance lock), whose own writes are not yet
// under way, any temporary there is a killed writer's.
std::size_t removeAllStaleTemporaries(const stdfs::path& folder);

struct ReadResult {
  // foreign: a link, a second name of a file, or another user's file.
  enum class Status { ok, missing, tooLarge, notRegular, foreign, error };
  Status status = Status::error;
  std::string data;  // with tooLarge: the first `maxBytes` bytes
  IoError error;
  bool ok() const { return status == Status::ok; }
};

// Reads at most `maxBytes`; a larger file answers tooLarge. Refuses anything
// but a regular file (opened without blocking, so a FIFO never hangs).
ReadResult readCapped(const stdfs::path& path, std::size_t maxBytes);

// A store's own file is a regular file of this user with one name. A link is
// never followed (it could lead a read or a write out of the folder), a FIFO
// never opened blocking, a hard link never written through.
// Why an open file is not one, or nothing when it is.
std::optional<IoError> refuseForeignFile(int fd, const stdfs::path& path);
// The same for whatever is at `path` (not followed); nothing when it is
// missing or a file of ours.
std::optional<IoError> refuseForeignEntry(const stdfs::path& path);
// The one opener of a store's own file: `flags` with O_NOFOLLOW, O_NONBLOCK
// and O_CLOEXEC added (and `mode` for O_CREAT). A descriptor of a regular
// file of this user with one name, or why not: the open's errno (ENOENT for
// a missing file, ELOOP for a link) or refuseForeignFile's refusal.
struct OpenedStoreFile {
  int fd = -1;
  IoError error;
  bool ok() const { return fd >= 0; }
};
OpenedStoreFile openStoreFile(const stdfs::path& path, int flags, mode_t mode = 0600);
// readCapped for a store's own file: anything but one answers foreign or
// notRegular.
ReadResult readStoreFile(const stdfs::path& path, std::size_t maxBytes);
// writeAtomically, refused while something other than a file of ours is at
// the path, so the user's link or folder is never silently replaced.
std::optional<IoError> writeStoreFile(const stdfs::path& path, std::string_view data, mode_t mode = 0600);

// Renames `path` to "<path><suffix>" (then "<path><suffix>-2", …) without ever
// replacing an existing file; a link is moved itself, never what it names.
// Answers the new path. Each file set aside is also noted for the window
// (`takeSetAsideFiles`) unless `note` is false.
std::optional<stdfs::path> setAside(const stdfs::path& path, std::string_view suffix = ".unreadable", bool note = true);

struct SetAsideFile {
  stdfs::path original;
  stdfs::path setAsideTo;
  // Who owns it, when that is another user: the name, else "user N".
  std::optional<std::string> otherOwner;
  friend bool operator==(const SetAsideFile&, const SetAsideFile&) = default;
};
// The files set aside since the last call, oldest first, and forgets them:
// the window names them once. Any thread.
std::vector<SetAsideFile> takeSetAsideFiles();

// Rename that fails with EEXIST instead of replacing `to` (files or folders).
std::optional<IoError> renameNoReplace(const stdfs::path& from, const stdfs::path& to);

// Creates the folder when missing with exactly `mode` whatever the umask, and
// its missing parents 0700 (the base-directory rule for folders a program
// makes); an existing folder is left as it is unless `enforceMode`, and even
// then only ever tightened to `mode`, never loosened.
std::optional<IoError> ensureDirectory(const stdfs::path& path, mode_t mode = 0700, bool enforceMode = true);

bool exists(const stdfs::path& path);  // without following a final link

// Writes every byte to `fd`, retrying short writes and interruptions; false
// with errno set on the first real failure.
bool writeAll(int fd, std::string_view data);

}  // namespace korvex::fs
