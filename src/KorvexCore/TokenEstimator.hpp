#pragma once
// The one token estimate behind every budget of the context block: characters
// (grapheme clusters) divided by a rate, rounded up. Crude on purpose; it only
// has to keep requests well inside a model's window.

#include <string_view>

namespace korvex {

struct TokenEstimator {
  // Empty text costs 0. A rate that is not above 0 (or not a number) counts
  // as 1 character per token. Saturates instead of overflowing.
  static int tokens(std::string_view text, double charsPerToken);

  // The rate as every budget uses it.
  static double effectiveRate(double charsPerToken) { return charsPerToken > 0 ? charsPerToken : 1.0; }
  // Characters divided by the rate, rounded up, saturated to int.
  static int tokensForCharacters(double characters, double charsPerToken);
};

}  // namespace korvex
