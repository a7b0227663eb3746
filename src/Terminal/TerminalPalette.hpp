#pragma once
// The colours a pane paints with: the 256-colour palette, the dynamic colours
// (OSC 10-19: foreground, background, cursor, ...) and the special colours
// (OSC 5: bold, underline, blink, reverse, italic). Each has the theme's
// value, which a reset goes back to, and a program's, which wins while it is
// set. Colour specs are read in X11's forms (rgb:, #, rgbi:), as xterm reads
// them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

struct TerminalRGB {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const TerminalRGB&) const = default;
};

class TerminalPalette {
 public:
  static constexpr int kColors = 256;
  static constexpr int kFirstDynamic = 10;  // OSC 10 .. 19
  static constexpr int kDynamic = 10;
  static constexpr int kSpecial = 5;  // OSC 5;0 .. 5;4

  TerminalPalette();

  // The theme's colours.
  void setThemeColor(int index, TerminalRGB rgb);
  void setThemeDynamic(int code, TerminalRGB rgb);

  TerminalRGB color(int index) const;
  TerminalRGB dynamic(int code) const;
  TerminalRGB special(int index) const;

  // A program's colours; out-of-range numbers change nothing.
  void setColor(int index, TerminalRGB rgb);
  void resetColor(int index);
  void resetColors();
  void setDynamic(int code, TerminalRGB rgb);
  void resetDynamic(int code);
  void setSpecial(int index, TerminalRGB rgb);
  void resetSpecial(int index);
  void resetAll();

  // "rgb:h/h/h" (1 to 4 hex digits each), "#rgb" (3, 6, 9 or 12 digits) and
  // "rgbi:f/f/f" (0 to 1).
  static std::optional<TerminalRGB> parseSpec(std::string_view spec);
  // xterm's answer form, "rgb:rrrr/gggg/bbbb".
  static std::string formatSpec(TerminalRGB rgb);

 private:
  struct Entry {
    TerminalRGB theme;
    std::optional<TerminalRGB> program;
    TerminalRGB value() const { return program.value_or(theme); }
  };
  std::array<Entry, kColors> colors_;
  std::array<Entry, kDynamic> dynamic_;
  std::array<std::optional<TerminalRGB>, kSpecial> special_;
};

}  // namespace korvex
