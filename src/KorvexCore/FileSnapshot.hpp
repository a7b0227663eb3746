#pragma once
// A write target as it was when an agent write was offered: its bytes, why
// it was not read, or that nothing was there. The preview is made from it
// and the commit writes only while the file still matches it.

#include <optional>
#include <string>
#include <variant>

namespace korvex {

struct FileSnapshot {
  struct RegularFile {
    std::string bytes;
  };
  struct Unreadable {
    std::string reason;  // one line for the user
  };
  struct Absent {};
  std::variant<RegularFile, Unreadable, Absent> value;

  static FileSnapshot regularFile(std::string bytes) { return {RegularFile{std::move(bytes)}}; }
  static FileSnapshot unreadable(std::string reason) { return {Unreadable{std::move(reason)}}; }
  static FileSnapshot absent() { return {Absent{}}; }

  const std::string* bytes() const {
    const auto* r = std::get_if<RegularFile>(&value);
    return r ? &r->bytes : nullptr;
  }
  bool isRegularFile() const { return std::holds_alternative<RegularFile>(value); }
  bool isUnreadable() const { return std::holds_alternative<Unreadable>(value); }
  bool isAbsent() const { return std::holds_alternative<Absent>(value); }

  // The content when it is valid UTF-8; nothing otherwise.
  std::optional<std::string> text() const;
  bool exists() const { return !isAbsent(); }
  bool isNonTextFile() const;

  // Unreadable snapshots are equal whatever their reasons.
  friend bool operator==(const FileSnapshot& a, const FileSnapshot& b);
};

// Both regular with identical bytes, or both absent; an unreadable snapshot
// never matches.
bool snapshotStillMatches(const FileSnapshot& before, const FileSnapshot& current);

}  // namespace korvex
