/*
 * Lowers both texts, then has the shared wildcard walk compare them through two callbacks.
 */
#include "KorvexSafety/Glob.hpp"

#include <string>

#include "Platform/Text.hpp"

namespace korvex::Glob {

bool matches(std::string_view textIn, std::string_view patternIn) {
  const std::string text = text::lowercase(textIn);
  const std::string pattern = text::lowercase(patternIn);
  // Stars are tested first, so a pattern's "*" never reaches the literal comparison.
  return wildcardMatch(
      text.size(), pattern.size(), [&](std::size_t p) { return pattern[p] == '*'; },
      [&](std::size_t p, std::size_t t) { return pattern[p] == '?' || pattern[p] == text[t]; });
}

}  // namespace korvex::Glob
