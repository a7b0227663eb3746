#pragma once
// Every step of an agent task that changed something, with the shell command
// that would reverse it, and whether the newest step may still be undone.
// Only the newest entry is ever offered, and once passed over it never
// becomes undoable again; nothing is ever removed from the list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

class AgentUndoStack {
 public:
  struct Entry {
    std::int64_t stepIndex = 0;
    std::string command;  // for a file write: "WRITE_FILE: " and the path
    std::optional<std::string> inverse;
    std::optional<std::string> note;
    std::optional<std::string> cwd;
    bool isUndoable() const { return inverse.has_value(); }
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  AgentUndoStack() = default;
  explicit AgentUndoStack(std::vector<Entry> entries) : entries_(std::move(entries)), newestArmed_(!entries_.empty()) {}

  const std::vector<Entry>& entries() const { return entries_; }
  bool newestArmed() const { return newestArmed_; }

  // Arms the stack, also for an entry without an inverse: such a barrier
  // blocks the undo of every step before it.
  void record(Entry entry);
  const Entry* lastEntry() const { return entries_.empty() ? nullptr : &entries_.back(); }
  std::optional<std::string> lastUndo() const;
  // The inverse only when the newest step ran in `cwd` (or recorded none).
  std::optional<std::string> lastUndo(const std::optional<std::string>& cwd) const;
  bool hasUndo() const;
  std::optional<Entry> consumeLast();
  void invalidate() { newestArmed_ = false; }

  friend bool operator==(const AgentUndoStack&, const AgentUndoStack&) = default;

 private:
  std::vector<Entry> entries_;
  bool newestArmed_ = false;
};

}  // namespace korvex
