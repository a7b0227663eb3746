#pragma once
// Lines re-wrapped to a new width: rows that wrapped softly into each other
// are read as one line and laid out again, so that narrowing a pane keeps
// every cell (a long line takes more rows) and widening joins them again.
// Linear in the cells of the lines that change; a line that fits the new
// width as it is moves without being copied.

#include <span>
#include <vector>

#include "Terminal/LineRemap.hpp"
#include "Terminal/TerminalRow.hpp"

namespace korvex {

// A place in the rows (the cursor, a saved cursor) carried along: `index`
// counts rows from the first one given. A pending wrap (the cursor held on a
// character in the last column) is the place just after that character.
struct ReflowPlace {
  int index = 0;
  int col = 0;
  bool pendingWrap = false;
};

struct ReflowedLines {
  std::vector<TerminalRow> rows;
  std::vector<LineRemap::Entry> entries;  // by row given
};

// Every row is taken; the places are moved to their new rows and columns.
ReflowedLines reflowLines(std::vector<TerminalRow> rows, int oldCols, int newCols, std::span<ReflowPlace> places);

// A cell that reads as nothing at the end of a line (a blank in the default
// colours, no link): dropped there when the line is laid out again.
bool blankCell(const TerminalCell& cell);

}  // namespace korvex
