#pragma once
// The read-only view of the file system that previews consult: four
// questions about an absolute path and nothing that could change anything.
// It never reports an error: what cannot be read answers no (or an empty
// listing), so a preview only ever under-lists and says so in its caption.
// Safe to call from any thread.

#include <string>
#include <vector>

namespace korvex {

class PreviewFileSystem {
 public:
  virtual ~PreviewFileSystem() = default;
  // Something is there; a symbolic link counts when its target exists.
  virtual bool exists(const std::string& path) const = 0;
  // A directory, following symbolic links.
  virtual bool isDirectory(const std::string& path) const = 0;
  // The path itself is a symbolic link (not followed).
  virtual bool isSymlink(const std::string& path) const = 0;
  // Entry names, hidden ones included, without "." and "..".
  virtual std::vector<std::string> directoryEntries(const std::string& path) const = 0;
};

// The real file system through stat, lstat and readdir. Stateless.
class DefaultPreviewFileSystem final : public PreviewFileSystem {
 public:
  bool exists(const std::string& path) const override;
  bool isDirectory(const std::string& path) const override;
  bool isSymlink(const std::string& path) const override;
  std::vector<std::string> directoryEntries(const std::string& path) const override;
};

}  // namespace korvex
