/*
 * Converts a theme's 8-bit colours into the forms the view's setters take.
 */
#include "Terminal/TerminalThemeApply.hpp"

#include "Terminal/TerminalView.hpp"

namespace korvex {

void applyTerminalTheme(const TerminalTheme& theme, TerminalView& view, const QFont& font) {
  view.setTerminalFont(font);
  if (const auto palette = theme.palette()) {
    std::vector<TerminalColor16> colors;
    // Times 257 takes 255 to 65535 exactly; installPalette divides by 257 and gets 255 back.
    for (const auto& c : *palette)
      colors.push_back({static_cast<std::uint16_t>(c.r * 257), static_cast<std::uint16_t>(c.g * 257),
                        static_cast<std::uint16_t>(c.b * 257)});
    view.installPalette(colors);
  }
  const auto qcolor = [](const TerminalTheme::RGB& c) { return QColor(c.r, c.g, c.b); };
  // This setter and the next each pass on the engine's other default colour, so neither undoes the
  // other.
  view.setForegroundColor(qcolor(theme.foreground));
  view.setBackgroundColor(qcolor(theme.background));
  view.setSelectionColor(qcolor(theme.selection));
}

}  // namespace korvex
