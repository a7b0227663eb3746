#pragma once
// The notices a session showed, newest first and at most 50, so that the user
// can look back at them; in memory only. A repeat of the newest text is not
// recorded again.

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Uuid.hpp"
#include "Security/NoticeKind.hpp"

namespace korvex {

struct NoticeHistory {
  static constexpr std::size_t capacity = 50;

  struct Entry {
    Uuid id;
    std::chrono::system_clock::time_point date;
    NoticeKind kind = NoticeKind::info;
    std::string text;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  std::vector<Entry> entries;  // newest first

  void record(NoticeKind kind, const std::string& text, std::chrono::system_clock::time_point date);
  template <typename Notice>
  void record(const Notice& notice, std::chrono::system_clock::time_point date) {
    record(notice.kind, notice.text, date);
  }

  friend bool operator==(const NoticeHistory&, const NoticeHistory&) = default;
};

// The status strip's popover of the history, in points.
namespace NoticeHistoryPopoverLayout {
inline constexpr double rowHeight = 24;
inline constexpr double minHeight = 34;
inline constexpr double maxHeight = 260;
double height(std::size_t rows);
}  // namespace NoticeHistoryPopoverLayout

}  // namespace korvex
