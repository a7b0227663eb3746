#pragma once
// The agent's file writes on POSIX calls. A final symbolic link is never
// followed and a hard-linked target is refused. Every write goes to a synced
// temporary sibling first, so a kill never leaves half a file under the real
// name: a new file is then moved into place only if nothing has appeared
// there meanwhile, an existing one is replaced by a rename after the target
// was compared with the approved snapshot once more. Each temporary is locked
// by its writer while it lives, so what a killed write left is recognised and
// removed the next time its folder is written (or at the next start, for the
// folders the last run wrote into), never a live writer's. Every open is
// non-blocking, so a named pipe or a device swapped in at the target cannot
// hang the caller, and no read goes past the cap. Callable from any thread.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KorvexCore/AgentFileWriteIO.hpp"

namespace korvex {

class POSIXFileWriteIO : public AgentFileWriteIO {
 public:
  static constexpr std::size_t readByteCap = 4'194'304;
  static constexpr std::size_t readChunk = 16'384;
  static constexpr mode_t newFileMode = 0644;
  static constexpr mode_t temporaryMode = 0600;
  static constexpr const char* temporaryPrefix = ".korvex-write-";

  std::optional<std::string> realpath(const std::string& path) const override;
  AgentFileLeaf lstat(const std::string& path) const override;
  FileSnapshot read(const std::string& path) const override;
  std::optional<std::string> exclusiveCreate(const std::string& path, const std::string& data) const override;
  std::optional<std::string> atomicOverwrite(const std::string& parent, const std::string& leaf,
                                             const std::string& data, const FileSnapshot& expected) const override;

  static std::string join(const std::string& parent, const std::string& leaf);

  // Removes the temporaries in `folder` that no live writer holds; answers
  // how many.
  static std::size_t removeAbandonedTemporaries(const std::string& folder);
  // From now on every folder written into is noted in `file` (the process's
  // one list). The folders the list named from the last run are answered, so
  // that the caller can sweep them (off the main thread) with
  // `removeAbandonedTemporaries`.
  static std::vector<std::string> startFolderList(const std::filesystem::path& file);
  static constexpr std::size_t maxListedFolders = 256;

 protected:
  // The system calls that can fail half way through a write; a test
  // replaces them to show that a failure leaves nothing behind.
  virtual ssize_t writeSome(int fd, const char* data, std::size_t size) const;
  virtual int syncFile(int fd) const;
  virtual int renameFile(const char* from, const char* to) const;
  // Moves a new file into place; fails with EEXIST when something is there.
  virtual int publishNew(const char* from, const char* to) const;

 private:
  enum class ReadStatus { ok, cannotOpen, symlink, notRegular, hardLink, tooLarge, failed };
  struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    std::string bytes;
    std::uint64_t size = 0;
  };
  ReadResult readRegularNoFollow(const std::string& path) const;
  // A written, synced temporary sibling, still locked by its writer.
  struct Temporary {
    std::string path;
    int lockFd = -1;
  };
  std::variant<std::string, Temporary> writeTemporary(const std::string& parent, const std::string& data,
                                                      mode_t createMode, std::optional<mode_t> mode) const;
  static void release(const Temporary& temporary, bool remove);
  static void noteFolder(const std::string& folder);
  static std::optional<std::uint64_t> leafSize(const std::string& path);
  static std::optional<mode_t> leafMode(const std::string& path);
  static void unlinkPath(const std::string& path);
};

}  // namespace korvex
