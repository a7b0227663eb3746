#pragma once
// One cell of the grid. Kept to 16 bytes so that a 200-column row of the
// 10,000-line scroll-back stays cheap to move and to clear; combining marks
// live beside the row (they are rare), links in the grid's link table.

#include <cstdint>

namespace korvex {

// A colour as the program set it: the theme's default, an index into the
// 256-colour palette, or true colour. Resolved only when painting, so a theme
// change recolours what is already on screen.
struct TerminalColor {
  enum class Kind : std::uint8_t { defaultColor, indexed, rgb };
  Kind kind = Kind::defaultColor;
  std::uint8_t r = 0;  // the palette index when indexed
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  static constexpr TerminalColor indexed(std::uint8_t index) { return {Kind::indexed, index, 0, 0}; }
  static constexpr TerminalColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::rgb, r, g, b}; }
  bool isDefault() const { return kind == Kind::defaultColor; }
  std::uint8_t index() const { return r; }
  bool operator==(const TerminalColor&) const = default;
};

namespace cellattr {
inline constexpr std::uint16_t bold = 1 << 0;
inline constexpr std::uint16_t italic = 1 << 1;
inline constexpr std::uint16_t underline = 1 << 2;  // single
inline constexpr std::uint16_t doubleUnderline = 1 << 3;
inline constexpr std::uint16_t curlyUnderline = 1 << 4;
inline constexpr std::uint16_t blink = 1 << 5;
inline constexpr std::uint16_t reverse = 1 << 6;
inline constexpr std::uint16_t strike = 1 << 7;
// The first cell of a character two columns wide; the next cell is its tail.
inline constexpr std::uint16_t wide = 1 << 8;
// The second column of a wide character: never drawn on its own.
inline constexpr std::uint16_t wideTail = 1 << 9;
// The row keeps more code points for this column (combining marks).
inline constexpr std::uint16_t combining = 1 << 10;
// SGR 2; libvterm 0.1 has no such attribute, so the engine keeps it.
inline constexpr std::uint16_t faint = 1 << 11;
// Kept by DECSED, DECSEL and DECSERA (DECSCA), and by every erase (SPA).
inline constexpr std::uint16_t protectedSelective = 1 << 12;
inline constexpr std::uint16_t protectedGuarded = 1 << 13;
inline constexpr std::uint16_t anyProtection = protectedSelective | protectedGuarded;
inline constexpr std::uint16_t anyUnderline = underline | doubleUnderline | curlyUnderline;
}  // namespace cellattr

struct TerminalCell {
  char32_t ch = 0;  // 0 is a blank that was never written
  TerminalColor fg;
  TerminalColor bg;
  std::uint16_t attrs = 0;
  std::uint16_t link = 0;  // 0: no link; else an id in the grid's link table

  bool has(std::uint16_t attr) const { return (attrs & attr) != 0; }
  bool operator==(const TerminalCell&) const = default;
};

static_assert(sizeof(TerminalCell) == 16);

// What the next printed character gets: attributes and colours from SGR and
// the link from OSC 8.
struct TerminalPen {
  TerminalColor fg;
  TerminalColor bg;
  std::uint16_t attrs = 0;
  std::uint16_t link = 0;
  bool operator==(const TerminalPen&) const = default;
};

}  // namespace korvex
