/*
 * Keeps a program's colours in a layer over the theme's, so a reset only empties the upper layer
 * and the theme's value shows through again with nothing copied back. The constructor fills the
 * theme layer with defaults, which the theme setters may then replace. Special colours have no
 * theme layer: an unset one falls through to dynamic colour 10. The spec functions are separate
 * from that state: parsing reduces a text to 8-bit channels or nullopt, and formatting widens them
 * to 16 bits.
 */
#include "Terminal/TerminalPalette.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvex {

namespace {

// An empty string is refused, so a spec with a missing part, such as "rgb:/0/0", fails here and
// never reaches hexValue.
bool hexDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The conversion's error result is ignored, so callers must check with hexDigits first and pass at
// most four digits; the largest value is then 65535.
unsigned hexValue(std::string_view s) {
  unsigned v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return v;
}

// Rounds to the nearest step instead of cutting off: 0.5 gives 127.5 and so 128.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The three parts of "a/b/c".
bool splitThree(std::string_view s, std::string_view (&parts)[3]) {
  for (int k = 0; k < 3; ++k) {
    const auto slash = s.find('/');
    // A slash must follow the first two parts and must not follow the third: "a/b" fails at k = 1
    // and "a/b/c/d" at k = 2.
    if ((k < 2) != (slash != std::string_view::npos)) return false;
    parts[k] = s.substr(0, slash);
    if (slash != std::string_view::npos) s.remove_prefix(slash + 1);
  }
  return true;
}

// Only `s` is lowered, so `prefix` has to be given in lower case.
bool caseInsensitiveStartsWith(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(s[k])) != prefix[k]) return false;
  return true;
}

}  // namespace

