#pragma once
// One UTF-8 decoding step, shared by the text functions and the scanners that
// walk a line scalar by scalar (the tokenizer, the stream layer).

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::text {

struct DecodedScalar {
  char32_t scalar;     // U+FFFD when invalid
  std::size_t length;  // bytes consumed, at least 1 unless at the end
  bool valid;
};

// Decodes the scalar at `offset`; an invalid sequence consumes its maximal
// subpart, so repair matches the WHATWG decoder byte for byte.
inline DecodedScalar decodeUtf8At(std::string_view s, std::size_t offset) {
  const auto n = s.size();
  if (offset >= n) return {0, 0, false};
  const auto b0 = static_cast<unsigned char>(s[offset]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t i = offset + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    if (i >= n) return {0xFFFD, i - offset, false};
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < lo || b > hi) return {0xFFFD, i - offset, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

inline void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace korvex::text
