#pragma once
// Every file-system access of an agent's whole-file write goes through this
// interface, so that the decisions above it can run against a substitute.
// No operation throws; every failure is a value with a sentence for the user.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "KorvexCore/FileSnapshot.hpp"

namespace korvex {

// What is at a path, without following a final symbolic link.
struct AgentFileLeaf {
  struct Unreadable {
    std::string reason;
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };
  struct Regular {
    std::uint64_t nlink = 1;
    friend bool operator==(const Regular&, const Regular&) = default;
  };
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Symlink {
    friend bool operator==(const Symlink&, const Symlink&) = default;
  };
  struct Directory {
    friend bool operator==(const Directory&, const Directory&) = default;
  };
  struct Other {
    friend bool operator==(const Other&, const Other&) = default;
  };
  std::variant<Unreadable, Regular, Missing, Symlink, Directory, Other> value;
  friend bool operator==(const AgentFileLeaf&, const AgentFileLeaf&) = default;
};

class AgentFileWriteIO {
 public:
  virtual ~AgentFileWriteIO() = default;
  // Every link and dot component resolved; nothing when that fails.
  virtual std::optional<std::string> realpath(const std::string& path) const = 0;
  virtual AgentFileLeaf lstat(const std::string& path) const = 0;
  virtual FileSnapshot read(const std::string& path) const = 0;
  // Nothing on success, else the reason.
  virtual std::optional<std::string> exclusiveCreate(const std::string& path, const std::string& data) const = 0;
  virtual std::optional<std::string> atomicOverwrite(const std::string& parent, const std::string& leaf,
                                                     const std::string& data, const FileSnapshot& expected) const = 0;
};

}  // namespace korvex
