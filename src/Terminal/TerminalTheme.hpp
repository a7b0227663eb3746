#pragma once
// A named set of terminal colours: default foreground and background, the
// selection colour and the 16-colour ANSI palette. A plain value: the
// settings store a theme by name, and the terminal view paints with what
// `named` answers. Five themes are built in; any other name gives Dark.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct TerminalTheme {
  struct RGB {  // sRGB, 8 bits a component
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const RGB&, const RGB&) = default;
  };

  std::string name;
  RGB foreground;
  RGB background;
  RGB selection;
  std::vector<RGB> ansi;  // colours 0 to 15; 16 in every built-in theme

  static const TerminalTheme& dark();
  static const TerminalTheme& light();
  static const TerminalTheme& ocean();
  static const TerminalTheme& solarizedDark();
  static const TerminalTheme& solarizedLight();

  // The built-in theme of exactly this name (case counts); Dark otherwise.
  static const TerminalTheme& named(std::string_view name);

  // The palette to install in the engine: only a full one of 16 colours.
  // With any other length the engine keeps the palette it has.
  std::optional<std::array<RGB, 16>> palette() const;

  friend bool operator==(const TerminalTheme&, const TerminalTheme&) = default;
};

}  // namespace korvex
