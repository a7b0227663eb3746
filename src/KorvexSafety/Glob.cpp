#include "KorvexSafety/Glob.hpp"

#include <optional>
#include <string>

#include "Platform/Text.hpp"

namespace korvex::Glob {

bool matches(std::string_view textIn, std::string_view patternIn) {
  const std::string text = text::lowercase(textIn);
  const std::string pattern = text::lowercase(patternIn);
  std::size_t t = 0, p = 0;
  std::optional<std::size_t> star;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '?') {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p;
      starText = t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++t;
      ++p;
    } else if (star) {
      p = *star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace korvex::Glob
