/*
 * Defines the built-in themes and finds them by name. Each is built on first use and lives until
 * the program ends, so the references handed out can be kept. The two Solarized themes share one
 * table of ANSI colours and the other three share another.
 */
#include "Terminal/TerminalTheme.hpp"

#include <algorithm>

namespace korvex {

namespace {

using RGB = TerminalTheme::RGB;

// Keep exactly 16 entries here and in the Solarized table: palette() returns nothing for any other
// count.
const std::vector<RGB>& standardPalette() {
  static const std::vector<RGB> palette = {
      {28, 28, 28},    {204, 68, 59},   {78, 154, 6},   {196, 160, 0},   {52, 101, 164}, {117, 80, 123},
      {6, 152, 154},   {211, 215, 207}, {85, 87, 83},   {239, 41, 41},   {138, 226, 52}, {252, 233, 79},
      {114, 159, 207}, {173, 127, 168}, {52, 226, 226}, {238, 238, 236},
  };
  return palette;
}

// Entries 8 to 15 are Solarized's base tones, not brighter copies of 0 to 7.
const std::vector<RGB>& solarizedPalette() {
  static const std::vector<RGB> palette = {
      {7, 54, 66},     {220, 50, 47},   {133, 153, 0},   {181, 137, 0},   {38, 139, 210}, {211, 54, 130},
      {42, 161, 152},  {238, 232, 213}, {0, 43, 54},     {203, 75, 22},   {88, 110, 117}, {101, 123, 131},
      {131, 148, 150}, {108, 113, 196}, {147, 161, 161}, {253, 246, 227},
  };
  return palette;
}

}  // namespace

// The first two colours equal the foreground and background a new TerminalPalette starts with.
const TerminalTheme& TerminalTheme::dark() {
  static const TerminalTheme theme{"Dark", {214, 214, 214}, {30, 30, 30}, {38, 79, 120}, standardPalette()};
  return theme;
}

const TerminalTheme& TerminalTheme::light() {
  static const TerminalTheme theme{"Light", {36, 41, 46}, {250, 250, 250}, {173, 214, 255}, standardPalette()};
  return theme;
}

const TerminalTheme& TerminalTheme::ocean() {
  static const TerminalTheme theme{"Ocean", {192, 197, 206}, {15, 27, 42}, {45, 90, 136}, standardPalette()};
  return theme;
}

const TerminalTheme& TerminalTheme::solarizedDark() {
  static const TerminalTheme theme{"Solarized Dark", {131, 148, 150}, {0, 43, 54}, {17, 69, 90}, solarizedPalette()};
  return theme;
}

const TerminalTheme& TerminalTheme::solarizedLight() {
  static const TerminalTheme theme{
      "Solarized Light", {101, 123, 131}, {253, 246, 227}, {184, 212, 232}, solarizedPalette()};
  return theme;
}

// Names must match exactly, including case, so "ocean" gives the dark theme. Dark is left out of
// the list because the fallback covers it along with unknown and empty names.
const TerminalTheme& TerminalTheme::named(std::string_view name) {
  for (const TerminalTheme* theme : {&light(), &solarizedDark(), &solarizedLight(), &ocean()}) {
    if (theme->name == name) return *theme;
  }
  return dark();
}

std::optional<std::array<RGB, 16>> TerminalTheme::palette() const {
  // The check protects the copy into a fixed array: a longer list would write past its end, and a
  // shorter one would leave entries unset.
  if (ansi.size() != 16) return std::nullopt;
  std::array<RGB, 16> out;
  std::copy(ansi.begin(), ansi.end(), out.begin());
  return out;
}

}  // namespace korvex
