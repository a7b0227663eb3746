#include "Terminal/TerminalRow.hpp"

#include <algorithm>

namespace korvex {

namespace {
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x110000) {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    appendUtf8(out, 0xFFFD);
  }
}
}  // namespace

std::string TerminalRow::text(int cols) const {
  const int n = std::min(cols, static_cast<int>(cells.size()));
  int last = n - 1;
  while (last >= 0 && (cells[static_cast<std::size_t>(last)].ch == 0 ||
                       cells[static_cast<std::size_t>(last)].ch == U' '))
    --last;
  std::string out;
  out.reserve(static_cast<std::size_t>(last + 1));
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