TerminalPalette::TerminalPalette() {
  // xterm's sixteen, its colour cube and its grey ramp.
  static constexpr TerminalRGB base[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                           {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                           {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                           {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) colors_[static_cast<std::size_t>(i)].theme = base[i];
  static constexpr std::uint8_t steps[6] = {0, 95, 135, 175, 215, 255};
  // Red changes slowest and blue fastest. For i = 123 the steps are 3, 2 and 3, so colour 139 is
  // (175, 135, 175).
  for (int i = 0; i < 216; ++i)
    colors_[16 + static_cast<std::size_t>(i)].theme = {steps[i / 36], steps[(i / 6) % 6], steps[i % 6]};
  for (int i = 0; i < 24; ++i) {
    // Runs from 8 to 238, so it fits a byte and repeats neither the black nor the white of the
    // cube.
    const auto v = static_cast<std::uint8_t>(8 + 10 * i);
    colors_[232 + static_cast<std::size_t>(i)].theme = {v, v, v};
  }
  const TerminalRGB fg{214, 214, 214}, bg{30, 30, 30};
  // Each dynamic code first gets the foreground, then the next line overwrites the four that take
  // the background; the order of the two loops matters.
  for (int code = kFirstDynamic; code < kFirstDynamic + kDynamic; ++code) setThemeDynamic(code, fg);
  for (const int code : {11, 14, 16, 19}) setThemeDynamic(code, bg);
}

void TerminalPalette::setThemeColor(int index, TerminalRGB rgb) {
  if (index >= 0 && index < kColors) colors_[static_cast<std::size_t>(index)].theme = rgb;
}

void TerminalPalette::setThemeDynamic(int code, TerminalRGB rgb) {
  if (code >= kFirstDynamic && code < kFirstDynamic + kDynamic)
    dynamic_[static_cast<std::size_t>(code - kFirstDynamic)].theme = rgb;
}

// Reads clamp where the setters ignore: color(300) is entry 255 and color(-1) is entry 0, so a
// caller always gets a colour.
TerminalRGB TerminalPalette::color(int index) const {
  return colors_[static_cast<std::size_t>(std::clamp(index, 0, kColors - 1))].value();
}

TerminalRGB TerminalPalette::dynamic(int code) const {
  return dynamic_[static_cast<std::size_t>(std::clamp(code - kFirstDynamic, 0, kDynamic - 1))].value();
}

// Unset, a special colour is the foreground (xterm's default).
TerminalRGB TerminalPalette::special(int index) const {
  // The fallback is looked up at each read, so an unset special colour follows a program's change
  // to dynamic colour 10 at once.
  return special_[static_cast<std::size_t>(std::clamp(index, 0, kSpecial - 1))].value_or(dynamic(10));
}

void TerminalPalette::setColor(int index, TerminalRGB rgb) {
  if (index >= 0 && index < kColors) colors_[static_cast<std::size_t>(index)].program = rgb;
}

void TerminalPalette::resetColor(int index) {
  if (index >= 0 && index < kColors) colors_[static_cast<std::size_t>(index)].program.reset();
}

void TerminalPalette::resetColors() {
  for (auto& e : colors_) e.program.reset();
}

void TerminalPalette::setDynamic(int code, TerminalRGB rgb) {
  if (code >= kFirstDynamic && code < kFirstDynamic + kDynamic)
    dynamic_[static_cast<std::size_t>(code - kFirstDynamic)].program = rgb;
}

void TerminalPalette::resetDynamic(int code) {
  if (code >= kFirstDynamic && code < kFirstDynamic + kDynamic)
    dynamic_[static_cast<std::size_t>(code - kFirstDynamic)].program.reset();
}

void TerminalPalette::setSpecial(int index, TerminalRGB rgb) {
  if (index >= 0 && index < kSpecial) special_[static_cast<std::size_t>(index)] = rgb;
}

void TerminalPalette::resetSpecial(int index) {
  if (index >= 0 && index < kSpecial) special_[static_cast<std::size_t>(index)].reset();
}

// Theme values survive this, so the palette returns to the current theme, not to the constructor's
// defaults.
void TerminalPalette::resetAll() {
  resetColors();
  for (auto& e : dynamic_) e.program.reset();
  special_.fill(std::nullopt);
}

std::optional<TerminalRGB> TerminalPalette::parseSpec(std::string_view spec) {
  std::string_view parts[3];
  if (caseInsensitiveStartsWith(spec, "rgb:")) {
    if (!splitThree(spec.substr(4), parts)) return std::nullopt;
    std::uint8_t out[3];
    for (int k = 0; k < 3; ++k) {
      if (!hexDigits(parts[k]) || parts[k].size() > 4) return std::nullopt;
      // Scales by the largest value the digit count can hold, so full intensity is 255 at any
      // length: "f" is 15/15, "8" is 8/15 and gives 136, while "80" is 128/255 and gives 128.
      const double max = std::pow(16.0, static_cast<double>(parts[k].size())) - 1.0;
      out[k] = channel(hexValue(parts[k]) / max);
    }
    return TerminalRGB{out[0], out[1], out[2]};
  }
  if (caseInsensitiveStartsWith(spec, "rgbi:")) {
    if (!splitThree(spec.substr(5), parts)) return std::nullopt;
    std::uint8_t out[3];
    for (int k = 0; k < 3; ++k) {
      double v = -1;
      const auto [ptr, ec] = std::from_chars(parts[k].data(), parts[k].data() + parts[k].size(), v);
      // The number must take up the whole part: "0.5x" stops short of the end and is refused, as
      // are an empty part, "-0.1" and "1.2".
      if (ec != std::errc() || ptr != parts[k].data() + parts[k].size() || v < 0 || v > 1) return std::nullopt;
      out[k] = channel(v);
    }
    return TerminalRGB{out[0], out[1], out[2]};
  }
  if (spec.starts_with('#')) {
    // The digits are the high bits of each channel.
    const std::string_view digits = spec.substr(1);
    // A bare "#" fails in hexDigits, since zero digits would pass the other two tests; n is
    // therefore 1 to 4 below.
    if (!hexDigits(digits) || digits.size() % 3 != 0 || digits.size() > 12) return std::nullopt;
    const std::size_t n = digits.size() / 3;
    std::uint8_t out[3];
    for (std::size_t k = 0; k < 3; ++k) {
      const unsigned v = hexValue(digits.substr(k * n, n));
      // Unlike "rgb:", nothing is scaled: "#fff" gives 240 per channel, not 255. Two digits are
      // taken as they are, and longer ones lose their low digits, so abcd becomes ab. One digit
      // needs its own branch because n - 2 is unsigned and would wrap.
      out[k] = static_cast<std::uint8_t>(n == 1 ? v << 4 : v >> (4 * (n - 2)));
    }
    return TerminalRGB{out[0], out[1], out[2]};
  }
  return std::nullopt;
}

std::string TerminalPalette::formatSpec(TerminalRGB c) {
  char text[32];
  // Multiplying by 257 repeats the byte, so 0xd6 prints as d6d6. parseSpec divides by 65535 and
  // gets the same byte back.
  std::snprintf(text, sizeof text, "rgb:%04x/%04x/%04x", c.r * 257, c.g * 257, c.b * 257);
  return text;
}

}  // namespace korvex
