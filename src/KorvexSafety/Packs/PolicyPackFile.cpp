/*
 * Loads a pack in two steps, a capped read and then the strict parse, and keeps an oversized file
 * apart from one that can't be read.
 */
#include "KorvexSafety/Packs/PolicyPackFile.hpp"

#include <sys/stat.h>

#include "Platform/FileSystem.hpp"

namespace korvex {

PolicyPack importPolicyPackFile(const std::filesystem::path& path) {
  using E = PolicyPackImportError;
  const auto read = fs::readCapped(path, PolicyPack::maxImportBytes + 1);
  if (read.status == fs::ReadResult::Status::tooLarge) {
    // The capped read doesn't give the full length, so stat supplies it; if stat fails, the bytes
    // read are reported.
    struct stat info {};
    const auto size = ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size)
                                                       : static_cast<std::int64_t>(read.data.size());
    throw E(E::TooLarge{size, static_cast<std::int64_t>(PolicyPack::maxImportBytes)});
  }
  if (!read.ok()) throw PolicyPackFileError();
  return PolicyPack::parse(read.data);
}

}  // namespace korvex
