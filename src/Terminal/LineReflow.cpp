/*
 * Re-wraps rows to a new width. Rows chained by their wrapped flag form one line, which is either
 * moved as a single row or copied cell by cell into new rows. Along the way each old row gets an
 * entry saying where it now starts and where its line ends, and the caller's places move with the
 * text they stood on. Lines and places are both walked in row order, so nextPlace only moves
 * forward.
 */
#include "Terminal/LineReflow.hpp"

#include <algorithm>
#include <numeric>

namespace korvex {

namespace {

// What a wide character left at the end of a row it did not fit on: no text.
bool neverWritten(const TerminalCell& c) { return c.ch == 0 && c.bg.isDefault() && c.attrs == 0 && c.link == 0; }

}  // namespace

// The foreground colour is not looked at, but a background, attribute or link makes even a space
// count as content.
bool blankCell(const TerminalCell& c) {
  return (c.ch == 0 || c.ch == U' ') && c.bg.isDefault() && c.attrs == 0 && c.link == 0;
}

ReflowedLines reflowLines(std::vector<TerminalRow> rows, int oldCols, int newCols, std::span<ReflowPlace> places) {
  newCols = std::max(1, newCols);
  const int count = static_cast<int>(rows.size());
  ReflowedLines out;
  out.entries.resize(rows.size());
  out.rows.reserve(rows.size() + rows.size() / 8 + 1);
  for (ReflowPlace& p : places) p.index = std::clamp(p.index, 0, std::max(0, count - 1));
  // Indices are sorted instead of the places, so the caller's span keeps its order.
  std::vector<std::size_t> order(places.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return places[a].index < places[b].index; });
  std::size_t nextPlace = 0;
  std::vector<bool> placed(places.size(), false);

  // Blanks are trimmed only from a line's last row; before a wrap they are part of the text. "ab"
  // and two spaces counts 4 in a wrapped row, 2 in the last.
  const auto length = [&](const TerminalRow& r, bool last) {
    int take = std::min(static_cast<int>(r.cells.size()), oldCols);
    if (last)
      while (take > 0 && blankCell(r.cells[static_cast<std::size_t>(take - 1)])) --take;
    else
      while (take > 0 && neverWritten(r.cells[static_cast<std::size_t>(take - 1)])) --take;
    return take;
  };
  // A place's column in its row; a pending wrap stands after the row's text.
  const auto offsetOf = [&](const ReflowPlace& p) { return p.pendingWrap ? std::max(p.col + 1, oldCols) : p.col; };

