#pragma once
// A CSI parameter's value as libvterm reads it: the digits accumulate in a
// 64-bit integer that wraps, and only the low 31 bits count (the bit above
// is its "more" flag), so "4294967297" is 1 and a 32-digit number can be 7.
// What the engine reads itself must match what libvterm does with the same
// bytes, hostile numbers included.

#include <cstdint>
#include <string_view>

namespace korvex {

// `digits` holds only '0'–'9'.
inline int csiArgument(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return static_cast<int>(value & 0x7fffffffu);
}

}  // namespace korvex
