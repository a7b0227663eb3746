#pragma once
// Where the local model server's binary is, asked afresh on every start: the
// copy installed for the pinned version in the data folder, else one shipped
// among the resources. The engine manager asks from its worker thread while
// an install may repoint the box on the main thread, so the answer is taken
// under a lock; only the version is fixed when the box is made.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace korvex {

class BundledBinaryBox {
 public:
  using Resolver = std::function<std::optional<std::filesystem::path>()>;

  // For the data folder `appData`, with the version of the resources' engine
  // manifest (the built-in default when it cannot be read).
  explicit BundledBinaryBox(const std::filesystem::path& appData);
  BundledBinaryBox(const std::filesystem::path& appData, std::string version);

  std::optional<std::filesystem::path> resolve() const;
  // From now on the box answers `url`, whether or not the file is there.
  void repoint(std::filesystem::path url);
  const std::string& version() const { return version_; }
  // The installed copy alone: the shipped one does not count as installed.
  std::optional<std::filesystem::path> installed() const;

 private:
  std::filesystem::path appData_;
  std::string version_;
  mutable std::mutex lock_;
  Resolver resolve_;
};

}  // namespace korvex
