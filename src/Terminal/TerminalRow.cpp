/*
 * Turns a row's cells into UTF-8 by finding the last cell to keep, then encoding up to it with the
 * combining marks.
 */
#include "Terminal/TerminalRow.hpp"

#include <algorithm>

#include "Platform/Utf8.hpp"

namespace korvex {

using text::appendUtf8;

std::string TerminalRow::text(int cols, bool keepWrittenSpaces) const {
  const int n = std::min(cols, static_cast<int>(cells.size()));
  int last = n - 1;
  // Never-written cells are trimmed even with `keepWrittenSpaces`. A blank row leaves `last` at
  // -1, which reserves nothing and returns an empty string.
  while (last >= 0 && (cells[static_cast<std::size_t>(last)].ch == 0 ||
                       (!keepWrittenSpaces && cells[static_cast<std::size_t>(last)].ch == U' ')))
    --last;
  std::string out;
  out.reserve(static_cast<std::size_t>(last) + 1);
  for (int c = 0; c <= last; ++c) {
    const TerminalCell& cell = cells[static_cast<std::size_t>(c)];
    if (cell.has(cellattr::wideTail)) continue;
    appendUtf8(out, cell.ch == 0 ? U' ' : cell.ch);
    if (cell.has(cellattr::combining))
      if (const auto* extra = marksAt(c))
        for (char32_t m : *extra) appendUtf8(out, m);
  }
  return out;
}

}  // namespace korvex
