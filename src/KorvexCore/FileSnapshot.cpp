/*
 * Answers whether a snapshot holds text and whether two snapshots agree, going by their state and
 * bytes.
 */
#include "KorvexCore/FileSnapshot.hpp"

#include "Platform/Text.hpp"

namespace korvex {

std::optional<std::string> FileSnapshot::text() const {
  const std::string* b = bytes();
  if (!b || !text::isValidUtf8(*b)) return std::nullopt;
  return *b;
}

// False when no bytes were read, so an unreadable target needs its own check.
bool FileSnapshot::isNonTextFile() const {
  const std::string* b = bytes();
  return b && !text::isValidUtf8(*b);
}

bool operator==(const FileSnapshot& a, const FileSnapshot& b) {
  if (a.value.index() != b.value.index()) return false;
  // Both have the same kind by now, so neither pointer is null.
  if (a.isRegularFile()) return *a.bytes() == *b.bytes();
  return true;
}

bool snapshotStillMatches(const FileSnapshot& before, const FileSnapshot& current) {
  if (before.isRegularFile() && current.isRegularFile()) return *before.bytes() == *current.bytes();
  return before.isAbsent() && current.isAbsent();
}

}  // namespace korvex
