/*
 * Estimates tokens by dividing a text's grapheme count by the effective rate and rounding up, so
 * 10 characters at an effective rate of 4 count as 3.
 */
#include "KorvexCore/TokenEstimator.hpp"

#include <cmath>
#include <limits>

#include "Platform/Text.hpp"

namespace korvex {

int TokenEstimator::tokensForCharacters(double characters, double charsPerToken) {
  if (characters <= 0) return 0;
  const double estimate = std::ceil(characters / effectiveRate(charsPerToken));
  // Negated so that NaN also saturates instead of reaching the cast.
  if (!(estimate < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
  return static_cast<int>(estimate);
}

int TokenEstimator::tokens(std::string_view text, double charsPerToken) {
  if (text.empty()) return 0;
  return tokensForCharacters(static_cast<double>(text::graphemeCount(text)), charsPerToken);
}

}  // namespace korvex
