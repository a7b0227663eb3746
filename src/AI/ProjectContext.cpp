#include "AI/ProjectContext.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace korvex {

namespace {

struct Signature {
  std::string_view fileName;
  std::string_view language;
  std::string_view packageManager;
};

// Table order decides: a directory with both Cargo.toml and package.json is
// a Rust project.
constexpr std::array<Signature, 7> kSignatures = {{
    {"Package.swift", "Swift", "SwiftPM"},
    {"Cargo.toml", "Rust", "cargo"},
    {"go.mod", "Go", "go modules"},
    {"package.json", "JavaScript/TypeScript", "npm"},
    {"pyproject.toml", "Python", "pip/pyproject"},
    {"requirements.txt", "Python", "pip"},
    {"Gemfile", "Ruby", "bundler"},
}};

ProjectContext contextOf(const Signature& s) { return {std::string(s.language), std::string(s.packageManager)}; }

}  // namespace

std::optional<ProjectContext> ProjectContext::detect(const std::vector<std::string>& entries) {
  for (const auto& signature : kSignatures) {
    if (std::find(entries.begin(), entries.end(), signature.fileName) != entries.end()) return contextOf(signature);
  }
  return std::nullopt;
}

std::optional<ProjectContext> ProjectContext::detect(const std::optional<std::string>& cwd) {
  if (!cwd || cwd->empty()) return std::nullopt;
  // The directory must be listable, as a listing would need; the names are
  // then looked up one by one rather than reading a folder of any size.
  DIR* dir = ::opendir(cwd->c_str());
  if (!dir) return std::nullopt;
  const int fd = ::dirfd(dir);
  std::optional<ProjectContext> found;
  for (const auto& signature : kSignatures) {
    struct stat st {};
    if (::fstatat(fd, std::string(signature.fileName).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found = contextOf(signature);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace korvex
