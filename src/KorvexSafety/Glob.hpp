#pragma once
// The policy rules' glob: case-insensitive, anchored, over UTF-8 bytes; "*"
// is any run of bytes and "?" exactly one byte. No classes, no escapes.
// Beside it, the one wildcard walk that every glob of the safety rules uses.

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvex::Glob {

bool matches(std::string_view text, std::string_view pattern);

// An anchored match of `textSize` units against `patternSize` elements where
// every element but a star takes exactly one unit (`one(p, t)` says whether
// element p takes unit t). One pass with a single back-up point, the last
// star: exact for such patterns, O(text × pattern) at worst, no recursion.
template <class IsStar, class One>
bool wildcardMatch(std::size_t textSize, std::size_t patternSize, IsStar isStar, One one) {
  std::size_t t = 0, p = 0;
  std::optional<std::size_t> star;
  std::size_t starText = 0;
  while (t < textSize) {
    if (p < patternSize && isStar(p)) {
      if (p + 1 == patternSize) return true;  // a final star takes the rest at once
      star = p++;
      starText = t;
    } else if (p < patternSize && one(p, t)) {
      ++t;
      ++p;
    } else if (star) {
      p = *star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < patternSize && isStar(p)) ++p;
  return p == patternSize;
}

}  // namespace korvex::Glob
