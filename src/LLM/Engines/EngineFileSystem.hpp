#pragma once
// The file-system seam of the local engines: what the managers and the
// engine removal touch, so that their rules run against a substitute where a
// real file system cannot show a fault. Errors are std::system_error values
// carrying the system's code.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvex {

class FileSysteming {
 public:
  virtual ~FileSysteming() = default;
  virtual bool fileExists(const std::filesystem::path& path) const = 0;
  // With all missing parents; an existing folder is no error.
  virtual void ensureDirectory(const std::filesystem::path& path) const = 0;
  // A missing item is no error.
  virtual void removeItem(const std::filesystem::path& path) const = 0;
  virtual std::string readData(const std::filesystem::path& path) const = 0;
  // Free bytes on the volume holding `path`; none when it cannot be read.
  virtual std::optional<std::int64_t> freeSpaceBytes(const std::filesystem::path& path) const = 0;
};

class SystemFileSystem final : public FileSysteming {
 public:
  // Files read whole are engine manifests and model manifests: small.
  static constexpr std::size_t maxReadBytes = 16u << 20;
  bool fileExists(const std::filesystem::path& path) const override;
  void ensureDirectory(const std::filesystem::path& path) const override;
  void removeItem(const std::filesystem::path& path) const override;
  std::string readData(const std::filesystem::path& path) const override;
  std::optional<std::int64_t> freeSpaceBytes(const std::filesystem::path& path) const override;
};

}  // namespace korvex
