#pragma once
// The buffer rows at which commands started, so the user can jump between
// commands. Kept sorted and capped; the oldest (lowest) rows go first.

#include <optional>
#include <vector>

namespace korvex {

class CommandMarks {
 public:
  // A cap below 1 is stored as 1.
  explicit CommandMarks(int cap);

  const std::vector<int>& rows() const { return rows_; }
  int cap() const { return cap_; }

  // Adds a row; a negative or already known row changes nothing.
  void record(int row);
  void clear() { rows_.clear(); }
  // The nearest row strictly before / after `row`.
  std::optional<int> previous(int before) const;
  std::optional<int> next(int after) const;

  friend bool operator==(const CommandMarks&, const CommandMarks&) = default;

 private:
  std::vector<int> rows_;  // strictly ascending
  int cap_;
};

}  // namespace korvex
