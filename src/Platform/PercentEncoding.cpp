/*
 * Escapes text byte by byte, each as a percent sign and two uppercase hex digits.
 */
#include "Platform/PercentEncoding.hpp"

#include <cctype>

namespace korvex {

std::string percentEncodeUnreserved(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative value would be invalid for isalnum and index outside hex.
  for (const unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High four bits first: a space, 0x20, gives %20.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace korvex
