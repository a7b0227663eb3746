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

namespace korvex::fs {

namespace stdfs = std::filesystem;

struct IoError {
  int code = 0;          // errno, 0 when not from the system
  std::string message;   // a sentence for logs and notices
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
std::size_t removeStaleTemporaries(const stdfs::path& path,
                                   std::chrono::seconds minAge = std::chrono::seconds(60));

struct ReadResult {
  enum class Status { ok, missing, tooLarge, notRegular, error };
  Status status = Status::error;
  std::string data;   // with tooLarge: the first `maxBytes` bytes
  IoError error;
  bool ok() const { return status == Status::ok; }
};

// Reads at most `maxBytes`; a larger file answers tooLarge. Refuses anything
// but a regular file (opened without blocking, so a FIFO never hangs).
ReadResult readCapped(const stdfs::path& path, std::size_t maxBytes);

// Renames `path` to "<path><suffix>" (then "<path><suffix>-2", …) without ever
// replacing an existing file. Answers the new path.
std::optional<stdfs::path> setAside(const stdfs::path& path, std::string_view suffix = ".unreadable");

// Rename that fails with EEXIST instead of replacing `to` (files or folders).
std::optional<IoError> renameNoReplace(const stdfs::path& from, const stdfs::path& to);

// Creates the folder (and parents) when missing and sets its mode; an
// existing folder is left as it is unless `enforceMode`.
std::optional<IoError> ensureDirectory(const stdfs::path& path, mode_t mode = 0700, bool enforceMode = true);

bool exists(const stdfs::path& path);  // without following a final link

// Writes every byte to `fd`, retrying short writes and interruptions; false
// with errno set on the first real failure.
bool writeAll(int fd, std::string_view data);

}  // namespace korvex::fs
