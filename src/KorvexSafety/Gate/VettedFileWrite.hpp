#pragma once
// An agent file write the gate allowed or the user may confirm: the only form
// the file-write commit accepts. Only the gate makes one.

#include <string>

namespace korvex {

class SecurityGate;

class VettedFileWrite {
 public:
  // The canonical absolute target, not the path as proposed.
  const std::string& path() const { return path_; }
  const std::string& contents() const { return contents_; }
  bool isOverwrite() const { return isOverwrite_; }

  // Byte for byte: two paths that differ only in normalisation are different files.
  bool operator==(const VettedFileWrite& other) const {
    return isOverwrite_ == other.isOverwrite_ && path_ == other.path_ && contents_ == other.contents_;
  }

 private:
  friend class SecurityGate;
  VettedFileWrite(std::string path, std::string contents, bool isOverwrite)
      : path_(std::move(path)), contents_(std::move(contents)), isOverwrite_(isOverwrite) {}
  std::string path_;
  std::string contents_;
  bool isOverwrite_ = false;
};

}  // namespace korvex
