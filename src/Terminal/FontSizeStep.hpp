#pragma once
// The range of the terminal's font size, in points.

#include <cmath>

namespace korvex::FontSizeStep {

inline constexpr double minSize = 8;
inline constexpr double maxSize = 24;
inline constexpr double defaultSize = 12;
inline constexpr double step = 1;

// Limited to minSize ... maxSize; a NaN gives minSize.
inline double clamped(double size) {
  if (std::isnan(size)) return minSize;
  return size < minSize ? minSize : size > maxSize ? maxSize : size;
}

}  // namespace korvex::FontSizeStep
