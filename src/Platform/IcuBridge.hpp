#pragma once
// Conversions between our UTF-8 strings and ICU's UTF-16 strings; private to
// the platform layer.

#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace korvex::icu_bridge {

inline icu::UnicodeString toUnicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace korvex::icu_bridge
