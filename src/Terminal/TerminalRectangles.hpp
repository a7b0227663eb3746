#pragma once
// The VT420 rectangular operations on the grid's cells: copy, erase, fill
// and attribute changes. libvterm's state layer has none of them, and the
// cells are ours, so they work on the grid directly. Rectangles are
// inclusive, 0-based and already clipped to the screen.

#include <cstdint>

#include "Terminal/TerminalGrid.hpp"

namespace korvex {

struct TerminalRect {
  int top = 0, left = 0, bottom = 0, right = 0;
};

namespace rectangles {

// Copies `source` so that its top-left cell lands at (row, col); what falls
// off the screen is dropped. Overlapping areas copy as if through a buffer.
void copy(TerminalGrid& grid, TerminalRect source, int row, int col);
// Blanks the cells that hold none of the `keep` attributes.
void erase(TerminalGrid& grid, TerminalRect area, TerminalColor bg, std::uint16_t keep);
void fill(TerminalGrid& grid, TerminalRect area, char32_t ch, const TerminalPen& pen);
// Sets, clears and then flips attributes, in the rectangle or, with
// `stream`, from its first cell to its last in reading order.
void changeAttributes(TerminalGrid& grid, TerminalRect area, bool stream, std::uint16_t set, std::uint16_t clear,
                      std::uint16_t flip);

}  // namespace rectangles
}  // namespace korvex
