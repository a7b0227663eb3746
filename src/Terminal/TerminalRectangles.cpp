/*
 * Edits the grid's cells in place, taking each row to be changed from editRow and indexing its
 * cells directly. Rectangles therefore have to lie on the screen; only the destination of a copy
 * is checked cell by cell. Where a cell's content is replaced, it is blanked first so that its
 * combining marks, kept apart in the row, go with it.
 */
#include "Terminal/TerminalRectangles.hpp"

#include <vector>

namespace korvex::rectangles {

namespace {

// The marks go first, because the flag that says they exist is in the cell about to be
// overwritten. A leftover entry would be found by marksAt before any added later for that column.
void blank(TerminalRow& row, int col, TerminalColor bg) {
  TerminalCell& cell = row.cells[static_cast<std::size_t>(col)];
  if (cell.has(cellattr::combining)) row.dropMarksAt(col);
  cell = TerminalCell{0, {}, bg, 0, 0};
}

}  // namespace

void copy(TerminalGrid& grid, TerminalRect s, int row, int col) {
  if (s.top > s.bottom || s.left > s.right) return;
  struct Copied {
    TerminalCell cell;
    std::u32string marks;
  };
  std::vector<Copied> buffer;
  buffer.reserve(static_cast<std::size_t>(s.bottom - s.top + 1) * static_cast<std::size_t>(s.right - s.left + 1));
  for (int r = s.top; r <= s.bottom; ++r) {
    const TerminalRow& from = grid.screenRow(r);
    for (int c = s.left; c <= s.right; ++c) {
      Copied copied;
      // A row can be shorter than the rectangle; columns past its end are copied as default cells.
      if (c < static_cast<int>(from.cells.size())) copied.cell = from.cells[static_cast<std::size_t>(c)];
      if (copied.cell.has(cellattr::combining))
        if (const auto* marks = from.marksAt(c)) copied.marks = *marks;
      buffer.push_back(std::move(copied));
    }
  }
  std::size_t k = 0;
  for (int r = s.top; r <= s.bottom; ++r) {
    const int toRow = row + r - s.top;
    // `k` advances in the loop header, so cells skipped by `continue` still use up their buffer
    // entry and the rest stay aligned.
    for (int c = s.left; c <= s.right; ++c, ++k) {
      const int toCol = col + c - s.left;
      if (toRow < 0 || toRow >= grid.rows() || toCol < 0 || toCol >= grid.cols()) continue;
      TerminalRow& to = grid.editRow(toRow);
      blank(to, toCol, {});
      to.cells[static_cast<std::size_t>(toCol)] = buffer[k].cell;
      if (!buffer[k].marks.empty()) to.marks.emplace_back(static_cast<std::uint16_t>(toCol), buffer[k].marks);
    }
    grid.holdRowLinks(toRow, toRow + 1);
  }
}

void erase(TerminalGrid& grid, TerminalRect a, TerminalColor bg, std::uint16_t keep) {
  for (int r = a.top; r <= a.bottom; ++r) {
    TerminalRow& row = grid.editRow(r);
    for (int c = a.left; c <= a.right; ++c)
      if (!row.cells[static_cast<std::size_t>(c)].has(keep)) blank(row, c, bg);
  }
}

void fill(TerminalGrid& grid, TerminalRect a, char32_t ch, const TerminalPen& pen) {
  for (int r = a.top; r <= a.bottom; ++r) {
    TerminalRow& row = grid.editRow(r);
    for (int c = a.left; c <= a.right; ++c) {
      blank(row, c, {});
      row.cells[static_cast<std::size_t>(c)] = TerminalCell{ch, pen.fg, pen.bg, pen.attrs, pen.link};
    }
  }
}

void changeAttributes(TerminalGrid& grid, TerminalRect a, bool stream, std::uint16_t set, std::uint16_t clear,
                      std::uint16_t flip) {
  for (int r = a.top; r <= a.bottom; ++r) {
    TerminalRow& row = grid.editRow(r);
    // With `stream`, rows 2 to 4, left 10 and right 5 on 80 columns cover 10-79, 0-79 and 0-5, so
    // `left` may exceed `right`. On a single row both limits apply.
    const int from = stream && r > a.top ? 0 : a.left;
    const int to = stream && r < a.bottom ? grid.cols() - 1 : a.right;
    for (int c = from; c <= to; ++c) {
      TerminalCell& cell = row.cells[static_cast<std::size_t>(c)];
      // Flipping comes last: a bit in both `set` and `flip` ends up off, and one in both `clear`
      // and `flip` ends up on.
      cell.attrs = static_cast<std::uint16_t>(((cell.attrs | set) & ~clear) ^ flip);
    }
  }
}

}  // namespace korvex::rectangles
