#pragma once
// The git branch of a directory, read straight from the repository's HEAD
// file instead of running git: a bounded walk up the tree and a few small,
// capped reads, cheap enough for every directory change. Blocking file I/O:
// callers run it off the main thread.

#include <filesystem>
#include <optional>
#include <string>

namespace korvex {

struct GitHeadReader {
  // The branch name, "HEAD" when detached, or nothing when `path` is not a
  // directory, lies in no repository, or its HEAD cannot be understood.
  static std::optional<std::string> branch(const std::filesystem::path& path);
};

}  // namespace korvex
