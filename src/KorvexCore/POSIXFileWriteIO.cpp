#include "KorvexCore/POSIXFileWriteIO.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Platform/Uuid.hpp"

namespace korvex {

namespace {

constexpr const char* kChanged = "The file changed since you previewed it \u2014 re-review before writing.";
constexpr const char* kNoLongerRegular = "The file is no longer a regular file.";
constexpr const char* kHardLinkWrite = "Refuses to write through a hard link.";
constexpr const char* kSymlinkWrite = "Refuses to write through a symbolic link.";

std::string errorText(int code) { return std::strerror(code); }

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
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

std::string tooLargeText(std::uint64_t size) {
  return "The file is too large to preview (" + std::to_string(size / 1'048'576) + " MB).";
}

}  // namespace

std::string POSIXFileWriteIO::join(const std::string& parent, const std::string& leaf) {
  return parent == "/" ? "/" + leaf : parent + "/" + leaf;
}

std::optional<std::string> POSIXFileWriteIO::realpath(const std::string& path) const {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

AgentFileLeaf POSIXFileWriteIO::lstat(const std::string& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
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
  return st.st_mode & 07777;
}

void POSIXFileWriteIO::unlinkPath(const std::string& path) { ::unlink(path.c_str()); }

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
    r.status = ReadStatus::cannotOpen;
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
  r.size = static_cast<std::uint64_t>(st.st_size);
  if (r.size > readByteCap) {
    r.status = ReadStatus::tooLarge;
    return r;
  }
  char buffer[readChunk];
  while (r.bytes.size() <= readByteCap) {
    const std::size_t want = std::min(readChunk, readByteCap + 1 - r.bytes.size());
    const ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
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
  const AgentFileLeaf leaf = lstat(path);
  if (const auto* u = std::get_if<AgentFileLeaf::Unreadable>(&leaf.value)) return FileSnapshot::unreadable(u->reason);
  if (std::holds_alternative<AgentFileLeaf::Missing>(leaf.value)) return FileSnapshot::absent();
  if (std::holds_alternative<AgentFileLeaf::Symlink>(leaf.value))
    return FileSnapshot::unreadable("Refuses to read through a symbolic link.");
  if (std::holds_alternative<AgentFileLeaf::Directory>(leaf.value))
    return FileSnapshot::unreadable("Path is a directory.");
  if (std::holds_alternative<AgentFileLeaf::Other>(leaf.value)) return FileSnapshot::unreadable("Not a regular file.");
  if (const auto size = leafSize(path); size && *size > readByteCap) return FileSnapshot::unreadable(tooLargeText(*size));
  ReadResult r = readRegularNoFollow(path);
  switch (r.status) {
    case ReadStatus::ok:
      return FileSnapshot::regularFile(std::move(r.bytes));
    case ReadStatus::notRegular:
      return FileSnapshot::unreadable("Not a regular file.");
    case ReadStatus::hardLink:
      return FileSnapshot::unreadable("Refuses to read through a hard link.");
    case ReadStatus::tooLarge:
      return FileSnapshot::unreadable(tooLargeText(r.size));
    case ReadStatus::cannotOpen:
    case ReadStatus::failed:
      break;
  }
  return FileSnapshot::unreadable("Could not read the file.");
}

std::optional<std::string> POSIXFileWriteIO::writeExclusive(const std::string& path, const std::string& data,
                                                            mode_t createMode, std::optional<mode_t> mode) const {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, createMode));
  if (fd.get() < 0) return "Could not create the file: " + errorText(errno);
  const auto failWith = [&](const char* what, int code) -> std::optional<std::string> {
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
    offset += static_cast<std::size_t>(n);
  }
  if (mode && ::fchmod(fd.get(), *mode) != 0) return failWith("Could not set the file's permissions: ", errno);
  if (syncFile(fd.get()) != 0) return failWith("Could not sync the file: ", errno);
  // A failing close can lose written data on some file systems.
  if (fd.close() != 0) return failWith("Could not write the file: ", errno);
  return std::nullopt;
}

std::optional<std::string> POSIXFileWriteIO::exclusiveCreate(const std::string& path, const std::string& data) const {
  return writeExclusive(path, data, newFileMode, std::nullopt);
}

std::optional<std::string> POSIXFileWriteIO::atomicOverwrite(const std::string& parent, const std::string& leaf,
                                                             const std::string& data,
                                                             const FileSnapshot& expected) const {
  const std::string target = join(parent, leaf);
  const std::string* expectedBytes = expected.bytes();

  const auto compareWithExpected = [&](ReadResult r) -> std::optional<std::string> {
    if (r.status == ReadStatus::hardLink) return kHardLinkWrite;
    if (r.status != ReadStatus::ok && r.status != ReadStatus::tooLarge) return kNoLongerRegular;
    if (r.status == ReadStatus::tooLarge || !expectedBytes || r.bytes != *expectedBytes) return kChanged;
    return std::nullopt;
  };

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
  const std::string temporary = join(parent, std::string(temporaryPrefix) + Uuid::random().toString());
  if (auto failure = writeExclusive(temporary, data, temporaryMode, finalMode)) return failure;

  const auto abandon = [&](const char* why) -> std::optional<std::string> {
    unlinkPath(temporary);
    return why;
  };
  const AgentFileLeaf second = lstat(target);
  if (std::holds_alternative<AgentFileLeaf::Symlink>(second.value)) return abandon(kSymlinkWrite);
  const auto* regular = std::get_if<AgentFileLeaf::Regular>(&second.value);
  if (!regular) return abandon(kNoLongerRegular);
  if (regular->nlink >= 2) return abandon(kHardLinkWrite);
  // A second read that fails outright is no ground for replacing the file.
  if (auto refusal = compareWithExpected(readRegularNoFollow(target))) {
    unlinkPath(temporary);
    return refusal;
  }
  if (renameFile(temporary.c_str(), target.c_str()) != 0) {
    const int code = errno;
    unlinkPath(temporary);
    return "Could not replace the file: " + errorText(code);
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace korvex
