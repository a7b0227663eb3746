#pragma once
// The agent's file writes on POSIX calls. A final symbolic link is never
// followed, a hard-linked target is refused, a new file is created
// exclusively, and an existing one is replaced by a synced temporary sibling
// renamed over it after the target was compared with the approved snapshot
// once more. Every open is non-blocking, so a named pipe or a device swapped
// in at the target cannot hang the caller, and no read goes past the cap.
// Stateless; callable from any thread.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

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

 protected:
  // The system calls that can fail half way through a write; a test
  // replaces them to show that a failure leaves nothing behind.
  virtual ssize_t writeSome(int fd, const char* data, std::size_t size) const;
  virtual int syncFile(int fd) const;
  virtual int renameFile(const char* from, const char* to) const;

 private:
  enum class ReadStatus { ok, cannotOpen, notRegular, hardLink, tooLarge, failed };
  struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    std::string bytes;
    std::uint64_t size = 0;
  };
  ReadResult readRegularNoFollow(const std::string& path) const;
  std::optional<std::string> writeExclusive(const std::string& path, const std::string& data, mode_t createMode,
                                            std::optional<mode_t> mode) const;
  static std::optional<std::uint64_t> leafSize(const std::string& path);
  static std::optional<mode_t> leafMode(const std::string& path);
  static void unlinkPath(const std::string& path);
};

}  // namespace korvex