  int i = 0;
  while (i < count) {
    int j = i;
    while (j + 1 < count && rows[static_cast<std::size_t>(j)].wrapped) ++j;
    std::size_t placeEnd = nextPlace;
    while (placeEnd < order.size() && places[order[placeEnd]].index <= j) ++placeEnd;
    const auto firstRow = static_cast<int>(out.rows.size());
    bool spill = false;

    if (i == j && length(rows[static_cast<std::size_t>(i)], true) <= newCols) {
      // One row that fits: it moves as it is, cut only of trailing blanks.
      TerminalRow& r = rows[static_cast<std::size_t>(i)];
      const int text = length(r, true);
      if (static_cast<int>(r.cells.size()) > newCols) {
        r.cells.resize(static_cast<std::size_t>(newCols));
        // Marks are keyed by column, so those of the cut cells must go too.
        std::erase_if(r.marks, [newCols](const auto& m) { return m.first >= newCols; });
      }
      r.wrapped = false;
      for (std::size_t k = nextPlace; k < placeEnd; ++k) {
        ReflowPlace& p = places[order[k]];
        const int offset = offsetOf(p);
        p.index = firstRow;
        // With 80 columns of text, a new width of 80 and a pending wrap at column 79, the offset
        // is 80: the place moves to column 0 of a row that the spill adds.
        if (offset == text && text == newCols) {
          spill = true;
          p.index = firstRow + 1;
          p.col = 0;
        } else {
          p.col = offset <= text ? offset : std::min(offset, newCols - 1);
        }
        p.pendingWrap = false;
      }
      out.entries[static_cast<std::size_t>(i)] = {firstRow, 0, firstRow};
      out.rows.push_back(std::move(r));
    } else {
      TerminalRow cur;
      cur.cells.reserve(static_cast<std::size_t>(newCols));
      int col = 0;
      const auto finishRow = [&](bool wrapped) {
        cur.wrapped = wrapped;
        out.rows.push_back(std::move(cur));
        cur = TerminalRow{};
        cur.cells.reserve(static_cast<std::size_t>(newCols));
        col = 0;
      };
      // Where the next cell goes.
      const auto here = [&]() -> std::pair<int, int> {
        // A full row is not finished yet, so the next cell's position is computed as column 0 of
        // the row after it.
        const auto row = static_cast<int>(out.rows.size());
        return col < newCols ? std::pair{row, col} : std::pair{row + 1, 0};
      };
      for (int r = i; r <= j; ++r) {
        TerminalRow& src = rows[static_cast<std::size_t>(r)];
        const bool last = r == j;
        const int take = length(src, last);
        // Sorted by column, the marks can be followed with one index that only moves forward.
        if (src.marks.size() > 1)
          std::stable_sort(src.marks.begin(), src.marks.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t m = 0;
        const auto [entryRow, entryCol] = here();
        out.entries[static_cast<std::size_t>(r)] = {entryRow, entryCol, 0};
        std::size_t k0 = nextPlace, k1 = nextPlace;
        while (k0 < placeEnd && places[order[k0]].index < r) ++k0;
        k1 = k0;
        while (k1 < placeEnd && places[order[k1]].index == r) ++k1;
        for (int c = 0; c < take; ++c) {
          const TerminalCell& cell = src.cells[static_cast<std::size_t>(c)];
          // At width 10 a wide character due at column 9 moves down. The col > 0 test keeps a
          // one-column width from starting the line with an empty row.
          if (cell.has(cellattr::wide) && col + 2 > newCols && col > 0) {
            // A wide character never splits: the rest of the row is left
            // empty and the character begins the next.
            while (col < newCols) {
              cur.cells.push_back(TerminalCell{});
              ++col;
            }
            finishRow(true);
          } else if (col >= newCols) {
            // Rows are finished only when another cell needs room, so 20 cells at width 10 make
            // two rows and no empty third.
            finishRow(true);
          }
          for (std::size_t k = k0; k < k1; ++k) {
            ReflowPlace& p = places[order[k]];
            // The place follows its cell: offset 15 in a line's first row lands on its second new
            // row, column 5, at width 10 without wide characters.
            if (!placed[order[k]] && offsetOf(p) == c) {
              placed[order[k]] = true;
              p.index = static_cast<int>(out.rows.size());
              p.col = col;
              p.pendingWrap = false;
            }
          }
          cur.cells.push_back(cell);
          if (cell.has(cellattr::combining)) {
            while (m < src.marks.size() && src.marks[m].first < c) ++m;
            for (; m < src.marks.size() && src.marks[m].first == c; ++m)
              cur.marks.emplace_back(static_cast<std::uint16_t>(col), std::move(src.marks[m].second));
          }
          ++col;
        }
        // What is left stood beyond the cells copied from this row.
        for (std::size_t k = k0; k < k1; ++k) {
          ReflowPlace& p = places[order[k]];
          if (placed[order[k]]) continue;
          placed[order[k]] = true;
          // With 5 cells of text and an offset of 12, extra is 7: the place keeps its distance
          // from the text, up to the last column.
          const int extra = offsetOf(p) - take;
          const auto [row, at] = here();
          if (!last || extra == 0) {
            // Just after the text: on a full row, that is the next one.
            p.index = row;
            p.col = at;
            // No later cell will create that row, so the spill has to.
            if (last && row > static_cast<int>(out.rows.size())) spill = true;
          } else {
            p.index = static_cast<int>(out.rows.size());
            p.col = std::min(col + extra, newCols - 1);
          }
          p.pendingWrap = false;
        }
        src = TerminalRow{};  // its cells are copied; free them as we go
      }
      finishRow(false);
    }
    if (spill) {
      // Marked as wrapped so that the added row still belongs to this line at the next reflow.
      out.rows.back().wrapped = true;
      out.rows.emplace_back();
    }
    const auto lastRow = static_cast<int>(out.rows.size()) - 1;
    for (int r = i; r <= j; ++r) {
      LineRemap::Entry& e = out.entries[static_cast<std::size_t>(r)];
      // An entry can point at a row that was never made: 10 cells at width 10 followed by a blank
      // last row put that row's entry at row 1, column 0, which becomes row 0, column 9.
      if (e.row > lastRow) e = {lastRow, newCols - 1, lastRow};
      e.lastRow = lastRow;
    }
    for (std::size_t k = nextPlace; k < placeEnd; ++k) {
      ReflowPlace& p = places[order[k]];
      // Places get the same correction, so none is left beyond the rows that exist.
      if (p.index > lastRow) {
        p.index = lastRow;
        p.col = newCols - 1;
      }
    }
    nextPlace = placeEnd;
    i = j + 1;
  }
  return out;
}

}  // namespace korvex
