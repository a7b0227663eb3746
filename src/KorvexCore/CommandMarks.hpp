#pragma once
// The buffer rows at which commands started, so the user can jump between
// commands. Kept sorted and capped; the oldest (lowest) rows go first. Rows
// are the terminal's absolute line numbers, which pass 2^31 in a long session.

#include <cstdint>
#include <optional>
#include <vector>

namespace korvex {

class CommandMarks {
 public:
  // A cap below 1 is stored as 1.
  explicit CommandMarks(int cap);

  const std::vector<std::int64_t>& rows() const { return rows_; }
  int cap() const { return cap_; }

  // Adds a row; a negative or already known row changes nothing.
  void record(std::int64_t row);
  void clear() { rows_.clear(); }
  // The nearest row strictly before / after `row`.
  std::optional<std::int64_t> previous(std::int64_t before) const;
  std::optional<std::int64_t> next(std::int64_t after) const;

  friend bool operator==(const CommandMarks&, const CommandMarks&) = default;

 private:
  std::vector<std::int64_t> rows_;  // strictly ascending
  int cap_;
};

}  // namespace korvex
