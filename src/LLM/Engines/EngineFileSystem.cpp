/*
 * Carries out the file-system seam on the real disk. Failures of its helpers become
 * std::system_error, except that the free-space query answers with an empty optional.
 */
#include "LLM/Engines/EngineFileSystem.hpp"

#include <sys/statvfs.h>

#include <system_error>

#include "Platform/FileSystem.hpp"

namespace korvex {

bool SystemFileSystem::fileExists(const std::filesystem::path& path) const { return fs::exists(path); }

void SystemFileSystem::ensureDirectory(const std::filesystem::path& path) const {
  if (auto error = fs::ensureDirectory(path, 0700, false))
    throw std::system_error(error->code, std::generic_category(), error->message);
}

void SystemFileSystem::removeItem(const std::filesystem::path& path) const {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  // An item that is already gone is what the caller wanted.
  if (error && error != std::errc::no_such_file_or_directory)
    throw std::system_error(error, "Could not remove " + path.string());
}

std::string SystemFileSystem::readData(const std::filesystem::path& path) const {
  auto result = fs::readCapped(path, maxReadBytes);
  if (!result.ok())
    throw std::system_error(std::make_error_code(std::errc::io_error), "Could not read " + path.string());
  return std::move(result.data);
}

std::optional<std::int64_t> SystemFileSystem::freeSpaceBytes(const std::filesystem::path& path) const {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 give 4096000 bytes. Both are widened before multiplying.
  return std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
}

}  // namespace korvex
