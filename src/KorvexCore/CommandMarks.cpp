/*
 * Keeps the rows in ascending order by inserting at the place a binary search finds; the duplicate
 * check, the cap and both jumps rely on that order.
 */
#include "KorvexCore/CommandMarks.hpp"

#include <algorithm>

namespace korvex {

CommandMarks::CommandMarks(int cap) : cap_(std::max(cap, 1)) {}

void CommandMarks::record(std::int64_t row) {
  if (row < 0) return;
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), row);
  if (at != rows_.end() && *at == row) return;
  rows_.insert(at, row);
  // Erases from the front, so at a full cap a new row below all the kept ones is dropped again at
  // once.
  if (rows_.size() > static_cast<std::size_t>(cap_)) rows_.erase(rows_.begin(), rows_.end() - cap_);
}

std::optional<std::int64_t> CommandMarks::previous(std::int64_t before) const {
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), before);
  if (at == rows_.begin()) return std::nullopt;
  return *(at - 1);
}

std::optional<std::int64_t> CommandMarks::next(std::int64_t after) const {
  const auto at = std::upper_bound(rows_.begin(), rows_.end(), after);
  if (at == rows_.end()) return std::nullopt;
  return *at;
}

}  // namespace korvex
