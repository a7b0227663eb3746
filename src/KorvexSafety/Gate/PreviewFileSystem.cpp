/*
 * Answers the preview's questions from the live disk through read-only POSIX calls. A failed call
 * reads as "no" or as an empty folder, so a denied path looks the same as an absent one.
 */
#include "KorvexSafety/Gate/PreviewFileSystem.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace korvex {

// `stat` follows links, so a dangling link does not exist here.
bool DefaultPreviewFileSystem::exists(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool DefaultPreviewFileSystem::isDirectory(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `lstat` looks at the link itself, dangling or not.
bool DefaultPreviewFileSystem::isSymlink(const std::string& path) const {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names come in the order `readdir` gives, so callers sort them. Hidden entries are included.
std::vector<std::string> DefaultPreviewFileSystem::directoryEntries(const std::string& path) const {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  return names;
}

}  // namespace korvex
