/*
 * Keeps the undo offer in one flag beside the entry list: recording sets it, consuming or
 * invalidating clears it, and the lookups use the last entry only while it is set.
 */
#include "KorvexCore/AgentUndoStack.hpp"

namespace korvex {

void AgentUndoStack::record(Entry entry) {
  entries_.push_back(std::move(entry));
  newestArmed_ = true;
}

std::optional<std::string> AgentUndoStack::lastUndo() const {
  if (!newestArmed_ || entries_.empty()) return std::nullopt;
  return entries_.back().inverse;
}

std::optional<std::string> AgentUndoStack::lastUndo(const std::optional<std::string>& cwd) const {
  if (!hasUndo()) return std::nullopt;
  const Entry& newest = entries_.back();
  // An entry without a cwd matches everywhere; one with a cwd fails when the caller's is unknown.
  if (newest.cwd && (!cwd || *cwd != *newest.cwd)) return std::nullopt;
  return newest.inverse;
}

bool AgentUndoStack::hasUndo() const { return newestArmed_ && !entries_.empty() && entries_.back().isUndoable(); }

std::optional<AgentUndoStack::Entry> AgentUndoStack::consumeLast() {
  if (!hasUndo()) return std::nullopt;
  newestArmed_ = false;
  return entries_.back();
}

}  // namespace korvex
